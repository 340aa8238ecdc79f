// The compatibility check: copies of kiv's grammar edited as a release might
// edit them, each checked against the baseline of the grammar as it is.
#include "kiv/cmdline/compat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kiv/cli/root.hpp"
#include "kiv/cmdline/json.hpp"
#include "kiv/cmdline/matcher.hpp"

namespace {

using kiv::cmdline::ArgDesc;
using kiv::cmdline::CommandDesc;
using Json = nlohmann::ordered_json;

// A deep copy of a command tree that can be edited; root() gives it as
// descriptors again.
class TreeCopy {
 public:
  // The working form of one command. `subs` holds child nodes, which cannot be viewed as a span of
  // CommandDesc, so link() writes their descriptors side by side into `sub_descs` for
  // `desc.subcommands` to view.
  struct Node {
    // Name, version, hidden and groups are edited here directly. Its args, aliases and subcommands
    // are overwritten by link(), so an edit of those goes to the vectors below or it is lost.
    CommandDesc desc;
    std::vector<ArgDesc> args;
    std::vector<std::string_view> aliases;
    std::vector<Node> subs;
    std::vector<CommandDesc> sub_descs;
  };

  explicit TreeCopy(const CommandDesc& root) : root_(copy(root)) {}

  // Call it after the edits, not before: an edit that grows a vector can move its elements, and
  // only a new link() points the descriptors at them again. The result views this object's
  // vectors, so the TreeCopy must outlive its use.
  const CommandDesc& root() {
    link(root_);
    return root_.desc;
  }

  // An empty path gives the root, which is how edits reach the version and the root's own options.
  // Names are compared with `desc.name` alone, so aliases are not followed, and a renamed command
  // is found by its new name.
  Node& command(std::initializer_list<std::string_view> path) {
    Node* node = &root_;
    for (const std::string_view name : path) {
      // The range is bound once, when the loop starts, so setting `node` inside it does not change
      // which siblings are walked; the next name of the path starts from the child found.
      for (Node& sub : node->subs) {
        if (sub.desc.name == name) node = &sub;
      }
    }
    return *node;
  }

  // Finds by id, not by the option's spelling: "reply_to" stays the key while an edit changes its
  // long name. The reference points into the command's `args`, so adding an argument to that
  // command may invalidate it.
  ArgDesc& arg(std::initializer_list<std::string_view> path, std::string_view id) {
    for (ArgDesc& arg : command(path).args) {
      if (arg.id == id) return arg;
    }
    // Throwing makes a test fail where the grammar no longer has the argument, instead of checking
    // a tree that was not edited.
    throw std::logic_error("no argument " + std::string(id));
  }

  std::string_view keep(std::string text) { return strings_.emplace_back(std::move(text)); }
  // Descriptor fields such as conflicts, needs and choices are spans that own nothing, so a list
  // made inside an edit is moved here to live as long as the tree. The words are views too and
  // must outlive it, as literals do.
  std::span<const std::string_view> keep(std::vector<std::string_view> list) {
    return lists_.emplace_back(std::move(list));
  }
  // Keeps the groups themselves, not what their `members` spans view; those have to come from
  // storage that lasts, as `keep_members` does.
  std::span<const kiv::cmdline::ArgGroup> keep(std::vector<kiv::cmdline::ArgGroup> groups) {
    return groups_.emplace_back(std::move(groups));
  }

 private:
  // Recursive, children included. The copied `desc` still views the source's arrays until link()
  // runs; its groups go on viewing the source unless an edit replaces them.
  static Node copy(const CommandDesc& desc) {
    Node node{desc, {desc.args.begin(), desc.args.end()}, {desc.aliases.begin(), desc.aliases.end()}, {}, {}};
    for (const CommandDesc& sub : desc.subcommands) node.subs.push_back(copy(sub));
    return node;
  }

  // Rebuilds the spans from the leaves up. It can run any number of times on one tree: `sub_descs`
  // is cleared first, so a second call does not list each subcommand twice.
  static void link(Node& node) {
    node.sub_descs.clear();
    for (Node& sub : node.subs) {
      // The child is linked before it is pushed because push_back copies its descriptor, spans
      // included: in the other order the parent would hold a copy that still views the old arrays.
      link(sub);
      node.sub_descs.push_back(sub.desc);
    }
    // The spans are taken after the loop, once `sub_descs` has stopped growing; a span taken
    // earlier could be left behind by a reallocation.
    node.desc.args = node.args;
    node.desc.aliases = node.aliases;
    node.desc.subcommands = node.sub_descs;
  }

