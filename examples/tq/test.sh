#!/usr/bin/env bash
# The tq example as its users meet it: each of its declarations (a time of
# day of its own, durations, KEY=VALUE pairs, --color alone and --no-color,
# a value beginning with '-', a default computed where it runs, queue names
# completed from TQ_QUEUES, a list after "--", groups) through the command
# line, help, the JSON doors (TQ_OUTPUT, TQ_INPUT, TQ_DESCRIBE with the
# schema validator), the tools (TQ_MCP=stdio), manual pages under mandoc,
# and TAB in a real bash and a real fish (in tmux).
# Usage: examples/tq/test.sh TQ
set -uo pipefail
tq=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "tq: $*" >&2
  failures=$((failures + 1))
}
expect() {  # WHAT WANT GOT
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
unset TQ_CONFIG TQ_QUEUES TQ_OUTPUT TQ_INPUT COLUMNS CLICOLOR CLICOLOR_FORCE NO_COLOR
# Runs tq; `$out` its standard output, `$err` its standard error, `$status` its status.
run() {
  out=$("$tq" "$@" 2>"$work/err")
  status=$?
  err=$(<"$work/err")
}
# WHAT TEXT ARGS...: tq takes ARGS, and TEXT is in the value it prints.
taken() {
  local what=$1 text=$2
  shift 2
  run "$@"
  [ "$status" = 0 ] || fail "$what: status $status ($err)"
  [[ $out == *"$text"* ]] || fail "$what: no '$text' in: $out"
}
# WHAT KIND TEXT ARGS...: tq refuses ARGS with status 2, and TEXT is in its
# message; KIND is the failure's kind (TQ_OUTPUT=json).
refused() {
  local what=$1 kind=$2 text=$3
  shift 3
  run "$@"
  [ "$status" = 2 ] || fail "$what: status $status, not 2 ($err)"
  [[ $err == *"$text"* ]] || fail "$what: no '$text' in: $err"
  err=$(TQ_OUTPUT=json "$tq" "$@" 2>&1 >/dev/null)
  [[ $err == *"\"kind\":\"$kind\""* ]] || fail "$what: not $kind: $err"
}
queue=' command: Queue { command: List }'

# Durations: the words of a duration, its canonical word, its refusals.
taken "the default duration" 'timeout: "30s"' queue list
taken "a duration" 'timeout: "1h30m"' --timeout 1h30m queue list
taken "a duration made canonical" 'timeout: "1h30m"' queue list --timeout=90m
taken "milliseconds" 'in: Some("250ms")' submit q --in 250ms --stdin
for word in 1h3x 30m1h 1h1h 5 1.5h 5M 250us '' -5s 99999999999999999999h; do
  refused "the duration '$word'" BadValue \
    "for '--timeout <DURATION>': expected a duration such as 1h30m: whole numbers of d, h, m, s, ms, largest first" \
    --timeout="$word" queue list
done

# A time of day, a type of tq's own.
taken "a time of day" 'at: Some("09:30")' submit q --at 09:30 --stdin
for word in 24:00 9:30 09:60 0930; do
  refused "the time '$word'" BadValue "expected a time of day, HH:MM from 00:00 to 23:59" submit q --at "$word" --stdin
done

# KEY=VALUE pairs: in a list, order and repeats kept; in a map, the last given
# for each key.
taken "pairs in a list" 'header: ["a=b", "a=c", "k==v"]' -H a=b --header=a=c -H k==v queue list
taken "pairs in a map" 'env: ["a=2", "b="]' submit q --env a=1 --env b= --env a=2 --stdin
for word in k =v ''; do
  refused "the pair '$word'" BadValue "expected KEY=VALUE: a key, '=' and a value" -H "$word" queue list
done
refused "a pair that is no UTF-8" InvalidEncoding "invalid UTF-8 was detected in the value of '--header <KEY=VALUE>'" \
  -H $'k=\xff' queue list

# --color alone is always; a value only attached; --no-color is never; the
# two together refused.
taken "the default color" 'color: auto' queue list
taken "--color alone" 'color: always' --color queue list
taken "--color with its value" 'color: never' --color=never queue list
taken "--no-color" 'color: never' queue list --no-color
refused "--color's value as the next word" UnknownSubcommand \
  "tip: to give 'never' as the value of '--color', write '--color=never'" --color never queue list
refused "--no-color with --color" ConflictingArguments "'--color[=<WHEN>]' cannot be used with '--no-color'" \
  --no-color queue list --color=always
refused "--color with --no-color" ConflictingArguments "'--no-color' cannot be used with '--color[=<WHEN>]'" \
  --color queue list --no-color
refused "--no-color twice" ConflictingArguments "'--no-color' cannot be used multiple times" --no-color --no-color queue list
refused "--no-color given a value" OtherFailure "unexpected value 'always' for '--no-color'" --no-color=always queue list
refused "a color not of the three" BadValue "expected one of auto, always, never" --color=sometimes queue list

# A value beginning with '-'; the job's words after "--".
taken "a reason beginning with '-'" 'reason: Some("-x is broken")' job cancel 1 2 --reason "-x is broken"
taken "a reason that is '--'" 'ids: [1], reason: Some("--")' job cancel 1 --reason --
taken "the job's words" 'args: ["make", "-j4", "--stdin"]' submit q --stdin -- make -j4 --stdin
refused "the job's words before '--'" UnexpectedArgument \
  "tip: to give 'make' as one of the <ARGS>, write '--' before it" submit q --stdin make

# Relations: at most one of --at and --in, of --graceful and --kill, of
# --quiet and --verbose; exactly one source.
refused "--at with --in" ConflictingArguments "'--in <DURATION>' cannot be used with '--at <TIME>'" \
  submit q --stdin --at 09:30 --in 5m
refused "--graceful with --kill" ConflictingArguments "cannot be used with" worker stop 1 --graceful --kill
refused "--quiet with --verbose" ConflictingArguments "'--quiet' cannot be used with '--verbose...'" -q queue list -v
refused "no source" MissingArgument "<--from-file <PATH>|--stdin|--inline <TEXT>>" submit q
refused "two sources" ConflictingArguments "cannot be used with" submit q --stdin --inline x
taken "one source" 'from_file: Some("job.sh"), stdin: false, inline: None' submit q --from-file job.sh
taken "the inline source" 'stdin: false, inline: Some("echo hi")' submit q --inline 'echo hi'

# Numbers: a signed range, unsigned widths, a required option, a count.
taken "the defaults of submit" 'priority: 0, after: [], at: None, in: None, retries: 3' submit q --stdin
taken "a priority below zero" 'priority: -100' submit q --priority -100 --stdin
refused "a priority past its range" BadValue "expected a whole number from -100 to 100" submit q --priority 101 --stdin
taken "repeated ids" 'after: [1, 18446744073709551615]' submit q --after 1 --after 18446744073709551615 --stdin
refused "an id below zero" UnexpectedArgument "unexpected argument '-1' found" job show -1
refused "an id past 64 bits" BadValue "expected a whole number" job show 18446744073709551616
refused "retries past 32 bits" BadValue "expected a whole number" submit q --retries 4294967296 --stdin
refused "no --max-workers" MissingArgument "--max-workers <N>" queue create q
refused "no workers" BadValue "expected a whole number from 1 to 4294967295" queue create q --max-workers 0
taken "a count" "verbose: 3" -vv queue list --verbose
taken "logs" 'Logs { id: 7, follow: true, lines: Some(20) }' job logs 7 -f -n 20
taken "an alias" "$queue" queue ls
refused "no queue" MissingArgument "<NAME>..." queue pause

# A default computed where tq runs: the number of CPUs, in help as well.
cpus=$(getconf _NPROCESSORS_ONLN 2>/dev/null || nproc)
taken "the number of CPUs" "Start { concurrency: $cpus }" worker start
taken "a concurrency given" "Start { concurrency: 2 }" worker start --concurrency 2
run worker start --help
[[ $out == *"[default: $cpus (the number of CPUs)]"* ]] || fail "the computed default in help: $out"

# Help marks repeated options, conflicts and groups; the usage the list after "--".
run --help
[[ $out == *"-H, --header <KEY=VALUE>..."* ]] || fail "no repeated option marked: $out"
[[ $out == *"--color[=<WHEN>]"* && $out == *"[negation: --no-color for =never]"* ]] || fail "no bare --color: $out"
[[ $out == *"[conflicts with: --verbose...]"* ]] || fail "no conflict shown: $out"
run submit --help
[[ $out == *"Usage: tq submit [OPTIONS] <--from-file <PATH>|--stdin|--inline <TEXT>> <QUEUE> [-- <ARGS>...]"* ]] ||
  fail "the usage of submit: $out"
[[ $out == *"[at most one of: --at <TIME>, --in <DURATION>]"* ]] || fail "no group shown: $out"
expect "the version" "tq 2.3.0" "$("$tq" --version)"

# Its JSON: a command as a call, a call read back as its words, refused calls.
expect "a call" '{"command":["job","cancel"],"arguments":{"config":null,"output":"table","color":"never","verbose":0,"quiet":false,"timeout":"5m","header":["a=b"],"ids":[1],"reason":"-x"}}' \
  "$(TQ_OUTPUT=json "$tq" --no-color --timeout 300s -H a=b job cancel 1 --reason -x)"
expect "a call read" '["tq","--output=table","--color=always","--timeout=1h30m","submit","--priority=0","--in=5m","--retries=3","--env=a=1","--stdin","--","q","-x"]' \
  "$(TQ_INPUT=json "$tq" <<<'{"command":["submit"],"arguments":{"queue":"q","args":["-x"],"color":"always","timeout":"1h30m","in":"5m","env":["a=1"],"stdin":true}}' | head -1)"
for call in '{"timeout":5400}|/arguments/timeout|expected a string' \
  '{"timeout":"1h3x"}|/arguments/timeout|expected a duration' \
  '{"header":["k"]}|/arguments/header/0|expected KEY=VALUE' \
  '{"at":"24:00"}|/arguments/at|expected a time of day' \
  '{"stdin":true}|/arguments/stdin|cannot be used with' \
  '{"color":"sometimes"}|/arguments/color|expected one of auto, always, never' \
  '{"timeout":"1h\u0000"}|/arguments/timeout|a NUL character cannot be given to a program'; do
  IFS='|' read -r arguments pointer words <<<"$call"
  arguments=${arguments%\}}
  answer=$(TQ_INPUT=json TQ_OUTPUT=json "$tq" <<<"{\"command\":[\"submit\"],\"arguments\":{\"queue\":\"q\",\"from_file\":\"f\",${arguments#\{}}}" 2>&1 >/dev/null)
  [[ $answer == *"\"pointer\":\"$pointer\""* ]] || fail "the pointer of $arguments: $answer"
  [[ $answer == *"$words"* ]] || fail "the message of $arguments: $answer"
