// Each check parses one fixed command line and compares the typed result,
// field by field, with what that command line must produce.
#include "checks.hpp"

#include <array>

#include "check.hpp"

namespace kiv::checks {
namespace {

using cli::Commands;
using cli::LiveCommands;
using cli::parse_command_line;
using std::nullopt;

// One record per check: a name and a captureless lambda that returns normally on success and
// throws CheckFailure at the first mismatch. The array's length is deduced from the list, so
// adding a check needs no count to be changed. Its names, words and order match those of
// check_vectors in the bench directory; a check added here is measured there only once it has an
// entry in that list too.
const std::array table = {
    check("parse_ask_alias",
          [] {
            // The Cli is kept in a named local because everything after it works by reference:
            // unwrap refers into cli.command, and expect refers into the variant held there.
            // Chaining them on a temporary Cli would leave ring dangling after this statement.
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "ask", "target", "from"}));
            // An alias leaves no trace in the result: "ask" must yield the same Ring type as
            // "ring" does in parse_ring. Only the failure text mentions the alias, followed by a
            // rendering of the command that was found instead.
            const auto& ring = expect<Commands::Ring>(unwrap(cli.command), "expected Ring (via ask alias), got ");
            assert_eq(ring.target, "target");
            // assert_eq deduces its type from the left side alone, so the literal is converted to
            // the field's own optional type before the comparison. An absent value would therefore
            // compare unequal to "from" and fail, without being dereferenced.
            assert_eq(ring.from, "from");
          }),
    check("parse_cleanup_session",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "cleanup-session"}));
            const auto& cleanup =
                expect<Commands::CleanupSession>(unwrap(cli.command), "expected CleanupSession, got ");
            // The session id is optional, and leaving it out must give an absent value. An empty
            // string would not do, since an optional holding "" is not equal to nullopt.
            assert_eq(cleanup.session_id, nullopt);
          }),
    check("parse_cleanup_session_with_id",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "cleanup-session", "sess123"}));
            const auto& cleanup =
                expect<Commands::CleanupSession>(unwrap(cli.command), "expected CleanupSession, got ");
            // The same subcommand as above with one more word, which must land in session_id as
            // given.
            assert_eq(cleanup.session_id, "sess123");
          }),
    check("parse_deliver_alias",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "deliver", "target", "from"}));
            // "deliver" is to Send what "ask" is to Ring: the words after it fill target and from
            // in that order, and the fields not mentioned keep their unset values.
            const auto& send = expect<Commands::Send>(unwrap(cli.command), "expected Send (via deliver alias), got ");
            assert_eq(send.target, "target");
            assert_eq(send.from, "from");
            assert_eq(send.reply_to, nullopt);
            // The second argument is used only for the message: were the flag on, the failure
            // would read "assertion failed: !deferred".
            assert_off(send.deferred, "deferred");
          }),
    check("parse_doctor",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "doctor"}));
            const auto& doctor = expect<Commands::Doctor>(unwrap(cli.command), "expected Doctor, got ");
            assert_off(doctor.fix, "fix");
          }),
    check("parse_doctor_fix",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "doctor", "--fix"}));
            const auto& doctor = expect<Commands::Doctor>(unwrap(cli.command), "expected Doctor, got ");
            // Together with parse_doctor this covers both states of the switch, which is off
            // unless it is named.
            assert_on(doctor.fix, "fix");
          }),
    check("parse_gsd_setup",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "gsd-setup"}));
            // Nothing but the type is tested here. The failure text is a fixed constant, so unlike
            // expect it does not show which command was parsed.
            assert_matches(std::holds_alternative<Commands::GsdSetup>(unwrap(cli.command)), gsd_setup_match_message);
          }),
    check("parse_list",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "list"}));
            // std::get_if takes a pointer, hence the address of the reference that unwrap returns.
            // It gives null if the variant holds another command.
            const auto* list = std::get_if<Commands::List>(&unwrap(cli.command));
            // The null test must stay first: && stops there, so the flags are not read through a
            // null pointer. A wrong command and a flag that is on both give the same fixed
            // message.
            assert_matches(list != nullptr && !list->all && !list->offline && !list->here, list_match_message);
          }),
    check("parse_live_amend_signoff",
          [] {
            const cli::Cli cli =
                unwrap(parse_command_line({"kiv", "live", "amend-signoff", "pemby", "extra", "work", "done"}));
            // Live commands are nested: Commands holds a Live, whose own command member holds the
            // AmendSignoff. expect_live goes through both levels, and a mismatch at either one
            // renders the whole outer command.
            const auto& amend =
                expect_live<LiveCommands::AmendSignoff>(unwrap(cli.command), "expected Live AmendSignoff, got ");
            assert_eq(amend.self_id, "pemby");
            // The first word after the subcommand goes to self_id and the rest are gathered in
            // order, so "pemby extra work done" splits into one id and three message words. The
            // braces work because the right side takes the type of the left.
            assert_eq(amend.message, {"extra", "work", "done"});
          }),
    check("parse_live_clear_psyche",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "clear-psyche", "selfid"}));
            const auto& clear =
                expect_live<LiveCommands::ClearPsyche>(unwrap(cli.command), "expected Live ClearPsyche, got ");
            // Only the id is compared; reaching this line already proves that the command was a
            // Live holding a ClearPsyche.
            assert_eq(clear.self_id, "selfid");
          }),
    check("parse_live_commune",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "commune", "selfid"}));
            const auto& commune =
                expect_live<LiveCommands::Commune>(unwrap(cli.command), "expected Live Commune, got ");
            assert_eq(commune.self_id, "selfid");
          }),
    check("parse_live_commune_no_id",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "commune"}));
            const auto& commune =
                expect_live<LiveCommands::Commune>(unwrap(cli.command), "expected Live Commune, got ");
            // Commune may come without an id. The parse must still succeed, with self_id absent.
            assert_eq(commune.self_id, nullopt);
          }),
    check(
        "parse_live_context_save",
        [] {
          const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "context-save", "selfid", "summary", "text"}));
          const auto& save =
              expect_live<LiveCommands::ContextSave>(unwrap(cli.command), "expected Live ContextSave, got ");
          assert_eq(save.self_id, "selfid");
          // The words stay separate elements and are not joined: the expected value has two
          // entries, not the single text "summary text".
          assert_eq(save.summary, {"summary", "text"});
        }),
    check("parse_live_list",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "list"}));
            // The predicate runs only once a Live List has been found, and a false answer fails
            // like a wrong type does. The message then renders the command, so a flag that is on
            // can be seen, which the fixed text of parse_list does not allow.
            expect_live_if<LiveCommands::List>(
                unwrap(cli.command), "expected Live List, got ", [](const LiveCommands::List& list) {
                  return !list.all && !list.offline && !list.here;
                });
          }),
    check("parse_live_list_psyches",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "list-psyches"}));
            // ListPsyches is checked by type alone, so the returned reference is not used.
            expect_live<LiveCommands::ListPsyches>(unwrap(cli.command), "expected Live ListPsyches, got ");
          }),
    check("parse_live_psyche_download",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "psyche-download", "selfid"}));
            const auto& download =
                expect_live<LiveCommands::PsycheDownload>(unwrap(cli.command), "expected Live PsycheDownload, got ");
            assert_eq(download.self_id, "selfid");
          }),
    check("parse_live_pulse_wait",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "pulse-wait", "120"}));
            const auto& wait =
                expect_live<LiveCommands::PulseWait>(unwrap(cli.command), "expected Live PulseWait, got ");
            // The word "120" must arrive as a number, not as text.
            assert_eq(wait.seconds, 120);
          }),
    check("parse_live_revive",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "revive", "myid"}));
            const auto& revive = expect_live<LiveCommands::Revive>(unwrap(cli.command), "expected Live Revive, got ");
            assert_eq(revive.id, "myid");
            // Without --period the value stays absent, so the parser fills in no default of its
            // own. Poll's timeout behaves differently: there the parsed command already carries
            // 500.
            assert_eq(revive.period, nullopt);
          }),
    check("parse_live_revive_period",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "revive", "myid", "--period", "300"}));
            const auto& revive = expect_live<LiveCommands::Revive>(unwrap(cli.command), "expected Live Revive, got ");
            assert_eq(revive.id, "myid");
            // The option's value is the word after it, converted to a number: "--period 300" gives
            // 300, and "myid" is still taken as the id.
            assert_eq(revive.period, 300);
          }),
    check("parse_live_start",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "start", "waffle"}));
            const auto& start = expect_live<LiveCommands::Start>(unwrap(cli.command), "expected Live Start, got ");
            assert_eq(start.id, "waffle");
            // Start follows the same rule as Revive: an omitted period is reported as absent, so
            // later code can tell it from a period that was given.
            assert_eq(start.period, nullopt);
          }),
    check("parse_live_start_period",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "start", "waffle", "--period", "600"}));
            const auto& start = expect_live<LiveCommands::Start>(unwrap(cli.command), "expected Live Start, got ");
            assert_eq(start.id, "waffle");
            assert_eq(start.period, 600);
          }),
    check("parse_live_stop",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "stop", "myid"}));
            const auto& stop = expect_live<LiveCommands::Stop>(unwrap(cli.command), "expected Live Stop, got ");
            assert_eq(stop.id, "myid");
            // Naming an id must not switch on all; parse_live_stop_all checks the reverse.
            assert_off(stop.all, "all");
          }),
    check("parse_live_stop_all",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "live", "stop", "--all"}));
            const auto& stop = expect_live<LiveCommands::Stop>(unwrap(cli.command), "expected Live Stop, got ");
            // With --all no id is required. The switch must not be mistaken for one either, so id
            // stays absent.
            assert_eq(stop.id, nullopt);
            assert_on(stop.all, "all");
          }),
    check("parse_poll_all_flags",
          [] {
            const cli::Cli cli =
                unwrap(parse_command_line({"kiv", "poll", "myid", "listen", "--setup", "--live", "--psyche"}));
            // The three switches follow the two positional words and take no values; each must set
            // its own field and leave id and mode as they were.
            const auto& poll = expect<Commands::Poll>(unwrap(cli.command), "expected Poll, got ");
            assert_eq(poll.id, "myid");
            assert_eq(poll.mode, "listen");
            assert_on(poll.setup, "setup");
            assert_on(poll.live, "live");
            assert_on(poll.psyche, "psyche");
            // No timeout is on the command line, so 500 is the default that the parser supplies.
            // Changing that default means changing this line and the one in parse_poll_minimal.
            assert_eq(poll.timeout, 500);
          }),
    check("parse_poll_minimal",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "poll", "myid"}));
            const auto& poll = expect<Commands::Poll>(unwrap(cli.command), "expected Poll, got ");
            assert_eq(poll.id, "myid");
            // Only the id was given, so "listen" comes from the parser's default. The field is
            // filled in already, and code that reads it need not handle a missing mode.
            assert_eq(poll.mode, "listen");
            assert_off(poll.setup, "setup");
            assert_off(poll.live, "live");
            assert_off(poll.psyche, "psyche");
            assert_eq(poll.timeout, 500);
          }),
    check("parse_poll_session_id",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "poll", "myid", "--session-id", "abc-123-uuid"}));
            const auto& poll = expect<Commands::Poll>(unwrap(cli.command), "expected Poll, got ");
            assert_eq(poll.id, "myid");
            // The word after --session-id is taken whole, its inner dashes included. It does not
            // become the mode, though a bare second word would, as in parse_poll_all_flags.
            assert_eq(poll.session_id, "abc-123-uuid");
          }),
    check("parse_reboot",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "reboot", "myid"}));
            const auto& reboot = expect<Commands::Reboot>(unwrap(cli.command), "expected Reboot, got ");
            assert_eq(reboot.id, "myid");
          }),
    check("parse_reboot_without_id",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "reboot"}));
            const auto& reboot = expect<Commands::Reboot>(unwrap(cli.command), "expected Reboot, got ");
            // A bare "reboot" is a valid command whose id is absent, not a parse error.
            assert_eq(reboot.id, nullopt);
          }),
    check("parse_reply_deprecated",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "reply", "sender", "myid"}));
            // The deprecated subcommand must still parse, and to a Reply of its own: unlike "ask"
            // and "deliver", it is not mapped to another command's type.
            const auto& reply = expect<Commands::Reply>(unwrap(cli.command), "expected Reply (deprecated), got ");
            assert_eq(reply.sender, "sender");
            // Order matters here: the first word is the sender and the second is my_id.
            assert_eq(reply.my_id, "myid");
          }),
    check("parse_ring",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "ring", "target", "from"}));
            const auto& ring = expect<Commands::Ring>(unwrap(cli.command), "expected Ring, got ");
            assert_eq(ring.target, "target");
            assert_eq(ring.from, "from");
          }),
    check("parse_ring_without_from",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "ring", "target"}));
            const auto& ring = expect<Commands::Ring>(unwrap(cli.command), "expected Ring, got ");
            assert_eq(ring.target, "target");
            // A single word fills target, never from. The sender is optional, and its absence is
            // left visible to whoever handles the command.
            assert_eq(ring.from, nullopt);
          }),
    check("parse_send",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "send", "target", "from"}));
            const auto& send = expect<Commands::Send>(unwrap(cli.command), "expected Send, got ");
            assert_eq(send.target, "target");
            assert_eq(send.from, "from");
            assert_eq(send.reply_to, nullopt);
            // A plain send is the baseline for the three checks that follow: no reply_to, and
            // deferred off.
            assert_off(send.deferred, "deferred");
          }),
    check("parse_send_deferred",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "send", "target", "from", "--deferred"}));
            const auto& send = expect<Commands::Send>(unwrap(cli.command), "expected Send with --deferred, got ");
            assert_eq(send.target, "target");
            assert_eq(send.from, "from");
            assert_eq(send.reply_to, nullopt);
            // The switch comes after both positional words and must not disturb them: target and
            // from are the same as in parse_send, and only this field differs.
            assert_on(send.deferred, "deferred");
          }),
    check("parse_send_with_reply_to",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "send", "target", "--reply-to", "myid"}));
            const auto& send = expect<Commands::Send>(unwrap(cli.command), "expected Send with --reply-to, got ");
            assert_eq(send.target, "target");
            // Here "myid" is the value of --reply-to. If the option did not consume it, it would
            // be the second positional word and end up in from, as "from" does in parse_send.
            assert_eq(send.from, nullopt);
            assert_eq(send.reply_to, "myid");
            assert_off(send.deferred, "deferred");
          }),
    check("parse_send_without_from",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "send", "target"}));
            const auto& send = expect<Commands::Send>(unwrap(cli.command), "expected Send, got ");
            assert_eq(send.target, "target");
            // The target alone is enough. All three remaining fields are compared so that a
            // default creeping into one of them would be noticed.
            assert_eq(send.from, nullopt);
            assert_eq(send.reply_to, nullopt);
            assert_off(send.deferred, "deferred");
          }),
    check("parse_session_resume",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "session-resume"}));
            // Tested by type only and with a fixed message, as for GsdSetup.
            assert_matches(std::holds_alternative<Commands::SessionResume>(unwrap(cli.command)),
                           session_resume_match_message);
          }),
    check("parse_setup",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "setup", "testid"}));
            const auto& setup = expect<Commands::Setup>(unwrap(cli.command), "expected Setup, got ");
            assert_eq(setup.id, "testid");
            // The mode was not given, so the parser's default applies; it is the same "listen"
            // that Poll gets.
            assert_eq(setup.mode, "listen");
          }),
    check("parse_setup_with_mode",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "setup", "testid", "wait"}));
            const auto& setup = expect<Commands::Setup>(unwrap(cli.command), "expected Setup, got ");
            assert_eq(setup.id, "testid");
            // "wait" differs from the default "listen", so this shows that a given word really
            // replaces the default.
            assert_eq(setup.mode, "wait");
          }),
    check("parse_stash",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "stash", "myid"}));
            const auto& stash = expect<Commands::Stash>(unwrap(cli.command), "expected Stash, got ");
            assert_eq(stash.id, "myid");
            // The second word is optional and has no default, unlike the mode of Setup.
            assert_eq(stash.has_psyche, nullopt);
          }),
    check("parse_stash_with_psyche",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "stash", "myid", "has_psyche"}));
            const auto& stash = expect<Commands::Stash>(unwrap(cli.command), "expected Stash, got ");
            assert_eq(stash.id, "myid");
            // Despite its name the field is no switch: it holds the word as typed, so the expected
            // value is the text "has_psyche" and not true.
            assert_eq(stash.has_psyche, "has_psyche");
          }),
    check("parse_stop_all",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "stop", "--all"}));
            const auto& stop = expect<Commands::Stop>(unwrap(cli.command), "expected Stop, got ");
            // The top-level Stop is a separate type from LiveCommands::Stop but follows the same
            // rule: --all stands without an id.
            assert_eq(stop.id, nullopt);
            assert_on(stop.all, "all");
          }),
    check("parse_stop_id",
          [] {
            const cli::Cli cli = unwrap(parse_command_line({"kiv", "stop", "myid"}));
            const auto& stop = expect<Commands::Stop>(unwrap(cli.command), "expected Stop, got ");
            assert_eq(stop.id, "myid");
            // The counterpart of parse_stop_all: an id is given and the switch stays off.
            assert_off(stop.all, "all");
          }),
    check("reject_unknown_subcommand",
          [] {
            // The one check that wants an error, so it tests the result directly; unwrap would
            // throw on the very outcome that is expected. A result converts to true on success,
            // hence fail is called when the parse went through. What the error says is not
            // compared.
            if (parse_command_line({"kiv", "foobar"})) fail("unknown subcommand 'foobar' should fail to parse");
          }),
};

}  // namespace

// The span copies nothing. It stays valid because the table it points to is a namespace-scope
// constant that lives until the program ends.
std::span<const CheckRecord> registration_table() { return table; }

}  // namespace kiv::checks