  Node root_;
  // Deques, not vectors: adding at the end of a deque leaves the elements already there in place,
  // so views given out by earlier keep() calls stay valid, even into a short string stored inside
  // its own object.
  std::deque<std::string> strings_;
  std::deque<std::vector<std::string_view>> lists_;
  std::deque<std::vector<kiv::cmdline::ArgGroup>> groups_;
};

constexpr CommandDesc kiv_tree = kiv::cli::build_command_tree();

// One row: a change to a tree and what the check should say of it. `apply` is a plain function
// pointer, so its lambda cannot capture; lists it makes at run time are handed to the tree's
// keep().
struct Edit {
  std::string_view what;
  void (*apply)(TreeCopy& tree);
  std::string_view change;               // the change expected, by its name; "" for none
  // The order counts, since the row is compared with the report's array as a whole: command_line,
  // json_in, json_out, mcp, with those not broken left out.
  std::vector<std::string_view> breaks;  // the audiences it breaks; none: compatible
  // False also fits a breaking change: the comparison of descriptions can find one that no
  // recorded line happens to exercise, as with a length cut from 8 to 2 below.
  bool line;                             // a line of the corpus broken by it
};

// The audiences that give arguments. json_out, which reads them, is left out: a grammar that
// accepts less shows its readers no value they had not met before.
const std::vector<std::string_view> calls = {"command_line", "json_in", "mcp"};

// Rows do not build on each other: check_edits applies each to a new copy. An edit may cause
// further changes besides the one named, but a row with no audiences allows no breaking change at
// all.
const Edit edits[] = {
    {"an alias dropped",
     [](TreeCopy& t) { t.command({"send"}).aliases.clear(); },
     "alias removed",
     {"command_line", "json_in"},
     true},
    {"an option renamed",
     [](TreeCopy& t) { t.arg({"send"}, "reply_to").long_name = "reply"; },
     "option renamed",
     {"command_line"},
     true},
    {"a default changed",
     [](TreeCopy& t) { t.arg({"poll"}, "timeout").default_value = "600"; },
     "default changed",
     {"command_line", "json_in", "json_out", "mcp"},
     true},
    {"a list that took the rest now stopping at options",
     [](TreeCopy& t) { t.arg({"new-alarm"}, "message").takes_rest = false; },
     "no longer takes the rest",
     {"command_line"},
     true},
    {"an option made global", [](TreeCopy& t) { t.arg({"send"}, "reply_to").global = true; }, "now global", {}, false},
    {"an integer narrowed",
     [](TreeCopy& t) { t.arg({"poll"}, "timeout").kind = kiv::cmdline::ValueKind::U32; },
     "narrower type",
     calls,
     true},
    {"a required positional added",
     [](TreeCopy& t) {
       // Positionals count from 1, and index 0 marks an option. Being required is what breaks
       // callers: a whoami call recorded without a NAME can no longer be parsed, whereas the
       // optional flag added further down breaks nobody.
       t.command({"whoami"})
           .args.push_back({.id = "name", .value_name = "NAME", .index = 1, .required = true, .help = "Whose"});
     },
     "new required argument",
     calls,
     true},
    {"a command removed",
     [](TreeCopy& t) { std::erase_if(t.command({"live"}).subs, [](auto& s) { return s.desc.name == "fork"; }); },
     "command removed",
     calls,
     true},
    {"a conflict added",
     [](TreeCopy& t) { t.arg({"send"}, "deferred").conflicts = t.keep(std::vector<std::string_view>{"reply_to"}); },
     "new conflict",
     calls,
     true},
    {"a short option dropped",
     [](TreeCopy& t) {
       // A zero character means no short option. The long name and the id stay, so JSON callers
       // notice nothing and only command lines break.
       t.arg({"live", "signoff"}, "message").short_name = '\0';
     },
     "short option removed or changed",
     {"command_line"},
     true},
    {"an optional argument made required",
     [](TreeCopy& t) { t.arg({"send"}, "from").required = true; },
     "argument now required",
     calls,
     true},
    // Hidden commands are what hooks and old scripts call.
    {"a hidden command's positional made an option",
     [](TreeCopy& t) {
       // Both fields have to change: index 0 takes the argument out of the positionals and the
       // long name gives it a spelling. The id is untouched, so a JSON call that names the member
       // still works.
       ArgDesc& my_id = t.arg({"reply"}, "my_id");
       my_id.index = 0;
       my_id.long_name = "my-id";
     },
     "positional became an option",
     {"command_line"},
     true},
    {"a hidden hook removed",
     [](TreeCopy& t) {
       // The empty path means the hook is looked for among the root's own subcommands. MCP is not
       // in the expected list because a hidden command is not offered as a tool, so its removal
       // takes none away.
       std::erase_if(t.command({}).subs, [](auto& s) { return s.desc.name == "hook-subagent-start"; });
     },
     "command removed",
     {"command_line", "json_in"},
     true},
    {"a command hidden: still there for command lines, gone as a tool",
     [](TreeCopy& t) { t.command({"whoami"}).desc.hidden = true; },
     "command hidden",
     {"mcp"},
     true},
    {"a command renamed, its old name kept as an alias",
     [](TreeCopy& t) {
       // The old name goes into the node's `aliases`, not into `desc.aliases`, which link() would
       // overwrite. Callers who write whoami are still understood; readers of the output now see
       // "who", and the tool has another name.
       TreeCopy::Node& whoami = t.command({"whoami"});
       whoami.desc.name = "who";
       whoami.aliases.emplace_back("whoami");
     },
     "command renamed, its old name an alias",
     {"json_out", "mcp"},
     true},
    {"a JSON member renamed, its option kept",
     [](TreeCopy& t) { t.arg({"send"}, "reply_to").id = "reply"; },
     "member renamed",
     {"json_in", "json_out", "mcp"},
     true},
    {"a required argument given a default",
     [](TreeCopy& t) {
       // With a default, the member still has a value whenever a command is read, so readers are
       // not broken. Compare the row that makes setup's id optional with no default: there the
       // member may be null, and json_out breaks.
       ArgDesc& id = t.arg({"live", "start"}, "id");
       id.required = false;
       id.has_default = true;
       id.default_value = "main";
     },
     "default added to a required argument",
     {},
     false},
    {"--version dropped from the root",
     [](TreeCopy& t) { t.command({}).desc.version = ""; },
     "--version removed",
     {"command_line"},
     true},
    {"an optional flag added",
     [](TreeCopy& t) {
       t.command({"whoami"}).args.push_back({.id = "json", .long_name = "json", .kind = kiv::cmdline::ValueKind::Flag});
     },
     "new optional argument",
     {},
     false},
    {"a command added",
     [](TreeCopy& t) {
       // The braces fill a Node in order: descriptor, args, aliases, subs, sub_descs. Arguments
       // for such a command would go in the second pair, since link() replaces whatever
       // `desc.args` holds.
       t.command({}).subs.push_back({{.name = "hello", .help = "Say hello"}, {}, {}, {}, {}});
     },
     "new command",
     {},
     false},
    {"an alias added", [](TreeCopy& t) { t.command({"whoami"}).aliases.emplace_back("me"); }, "new alias", {}, false},
    // A member that may now be null: those who read a command meet a value they never saw.
    {"a required argument made optional",
     [](TreeCopy& t) { t.arg({"setup"}, "id").required = false; },
     "argument no longer required",
     {"json_out"},
     false},
    {"a help text changed",
     [](TreeCopy& t) { t.arg({"poll"}, "timeout").help = "How long to wait"; },
     "help changed",
     {},
     false},
};

// `now` is today's tree; the other two are the baseline as text. A baseline that cannot be read
// gives a report with an "error" member, so look for that before reading "changes".
Json check(const CommandDesc& now, const std::string& description, const std::string& corpus) {
  return Json::parse(kiv::cmdline::compat_check(now, description, corpus));
}

// Gives the first change of that name, or null. The pointer goes into `report`, which must outlive
// it. The report must have a "changes" member, because indexing a const JSON object by a missing
// key is not allowed.
const Json* find_change(const Json& report, std::string_view name) {
  for (const Json& change : report["changes"]) {
    if (change["change"] == name) return &change;
  }
  return nullptr;
}

// Keeps the report's order and any repeats, so comparing the result with a list of one name also
// proves that the change was reported once. The views point into the report's strings: pass a
// report that outlives them.
std::vector<std::string_view> breaking_changes(const Json& report) {
  std::vector<std::string_view> out;
  for (const Json& change : report["changes"]) {
    if (change["class"] == "breaking") out.push_back(change["change"].get_ref<const std::string&>());
  }
  return out;
}

// Each edit of `base` checked against the baseline of `base`.
void check_edits(const CommandDesc& base, std::span<const Edit> edits) {
  const std::string description = kiv::cmdline::compat_description(base);
  const std::string corpus = kiv::cmdline::compat_corpus(base);
  ASSERT_FALSE(corpus.empty());
  {
    // The control: the unedited tree against its own baseline must show no change. Without it, a
    // change found for a row below might have been there before the edit.
    const Json same = check(base, description, corpus);
    EXPECT_EQ(same["changes"], Json::array()) << same.dump(2);
    EXPECT_TRUE(same["passes"].get<bool>());
  }
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    // A new copy for each row, so that edits do not pile up and each report speaks of one edit.
    TreeCopy copy(base);
    edit.apply(copy);
    // root() comes after apply(), since it is what carries the edited vectors into the
    // descriptors.
    const Json report = check(copy.root(), description, corpus);
    ASSERT_FALSE(report.contains("error")) << report.dump();
    const bool breaking = !edit.breaks.empty();
    EXPECT_EQ(report["breaking"].get<bool>(), breaking) << report.dump(2);
    // Passing is the plain opposite of breaking here because the edits leave the version alone. A
    // raised major version would let a breaking change pass, which a later test covers.
    EXPECT_EQ(report["passes"].get<bool>(), !breaking) << report.dump(2);
    const Json* found = find_change(report, edit.change);
    ASSERT_NE(found, nullptr) << report.dump(2);
    EXPECT_EQ((*found)["class"], breaking ? "breaking" : "compatible");
    EXPECT_EQ((*found)["breaks"], Json(edit.breaks)) << found->dump(2);
    // The change carries "line" in either case, null when no line of the corpus is broken by it.
    EXPECT_EQ(!(*found)["line"].is_null(), edit.line) << found->dump(2);
    // Each audience it breaks, seen in the replay of that audience's door
    // (but an alias: the corpus's calls name their commands as the parser
    // does, so only the description sees a JSON caller's alias go).
    if (edit.line && edit.change != "alias removed") {
      for (const std::string_view audience : edit.breaks) {
        // The defaults given to value() turn a missing table or a missing audience into 0, so a
        // count that is not there fails this expectation instead of throwing.
        EXPECT_GT(found->value("lines_broken_for", Json::object()).value(std::string(audience), 0), 0)
            << audience << "\n"
            << found->dump(2);
      }
    }
    // Finding the named change classed as compatible is not enough: the edit must not have set off
    // a breaking change under another name either.
    if (!breaking) {
      EXPECT_EQ(breaking_changes(report), std::vector<std::string_view>{}) << report.dump(2);
    }
    // Each audience's class is that of the changes that reach it.
    for (const auto& [audience, verdict] : report["audiences"].items()) {
      // Checked one way only: an audience the row leaves out is not compared, so a second change
      // caused by the same edit may reach it.
      const bool hit = std::find(edit.breaks.begin(), edit.breaks.end(), audience) != edit.breaks.end();
      if (hit) {
        EXPECT_EQ(verdict, "breaking") << audience;
      }
    }
  }
}

