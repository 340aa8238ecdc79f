#!/usr/bin/env bash
# The bk example as its users meet it: each declaration of its grammar
# through the command line, help, the JSON doors (BK_OUTPUT, BK_INPUT,
# BK_DESCRIBE with the schema validator), the tools (BK_MCP=stdio), manual
# pages under mandoc, and TAB in a real bash and a real fish (in tmux).
# Usage: examples/bk/test.sh BK
set -uo pipefail
bk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'tmux -S "$work/tmux" kill-server 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "bk: $*" >&2
  failures=$((failures + 1))
}
expect() {  # WHAT WANT GOT
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
unset BK_REPO
# Runs bk; `$out` its standard output, `$err` its standard error, `$status` its status.
run() {
  out=$("$bk" "$@" 2>"$work/err")
  status=$?
  err=$(<"$work/err")
}
# WHAT STATUS TEXT ARGS...: bk refuses ARGS with STATUS and TEXT in its message.
refused() {
  local what=$1 want_status=$2 text=$3
  shift 3
  run "$@"
  [ "$status" = "$want_status" ] || fail "$what: status $status, not $want_status ($err)"
  [[ $err == *"$text"* ]] || fail "$what: no '$text' in: $err"
}
init='Init { compression: zstd, chunk_size: 1024 }'

# Global options: before or after any subcommand; the repository from the
# command line, else BK_REPO, else "."; a counted -v; -q conflicting with it.
expect "the defaults" "Bk { repo: \".\", verbose: 0, quiet: false, command: $init }" "$("$bk" init)"
expect "globals after the subcommand" "Bk { repo: \"/r\", verbose: 3, quiet: false, command: $init }" \
  "$("$bk" -v init -vv --repo=/r)"
expect "the environment" "Bk { repo: \"/env\", verbose: 0, quiet: false, command: $init }" "$(BK_REPO=/env "$bk" init)"
expect "the command line before the environment" "Bk { repo: \"/cli\", verbose: 0, quiet: true, command: $init }" \
  "$(BK_REPO=/env "$bk" init -r /cli -q)"
refused "--quiet with --verbose" 2 "the argument '--quiet' cannot be used with '--verbose...'" -q snapshot list -v
refused "a global given twice" 2 "cannot be used multiple times" -r /a init -r /b

# Enumerated values, numbers and their ranges.
expect "an enumerated value and a number" "Bk { repo: \".\", verbose: 0, quiet: false, command: Init { compression: lz4, chunk_size: 64 } }" \
  "$("$bk" init --compression lz4 --chunk-size=64)"
refused "an unknown value" 2 "invalid value 'zst' for '--compression <ALGO>': expected one of zstd, lz4, none" init --compression zst
[[ $err == *"a similar value exists: 'zstd'"* ]] || fail "no tip for a near value: $err"
refused "below a range" 2 "invalid value '63' for '--chunk-size <KIB>': expected a whole number from 64 to 65536" init --chunk-size 63
refused "not a number" 2 "expected a whole number from 64 to 65536" init --chunk-size 1k
refused "an 8-bit number past its range" 2 "expected a whole number from 0 to 9" snapshot create --level 10 p
refused "a signed number past its range" 2 "expected a whole number from -20 to 19" snapshot create --nice -21 p
for below in 0 0.000999 1e-20 -1; do
  refused "a bandwidth of $below, below the floor" 2 \
    "invalid value '$below' for '--bandwidth <MIB_S>': expected a number of at least 0.001" snapshot create --bandwidth "$below" p
done
for rate in 0.001 0.0010001 2048; do
  expect "a bandwidth of $rate" "bandwidth: Some($rate)" "$("$bk" snapshot create --bandwidth "$rate" p | grep -o "bandwidth: Some($rate)")"
done
refused "a limit of 0" 2 "expected a whole number from 1 to 1000" snapshot ls --limit 0
refused "a keep of 0" 2 "expected a whole number from 1 to 4294967295" prune --keep-last 0
refused "a check of the program's own" 2 "invalid value 'a,b' for '--tag <TAG>': a tag holds no comma" snapshot create -t a,b p
refused "an unknown setting" 2 "expected one of compression, chunk-size, exclude" config get chunk
refused "a word that looks like an option is no value" 2 "a value is required for '--level <N>'" snapshot create --level -1 p

create='Bk { repo: ".", verbose: 0, quiet: false, command: Snapshot { command: Create {'
expect "a negative number as its own word, a fraction, options once per value, a hidden alias" \
  "$create tag: [\"a\", \"b\", \"c\", \"weekly\"], exclude: [\"*.tmp\", \"x\"], level: 3, nice: -5, bandwidth: Some(2.5), sign: false, key: None, dry_run: false, debug_dump: false, paths: [\"p\", \"q\"] } } }" \
  "$("$bk" snapshot create p -t a --nice -5 --tag b --tag=c -tweekly -e '*.tmp' --ignore x --bandwidth 2.5 q)"
expect "short flags together, with a global among them" \
  "Bk { repo: \".\", verbose: 2, quiet: false, command: Snapshot { command: Create { tag: [\"v\"], exclude: [], level: 3, nice: 0, bandwidth: None, sign: false, key: None, dry_run: true, debug_dump: true, paths: [\"p\"] } } }" \
  "$("$bk" snapshot create -nvvtv --debug-dump p)"
refused "--sign without --key" 2 "the following required argument was not provided: --key <PATH>" snapshot create --sign p
expect "--sign with --key" "$create tag: [], exclude: [], level: 3, nice: 0, bandwidth: None, sign: true, key: Some(\"k\"), dry_run: false, debug_dump: false, paths: [\"p\"] } } }" \
  "$("$bk" snapshot create --sign --key k p)"
refused "no path" 2 "the following required argument was not provided: <PATH>..." snapshot create -n
refused "no id" 2 "the following required argument was not provided: <ID>..." snapshot rm
for alias in rm remove delete; do
  expect "the alias $alias" 'Bk { repo: ".", verbose: 0, quiet: false, command: Snapshot { command: Rm { force: true, ids: ["1", "2"] } } }' \
    "$("$bk" snapshot "$alias" -f 1 2)"
done
refused "no --target" 2 "the following required argument was not provided: --target <DIR>" restore 7
refused "--overwrite with --skip-existing" 2 "the argument '--overwrite' cannot be used with '--skip-existing'" \
  restore --target t --overwrite --skip-existing 7
refused "none of the keep group" 2 \
  "the following required argument was not provided: <--keep-last <N>|--keep-daily <N>|--keep-weekly <N>>" prune -n
expect "two of the keep group" 'Bk { repo: ".", verbose: 0, quiet: false, command: Prune { keep_last: None, keep_daily: Some(7), keep_weekly: Some(4), dry_run: false } }' \
  "$("$bk" prune --keep-daily 7 --keep-weekly 4)"
refused "no subcommand" 2 "requires a subcommand" snapshot
expect "an enumerated positional" 'Bk { repo: ".", verbose: 0, quiet: false, command: Config { command: Set { key: chunk-size, value: "512" } } }' \
  "$("$bk" config set chunk-size 512)"

# Help shows what each declaration says; hidden options are not in it.
help=$("$bk" snapshot create --help)
for shown in "-r, --repo <PATH>" "[env: BK_REPO]" "-v, --verbose..." "[range: 0..=9]" "[range: -20..=19]" "[range: >=0.001]" \
  "[requires: --key <PATH>]" "Examples:" "bk snapshot create ~/documents --tag weekly" "Usage: bk snapshot create [OPTIONS] <PATH>..."; do
  [[ $help == *"$shown"* ]] || fail "not in the help of create: $shown"
done
[[ $help != *"--debug-dump"* && $help != *"--ignore"* ]] || fail "a hidden option or alias in the help"
[[ $("$bk" init --help) == *"[possible values: zstd, lz4, none]"* ]] || fail "no possible values in the help of init"
[[ $("$bk" prune --help) == *"Usage: bk prune [OPTIONS] <--keep-last <N>|--keep-daily <N>|--keep-weekly <N>>"* ]] ||
  fail "the keep group is not in the usage of prune"
expect "the version" "bk 0.1.0" "$("$bk" --version)"

# Manual pages: the environment, the examples, and mandoc's lint on each.
[[ $(BK_DOCS=man "$bk") == *".SH ENVIRONMENT"*"BK_REPO"* ]] || fail "no ENVIRONMENT section in bk(1)"
[[ $(BK_DOCS=man "$bk" snapshot create) == *".SH EXAMPLES"* ]] || fail "no EXAMPLES section in bk-snapshot-create(1)"
[[ $(BK_DOCS=man "$bk" snapshot create) != *"debug"* ]] || fail "a hidden option in bk-snapshot-create(1)"
[[ $(BK_DOCS=markdown "$bk") == *"Possible values: zstd, lz4, none"* ]] || fail "no possible values in the reference"
if command -v mandoc >/dev/null; then
  for page in "" init snapshot "snapshot create" "snapshot list" "snapshot rm" restore prune config "config get" "config set"; do
    # shellcheck disable=SC2086 # the command's words
    lint=$(BK_DOCS=man "$bk" $page | mandoc -T lint 2>&1) || fail "mandoc on the page of 'bk $page': $lint"
  done
fi

# JSON: the call written, a call read, a refused call's pointer.
expect "a call" '{"command":["snapshot","create"],"arguments":{"repo":"/r","verbose":2,"quiet":false,"tag":["a","b"],"exclude":[],"level":3,"nice":-5,"bandwidth":2.5,"sign":false,"key":null,"dry_run":true,"debug_dump":false,"paths":["p"]}}' \
  "$(BK_OUTPUT=json "$bk" -vv -r /r snapshot create -n -t a -t b --nice -5 --bandwidth 2.5 p)"
expect "a call read" "Bk { repo: \"/r\", verbose: 2, quiet: false, command: Snapshot { command: Create { tag: [\"a\", \"b\"], exclude: [], level: 3, nice: -5, bandwidth: Some(2.5), sign: false, key: None, dry_run: false, debug_dump: false, paths: [\"p\"] } } }" \
  "$(BK_INPUT=json "$bk" <<<'{"command":["snapshot","create"],"arguments":{"repo":"/r","verbose":2,"tag":["a","b"],"nice":-5,"bandwidth":2.5,"paths":["p"]}}' | tail -1)"
expect "the environment under a call" "Bk { repo: \"/env\", verbose: 0, quiet: false, command: $init }" \
  "$(BK_REPO=/env BK_INPUT=json "$bk" <<<'{"command":["init"],"arguments":{}}' | tail -1)"
for call_and_pointer in \
  '{"command":["init"],"arguments":{"chunk_size":63}}|/arguments/chunk_size|expected a whole number from 64 to 65536' \
  '{"command":["init"],"arguments":{"compression":"zst"}}|/arguments/compression|expected one of zstd, lz4, none' \
  '{"command":["snapshot","create"],"arguments":{"tag":["ok","a,b"],"paths":["p"]}}|/arguments/tag/1|a tag holds no comma' \
  '{"command":["snapshot","create"],"arguments":{"bandwidth":0.0009,"paths":["p"]}}|/arguments/bandwidth|at least 0.001' \
  '{"command":["snapshot","create"],"arguments":{"sign":true,"paths":["p"]}}|/arguments/sign|cannot be given without '"'"'/arguments/key'"'"'' \
  '{"command":["prune"],"arguments":{}}|/arguments/keep_last|one of '"'"'/arguments/keep_last'"'"', '"'"'/arguments/keep_daily'"'"'';  do
  call=${call_and_pointer%%|*}
  rest=${call_and_pointer#*|}
  pointer=${rest%%|*}
  words=${rest#*|}
  answer=$(BK_INPUT=json BK_OUTPUT=json "$bk" <<<"$call" 2>&1)
  [[ $answer == *"\"pointer\":\"$pointer\""* || ($pointer == null && $answer == *'"pointer":null'*) ]] ||
    fail "the pointer of $call: $answer"
  [[ $answer == *"$words"* ]] || fail "the message of $call: $answer"
done

# The description's schemas, under the validator every host runs.
if python3 -c 'import jsonschema' 2>/dev/null; then
  BK_DESCRIBE=json "$bk" >"$work/description.json"
  python3 - "$work/description.json" <<'PY' || fail "the schemas of the description"
import json, sys
import jsonschema
description = json.load(open(sys.argv[1]))
def command(node, path):
    return next(c for c in node["commands"] if c["path"] == path)
cases = [
    (["init"], {"compression": "lz4", "chunk_size": 64}, True),
    (["init"], {"compression": "zst"}, False),
    (["init"], {"chunk_size": 63}, False),
    (["snapshot", "create"], {"paths": ["p"], "nice": -20, "bandwidth": 0.5, "tag": ["a"], "verbose": 3}, True),
    (["snapshot", "create"], {"paths": ["p"], "nice": -21}, False),
    (["snapshot", "create"], {"paths": ["p"], "bandwidth": 0}, False),
    (["snapshot", "create"], {"paths": ["p"], "bandwidth": 0.0009}, False),
    (["snapshot", "create"], {"paths": ["p"], "bandwidth": 0.001}, True),
    (["snapshot", "create"], {"paths": []}, False),
    (["snapshot", "create"], {"paths": ["p"], "sign": True}, False),
    (["snapshot", "create"], {"paths": ["p"], "sign": True, "key": "k"}, True),
    (["snapshot", "list"], {"limit": 1001}, False),
    (["prune"], {"keep_daily": 3}, True),
    (["prune"], {}, False),
    (["restore"], {"target": "t", "id": "1", "overwrite": True, "skip_existing": True}, False),
    (["config", "get"], {"key": "chunk-size"}, True),
    (["config", "get"], {"key": "chunk_size"}, False),
]
bad = 0
for path, arguments, valid in cases:
    schema = command(description, path)["input_schema"]
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = list(jsonschema.Draft202012Validator(schema).iter_errors(arguments))
    if (not errors) != valid:
        print(f"{' '.join(path)} {arguments}: {'refused' if errors else 'taken'}", file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
PY
fi

# The tools: a call reaches the same values; a refused one says where.
answers=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"snapshot_create","arguments":{"repo":"/r","tag":["a"],"nice":-5,"paths":["p"]}}}' \
  '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"init","arguments":{"compression":"zst"}}}' |
  BK_MCP=stdio "$bk")
