#!/usr/bin/env bash
# The front end as a packager and an outside project take it:
#  1. a static build (the README's install commands: no build type, so
#     Release) and a shared one (BUILD_SHARED_LIBS=ON) installed side by side
#     in one prefix, each with kiv and its manual pages; the package files,
#     headers, exported symbols and licence checked there, and the generated
#     pages of the two builds compared byte for byte;
#  2. the engine alone, the package kiv_cmdline, in a prefix of its own: the
#     static build's engine components, and a shared build of the engine
#     alone (KIV_BUILD_CLI=OFF); nothing of kiv installed there, and the
#     project in tests/consumer/cmdline and the notes example built against
#     it, static and shared;
#  3. the outside project in tests/consumer found with find_package: against
#     the static package (a program, and a shared library with the front end
#     inside used by a program), against the shared one (the same), asking
#     for a component that is not installed, and finding the engine first;
#  4. the same project taking in the source tree with add_subdirectory: only
#     the library is built, nothing is set in the parent's cache;
#  5. the Windows DLL (MinGW-w64) and the projects using it, run under Wine;
#     skipped where the cross compiler or Wine is missing, except in CI.
# Usage: tests/consumer/run.sh [WORK_DIR]   (CMAKE_FLAGS: extra configure flags)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$source_dir/build-consumer}
rm -rf "$work"
mkdir -p "$work"
jobs=${JOBS:-2}
version=$(sed -n 's/^project(kiv_cli VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
expected='Send { target: "t", from: None, reply_to: Some("me"), deferred: false }'
expected_json='{"command":["send"],"arguments":{"target":"t","from":null,"reply_to":"me","deferred":false}}'
prefix=$work/prefix
cmdline_prefix=$work/prefix-cmdline

fail() {
  echo "consumer: $*" >&2
  exit 1
}

# check DIR WHAT [RUNNER...]: the programs of the outside project built in DIR
# (consumer, plugin_host, consumer_json; .exe on Windows) print what they make
# of a command line: its rendering, and kiv::cli_json's JSON.
check() {
  local dir=$1 what=$2 program path want got
  shift 2
  for program in consumer plugin_host consumer_json; do
    path=$dir/$program
    [ -e "$path" ] || path=$path.exe
    want=$expected
    [ "$program" != consumer_json ] || want=$expected_json
    got=$("$@" "$path" send t --reply-to me | tr -d '\r')
    [ "$got" = "$want" ] || fail "$what: $program printed '$got', expected '$want'"
  done
  echo "consumer: $what: ok"
}

# check_tool DIR WHAT [RUNNER...]: the programs on the engine alone built in
# DIR (tool, and tool_json where it was built) print what they make of a
# command line of their own grammar.
check_tool() {
  local dir=$1 what=$2 program path want got
  shift 2
  for program in tool tool_json; do
    path=$dir/$program
    [ -e "$path" ] || path=$path.exe
    [ -e "$path" ] || [ $program = tool_json ] || fail "$what: no $program built"
    [ -e "$path" ] || continue
    want='Greet { name: "ada", greeting: Some("hi"), loud: true }'
    [ $program = tool ] || want='{"command":["greet"],"arguments":{"name":"ada","greeting":"hi","loud":true}}'
    got=$("$@" "$path" greet ada -g hi --loud | tr -d '\r')
    [ "$got" = "$want" ] || fail "$what: $program printed '$got', expected '$want'"
  done
  echo "consumer: $what: ok"
}

# needs FILE LIBRARY: whether the ELF file FILE needs the shared library LIBRARY.
needs() { readelf -d "$1" | grep -q "(NEEDED).*\[$2\]"; }

# The two builds differ in build type source, kind, folder and time zone, and
# share only SOURCE_DATE_EPOCH, as two builds of one package do.
export SOURCE_DATE_EPOCH=1700000000  # 2023-11-14 22:13:20 UTC
build_and_install() {  # NAME [CONFIGURE FLAGS...]
  local name=$1
  shift
  cmake -S "$source_dir" -B "$work/$name" -G Ninja ${CMAKE_FLAGS:-} -DKIV_BUILD_TESTS=OFF "$@" >/dev/null
  cmake --build "$work/$name" -j "$jobs"
  cmake --install "$work/$name" --prefix "$prefix" >/dev/null
  "$work/$name/kiv-docs" markdown "$work/$name/commands.md"
}

# 1. Static and shared, in one prefix.
build_and_install static
cp -r "$prefix/include" "$work/static-headers"
TZ=Pacific/Kiritimati build_and_install shared -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON

# The engine's soname is its own ABI version; kiv's libraries carry kiv's version.
cmdline_abi=$(sed -n 's/^set(KIV_CMDLINE_ABI_VERSION \([0-9]*\))/\1/p' "$source_dir/CMakeLists.txt")
for library in libkiv_cmdline:$cmdline_abi libkiv_cmdline_json:$cmdline_abi libkiv_cli:$version libkiv_cli_json:$version; do
  soversion=${library#*:}
  library=${library%:*}
  [ -f "$prefix/lib/$library.a" ] || fail "no static $library installed"
  [ "$(readlink "$prefix/lib/$library.so")" = "$library.so.$soversion" ] || fail "$library.so is no link to the versioned library"
  readelf -d "$prefix/lib/$library.so.$soversion" | grep -q "(SONAME).*\[$library.so.$soversion\]" ||
    fail "the soname of $library.so is not $library.so.$soversion"
done
cmp -s "$source_dir/LICENSE" "$prefix/share/doc/kiv_cli/LICENSE" || fail "the licence is not installed"

# The static and the shared build installed the same headers: the second
# install left each as the first wrote it.
diff -r "$work/static-headers" "$prefix/include" || fail "the static and the shared build install different headers"

# not_the_engines FILE...: those of the files (relative to a prefix) that are
# not the engine's: its libraries, headers, package files and licence.
not_the_engines() {
  printf '%s\n' "$@" | grep -v -E -e '^include/kiv/cmdline/' -e '^include/kiv/cmdline(_json)?\.hpp$' -e '^lib/cmake/kiv_cmdline/kiv_cmdline' \
    -e '^lib/libkiv_cmdline(_json)?\.(a|so|so\.[0-9.]+)$' -e '^share/doc/kiv_cmdline/LICENSE$' || true
}

# Each component's files: no file is installed by two components, and the
# engine's two hold nothing of kiv's.
component_files=()
for component in cmdline_runtime cmdline_development runtime development program; do
  cmake --install "$work/shared" --prefix "$work/components" --component $component >/dev/null
  sed "s|^$work/components/||" "$work/shared/install_manifest_$component.txt" | sort >"$work/$component.files"
  [ -s "$work/$component.files" ] || fail "the component $component installs nothing"
  component_files+=("$work/$component.files")
done
shared_files=$(sort "${component_files[@]}" | uniq -d)
[ -z "$shared_files" ] || fail "files installed by more than one component: $shared_files"
# shellcheck disable=SC2046 # one file a word
others=$(not_the_engines $(cat "$work"/cmdline_{runtime,development}.files))
[ -z "$others" ] || fail "the engine's components install what is not the engine's: $others"
echo "consumer: components: $(cat "${component_files[@]}" | wc -l) files, none in two," \
  "$(cat "$work"/cmdline_{runtime,development}.files | wc -l) of them the engine's"

# Only the public headers, and together they compile from the prefix alone.
# The public headers are those listed in installed_headers.txt, no others.
(cd "$prefix/include" && find kiv -name '*.hpp' | LC_ALL=C sort) >"$work/installed_headers.txt"
diff "$source_dir/tests/consumer/installed_headers.txt" "$work/installed_headers.txt" ||
  fail "the installed headers are not those of tests/consumer/installed_headers.txt (< listed, > installed)"
(cd "$prefix/include" && find kiv -name '*.hpp' | sort | sed 's/.*/#include "&"/') >"$work/all_headers.cpp"
${CXX:-c++} -std=c++20 -fsyntax-only -I"$prefix/include" "$work/all_headers.cpp" ||
  fail "the installed headers do not compile on their own"
echo "consumer: installed headers: $(grep -c . "$work/all_headers.cpp"), all public, compile from the prefix"

# The exported targets name the prefix's include folder once each for
# kiv::cmdline and kiv::cli (the JSON halves take it from them) and nothing of
# the build: no build-only generator expressions, no folders of the build,
# nothing of nlohmann/json, which the JSON halves keep inside. Each target is
# exported by one package: kiv_cli's name the engine's, which kiv_cmdline
# exports.
for targets in "$prefix"/lib/cmake/kiv_cli/kiv_cli{,_json}-{static,shared}-targets.cmake \
  "$prefix"/lib/cmake/kiv_cmdline/kiv_cmdline{,_json}-{static,shared}-targets.cmake; do
  [ -f "$targets" ] || fail "missing $targets"
  if grep -n -e 'LINK_ONLY' -e 'BUILD_INTERFACE' -e nlohmann -e "$source_dir" -e "$work" "$targets"; then
    fail "$(basename "$targets") carries what belongs to the build"
  fi
  includes=$(sed -n 's/^ *INTERFACE_INCLUDE_DIRECTORIES "\(.*\)"$/\1/p' "$targets")
  want='${_IMPORT_PREFIX}/include'
  [[ $targets != *_json-* ]] || want=''
  [ "$includes" = "$want" ] || fail "$(basename "$targets"): include directories '$includes'"
  if [[ $targets == */kiv_cli/* ]] && grep -n -e 'add_library(kiv::cmdline' "$targets"; then
    fail "$(basename "$targets") exports the engine's targets again"
  fi
done
echo "consumer: exported targets: clean, the engine's in kiv_cmdline alone"

# The shared libraries export what the public headers declare, not their insides.
symbols=$(nm -DC --defined-only "$prefix/lib/libkiv_cmdline.so")
grep -q 'kiv::cmdline::match(' <<<"$symbols" || fail "libkiv_cmdline.so does not export match"
! grep -q -e 'printable_table' -e 'kiv::cli::' <<<"$symbols" || fail "libkiv_cmdline.so exports its Unicode tables or kiv's grammar"
symbols=$(nm -DC --defined-only "$prefix/lib/libkiv_cli.so")
grep -q 'kiv::cli::parse_command_line(' <<<"$symbols" || fail "libkiv_cli.so does not export parse_command_line"
! grep -qE '^[0-9a-f]+ [TDRB] kiv::cmdline::' <<<"$symbols" || fail "libkiv_cli.so exports the engine's functions"
symbols=$(nm -DC --defined-only "$prefix/lib/libkiv_cmdline_json.so")
grep -q 'kiv::cmdline::json_command_line[[(]' <<<"$symbols" || fail "libkiv_cmdline_json.so does not export json_command_line"
! grep -q -e nlohmann -e 'kiv::cmdline::json::' -e 'kiv::cli::' <<<"$symbols" || fail "libkiv_cmdline_json.so exports its insides"
symbols=$(nm -DC --defined-only "$prefix/lib/libkiv_cli_json.so")
grep -q 'kiv::cli::from_json(' <<<"$symbols" || fail "libkiv_cli_json.so does not export from_json"
! grep -qE -e nlohmann -e '^[0-9a-f]+ [A-Za-z] kiv::cmdline::' <<<"$symbols" ||
  fail "libkiv_cli_json.so exports the engine's functions or its insides"

# kiv installed last (shared) finds its library, and says the project's version.
needs "$prefix/bin/kiv" "libkiv_cli.so.$version" || fail "the shared build's kiv does not use libkiv_cli.so"
needs "$prefix/lib/libkiv_cli.so.$version" "libkiv_cmdline.so.$cmdline_abi" || fail "libkiv_cli.so does not use libkiv_cmdline.so"
[ "$("$prefix/bin/kiv" --version)" = "kiv $version" ] || fail "the installed kiv does not print version $version"

# Two builds, the same generated pages and reference.
diff -r "$work/static/man/man1" "$work/shared/man/man1" || fail "the two builds wrote different manual pages"
cmp "$work/static/commands.md" "$work/shared/commands.md" || fail "the two builds wrote different references"
grep -q '^\.TH KIV 1 2023-11-14 ' "$prefix/share/man/man1/kiv.1" || fail "kiv.1 is not dated by SOURCE_DATE_EPOCH"
echo "consumer: two builds: identical manual pages ($(ls "$work/static/man/man1" | wc -l)) and reference"
unset SOURCE_DATE_EPOCH

# 2. The engine alone, in a prefix of its own: the static build's engine
# components, and the shared build of a tree configured for the engine alone,
# installed whole.
for component in cmdline_runtime cmdline_development; do
  cmake --install "$work/static" --prefix "$cmdline_prefix" --component $component >/dev/null
done
cmake -S "$source_dir" -B "$work/cmdline-shared" -G Ninja ${CMAKE_FLAGS:-} -DBUILD_SHARED_LIBS=ON -DKIV_BUILD_CLI=OFF >/dev/null
cmake --build "$work/cmdline-shared" -j "$jobs"
cmake --install "$work/cmdline-shared" --prefix "$cmdline_prefix" >/dev/null
# Nothing of kiv: no program, manual page, completion script, kiv_cli header,
# library or package; the engine's files and no others.
installed=$(cd "$cmdline_prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
for kivs in 'bin/kiv*' 'share/man' 'share/bash-completion' 'share/zsh' 'share/fish' 'share/elvish' 'share/nushell' \
  'include/kiv/cli' 'lib/libkiv_cli*' 'lib/cmake/kiv_cli' 'share/doc/kiv_cli'; do
  # shellcheck disable=SC2086 # the pattern, expanded
  ! compgen -G "$cmdline_prefix/$kivs" >/dev/null || fail "the engine alone installed $kivs: $(cd "$cmdline_prefix" && echo $kivs)"
done
# shellcheck disable=SC2086 # one file a word
others=$(not_the_engines $installed)
[ -z "$others" ] || fail "the engine alone installed what is not the engine's: $others"
for library in libkiv_cmdline libkiv_cmdline_json; do
  [ -f "$cmdline_prefix/lib/$library.a" ] || fail "the engine alone: no static $library installed"
  readelf -d "$cmdline_prefix/lib/$library.so.$cmdline_abi" | grep -q "(SONAME).*\[$library.so.$cmdline_abi\]" ||
    fail "the engine alone: no $library.so.$cmdline_abi installed"
done
for kind in static shared; do
  for package in kiv_cmdline kiv_cmdline_json; do
    [ -f "$cmdline_prefix/lib/cmake/kiv_cmdline/$package-$kind-targets.cmake" ] ||
      fail "the engine alone: no $package-$kind-targets.cmake"
  done
done
cmp -s "$source_dir/LICENSE" "$cmdline_prefix/share/doc/kiv_cmdline/LICENSE" || fail "the engine alone: no licence installed"
# Its headers are the engine's of installed_headers.txt, and compile from its
# prefix alone.
grep -E '^kiv/cmdline(/|\.hpp$|_json\.hpp$)' "$source_dir/tests/consumer/installed_headers.txt" >"$work/cmdline_headers.txt"
(cd "$cmdline_prefix/include" && find kiv -name '*.hpp' | LC_ALL=C sort) | diff "$work/cmdline_headers.txt" - ||
  fail "the engine alone installed other headers than the kiv/cmdline ones of installed_headers.txt (< listed, > installed)"
sed 's/.*/#include "&"/' "$work/cmdline_headers.txt" >"$work/cmdline_headers.cpp"
${CXX:-c++} -std=c++20 -fsyntax-only -I"$cmdline_prefix/include" "$work/cmdline_headers.cpp" ||
  fail "the engine's installed headers do not compile from its prefix alone"
echo "consumer: the engine alone: $(wc -l <<<"$installed") files, nothing of kiv's; $(grep -c . "$work/cmdline_headers.txt") headers"

# A project on kiv_cmdline, with its component json, static unless asked.
cmdline_consumer() {  # NAME [CONFIGURE FLAGS...]
  local name=$1
  shift
  cmake -S "$source_dir/tests/consumer/cmdline" -B "$work/$name" -G Ninja ${CMAKE_FLAGS:-} \
    -DCMAKE_PREFIX_PATH="$cmdline_prefix" "$@" >/dev/null || return 1
  cmake --build "$work/$name" -j "$jobs"
}
cmdline_consumer cmdline-package-static
check_tool "$work/cmdline-package-static" "the engine's static package"
! needs "$work/cmdline-package-static/tool_json" "libkiv_cmdline.so.$cmdline_abi" ||
  fail "the engine's static package linked the shared library"
cmdline_consumer cmdline-package-shared -Dkiv_cmdline_SHARED_LIBS=ON
check_tool "$work/cmdline-package-shared" "the engine's shared package"
needs "$work/cmdline-package-shared/tool" "libkiv_cmdline.so.$cmdline_abi" ||
  fail "kiv_cmdline_SHARED_LIBS=ON did not link the shared library"
needs "$work/cmdline-package-shared/tool_json" "libkiv_cmdline_json.so.$cmdline_abi" ||
  fail "kiv_cmdline_SHARED_LIBS=ON did not link the shared kiv_cmdline_json"
if cmdline_consumer cmdline-missing-component -DKIV_CMDLINE_COMPONENTS=no_such >"$work/cmdline-missing-component.log" 2>&1 ||
  ! grep -q 'no_such' "$work/cmdline-missing-component.log"; then
  cat "$work/cmdline-missing-component.log" >&2
  fail "find_package(kiv_cmdline) found a component that is not installed, or did not name it"
fi
echo "consumer: the engine: a missing component refused"

# The example of a program of one's own, on kiv_cmdline, static and shared.
for kind in static shared; do
  shared=OFF
  [ $kind = static ] || shared=ON
  cmake -S "$source_dir/examples/notes" -B "$work/notes-$kind" -G Ninja ${CMAKE_FLAGS:-} \
    -DCMAKE_PREFIX_PATH="$cmdline_prefix" -Dkiv_cmdline_SHARED_LIBS=$shared >/dev/null
  cmake --build "$work/notes-$kind" -j "$jobs"
  "$source_dir/examples/notes/test.sh" "$work/notes-$kind/notes" || [ $? = 77 ] || fail "the notes example ($kind) fails its test"
done
needs "$work/notes-shared/notes" "libkiv_cmdline.so.$cmdline_abi" || fail "the shared notes example does not use libkiv_cmdline.so"
needs "$work/notes-shared/notes" "libkiv_cmdline_json.so.$cmdline_abi" || fail "the shared notes example does not use libkiv_cmdline_json.so"
echo "consumer: the notes example: built and tested against the engine's package, static and shared"

# The second example, bk, whose grammar declares every kind of value and
# relation the engine knows: built against the package and tested.
cmake -S "$source_dir/examples/bk" -B "$work/bk" -G Ninja ${CMAKE_FLAGS:-} -DCMAKE_PREFIX_PATH="$cmdline_prefix" >/dev/null
cmake --build "$work/bk" -j "$jobs"
"$source_dir/examples/bk/test.sh" "$work/bk/bk-parse/bk" || [ $? = 77 ] || fail "the bk example fails its test"
[ -x "$work/bk/bk" ] || fail "the bk example's acting program was not built"
echo "consumer: the bk example: built and tested against the engine's package"

# The third, tq, whose values are of its own and of the engine's vocabulary
# for them: built against the package and tested, its gate too.
cmake -S "$source_dir/examples/tq" -B "$work/tq" -G Ninja ${CMAKE_FLAGS:-} -DCMAKE_PREFIX_PATH="$cmdline_prefix" >/dev/null
cmake --build "$work/tq" -j "$jobs"
"$source_dir/examples/tq/test.sh" "$work/tq/tq" || [ $? = 77 ] || fail "the tq example fails its test"
ctest --test-dir "$work/tq" >/dev/null || fail "the tq example fails its compatibility gate"
echo "consumer: the tq example: built and tested against the engine's package"

# An outside project's compatibility gate, with the package's CMake function:
# a baseline written; then the check passes with no change and a help change,
# and fails on a dropped alias, a narrowed range and a check renamed.
gate() {  # CHANGE
  cmake -S "$source_dir/tests/consumer/gate" -B "$work/gate" -G Ninja ${CMAKE_FLAGS:-} -DCMAKE_PREFIX_PATH="$cmdline_prefix" \
    -DBASELINES="$work/gate-baselines" -DGATE_CHANGE="$1" >/dev/null && cmake --build "$work/gate" -j "$jobs" >/dev/null
}
gate none && cmake --build "$work/gate" --target gate_compat_baseline >/dev/null || fail "the gate's baseline was not written"
[ -s "$work/gate-baselines/1.0.0/corpus.jsonl" ] || fail "the gate's baseline is not in its release's folder"
for change in none help alias range validator; do
  gate $change || fail "the gate's project with the change $change does not build"
  status=0
  ctest --test-dir "$work/gate" >"$work/gate-$change.log" 2>&1 || status=$?
  case $change in
    none | help) [ $status = 0 ] || { cat "$work/gate-$change.log" >&2; fail "the gate refuses a $change change"; } ;;
    *) [ $status != 0 ] || fail "the gate passes a $change change" ;;
  esac
done
echo "consumer: the compatibility gate of an outside project: passes a help change, fails a breaking one"

# 3. The outside project, found with find_package: static unless asked.
consumer() {  # NAME [CONFIGURE FLAGS...]
  local name=$1
  shift
  cmake -S "$source_dir/tests/consumer" -B "$work/$name" -G Ninja ${CMAKE_FLAGS:-} \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null || return 1
  cmake --build "$work/$name" -j "$jobs"
}
consumer package-static
check "$work/package-static" "static package"
check_tool "$work/package-static" "static package, the engine's targets"
! needs "$work/package-static/consumer" "libkiv_cli.so.$version" || fail "the static package linked the shared library"
! needs "$work/package-static/consumer_json" "libkiv_cli_json.so.$version" ||
  fail "the static package linked the shared kiv_cli_json"
! nm -DC --defined-only "$work/package-static/libkiv_plugin.so" | grep -q 'kiv::' ||
  fail "the shared library with the static front end inside exports the front end"

consumer package-shared -Dkiv_cli_SHARED_LIBS=ON
check "$work/package-shared" "shared package"
check_tool "$work/package-shared" "shared package, the engine's targets"
needs "$work/package-shared/tool_json" "libkiv_cmdline_json.so.$cmdline_abi" ||
  fail "kiv_cli_SHARED_LIBS=ON did not link the shared engine"
needs "$work/package-shared/consumer" "libkiv_cli.so.$version" || fail "kiv_cli_SHARED_LIBS=ON did not link the shared library"
needs "$work/package-shared/consumer_json" "libkiv_cli_json.so.$version" ||
  fail "kiv_cli_SHARED_LIBS=ON did not link the shared kiv_cli_json"

if consumer missing-component -DKIV_COMPONENTS=no_such >"$work/missing-component.log" 2>&1 ||
  ! grep -q 'no_such' "$work/missing-component.log"; then
  cat "$work/missing-component.log" >&2
  fail "find_package found a component that is not installed, or did not name it"
fi
echo "consumer: a missing component: refused"

# A project that finds the engine first, then kiv_cli: kiv_cli takes the kind
# of the kiv::cmdline already imported, and refuses the other kind.
mkdir -p "$work/engine-first"
cat >"$work/engine-first/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(engine_first LANGUAGES CXX)
find_package(kiv_cmdline 7 CONFIG REQUIRED)
find_package(kiv_cli 1.10 CONFIG REQUIRED COMPONENTS json)
foreach(target kiv::cmdline kiv::cmdline_json kiv::cli kiv::cli_json)
  get_target_property(type ${target} TYPE)
  message(STATUS "${target}: ${type}")
endforeach()
CMAKE
cmake -S "$work/engine-first" -B "$work/engine-first/shared" ${CMAKE_FLAGS:-} -DCMAKE_PREFIX_PATH="$prefix" \
  -Dkiv_cmdline_SHARED_LIBS=ON >"$work/engine-first/shared.log" 2>&1 || {
  cat "$work/engine-first/shared.log" >&2
  fail "kiv_cli after the shared engine: not found"
}
[ "$(grep -c ': SHARED_LIBRARY$' "$work/engine-first/shared.log")" = 4 ] || {
  cat "$work/engine-first/shared.log" >&2
  fail "kiv_cli after the shared engine did not take the shared libraries"
}
if cmake -S "$work/engine-first" -B "$work/engine-first/mixed" ${CMAKE_FLAGS:-} -DCMAKE_PREFIX_PATH="$prefix" \
  -Dkiv_cmdline_SHARED_LIBS=ON -Dkiv_cli_SHARED_LIBS=OFF >"$work/engine-first/mixed.log" 2>&1 ||
  ! tr -s ' \n' '  ' <"$work/engine-first/mixed.log" | grep -q 'already imported here as the shared library'; then
  cat "$work/engine-first/mixed.log" >&2
  fail "a static kiv_cli over the shared engine already imported was not refused, or not said why"
fi
echo "consumer: the engine found first: kiv_cli of its kind, the other kind refused"

# 4. The source tree, taken in with add_subdirectory: only the library is built.
cmake -S "$source_dir/tests/consumer" -B "$work/source" -G Ninja ${CMAKE_FLAGS:-} \
  -DKIV_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$work/source" -j "$jobs"
check "$work/source" "add_subdirectory"
check_tool "$work/source" "add_subdirectory, the engine's targets"
for target in cli_parse kiv_tests kiv gtest; do
  if cmake --build "$work/source" --target help | grep -q "^$target:"; then
    fail "add_subdirectory defined our target '$target'"
  fi
done
if grep -q '^CMAKE_BUILD_TYPE:.*=.\+' "$work/source/CMakeCache.txt"; then
  fail "add_subdirectory set CMAKE_BUILD_TYPE in the parent's cache"
fi
echo "consumer: add_subdirectory built only the library"

# 5. Windows: the DLLs with their import libraries, and the projects using them.
toolchain=$source_dir/cmake/mingw-w64-x86_64.cmake
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v wine >/dev/null; then
  [ -z "${CI:-}" ] || fail "CI needs MinGW-w64 and Wine for the Windows DLL"
  echo "consumer: Windows DLL: skipped (no MinGW-w64 or Wine)"
  exit 0
fi
win_prefix=$work/prefix-windows
cmake -S "$source_dir" -B "$work/windows" -G Ninja --toolchain "$toolchain" -DBUILD_SHARED_LIBS=ON \
  -DKIV_BUILD_TESTS=OFF -DKIV_BUILD_PROGRAM=OFF >/dev/null
cmake --build "$work/windows" -j "$jobs"
cmake --install "$work/windows" --prefix "$win_prefix" >/dev/null
for library in libkiv_cmdline libkiv_cmdline_json libkiv_cli libkiv_cli_json; do
  [ -f "$win_prefix/bin/$library.dll" ] && [ -f "$win_prefix/lib/$library.dll.a" ] ||
    fail "the Windows build installed no $library DLL with its import library"
done
exports=$(x86_64-w64-mingw32-objdump -p "$win_prefix/bin/libkiv_cmdline.dll" | c++filt)
grep -q 'kiv::cmdline::match(' <<<"$exports" || fail "the engine's DLL does not export match"
! grep -q 'printable_table' <<<"$exports" || fail "the engine's DLL exports its Unicode tables"
exports=$(x86_64-w64-mingw32-objdump -p "$win_prefix/bin/libkiv_cli.dll" | c++filt)
grep -q 'kiv::cli::parse_command_line(' <<<"$exports" || fail "the DLL does not export parse_command_line"
exports=$(x86_64-w64-mingw32-objdump -p "$win_prefix/bin/libkiv_cmdline_json.dll" | c++filt)
grep -q 'kiv::cmdline::json_command_line[[(]' <<<"$exports" || fail "the engine's JSON DLL does not export json_command_line"
! grep -q -e nlohmann -e 'kiv::cmdline::json::' <<<"$exports" || fail "the engine's JSON DLL exports its insides"
exports=$(x86_64-w64-mingw32-objdump -p "$win_prefix/bin/libkiv_cli_json.dll" | c++filt)
grep -q 'kiv::cli::from_json(' <<<"$exports" || fail "the kiv_cli_json DLL does not export from_json"
# The toolchain looks for packages under MinGW's root only: the package is named by its folder.
cmake -S "$source_dir/tests/consumer" -B "$work/windows-consumer" -G Ninja --toolchain "$toolchain" \
  -Dkiv_cli_DIR="$win_prefix/lib/cmake/kiv_cli" >/dev/null
cmake --build "$work/windows-consumer" -j "$jobs"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${win_prefix//\//\\}\\bin"
trap 'wineserver --kill 2>/dev/null || true' EXIT
check "$work/windows-consumer" "Windows DLL" wine
check_tool "$work/windows-consumer" "Windows DLL, the engine's targets" wine
# The engine alone, its package named by its folder in the same way.
cmake -S "$source_dir/tests/consumer/cmdline" -B "$work/windows-cmdline-consumer" -G Ninja --toolchain "$toolchain" \
  -Dkiv_cmdline_DIR="$win_prefix/lib/cmake/kiv_cmdline" >/dev/null
cmake --build "$work/windows-cmdline-consumer" -j "$jobs"
check_tool "$work/windows-cmdline-consumer" "Windows DLL, the engine's package" wine