TEST(Compat, EachEditOfTheGrammarIsClassedForEachAudience) { check_edits(kiv_tree, edits); }

// A tree that declares what kiv's own commands do not: choices, ranges of
// integers and of a floating-point number, lengths, an environment variable,
// an option given once per value and one counted, an option's alias, a need
// and groups.
using kiv::cmdline::ValueKind;
constexpr std::string_view pack_choices[] = {"zstd", "lz4", "none"};
// Needs name arguments by id, as conflicts and group members do.
constexpr std::string_view sign_needs[] = {"key"};
constexpr kiv::cmdline::OptionAlias level_aliases[] = {{"strength", false}};
// Repeats "strength" so that "power" is the only difference from `level_aliases`; leaving it out
// would remove an alias as well as add one. Both lists are for the option `strong`, not for
// `level`.
constexpr kiv::cmdline::OptionAlias more_level_aliases[] = {{"strength", false}, {"power", false}};
// Each argument carries the property that one or more rows of `declared_edits` change, such as 0
// to 9 for level, -20 to 19 for nice and above 0 for ratio. None is required, so a pack command
// may give just some of them.
constexpr ArgDesc pack_args[] = {
    {.id = "level", .value_name = "N", .long_name = "level", .kind = ValueKind::U32, .min = 0, .max = 9},
    {.id = "nice", .value_name = "N", .long_name = "nice", .kind = ValueKind::I64, .min = -20, .max = 19},
    {.id = "ratio", .value_name = "R", .long_name = "ratio", .kind = ValueKind::F64, .low = 0, .low_open = true},
    {.id = "compression", .value_name = "ALGO", .long_name = "compression", .choices = pack_choices},
    {.id = "name", .value_name = "NAME", .long_name = "name", .min_length = 1, .max_length = 8},
    {.id = "tag", .value_name = "TAG", .long_name = "tag", .list = true},
    {.id = "verbose", .long_name = "verbose", .short_name = 'v', .kind = ValueKind::Count, .max = 255},
    {.id = "key", .value_name = "KEY", .long_name = "key", .kind = ValueKind::Path, .env = "PACK_KEY"},
    {.id = "sign", .long_name = "sign", .kind = ValueKind::Flag, .needs = sign_needs},
    {.id = "keep_last", .value_name = "N", .long_name = "keep-last", .kind = ValueKind::U32},
    {.id = "keep_daily", .value_name = "N", .long_name = "keep-daily", .kind = ValueKind::U32},
    {.id = "strong", .value_name = "N", .long_name = "strong", .kind = ValueKind::U32, .aliases = level_aliases},
};
// These are ids, with underscores; the options themselves are spelled --keep-last and
// --keep-daily.
constexpr std::string_view keep_members[] = {"keep_last", "keep_daily"};
// Neither required nor limited to one member: the two group rows below each change one of these.
constexpr kiv::cmdline::ArgGroup pack_groups[] = {{.id = "keep", .members = keep_members}};
constexpr CommandDesc pack_commands[] = {{.name = "pack", .help = "Pack", .args = pack_args, .groups = pack_groups}};
constexpr CommandDesc packer = {.name = "packer", .version = "1.0.0", .subcommands = pack_commands};

