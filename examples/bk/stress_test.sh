#!/usr/bin/env bash
# bk's repository under fire: snapshots of a few hundred small files, and
# prunes, killed (SIGKILL) at random points, the repository verified whole
# after each kill, what it lists restored byte for byte, the sources never
# changed; then two writers racing on one repository. Given BK, the same
# through the real program: `bk snapshot create` (and prune, rm, config set)
# killed at random points, each repository verified by the driver, what bk
# lists the same as what the driver lists, the newest restored by bk byte for
# byte; then two bk processes racing (create, rm, prune) on one repository;
# then `bk restore` killed at random points, each followed by a restore into
# the same target that must leave no temporary file and restore the rest
# whole; and a crafted snapshot that bk must refuse without writing beside
# its target.
# Usage: examples/bk/stress_test.sh DRIVER [BK] [ROUNDS]
#   (DRIVER: repository_driver; ROUNDS of each: 200, or 60 with BK)
set -uo pipefail
case "$(uname -s)" in
  Linux | Darwin | *BSD) ;;
  *) exit 77 ;;  # POSIX signals and names only
esac
driver=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
bk=
if [ $# -ge 2 ] && ! [[ "$2" =~ ^[0-9]+$ ]]; then
  bk=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  shift
fi
rounds=${2:-$([ -n "$bk" ] && echo 60 || echo 200)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "stress: $*" >&2
  failures=$((failures + 1))
}

# The sources: 300 small files in nested folders, an empty folder, odd names, a link.
for i in $(seq 1 300); do
  folder=src/d$((i % 7))/e$((i % 3))
  mkdir -p "$folder"
  printf 'file %d %s\n' "$i" "$RANDOM$RANDOM" >"$folder/f$i"
done
mkdir -p src/empty
printf 'odd' >"src/d1/na$(printf '\377')me"
printf 'odd' >"src/d2/new
line"
printf '' >"src/d3/with space"
ln -s ../d1 src/d4/link
fingerprint() {
  (cd src && find . -print0 | LC_ALL=C sort -z | xargs -0 ls -ld --time-style=+%s | awk '{$2=""; print}' &&
    find . -type f -print0 | LC_ALL=C sort -z | xargs -0 cat | cksum)
}
before=$(fingerprint)

"$driver" init repo || {
  echo "stress: init failed" >&2
  exit 1
}
created=0
for round in $(seq 1 "$rounds"); do
  if ((round % 10 == 0)); then
    "$driver" prune repo 2 >/dev/null 2>&1 &
  else
    "$driver" create repo src >/dev/null 2>&1 &
  fi
  pid=$!
  sleep "$(printf '0.%03d' $((RANDOM % 500)))"  # a create of them takes 0.2 s or more: some end
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ $? -eq 0 ] && created=$((created + 1))
  problems=$("$driver" verify repo) || fail "round $round: $problems"
  if ((round % 25 == 0)); then
    newest=$("$driver" list repo | head -n 1)
    if [ -n "$newest" ]; then
      rm -rf out
      if "$driver" restore repo "$newest" out; then
        diff -r --no-dereference src "out$work/src" >/dev/null || fail "round $round: $newest restores otherwise"
      else
        fail "round $round: $newest does not restore"
      fi
    fi
  fi
done
[ "$(fingerprint)" = "$before" ] || fail "the sources changed"
echo "stress: $rounds rounds, $created creates and prunes ran to the end, $("$driver" list repo | wc -l) snapshots kept"

# Two writers racing: each either does its work or finds the other holding
# the lock; never anything else, and the repository stays whole.
writer() {
  for i in $(seq 1 40); do
    if ((i % 5 == 0)); then
      "$driver" prune repo 3 >/dev/null 2>"$work/err$1"
    else
      "$driver" create repo src/d$1 >/dev/null 2>"$work/err$1"
    fi
    status=$?
    if [ $status -ne 0 ] && [ $status -ne 3 ]; then
      echo "stress: writer $1 failed: $(cat "$work/err$1")" >&2
      return 1
    fi
  done
}
writer 1 &
first=$!
writer 2 &
second=$!
wait $first || fail "the first writer failed"
wait $second || fail "the second writer failed"
problems=$("$driver" verify repo) || fail "after the race: $problems"
[ "$(fingerprint)" = "$before" ] || fail "the sources changed in the race"