done
expect "the computed default in a call" '["tq","--output=table","--color=auto","--timeout=30s","worker","start","--concurrency='"$cpus"'"]' \
  "$(TQ_INPUT=json "$tq" <<<'{"command":["worker","start"],"arguments":{}}' | head -1)"

# The description's schemas, under the validator every host runs.
if ! python3 -c 'import jsonschema' 2>/dev/null; then
  echo "tq: python3-jsonschema is missing; the schemas left out"
else
  TQ_DESCRIBE=json "$tq" >"$work/description.json"
  python3 - "$work/description.json" <<'PY' || fail "the schemas of the description"
import json, sys
import jsonschema
description = json.load(open(sys.argv[1]))
def command(path):
    return next(c for c in description["commands"] if c["path"] == path)
source = {"queue": "q", "stdin": True}
cases = [
    (["submit"], {**source, "timeout": "1h30m", "in": "250ms", "header": ["a=b"], "env": ["k="]}, True),
    (["submit"], {**source, "at": "09:30"}, True),
    (["submit"], {**source, "timeout": "30m1h"}, False),
    (["submit"], {**source, "timeout": "1h30"}, False),
    (["submit"], {**source, "timeout": 5400}, False),
    (["submit"], {**source, "in": "250us"}, False),
    (["submit"], {**source, "at": "24:00"}, False),
    (["submit"], {**source, "header": ["k"]}, False),
    (["submit"], {**source, "env": ["=v"]}, False),
    (["submit"], {**source, "at": "09:30", "in": "5m"}, False),
    (["submit"], {"queue": "q"}, False),
    (["submit"], {"queue": "q", "stdin": True, "inline": "x"}, False),
    (["submit"], {**source, "args": ["-x", "--"]}, True),
    (["submit"], {**source, "priority": -101}, False),
    (["submit"], {**source, "color": "always"}, True),
    (["submit"], {**source, "color": "sometimes"}, False),
    (["worker", "start"], {}, True),
    (["worker", "start"], {"concurrency": 4294967296}, False),
    (["worker", "stop"], {"id": 1, "graceful": True, "kill": True}, False),
    (["job", "cancel"], {"ids": [1], "reason": "-x"}, True),
    (["job", "cancel"], {"ids": []}, False),
    (["queue", "create"], {"name": "q"}, False),
    (["queue", "create"], {"name": "q", "max_workers": 1}, True),
]
bad = 0
for path, arguments, valid in cases:
    schema = command(path)["input_schema"]
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = list(jsonschema.Draft202012Validator(schema).iter_errors(arguments))
    if (not errors) != valid:
        print(f"{' '.join(path)} {arguments}: {'refused' if errors else 'taken'}", file=sys.stderr)
        bad += 1