ArgDesc& pack_arg(TreeCopy& t, std::string_view id) { return t.arg({"pack"}, id); }

// Most properties are edited both ways. Taking less breaks those who give values: with level's max
// cut from 9 to 5, a recorded 9 is refused. Taking more, as with a max of 19, breaks nobody, since
// every old value still fits.
const Edit declared_edits[] = {
    {"a choice removed",
     [](TreeCopy& t) {
       // Drops "none" and keeps the other two, so a recorded line that chose "none" is refused.
       pack_arg(t, "compression").choices = t.keep(std::vector<std::string_view>{"zstd", "lz4"});
     },
     "value no longer taken",
     calls,
     true},
    {"a choice added",
     [](TreeCopy& t) {
       pack_arg(t, "compression").choices = t.keep(std::vector<std::string_view>{"zstd", "lz4", "none", "xz"});
     },
     "new value",
     {},
     false},
    {"text limited to choices",
     [](TreeCopy& t) { pack_arg(t, "name").choices = t.keep(std::vector<std::string_view>{"a"}); },
     "values now limited",
     calls,
     true},
    {"an integer range narrowed", [](TreeCopy& t) { pack_arg(t, "level").max = 5; }, "range narrowed", calls, true},
    {"a signed range narrowed from below",
     [](TreeCopy& t) { pack_arg(t, "nice").min = -10; },
     "range narrowed",
     calls,
     true},
    {"an integer range widened", [](TreeCopy& t) { pack_arg(t, "level").max = 19; }, "range widened", {}, false},
    {"an open bound closed", [](TreeCopy& t) { pack_arg(t, "ratio").low_open = false; }, "range widened", {}, false},
    {"a closed bound opened",
     [](TreeCopy& t) {
       // The range goes from above 0 with no upper bound declared to 0 up to but not including
       // 100. It grows by 0 at the bottom but loses 100 and all above it, and losing values is
       // what makes it narrowed.
       pack_arg(t, "ratio").low_open = false;
       pack_arg(t, "ratio").high = 100;
       pack_arg(t, "ratio").high_open = true;
     },
     "range narrowed",
     calls,
     false},
    {"a length narrowed", [](TreeCopy& t) { pack_arg(t, "name").max_length = 2; }, "length narrowed", calls, false},
    {"a length widened", [](TreeCopy& t) { pack_arg(t, "name").min_length = 0; }, "length widened", {}, false},
    {"an environment variable renamed",
     [](TreeCopy& t) { pack_arg(t, "key").env = "PACKER_KEY"; },
     "environment variable removed or renamed",
     calls,
     false},
    {"an environment variable removed",
     [](TreeCopy& t) { pack_arg(t, "key").env = {}; },
     "environment variable removed or renamed",
     calls,
     false},
    {"an environment variable added",
     [](TreeCopy& t) { pack_arg(t, "name").env = "PACK_NAME"; },
     "new environment variable",
     {},
     false},
    {"a need added",
     [](TreeCopy& t) { pack_arg(t, "nice").needs = t.keep(std::vector<std::string_view>{"level"}); },
     "new need",
     calls,
     true},
    {"a need dropped", [](TreeCopy& t) { pack_arg(t, "sign").needs = {}; }, "need dropped", {}, false},
    {"a group made required",
     [](TreeCopy& t) {
       // Set on `desc` directly, which works for groups because link() does not touch them. A pack
       // call with neither keep option was accepted before and is now refused.
       t.command({"pack"}).desc.groups =
           t.keep(std::vector<kiv::cmdline::ArgGroup>{{.id = "keep", .members = keep_members, .required = true}});
     },
     "group now required",
     calls,
     true},
    {"a group made to allow one",
     [](TreeCopy& t) {
       // A call that gives both --keep-last and --keep-daily was accepted before and is now
       // refused; one that gives either alone is not affected.
       t.command({"pack"}).desc.groups =
           t.keep(std::vector<kiv::cmdline::ArgGroup>{{.id = "keep", .members = keep_members, .multiple = false}});
     },
     "group now allows one",
     calls,
     true},
    {"a repeated option made single",
     [](TreeCopy& t) { pack_arg(t, "tag").list = false; },
     "option no longer repeated",
     {"command_line", "json_in", "json_out", "mcp"},
     true},
    // One word is still one value on a command line; in JSON, a value becomes an array.
    {"a single option made repeated",
     [](TreeCopy& t) { pack_arg(t, "name").list = true; },
     "option now repeated",
     {"json_in", "json_out", "mcp"},
     true},
    {"an option's alias removed",
     [](TreeCopy& t) { pack_arg(t, "strong").aliases = {}; },
     "option alias removed",
     {"command_line"},
     false},
    {"an option's alias added",
     [](TreeCopy& t) { pack_arg(t, "strong").aliases = more_level_aliases; },
     "new option alias",
     {},
     false},
    {"an argument hidden", [](TreeCopy& t) { pack_arg(t, "name").hidden = true; }, "argument hidden", {}, false},
    {"a kind changed",
     [](TreeCopy& t) { pack_arg(t, "level").kind = ValueKind::I64; },
     "type changed",
     {"command_line", "json_in", "json_out", "mcp"},
     false},
};

