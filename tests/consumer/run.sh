#!/usr/bin/env bash
# The front end as a packager and an outside project take it:
#  1. a static build (the README's install commands: no build type, so
#     Release) and a shared one (BUILD_SHARED_LIBS=ON) installed side by side
#     in one prefix, each with kiv and its manual pages; the package files,
#     headers, exported symbols and licence checked there, and the generated
#     pages of the two builds compared byte for byte;
#  2. the outside project in tests/consumer found with find_package: against
#     the static package (a program, and a shared library with the front end
#     inside used by a program), against the shared one (the same), and asking
#     for a component that is not installed;
#  3. the same project taking in the source tree with add_subdirectory: only
#     the library is built, nothing is set in the parent's cache;
#  4. the Windows DLL (MinGW-w64) and the project using it, run under Wine;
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

# Each component's files: no file is installed by two components.
for component in runtime development program; do
  cmake --install "$work/shared" --prefix "$work/components" --component $component >/dev/null
  sed "s|^$work/components/||" "$work/shared/install_manifest_$component.txt" | sort >"$work/$component.files"
done
shared_files=$(sort "$work"/{runtime,development,program}.files | uniq -d)
[ -z "$shared_files" ] || fail "files installed by more than one component: $shared_files"
echo "consumer: components: $(cat "$work"/{runtime,development,program}.files | wc -l) files, none in two"

# Only the public headers, and together they compile from the prefix alone.
# The public headers are those listed in installed_headers.txt, no others.
(cd "$prefix/include" && find kiv -name '*.hpp' | sort) >"$work/installed_headers.txt"
diff "$source_dir/tests/consumer/installed_headers.txt" "$work/installed_headers.txt" ||
  fail "the installed headers are not those of tests/consumer/installed_headers.txt (< listed, > installed)"
(cd "$prefix/include" && find kiv -name '*.hpp' | sort | sed 's/.*/#include "&"/') >"$work/all_headers.cpp"
${CXX:-c++} -std=c++20 -fsyntax-only -I"$prefix/include" "$work/all_headers.cpp" ||
  fail "the installed headers do not compile on their own"
echo "consumer: installed headers: $(grep -c . "$work/all_headers.cpp"), all public, compile from the prefix"

# The exported targets name the prefix's include folder once (kiv::cli_json
# takes it from kiv::cli) and nothing of the build: no build-only generator
# expressions, no folders of the build, nothing of nlohmann/json, which
# kiv::cli_json keeps inside.
for targets in "$prefix"/lib/cmake/kiv_cli/kiv_cli{,_json}-{static,shared}-targets.cmake; do
  [ -f "$targets" ] || fail "missing $targets"
  if grep -n -e 'LINK_ONLY' -e 'BUILD_INTERFACE' -e nlohmann -e "$source_dir" -e "$work" "$targets"; then
    fail "$(basename "$targets") carries what belongs to the build"
  fi
  includes=$(sed -n 's/^ *INTERFACE_INCLUDE_DIRECTORIES "\(.*\)"$/\1/p' "$targets")
  want='${_IMPORT_PREFIX}/include'
  [[ $targets != */kiv_cli_json-* ]] || want=''
  [ "$includes" = "$want" ] || fail "$(basename "$targets"): include directories '$includes'"
done
echo "consumer: exported targets: clean"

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

# 2. The outside project, found with find_package: static unless asked.
consumer() {  # NAME [CONFIGURE FLAGS...]
  local name=$1
  shift
  cmake -S "$source_dir/tests/consumer" -B "$work/$name" -G Ninja ${CMAKE_FLAGS:-} \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" >/dev/null || return 1
  cmake --build "$work/$name" -j "$jobs"
}
consumer package-static
check "$work/package-static" "static package"
! needs "$work/package-static/consumer" "libkiv_cli.so.$version" || fail "the static package linked the shared library"
! needs "$work/package-static/consumer_json" "libkiv_cli_json.so.$version" ||
  fail "the static package linked the shared kiv_cli_json"
! nm -DC --defined-only "$work/package-static/libkiv_plugin.so" | grep -q 'kiv::' ||
  fail "the shared library with the static front end inside exports the front end"

consumer package-shared -Dkiv_cli_SHARED_LIBS=ON
check "$work/package-shared" "shared package"
needs "$work/package-shared/consumer" "libkiv_cli.so.$version" || fail "kiv_cli_SHARED_LIBS=ON did not link the shared library"
needs "$work/package-shared/consumer_json" "libkiv_cli_json.so.$version" ||
  fail "kiv_cli_SHARED_LIBS=ON did not link the shared kiv_cli_json"

# The example of a program of one's own, on kiv::cmdline alone, against each package.
for kind in static shared; do
  shared=OFF
  [ $kind = static ] || shared=ON
  cmake -S "$source_dir/examples/notes" -B "$work/notes-$kind" -G Ninja ${CMAKE_FLAGS:-} \
    -DCMAKE_PREFIX_PATH="$prefix" -Dkiv_cli_SHARED_LIBS=$shared >/dev/null
  cmake --build "$work/notes-$kind" -j "$jobs"
  "$source_dir/examples/notes/test.sh" "$work/notes-$kind/notes" || [ $? = 77 ] || fail "the notes example ($kind) fails its test"
done
needs "$work/notes-shared/notes" "libkiv_cmdline.so.$cmdline_abi" || fail "the shared notes example does not use libkiv_cmdline.so"
needs "$work/notes-shared/notes" "libkiv_cmdline_json.so.$cmdline_abi" || fail "the shared notes example does not use libkiv_cmdline_json.so"
! needs "$work/notes-shared/notes" "libkiv_cli.so.$version" || fail "the notes example uses kiv's grammar library"
echo "consumer: the notes example: built and tested against each package"

if consumer missing-component -DKIV_COMPONENTS=no_such >"$work/missing-component.log" 2>&1 ||
  ! grep -q 'no_such' "$work/missing-component.log"; then
  cat "$work/missing-component.log" >&2
  fail "find_package found a component that is not installed, or did not name it"
fi
echo "consumer: a missing component: refused"

# 3. The source tree, taken in with add_subdirectory: only the library is built.
cmake -S "$source_dir/tests/consumer" -B "$work/source" -G Ninja ${CMAKE_FLAGS:-} \
  -DKIV_SOURCE_DIR="$source_dir" >/dev/null
cmake --build "$work/source" -j "$jobs"
check "$work/source" "add_subdirectory"
for target in cli_parse kiv_tests kiv gtest; do
  if cmake --build "$work/source" --target help | grep -q "^$target:"; then
    fail "add_subdirectory defined our target '$target'"
  fi
done
if grep -q '^CMAKE_BUILD_TYPE:.*=.\+' "$work/source/CMakeCache.txt"; then
  fail "add_subdirectory set CMAKE_BUILD_TYPE in the parent's cache"
fi
echo "consumer: add_subdirectory built only the library"

# 4. Windows: the DLL with its import library, and the project using it.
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