if [ -n "$bk" ]; then
  bk_() { env -u BK_REPO -u BK_INPUT -u BK_MCP BK_OUTPUT=json "$bk" "$@"; }
  # In the background: the subshell becomes bk itself (exec), so that $! is
  # bk's pid and the kill reaches bk, not a shell that would leave it running.
  bk_killable() { exec env -u BK_REPO -u BK_INPUT -u BK_MCP BK_OUTPUT=json "$bk" "$@"; }
  bk_ -r bkrepo init >/dev/null || fail "bk init failed"
  ended=0
  for round in $(seq 1 "$rounds"); do
    case $((round % 10)) in
      0) bk_killable -r bkrepo prune --keep-last 3 >/dev/null 2>&1 & ;;
      5) bk_killable -r bkrepo snapshot rm -- "$("$driver" list bkrepo | tail -n 1)" >/dev/null 2>&1 & ;;
      7) bk_killable -r bkrepo config set exclude "$([ $((round / 10 % 2)) = 0 ] && echo '*.nothing')" >/dev/null 2>&1 & ;;
      *) bk_killable -r bkrepo snapshot create --tag "round $round" "$work/src" >/dev/null 2>&1 & ;;
    esac
    pid=$!
    sleep "$(printf '0.%03d' $((RANDOM % 500)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ $? -eq 0 ] && ended=$((ended + 1))
    problems=$("$driver" verify bkrepo) || fail "bk round $round: $problems"
    listed=$(bk_ -r bkrepo snapshot list | tr , '\n' | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
    [ "$listed" = "$("$driver" list bkrepo)" ] || fail "bk round $round: bk lists $(echo $listed), the driver $("$driver" list bkrepo | xargs)"
    if ((round % 20 == 0)); then
      newest=$("$driver" list bkrepo | head -n 1)
      if [ -n "$newest" ]; then
        rm -rf out
        if bk_ -r bkrepo restore --target out -- "$newest" >/dev/null; then
          diff -r --no-dereference src "out$work/src" >/dev/null || fail "bk round $round: $newest restores otherwise"
        else
          fail "bk round $round: bk does not restore $newest"
        fi
      fi
    fi
  done
  [ "$(fingerprint)" = "$before" ] || fail "the sources changed under bk"
  echo "stress: bk: $rounds rounds, $ended ran to the end, $("$driver" list bkrepo | wc -l) snapshots kept"

  # Two bk racing: each call does its work, or finds the other holding the
  # lock, or (rm) the snapshot already gone; nothing else.
  bk_writer() {
    for i in $(seq 1 30); do
      case $((i % 3)) in
        0) bk_killable -r bkrepo prune --keep-last 4 >/dev/null 2>"$work/bkerr$1" ;;
        1) bk_ -r bkrepo snapshot create "$work/src/d$1" >/dev/null 2>"$work/bkerr$1" ;;
        *)
          oldest=$("$driver" list bkrepo | tail -n 1)
          [ -n "$oldest" ] || continue
          bk_ -r bkrepo snapshot rm -- "$oldest" >/dev/null 2>"$work/bkerr$1"
          ;;
      esac
      status=$?
      if [ $status -ne 0 ] && ! grep -qE '"kind":"(Locked|NoSuchSnapshot)"' "$work/bkerr$1"; then
        echo "stress: bk writer $1 failed ($status): $(cat "$work/bkerr$1")" >&2
        return 1
      fi
    done
  }
  bk_writer 1 &
  first=$!
  bk_writer 2 &
  second=$!
  wait $first || fail "the first bk writer failed"
  wait $second || fail "the second bk writer failed"
  problems=$("$driver" verify bkrepo) || fail "after the bk race: $problems"
  left=$(find bkrepo/tmp bkrepo/trash -mindepth 1 -maxdepth 1)
  [ -z "$left" ] || fail "the bk race left $left"
  [ "$(fingerprint)" = "$before" ] || fail "the sources changed in the bk race"

  # Restores killed at random points (a large file among the small ones, so
  # that many are killed writing it): what bears a file's name is whole, and
  # the next restore removes the temporary files they left.
  mkdir -p big && head -c $((32 << 20)) /dev/urandom >big/blob
  bk_ -r bkrestore init >/dev/null || fail "bk init failed"
  id=$(bk_ -r bkrestore snapshot create "$work/src" "$work/big" | sed -n 's/.*"id":"\([^"]*\)".*/\1/p')
  killed=$((rounds / 3)) left=0
  for round in $(seq 1 $killed); do
    rm -rf kept
    bk_killable -r bkrestore restore --target kept -- "$id" >/dev/null 2>&1 &
    pid=$!
    sleep "$(printf '0.%03d' $((RANDOM % 400)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ -n "$(find kept -name '.bk-restore-*.tmp' 2>/dev/null)" ] && left=$((left + 1))
    if bk_ -r bkrestore restore --skip-existing --target kept -- "$id" >/dev/null; then
      leftover=$(find kept -name '.bk-restore-*')
      [ -z "$leftover" ] || fail "restore round $round: the next restore left $leftover"
      { diff -r --no-dereference src "kept$work/src" && cmp big/blob "kept$work/big/blob"; } >/dev/null ||
        fail "restore round $round: restored otherwise"
    else
      fail "restore round $round: the next restore failed"
    fi
  done
  ((left > 0)) || fail "no killed restore left a temporary file: the kills came too early or too late"
  echo "stress: bk: $killed restores killed, $left of them leaving temporary files, each removed by the next"

  # A crafted snapshot, a link to a folder beside the target and then an
  # (empty) file under it: refused (status 1, a damaged snapshot), nothing
  # written beside the target, and verify names it.
  crafted=20240101T000000Z-0000
  mkdir -p "bkrestore/snapshots/$crafted/data/x" home/victim
  : >"bkrestore/snapshots/$crafted/data/x/key"
  printf 'bk snapshot 1\nid %s\ntime 1704067200\npath /x\nl ../victim x\nf 0 cbf29ce484222325 x/key\nfiles 2\nbytes 0\nend\n' \
    "$crafted" >"bkrestore/snapshots/$crafted/manifest"
  bk_ -r bkrestore restore --target home/target -- "$crafted" >/dev/null 2>"$work/crafted"
  status=$?
  [ $status -eq 1 ] && grep -q '"kind":"Io"' "$work/crafted" && grep -q 'is damaged' "$work/crafted" ||
    fail "a crafted snapshot restored with status $status: $(cat "$work/crafted")"
  [ "$(cd home && find . | LC_ALL=C sort | xargs)" = ". ./victim" ] || fail "a crafted snapshot wrote $(cd home && find . | xargs)"
  problems=$("$driver" verify bkrestore)
  [[ $problems == "snapshot $crafted: "* ]] || fail "verify does not name the crafted snapshot: $problems"
fi

[ $failures -eq 0 ] && echo "stress: all well"
exit $((failures > 0))