TEST(Compat, EachEditOfADeclarationIsClassedForEachAudience) { check_edits(packer, declared_edits); }

// A change named once, whichever side declares it: a conflict is shown on
// both of its arguments.
TEST(Compat, ANewConflictIsOneChange) {
  TreeCopy copy(kiv_tree);
  // Declared on `deferred` alone; `reply_to` is left as it was. The comparison of the whole list
  // below then shows that the pair is not reported a second time from the other side.
  copy.arg({"send"}, "deferred").conflicts = copy.keep(std::vector<std::string_view>{"reply_to"});
  const Json report =
      check(copy.root(), kiv::cmdline::compat_description(kiv_tree), kiv::cmdline::compat_corpus(kiv_tree));
  EXPECT_EQ(breaking_changes(report), std::vector<std::string_view>{"new conflict"}) << report.dump(2);
}

// A change names what it changed: a command below a group by its whole path.
TEST(Compat, AChangeNamesTheCommandsItConcerns) {
  TreeCopy copy(kiv_tree);
  TreeCopy::Node& fork = copy.command({"live", "fork"});
  fork.desc.name = "branch";
  fork.aliases.emplace_back("fork");
  const Json report =
      check(copy.root(), kiv::cmdline::compat_description(kiv_tree), kiv::cmdline::compat_corpus(kiv_tree));
  const Json* renamed = find_change(report, "command renamed, its old name an alias");
  ASSERT_NE(renamed, nullptr) << report.dump(2);
  EXPECT_EQ((*renamed)["detail"], "live fork -> live branch");
  // "command" gives the path in the baseline, while the line's "now" gives today's path, so a
  // reader of the report can look up both.
  EXPECT_EQ((*renamed)["command"], Json::array({"live", "fork"}));
  // The line shown is one from the readers' side: typing `live fork` still works through the
  // alias, but the output now names `live branch`.
  EXPECT_EQ((*renamed)["line"]["audience"], "json_out") << renamed->dump(2);
  EXPECT_EQ((*renamed)["line"]["now"]["command"], Json::array({"live", "branch"}));
}

// A default changed where the baseline's description does not show it: the
// replay alone finds the lines that now mean something else, for each
// audience.
TEST(Compat, TheReplayCatchesAChangedDefaultThatNoDescriptionShows) {
  const std::string corpus = kiv::cmdline::compat_corpus(kiv_tree);
  TreeCopy copy(kiv_tree);
  copy.arg({"poll"}, "timeout").default_value = "600";
  const CommandDesc& now = copy.root();
  // The description is made from the edited tree and the corpus from the unedited one. Comparing
  // descriptions therefore finds nothing, and whatever is reported comes from replaying the lines.
  const Json report = check(now, kiv::cmdline::compat_description(now), corpus);
  // A JSON caller is taken to leave out what the description says is the
  // default: here, what it says now.
  EXPECT_EQ(breaking_changes(report),
            (std::vector<std::string_view>{"line parses to another command", "output changed"}))
      << report.dump(2);
  // Index 0 relies on the order of changes expected just above, where the line that parses to
  // another command comes first.
  const Json& change = report["changes"][0];
  EXPECT_EQ(change["line"]["audience"], "command_line");
  EXPECT_EQ(change["line"]["now"]["arguments"]["timeout"], 600);
  // "command" is what the corpus recorded for the line and "now" is what today's tree makes of the
  // same words: a poll that does not state its timeout goes from 500 to 600.
  EXPECT_EQ(change["line"]["command"]["arguments"]["timeout"], 500);
  EXPECT_GT(change["lines_broken"].get<int>(), 1);
  EXPECT_FALSE(report["passes"].get<bool>());
}

// A breaking change passes once the major version says so, however the
// versions are written; a widened integer is compatible for those who give
// it, not for those who read it.
TEST(Compat, AMajorVersionAnnouncesABreakAndAWiderTypeReachesReadersOnly) {
  const std::string corpus = kiv::cmdline::compat_corpus(kiv_tree);
  // 9.0.0 to 10.0.0 shows that majors are compared as numbers: as text, "10" would sort before "9"
  // and the rise would be missed. 1.11.0 raises only the minor version, so it does not excuse the
  // break.
  for (const auto& [then, now, passes] : {std::tuple{"1.10.15", "2.0.0", true},
                                          {"v1.10.15", "v2.0.0", true},
                                          {"1.10.15", "1.11.0", false},
                                          {"9.0.0", "10.0.0", true},
                                          {"2.0.0", "1.10.15", false}}) {  // a major version lowered announces nothing
    SCOPED_TRACE(std::string(then) + " -> " + now);
    TreeCopy old(kiv_tree);
    old.command({}).desc.version = then;
    // The baseline's version reaches the check through this description, so it is made again for
    // each row; the corpus can be shared.
    const std::string description = kiv::cmdline::compat_description(old.root());
    TreeCopy copy(kiv_tree);
    copy.command({}).desc.version = now;
    // The same breaking edit in every row, so the versions alone decide whether the check passes.
    std::erase_if(copy.command({}).subs, [](auto& s) { return s.desc.name == "whoami"; });
    const Json raised = check(copy.root(), description, corpus);
    ASSERT_FALSE(raised.contains("error")) << raised.dump();
    // Announcing a break does not hide it: "breaking" stays true even in the rows where "passes"
    // is true.
    EXPECT_TRUE(raised["breaking"].get<bool>());
    EXPECT_EQ(raised["passes"].get<bool>(), passes);
  }

  // Narrowed in a baseline of its own, then widened back.
  TreeCopy narrow(kiv_tree);
  narrow.arg({"poll"}, "timeout").kind = kiv::cmdline::ValueKind::U32;
  const CommandDesc& old = narrow.root();
  // The roles are turned round: the narrowed tree is the baseline and the unedited one is today's,
  // so the type goes from 32 bits unsigned to a wider one.
  const Json widened = check(kiv_tree, kiv::cmdline::compat_description(old), kiv::cmdline::compat_corpus(old));
  ASSERT_EQ(widened["changes"].size(), 1U) << widened.dump(2);
  EXPECT_EQ(widened["changes"][0]["change"], "wider type");
  // Each value callers could give before still fits, but a reader that stores the timeout in 32
  // bits may now meet a larger number.
  EXPECT_EQ(widened["changes"][0]["breaks"], Json::array({"json_out"}));
  EXPECT_EQ(widened["audiences"]["command_line"], "compatible");
  // The versions are equal, so one broken audience is enough to fail the check even though the
  // callers are all right.
  EXPECT_FALSE(widened["passes"].get<bool>());
}

