// The argument vectors of the 43 parse checks, for measuring.
#pragma once

#include <string_view>
#include <vector>

namespace kiv::bench {

// One command line under the name of the check that parses it. Both members are views that own no
// text, so whatever they point at must outlive the record; the string literals used below last for
// the whole program.
struct NamedVector {
  // Also the tail of a benchmark's name: parse_bench.cpp registers the entry "parse_list" as
  // "BM_Parse/parse_list", so names must differ for their results to be told apart.
  std::string_view name;
  // Starts with the program's own name, as main's argv does, so the subcommand is at index 1.
  std::vector<std::string_view> argv;
};

inline const std::vector<NamedVector>& check_vectors() {
  // Names and words repeat those in checks.cpp and have to be kept in step by hand. The last entry
  // is expected to fail, so BM_RenderCommand, which keeps successful parses only, has 42 commands
  // to render when all checks hold.
  static const std::vector<NamedVector> vectors = {
      {"parse_ask_alias", {"kiv", "ask", "target", "from"}},
      {"parse_cleanup_session", {"kiv", "cleanup-session"}},
      {"parse_cleanup_session_with_id", {"kiv", "cleanup-session", "sess123"}},
      {"parse_deliver_alias", {"kiv", "deliver", "target", "from"}},
      {"parse_doctor", {"kiv", "doctor"}},
      {"parse_doctor_fix", {"kiv", "doctor", "--fix"}},
      {"parse_gsd_setup", {"kiv", "gsd-setup"}},
      {"parse_list", {"kiv", "list"}},
      {"parse_live_amend_signoff", {"kiv", "live", "amend-signoff", "pemby", "extra", "work", "done"}},
      {"parse_live_clear_psyche", {"kiv", "live", "clear-psyche", "selfid"}},
      {"parse_live_commune", {"kiv", "live", "commune", "selfid"}},
      {"parse_live_commune_no_id", {"kiv", "live", "commune"}},
      {"parse_live_context_save", {"kiv", "live", "context-save", "selfid", "summary", "text"}},
      {"parse_live_list", {"kiv", "live", "list"}},
      {"parse_live_list_psyches", {"kiv", "live", "list-psyches"}},
      {"parse_live_psyche_download", {"kiv", "live", "psyche-download", "selfid"}},
      {"parse_live_pulse_wait", {"kiv", "live", "pulse-wait", "120"}},
      {"parse_live_revive", {"kiv", "live", "revive", "myid"}},
      {"parse_live_revive_period", {"kiv", "live", "revive", "myid", "--period", "300"}},
      {"parse_live_start", {"kiv", "live", "start", "waffle"}},
      {"parse_live_start_period", {"kiv", "live", "start", "waffle", "--period", "600"}},
      {"parse_live_stop", {"kiv", "live", "stop", "myid"}},
      {"parse_live_stop_all", {"kiv", "live", "stop", "--all"}},
      {"parse_poll_all_flags", {"kiv", "poll", "myid", "listen", "--setup", "--live", "--psyche"}},
      {"parse_poll_minimal", {"kiv", "poll", "myid"}},
      {"parse_poll_session_id", {"kiv", "poll", "myid", "--session-id", "abc-123-uuid"}},
      {"parse_reboot", {"kiv", "reboot", "myid"}},
      {"parse_reboot_without_id", {"kiv", "reboot"}},
      {"parse_reply_deprecated", {"kiv", "reply", "sender", "myid"}},
      {"parse_ring", {"kiv", "ring", "target", "from"}},
      {"parse_ring_without_from", {"kiv", "ring", "target"}},
      {"parse_send", {"kiv", "send", "target", "from"}},
      {"parse_send_deferred", {"kiv", "send", "target", "from", "--deferred"}},
      {"parse_send_with_reply_to", {"kiv", "send", "target", "--reply-to", "myid"}},
      {"parse_send_without_from", {"kiv", "send", "target"}},
      {"parse_session_resume", {"kiv", "session-resume"}},
      {"parse_setup", {"kiv", "setup", "testid"}},
      {"parse_setup_with_mode", {"kiv", "setup", "testid", "wait"}},
      {"parse_stash", {"kiv", "stash", "myid"}},
      {"parse_stash_with_psyche", {"kiv", "stash", "myid", "has_psyche"}},
      {"parse_stop_all", {"kiv", "stop", "--all"}},
      {"parse_stop_id", {"kiv", "stop", "myid"}},
      {"reject_unknown_subcommand", {"kiv", "foobar"}},
  };
  // Callers may keep pointers into the list: each registered benchmark holds the address of its
  // entry's argv.
  return vectors;
}

}  // namespace kiv::bench