[[ $answers == *'"command_line":["bk","--repo=/r","snapshot","create","--tag=a","--level=3","--nice=-5","p"]'* ]] ||
  fail "a tool call: $answers"
[[ $answers == *'/arguments/compression'*'"isError":true'* ]] || fail "a refused tool call: $answers"

# Completion: possible values, no hidden option; then TAB in real shells.
expect "possible values offered" $'zstd\nlz4\nnone' "$(BK_COMPLETE=fish "$bk" bk init --compression '' | cut -f1)"
expect "possible values after =" '--compression=lz4' "$(BK_COMPLETE=fish "$bk" bk init --compression=l | cut -f1)"
[[ $(BK_COMPLETE=fish "$bk" bk snapshot create --) != *"--debug-dump"* ]] || fail "a hidden option offered"
[[ $(BK_COMPLETE=fish "$bk" bk snapshot create --) == *"--repo"* ]] || fail "the global --repo not offered"

if ! command -v tmux >/dev/null; then
  echo "bk: tmux is missing; TAB in real shells left out"
  ((failures == 0)) || exit 1
  exit 77
fi
mkdir "$work/bin"
ln -s "$bk" "$work/bin/bk"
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
source <(BK_COMPLETE=bash bk)
RC
tmux -S "$work/tmux" new-session -d -s bash -x 120 -y 20 \
  "env -i HOME=$work TERM=screen PATH=$PATH bash --noprofile --rcfile $work/rc -i"
shells=bash
if command -v fish >/dev/null; then
  cat >"$work/config.fish" <<'FISH'
function fish_prompt
  echo -n '$ '
end
BK_COMPLETE=fish bk | source
FISH
  tmux -S "$work/tmux" new-session -d -s fish -x 120 -y 20 \
    "env -i HOME=$work TERM=screen PATH=$work/bin:$PATH fish --no-config -C 'source $work/config.fish'"
  shells+=" fish"
fi
sleep 1
for shell in $shells; do
  # The line as each shell leaves it: bash adds a blank after a completed word, fish too.
  line=$(typed "$shell" 'bk init --compression l')
  [[ $line == 'bk init --compression lz4'* ]] || fail "TAB for a possible value in $shell: '$line'"
  line=$(typed "$shell" 'bk config get chu')
  [[ $line == 'bk config get chunk-size'* ]] || fail "TAB for an enumerated positional in $shell: '$line'"
  line=$(typed "$shell" 'bk snapshot create --debug')
  [[ $line == 'bk snapshot create --debug' ]] || fail "TAB completed a hidden option in $shell: '$line'"
done

((failures == 0)) || exit 1
echo "bk: all good"