// A tree of the test's own: a path, a trailing list, numbers, texts, short
// options and flags of one letter, which kiv's own commands do not all have.
constexpr std::string_view copy_aliases[] = {"cp"};
constexpr ArgDesc copy_args[] = {
    {.id = "source", .value_name = "SOURCE", .index = 1, .kind = kiv::cmdline::ValueKind::Path, .required = true},
    {.id = "rest", .value_name = "REST", .index = 2, .list = true},
};
// Covers an optional last positional, a short option with a value and two one-letter flags that
// can be written together as -fq. Later tests turn `last` into a list.
constexpr ArgDesc tag_args[] = {
    {.id = "name", .value_name = "NAME", .index = 1, .required = true},
    {.id = "last", .value_name = "LAST", .index = 2},
    {.id = "level",
     .value_name = "LEVEL",
     .long_name = "level",
     .short_name = 'l',
     .kind = kiv::cmdline::ValueKind::U32},
    {.id = "force", .long_name = "force", .short_name = 'f', .kind = kiv::cmdline::ValueKind::Flag},
    {.id = "quiet", .long_name = "quiet", .short_name = 'q', .kind = kiv::cmdline::ValueKind::Flag},
};
constexpr CommandDesc copy_commands[] = {
    {.name = "copy", .help = "Copy", .aliases = copy_aliases, .args = copy_args},
    {.name = "tag", .help = "Tag", .args = tag_args},
};
constexpr CommandDesc tool = {.name = "tool", .version = "3.1.0", .subcommands = copy_commands};

// The corpus holds the forms people write, each with what it gave.
TEST(Compat, TheCorpusHoldsTheFormsPeopleWrite) {
  std::vector<Json> lines;
  const std::string corpus = kiv::cmdline::compat_corpus(tool);
  // Relies on a newline after each line, the last one included: find() then has one to return each
  // time, and `end + 1` is the start of the next line or the size, which ends the loop.
  for (std::size_t start = 0; start < corpus.size();) {
    const std::size_t end = corpus.find('\n', start);
    lines.push_back(Json::parse(corpus.substr(start, end - start)));
    start = end + 1;
  }
  // True if a line has exactly these words, in this order, and a description that is not empty.
  // One word more or less is no match.
  const auto has = [&](const std::vector<std::string>& words) {
    Json wanted = Json::array();
    for (const std::string& word : words) wanted.push_back(word);
    return std::any_of(lines.begin(), lines.end(), [&](const Json& line) {
      return line["words"] == wanted && !line["what"].get<std::string>().empty();
    });
  };
  // The sample text the corpus uses, so it must match byte for byte. It has spaces, both kinds of
  // quotes, an equals sign and a two-byte UTF-8 letter; as these are separate argument words, no
  // shell quoting is involved.
  const std::string text = "a \"b\" 'c'=d \xc3\xa9";
  EXPECT_TRUE(has({"tool", "--version"}));
  EXPECT_TRUE(has({"tool", "--help"}));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const Json& line) {
    return line["what"] == "alias 'cp' of 'tool copy'" && line["words"][1] == "cp";
  }));
  // 4294967295 is 2^32 - 1, the largest U32, which stands as the upper bound because `level`
  // declares no max.
  EXPECT_TRUE(has({"tool", "tag", "-l4294967295", text}));  // a short option's value attached
  // Flags of one letter in one word, where the parser takes them.
  const std::string_view clustered[] = {"tool", "tag", "-fq", text};
  kiv::cmdline::MatchResult match;
  // match() gives something true when it refuses the words, so the negation means they were
  // parsed. The corpus must hold the clustered form exactly when the parser takes it, whichever
  // way that is.
  EXPECT_EQ(has({"tool", "tag", "-fq", text}), !kiv::cmdline::match(tool, clustered, match));
  EXPECT_TRUE(has({"tool", "tag", "--level=0", text}));  // a number's lower bound
  EXPECT_TRUE(has({"tool", "tag", "--level=1", text}));  // and a small value
  // `name` is required, and an empty word still counts as giving it.
  EXPECT_TRUE(has({"tool", "tag", ""}));                 // an empty text
  EXPECT_TRUE(
      has({"tool", "tag", text, text, "--level=4294967295", "--force", "--quiet"}));  // options after positionals
  for (const Json& line : lines) {
    EXPECT_TRUE(line.contains("what") && line["what"].is_string()) << line.dump();
    // Exactly one of the two: a line that parsed records its command, and one that asked for help
    // or the version records a kind instead.
    EXPECT_TRUE(line.contains("command") != line.contains("kind")) << line.dump();
  }
}

