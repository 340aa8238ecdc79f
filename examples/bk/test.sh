#!/usr/bin/env bash
# The bk example as its users meet it: lists of paths that stop at options,
# "--" that ends them, a command that takes the rest of its line, a required
# option in usage and documents, chosen names, aliases, conflicts, and a
# stored value printed byte for byte.
# Usage: examples/bk/test.sh BK
set -uo pipefail
bk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "bk: $*" >&2
  failures=$((failures + 1))
}
expect() {  # WHAT WANT GOT
  [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}

# Root options reach the typed value; a global one is taken after any
# subcommand too, once.
expect "a root option" 'Bk { repo: Some("/r"), quiet: true, command: Init { dir: "d", encrypt: false } }' \
  "$("$bk" -q --repo /r init d)"
expect "a global option after its subcommand" 'Bk { repo: Some("/r"), quiet: false, command: Init { dir: "d", encrypt: true } }' \
  "$("$bk" init d --encrypt -r /r)"
err=$("$bk" -r /a init d -r /b 2>&1 >/dev/null)
[[ $err == *"the argument '--repo <DIR>' cannot be used multiple times"* ]] || fail "a global option given twice: $err"
err=$("$bk" init d -q 2>&1 >/dev/null)
[[ $err == *"unexpected argument '-q' found"* ]] || fail "a root option that is not global, after a subcommand: $err"
[[ $("$bk" init --help) == *"-r, --repo <DIR>"* ]] || fail "the global option is not in a subcommand's help"
expect "completion offers the global option" $'--encrypt\tEncrypt what is stored\n--repo\tThe repository\n--help\tPrint help' \
  "$(BK_COMPLETE=fish "$bk" bk init --)"

# A list of paths takes its words; a later word that names an option is that
# option, "--" ends the options and is no path, an option stands among them.
expect "an option after the list" 'Bk { repo: None, quiet: false, command: Snapshot { command: Create { tag: None, dry_run: true, paths: ["docs"] } } }' \
  "$("$bk" snapshot create docs --dry-run)"
expect "\"--\" is no value" 'Bk { repo: None, quiet: false, command: Snapshot { command: Create { tag: None, dry_run: false, paths: ["a", "b", "-x"] } } }' \
  "$("$bk" snapshot create a b -- -x)"
expect "an option among the words" 'Bk { repo: None, quiet: false, command: Snapshot { command: Create { tag: Some("t"), dry_run: false, paths: ["a", "b"] } } }' \
  "$("$bk" snapshot create a -t t b)"
expect "a path that is no UTF-8" 'Bk { repo: None, quiet: false, command: Snapshot { command: Create { tag: None, dry_run: false, paths: ["a\xFF"] } } }' \
  "$("$bk" snapshot create $'a\xff')"
err=$("$bk" snapshot create a --bogus 2>&1 >/dev/null)
[[ $err == *"unexpected argument '--bogus' found"* ]] || fail "an unknown option among the paths: $err"
# A list that takes the rest: every later word, "--" and options included.
expect "the rest of the line" 'Bk { repo: None, quiet: false, command: Exec { mount: None, command: ["ls", "-la", "--", "--dry-run"] } }' \
  "$("$bk" exec ls -la -- --dry-run)"
expect "a chosen long name" 'Bk { repo: None, quiet: false, command: Exec { mount: Some("/m"), command: ["true"] } }' \
  "$("$bk" exec --mount-at /m true)"

# A required option: refused when missing, shown as required everywhere.
err=$("$bk" restore 7 2>&1 >/dev/null)
status=$?
expect "a missing option's status" 2 "$status"
[[ $err == *"the following required argument was not provided: --target <DIR>"* ]] || fail "no missing --target: $err"
[[ $err == *"Usage: bk restore [OPTIONS] --target <DIR> <ID>"* ]] || fail "--target not in the usage: $err"
[[ $("$bk" restore --help) == *"Usage: bk restore [OPTIONS] --target <DIR> <ID>"* ]] || fail "--target not in the help's usage"
[[ $(BK_DOCS=man "$bk" restore) == *"Required."* ]] || fail "--target not required in the manual page"
[[ $(BK_DOCS=markdown "$bk") == *"Required."* ]] || fail "--target not required in the reference"
expect "a required path" 'Bk { repo: None, quiet: false, command: Restore { target: "/t", overwrite: false, skip_existing: false, keep_newer: false, interactive: false, id: "7" } }' \
  "$("$bk" restore -t /t 7)"
# Three conflicts on one option, each enforced.
for other in --skip-existing --keep-newer -i; do
  err=$("$bk" restore -t /t --overwrite "$other" 7 2>&1 >/dev/null)
  [[ $err == *"cannot be used with"* ]] || fail "--overwrite with $other: $err"
done
# Three aliases, and the record's name derived from its command's.
for alias in rm remove delete; do
  expect "the alias $alias" 'Bk { repo: None, quiet: false, command: Snapshot { command: Forget { id: "3" } } }' "$("$bk" snapshot "$alias" 3)"
done
expect "a chosen long name and value name" 'Bk { repo: None, quiet: false, command: Check { read_data: true, jobs: 4 } }' "$("$bk" check --read-all-data -j 4)"
[[ $("$bk" check --help) == *"-j, --jobs <N>"* ]] || fail "no chosen value name in the help"

# The program's data reaches a file byte for byte; diagnostics stay escaped.
printf 'sep=a\tb\xff\n' >"$work/bk.conf"
"$bk" config get --file "$work/bk.conf" sep >"$work/out"
expect "a stored value, as stored" "$(printf 'a\tb\xff' | od -An -tx1)" "$(head -c4 "$work/out" | od -An -tx1)"
err=$("$bk" snapshot create $'\e[31m' --bogus$'\e' 2>&1 >/dev/null)
[[ $err != *$'\e'* ]] || fail "an escape reached standard error: $err"

# JSON and tools see the same grammar.
expect "a call" '{"command":["snapshot","create"],"arguments":{"repo":"/r","quiet":false,"tag":null,"dry_run":true,"paths":["a"]}}' \
  "$(BK_OUTPUT=json "$bk" -r /r snapshot create a -n)"
expect "a call read" $'["bk","--repo=/r","--quiet","init","d"]\nBk { repo: Some("/r"), quiet: true, command: Init { dir: "d", encrypt: false } }' \
  "$(BK_INPUT=json "$bk" <<<'{"command":["init"],"arguments":{"repo":"/r","quiet":true,"dir":"d"}}')"
answers=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25"}}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"init","arguments":{"repo":"/r","dir":"d"}}}' |
  BK_MCP=stdio "$bk" | tail -1)
[[ $answers == *'"command_line":["bk","--repo=/r","init","d"]'* ]] || fail "a tool call without the root's option: $answers"
[[ $(BK_DESCRIBE=json "$bk") == *'"takes_rest": false'* ]] || fail "the description does not say which list stops at options"
if command -v mandoc >/dev/null; then
  for page in "" init snapshot "snapshot create" restore "config get" exec check prune; do
    # shellcheck disable=SC2086 # the command's words
    lint=$(BK_DOCS=man "$bk" $page | mandoc -T lint 2>&1) || fail "mandoc on the page of 'bk $page': $lint"
  done
fi

[ "$failures" = 0 ] || exit 1
echo "bk: all good"
