#!/usr/bin/env python3
"""Writes the fuzz seed corpora: for the parser, the parse-check command lines
and edge cases, one file each, words separated by NUL bytes (the program name
left out); for from_json, calls as JSON, taken and refused.

Usage: tools/seed_corpus.py [DIR [JSON_DIR]]   (default tests/fuzz/corpus, tests/fuzz/json_corpus)
"""
import os
import sys

SEEDS = {
    # The parse checks.
    "ask_alias": ["ask", "target", "from"],
    "cleanup_session": ["cleanup-session"],
    "cleanup_session_with_id": ["cleanup-session", "sess123"],
    "deliver_alias": ["deliver", "target", "from"],
    "doctor_fix": ["doctor", "--fix"],
    "gsd_setup": ["gsd-setup"],
    "list": ["list"],
    "live_amend_signoff": ["live", "amend-signoff", "pemby", "extra", "work", "done"],
    "live_clear_psyche": ["live", "clear-psyche", "selfid"],
    "live_commune": ["live", "commune", "selfid"],
    "live_context_save": ["live", "context-save", "selfid", "summary", "text"],
    "live_list": ["live", "list"],
    "live_list_psyches": ["live", "list-psyches"],
    "live_psyche_download": ["live", "psyche-download", "selfid"],
    "live_pulse_wait": ["live", "pulse-wait", "120"],
    "live_revive_period": ["live", "revive", "myid", "--period", "300"],
    "live_start_period": ["live", "start", "waffle", "--period", "600"],
    "live_stop_all": ["live", "stop", "--all"],
    "poll_all_flags": ["poll", "myid", "listen", "--setup", "--live", "--psyche"],
    "poll_session_id": ["poll", "myid", "--session-id", "abc-123-uuid"],
    "reboot": ["reboot", "myid"],
    "reply_deprecated": ["reply", "sender", "myid"],
    "send_deferred": ["send", "target", "from", "--deferred"],
    "send_with_reply_to": ["send", "target", "--reply-to", "myid"],
    "session_resume": ["session-resume"],
    "setup_with_mode": ["setup", "testid", "wait"],
    "stash_with_psyche": ["stash", "myid", "has_psyche"],
    "stop_all": ["stop", "--all"],
    "unknown_subcommand": ["foobar"],
    # Edge cases.
    "empty": [],
    "help": ["help", "live", "start"],
    "live_help": ["live", "help", "signoff"],
    "version": ["-V"],
    "conflict": ["list", "--offline", "--all"],
    "timeout_equals": ["poll", "myid", "--timeout=+7"],
    "timeout_too_large": ["poll", "myid", "--timeout", "18446744073709551616"],
    "gen_bounds": ["_psyche-wrapper", "me", "18446744073709551615", "4294967295", "main"],
    "gen_after_separator": ["_psyche-wrapper", "me", "600", "--", "-0", "main"],
    "new_alarm_path_then_message": ["new-alarm", "s", "600", "--message-file", "info.json", "extra"],
    "new_alarm_message_then_option": ["new-alarm", "s", "600", "extra", "--message-file", "info.json"],
    "echo_commune": ["_echo-commune", "--force", "u", "s", "p", "--forward-to-self"],
    "signoff_short": ["live", "signoff", "myid", "yes", "-mdone"],
    "context_save_hyphens": ["live", "context-save", "selfid", "note", "--period", "5"],
    "invalid_utf8": ["setup", "\udcff"],
    "path_bytes": ["new-alarm", "s", "1", "--message-file", "\udcff\udcfe"],
    "unicode": ["send", "e\u0301\u200b\U0001F600", "--reply-to=\u2192"],
    "suggestion": ["sned", "x"],
    "empty_words": ["poll", "", "--session-id", ""],
    # Words a terminal would act on, in failures of each kind.
    "control_title": ["send", "t", "--bogus\x1b]0;pwned\x07"],
    "control_colour": ["\x1b[31mX"],
    "control_return": ["live", "pulse-wait", "1\r2"],
    "control_c1": ["poll", "x", "--timeout=\u009b5", "\udc9b"],
    "control_value": ["doctor", "--fix=\x1b[2J"],
    "control_help": ["help", "live", "\u202e\x7f"],
    "apostrophe": ["don't"],
    "accented_typo": ["s\u00e9nd"],
}

JSON_SEEDS = {
    "whoami": b'{"command": ["whoami"]}',
    "poll": b'{"command": ["poll"], "arguments": {"id": "me", "timeout": 5.0e0, "pulse_interval": null, "once": true}}',
    "limits": b'{"command": ["_psyche-wrapper"], "arguments": {"self_id": "", "period": 18446744073709551615, '
              b'"gen": 4294967295, "session_name": "-"}}',
    "live_start": b'{"command": ["live", "start"], "arguments": {"id": "-w", "period": 600}}',
    "live_list_conflict": b'{"command": ["live", "list"], "arguments": {"all": true, "offline": true}}',
    "new_alarm_bytes": b'{"command": ["new-alarm"], "arguments": {"self_id": "s", "time_spec": "5m", '
                       b'"message_file": {"bytes_hex": "2dff"}, "message": ["a b", "--x", ""]}}',
    "send_escapes": b'{"command": ["send"], "arguments": {"target": "\\u00e9\\ud83d\\ude00\\u0000", "from": null}}',
    "surrogate": b'{"command": ["send"], "arguments": {"target": "\\ud800"}}',
    "invalid_utf8": b'{"command": ["send"], "arguments": {"target": "\xff"}}',
    "duplicate": b'{"command": ["poll"], "arguments": {"id": "a", "timeout": 1, "timeout": 2}}',
    "numbers": b'{"command": ["poll"], "arguments": {"id": "a", "timeout": -1e400, "pulse_interval": 0.5}}',
    "unknown_member": b'{"command": ["poll"], "arguments": {"id": "a", "timout": 5}}',
    "group": b'{"command": ["live"]}',
    "malformed": b'{"command": ["whoami"],',
    "nested": b'{"command": ["whoami"], "arguments": {"x": [[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]}}',
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "tests/fuzz/corpus"
    os.makedirs(out, exist_ok=True)
    for name, words in SEEDS.items():
        data = b"\0".join(w.encode("utf-8", "surrogateescape") for w in words)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    json_out = sys.argv[2] if len(sys.argv) > 2 else "tests/fuzz/json_corpus"
    os.makedirs(json_out, exist_ok=True)
    for name, data in JSON_SEEDS.items():
        with open(os.path.join(json_out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