TEST(Compat, APathAndATrailingListOfATreeOfItsOwn) {
  const std::string description = kiv::cmdline::compat_description(tool);
  const std::string corpus = kiv::cmdline::compat_corpus(tool);
  const struct {
    void (*apply)(TreeCopy& tree);
    std::string_view change;
  } rows[] = {
      {[](TreeCopy& t) { t.arg({"copy"}, "rest").list = false; }, "no longer a trailing list"},
      {[](TreeCopy& t) {
         // After the swap args[0] is `rest` and args[1] is `source`, and the indexes are
         // renumbered to agree. Both become single values, and `rest` becomes required because the
         // required `source` now comes after it.
         auto& args = t.command({"copy"}).args;
         std::swap(args[0], args[1]);
         args[0].index = 1;
         args[1].index = 2;
         args[1].list = false;
         args[0].list = false;
         args[0].required = true;
       },
       "positional moved"},
      {[](TreeCopy& t) { t.arg({"copy"}, "source").kind = kiv::cmdline::ValueKind::Text; }, "type changed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    TreeCopy copy(tool);
    row.apply(copy);
    const Json report = check(copy.root(), description, corpus);
    const Json* found = nullptr;
    // Does not stop at a match, so with several changes of one name it keeps the last, where
    // find_change() keeps the first.
    for (const Json& change : report["changes"]) {
      if (change["change"] == row.change) found = &change;
    }
    ASSERT_NE(found, nullptr) << report.dump(2);
    EXPECT_EQ((*found)["class"], "breaking");
    EXPECT_FALSE((*found)["line"].is_null()) << report.dump(2);
    EXPECT_FALSE(report["passes"].get<bool>());
  }
}

// Turning a last positional into a trailing list: in JSON a string becomes
// an array; on a command line one word is still one value, but the list
// takes every later word, so a line with options after its positionals now
// means something else, which the replay finds.
TEST(Compat, ATrailingListNewToItsCallers) {
  TreeCopy copy(tool);
  copy.arg({"tag"}, "last").list = true;
  // `takes_rest` is what makes the list swallow words that look like options; the expectations on
  // the replayed line below depend on it.
  copy.arg({"tag"}, "last").takes_rest = true;
  const Json report = check(copy.root(), kiv::cmdline::compat_description(tool), kiv::cmdline::compat_corpus(tool));
  const Json* found = find_change(report, "now a trailing list");
  ASSERT_NE(found, nullptr) << report.dump(2);
  EXPECT_EQ((*found)["breaks"], Json::array({"json_in", "json_out", "mcp"}));
  const Json* swallowed = find_change(report, "line parses to another command");
  ASSERT_NE(swallowed, nullptr) << report.dump(2);
  EXPECT_EQ((*swallowed)["line"]["what"], "'tool tag' with its options after its positionals");
  // The line is `tool tag`, two texts, then --level=4294967295 --force --quiet. The list begins at
  // the second text and takes the three options as its items, so `force` stays false.
  EXPECT_EQ((*swallowed)["line"]["now"]["arguments"]["force"], false);
  EXPECT_EQ((*swallowed)["lines_broken"], 1);
}

// A last positional made a list given only after "--": the word it took
// before now needs "--" in front of it, which breaks command lines too.
TEST(Compat, ATrailingListAfterTheSeparatorNewToItsCallers) {
  TreeCopy copy(tool);
  copy.arg({"tag"}, "last").list = true;
  // Unlike the test above, `tool tag a b` no longer gives b to `last` without a "--" before it, so
  // command_line joins the broken audiences.
  copy.arg({"tag"}, "last").after_separator = true;
  const Json report = check(copy.root(), kiv::cmdline::compat_description(tool), kiv::cmdline::compat_corpus(tool));
  const Json* found = find_change(report, "now a trailing list");
  ASSERT_NE(found, nullptr) << report.dump(2);
  EXPECT_EQ((*found)["breaks"], Json::array({"command_line", "json_in", "json_out", "mcp"}));
  EXPECT_FALSE(report["passes"].get<bool>());
}

// The root's own options are compared as a command's are: one removed breaks
// every caller, one made global none.
TEST(Compat, TheRootsOptions) {
  TreeCopy with_root(tool);
  with_root.command({}).args.push_back(
      {.id = "repo", .value_name = "REPO", .long_name = "repo", .short_name = 'r', .help = "The repository"});
  const CommandDesc& baseline_tree = with_root.root();
  const std::string description = kiv::cmdline::compat_description(baseline_tree);
  const std::string corpus = kiv::cmdline::compat_corpus(baseline_tree);
  // The baseline has --repo and `tool` does not, so checking the plain tree against it is what
  // removes the option.
  const Json removed = check(tool, description, corpus);
  const Json* found = find_change(removed, "root option removed");
  ASSERT_NE(found, nullptr) << removed.dump(2);
  EXPECT_EQ((*found)["breaks"], Json::array({"command_line", "json_in", "json_out", "mcp"}));
  TreeCopy global(baseline_tree);
  global.arg({}, "repo").global = true;
  const Json widened = check(global.root(), description, corpus);
  found = find_change(widened, "now global");
  ASSERT_NE(found, nullptr) << widened.dump(2);
  EXPECT_EQ((*found)["class"], "compatible");
}

// The gate as a program's mode: each release's baseline in a folder of its
// version, today's tree checked against the latest of them by version (1.10.0
// after 1.9.0), the report in text or JSON, and status 2 where nothing can be
// checked.
TEST(Compat, AProgramKeepsItsBaselinesAndChecksTheLatest) {
  // The test program's random seed is part of the name, so runs with different seeds do not share
  // a folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kiv-compat-mode-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Clears what an interrupted run with the same seed may have left; it does nothing if the folder
  // is not there.
  std::filesystem::remove_all(dir);
  // A named string because `in_dir` only views it: a view of the temporary that dir.string()
  // returns would dangle.
  const std::string folder = dir.string();
  const std::vector<std::string_view> in_dir{folder};
  TreeCopy older(tool);
  older.command({}).desc.version = "3.9.0";
  // This option is in the 3.9.0 baseline only. Checking `tool` against 3.9.0 therefore breaks
  // while 3.10.0 passes, so the status tells which baseline was chosen.
  older.command({}).args.push_back({.id = "repo", .value_name = "REPO", .long_name = "repo", .help = "The repository"});
  TreeCopy newer(tool);
  newer.command({}).desc.version = "3.10.0";
  const kiv::cmdline::Output text = kiv::cmdline::Output::text;
  const kiv::cmdline::Outcome none = kiv::cmdline::compat_mode(tool, "check", in_dir, text);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("tool: TOOL_COMPAT: no baseline of a release in"), std::string::npos) << none.err;
  for (const CommandDesc* release : {&older.root(), &newer.root()}) {
    const kiv::cmdline::Outcome written = kiv::cmdline::compat_mode(*release, "baseline", in_dir, text);
    EXPECT_EQ(written.status, 0) << written.err;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "3.10.0" / "corpus.jsonl"));
  EXPECT_TRUE(std::filesystem::exists(dir / "3.9.0" / "description.json"));
  std::filesystem::create_directory(dir / "notes");  // no version: not a release
  // By number 3.10.0 is the latest, though as text "3.9.0" sorts after it. Apart from the version
  // it is the same tree as `tool`, so the status is 0.
  const kiv::cmdline::Outcome checked = kiv::cmdline::compat_mode(tool, "check", in_dir, text);
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("baseline 3.10.0, now 3.1.0"), std::string::npos) << checked.out;
  // With 3.10.0 gone, 3.9.0 is the latest. Its --repo is missing from `tool` and the major version
  // is still 3, so the break is not announced and the status is 1, not the 2 of a check that
  // cannot run.
  std::filesystem::remove_all(dir / "3.10.0");
  const kiv::cmdline::Outcome broken = kiv::cmdline::compat_mode(tool, "check", in_dir, kiv::cmdline::Output::json);
  EXPECT_EQ(broken.status, 1) << broken.out;
  EXPECT_EQ(Json::parse(broken.out)["baseline_version"], "3.9.0");
  EXPECT_EQ(kiv::cmdline::compat_mode(tool, "check", {}, text).status, 2);
  EXPECT_EQ(kiv::cmdline::compat_mode(tool, "replay", in_dir, text).status, 2);
  // A version its folder could not be found by, and reports that are none.
  const CommandDesc prefixed{.name = "tool", .version = "v4.0.0", .subcommands = tool.subcommands};
  // The version comparison reads a leading "v", but writing a baseline refuses it: status 2, and
  // no folder is created.
  EXPECT_EQ(kiv::cmdline::compat_mode(prefixed, "baseline", in_dir, text).status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "v4.0.0"));
  EXPECT_EQ(kiv::cmdline::compat_report("tool", R"({"error":"the corpus holds no line"})"),
            "compat: the corpus holds no line\n");
  EXPECT_EQ(kiv::cmdline::compat_report("tool", R"({"lines":1})"), "compat: not a report of compat_check\n");
  const CommandDesc unversioned{.name = "tool", .subcommands = tool.subcommands};
  const kiv::cmdline::Outcome no_release = kiv::cmdline::compat_mode(unversioned, "baseline", in_dir, text);
  EXPECT_EQ(no_release.status, 2);
  EXPECT_NE(no_release.err.find("the root has no version"), std::string::npos) << no_release.err;
  // The checks above are EXPECTs, which let the test run on after a failure, so a failed one does
  // not keep the folder from being removed.
  std::filesystem::remove_all(dir);
}