# What the schema cannot know: a default of this machine is described, not given.
concurrency = command(["worker", "start"])["input_schema"]["properties"]["concurrency"]
if "default" in concurrency or "the number of CPUs" not in concurrency.get("description", ""):
    print(f"the computed default in the schema: {concurrency}", file=sys.stderr)
    bad += 1
sys.exit(1 if bad else 0)
PY
fi

# The tools: a call reaches the same values; a refused one says where.
answers=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"submit","arguments":{"queue":"q","in":"90m","env":["a=1"],"inline":"echo hi","args":["x"]}}}' \
  '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"submit","arguments":{"queue":"q","in":"1h3x","stdin":true}}}' |
  TQ_MCP=stdio "$tq")
[[ $answers == *'"command_line":["tq","--output=table","--color=auto","--timeout=30s","submit","--priority=0","--in=90m","--retries=3","--env=a=1","--inline=echo hi","q","--","x"]'* ]] ||
  fail "a tool call: $answers"
[[ $answers == *'/arguments/in'*'"isError":true'* ]] || fail "a refused tool call: $answers"

# Its documents, from its grammar.
[[ $(TQ_DOCS=markdown "$tq") == "# The tq command line"* ]] || fail "no Markdown reference"
if ! command -v mandoc >/dev/null; then
  echo "tq: mandoc is missing; the pages' lint left out"