// A baseline is read into typed records and checked: what is missing, of
// another type or of another format is said so, never an abort or a pass.
TEST(Compat, ABaselineThatCannotBeReadIsSaidSo) {
  const std::string description = kiv::cmdline::compat_description(kiv_tree);
  const std::string corpus = kiv::cmdline::compat_corpus(kiv_tree);
  // Valid JSON, but the output of describe_json() and not of compat_description(): it has to be
  // refused by its format name, not by a member that happens to differ.
  const std::string old_format = kiv::cmdline::describe_json(kiv_tree);
  Json no_hidden = Json::parse(description);
  // One member taken from an otherwise good description, so the error can only come from that; the
  // message gives the place as commands/0.
  no_hidden["commands"][0].erase("hidden");
  Json bad_version = Json::parse(description);
  bad_version["version"] = "one";
  const struct {
    std::string description;
    std::string corpus;
    // A part of the message is enough, since the text is searched for and not compared whole.
    std::string_view error;
  } rows[] = {
      {"{", corpus, "the description is not JSON"},
      {R"({"version":"1.0.0","commands":[{"path":["send"]}]})", corpus, "the member \"format\" is missing"},
      {old_format, corpus, "a description of format kiv-cli-description 1"},
      {R"({"format":"kiv-compat-baseline","format_version":3})", corpus, "of format kiv-compat-baseline 3"},
      {R"({"format":"kiv-compat-baseline","format_version":2,"program":"kiv","version":"1.0.0","help":"","commands":{}})",
       corpus,
       "the description/commands: expected an array"},
      {R"({"format":"kiv-compat-baseline","format_version":2,"program":"kiv","version":"1.0.0","help":"","commands":[]})",
       corpus,
       "names no command"},
      {no_hidden.dump(), corpus, "the description/commands/0: the member \"hidden\" is missing"},
      {bad_version.dump(), corpus, "the baseline's version 'one' is not a version"},
      {description, "", "the corpus holds no line"},
      {description, "\n\n", "the corpus holds no line"},
      {description, "{\"words\": 1}\n", "line 1 of the corpus: the member \"what\" is missing"},
      {description,
       R"({"what":"x","words":[7],"command":{"command":[],"arguments":{}}})",
       "line 1 of the corpus/words/0: expected a word"},
      {description, R"({"what":"x","words":["kiv"],"kind":"Nope"})", "expected HelpRequested or VersionRequested"},
  };
  for (const auto& row : rows) {
    const Json report = check(kiv_tree, row.description, row.corpus);
    // ASSERT, because the next line reads "error" from a const report, which needs the member to
    // exist.
    ASSERT_TRUE(report.contains("error")) << row.error << "\n" << report.dump(2);
    EXPECT_NE(report["error"].get<std::string>().find(row.error), std::string::npos) << report["error"];
  }
}

}  // namespace