else
  for page in "" submit queue "queue list" "queue create" "queue pause" "queue resume" worker "worker start" \
    "worker stop" job "job show" "job cancel" "job logs"; do
    # shellcheck disable=SC2086 # the command's words
    lint=$(TQ_DOCS=man "$tq" $page | mandoc -T lint 2>&1) || fail "mandoc on the page of 'tq $page': $lint"
  done
fi
[[ $(TQ_DOCS=man "$tq" worker start) == *"the number of CPUs"* ]] || fail "the computed default on its page"

# Completion as the shells ask for it: names from TQ_QUEUES (never one that
# would write to the terminal, never one given already), durations, --color.
printf '%s\n' alpha beta alps $'\e]0;owned\a' '' --help >"$work/queues"
export TQ_QUEUES=$work/queues
expect "queue names" $'alpha\nalps' "$(TQ_COMPLETE=fish "$tq" tq queue pause al | cut -f1)"
expect "queue names not given yet" $'beta\nalps' "$(TQ_COMPLETE=fish "$tq" tq queue resume alpha '' | cut -f1)"
expect "a name read as an option after '--' only" $'alpha\nbeta\nalps\n--help' \
  "$(TQ_COMPLETE=fish "$tq" tq queue resume -- '' | cut -f1)"
{
  head -c 65530 /dev/zero | tr '\0' x
  printf '\nalphabet\n'
} >"$work/long"
expect "no name cut short at the end of what is read" '' "$(TQ_QUEUES=$work/long TQ_COMPLETE=fish "$tq" tq queue pause al)"
expect "a duration's unit" '1h30m15s5ms' "$(TQ_COMPLETE=fish "$tq" tq --timeout 1h30m15s5 | cut -f1)"
expect "--color's value" '--color=never' "$(TQ_COMPLETE=fish "$tq" tq --color=n | cut -f1)"
expect "--no-color" '--no-color' "$(TQ_COMPLETE=fish "$tq" tq --no | cut -f1)"
expect "the separator" '--' "$(TQ_COMPLETE=fish "$tq" tq submit q '' | cut -f1)"
mkfifo "$work/fifo"
for file in "$work/fifo" /dev/zero; do
  start=$(date +%s%N)
  expect "names from $file, which is no file" '' "$(TQ_QUEUES=$file TQ_COMPLETE=fish "$tq" tq queue pause '')"
  ((($(date +%s%N) - start) / 1000000 < 2000)) || fail "completion waited on $file"
done

if ! command -v tmux >/dev/null; then
  echo "tq: tmux is missing; TAB in real shells left out"
  ((failures == 0)) || exit 1
  exit 77
fi
mkdir "$work/bin"
ln -s "$tq" "$work/bin/tq"
# LINE typed into the shell of tmux session SESSION, TAB pressed: the line as
# the shell shows it then.
typed() {
  local session=$1 line=$2 shown i
  tmux -S "$work/tmux" send-keys -t "$session" C-u
  tmux -S "$work/tmux" send-keys -t "$session" -l "$line"
  tmux -S "$work/tmux" send-keys -t "$session" Tab
  for i in $(seq 50); do
    sleep 0.1
    shown=$(tmux -S "$work/tmux" capture-pane -p -t "$session" | grep '^\$ ' | tail -1)
    [ "$shown" != "\$ $line" ] && break
  done
  printf '%s' "${shown#\$ }"
}
cat >"$work/rc" <<RC
PS1='$ '
PATH="$work/bin:\$PATH"
source <(TQ_COMPLETE=bash tq)
RC
tmux -S "$work/tmux" new-session -d -s bash -x 120 -y 20 \
  "env -i HOME=$work TERM=screen PATH=$PATH TQ_QUEUES=$TQ_QUEUES bash --noprofile --rcfile $work/rc -i"
shells=bash
if command -v fish >/dev/null; then
  cat >"$work/config.fish" <<'FISH'
function fish_prompt
  echo -n '$ '
end
TQ_COMPLETE=fish tq | source
FISH
  tmux -S "$work/tmux" new-session -d -s fish -x 120 -y 20 \
    "env -i HOME=$work TERM=screen PATH=$work/bin:$PATH TQ_QUEUES=$TQ_QUEUES fish --no-config -C 'source $work/config.fish'"
  shells+=" fish"
else
  echo "tq: fish is missing; TAB in fish left out"
fi
sleep 1
for shell in $shells; do
  # The line as each shell leaves it: a blank after a completed word.
  line=$(typed "$shell" 'tq queue pause be')
  [[ $line == 'tq queue pause beta'* ]] || fail "TAB for a queue name in $shell: '$line'"
  line=$(typed "$shell" 'tq --timeout 1h30m15s5')
  [[ $line == 'tq --timeout 1h30m15s5ms'* ]] || fail "TAB for a duration in $shell: '$line'"
  line=$(typed "$shell" 'tq --colo')
  [[ $line == 'tq --color'* ]] || fail "TAB for --color in $shell: '$line'"
  line=$(typed "$shell" 'tq --color=ne')
  [[ $line == 'tq --color=never'* ]] || fail "TAB for --color's value in $shell: '$line'"
done

((failures == 0)) || exit 1
echo "tq: all good"
