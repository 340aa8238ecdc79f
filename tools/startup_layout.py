#!/usr/bin/env python3
"""Writes src/kiv/startup.ld: the code that kiv's start-up runs, placed together.

kiv is started once per hook, per message and per completion key press, and
what such a process costs is mostly the pages it touches: the kernel maps a
binary's code 64 KiB around each fault, so code spread over a 2 MB binary
costs a fault per 64 KiB it touches, where the same code side by side costs a
few. This tool runs the static kiv of a build (compiled a function to a
section, linked with a map: cmake/program.cmake does both) under valgrind's
callgrind for the commands that run per prompt, message and key press, finds
the input section of each function they execute in the link map, and writes
a linker script that places those sections first (INSERT BEFORE .text, so
that the default script stays in force). Our functions and the C++ runtime's
are named by their section (.text.<symbol>), whichever object holds them; the
C library's by archive member, since its objects hold one .text each.

A function that is missing from the list (renamed, or new) is still linked,
only elsewhere: the list goes stale gracefully, and bench/startup.sh shows the
faults it costs. Run it again after a change to what start-up runs:

    cmake --preset release && cmake --build --preset release --target kiv
    tools/startup_layout.py build-release      # needs valgrind
    cmake --build --preset release --target kiv
"""
import argparse
import bisect
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What runs per prompt, per message and per completion key press: a hook (as
# text and as JSON), a command with arguments, and a completion request for
# each kind of shell.
RUNS = [
    ({}, ["hook-prompt"]),
    ({}, ["send", "a", "b"]),
    ({}, ["poll", "a"]),
    ({"KIV_COMPLETE": "bash"}, ["kiv live st", "st"]),
    ({"KIV_COMPLETE": "zsh"}, ["kiv", "live", "st"]),
    ({"KIV_COMPLETE": "fish"}, ["kiv", "send", "--"]),
    ({"KIV_OUTPUT": "json"}, ["hook-prompt"]),
]

# What runs natively but not under valgrind, which gives a process neither a
# vDSO nor the C runtime's frame registration as the kernel and crt do: the C
# library's set-up of the vDSO (a link map of it, its symbols looked up under
# a lock) and crtbegin's frame_dummy, run from .init_array.
NATIVE_ONLY = [
    "*crtbeginT.o(.text)",
    "*crtbegin.o(.text)",
    "*libc.a:dl-object.o(.text)",
    "*libc.a:dl-lookup.o(.text)",
    "*libc.a:dl-setup_hash.o(.text)",
    "*libc.a:pthread_mutex_lock.o(.text)",
    "*libc.a:pthread_mutex_unlock.o(.text)",
]


def executed_functions(kiv):
    """The functions that the runs execute, each with the first run that executes it."""
    names = {}
    with tempfile.TemporaryDirectory() as work:
        for i, (env, args) in enumerate(RUNS):
            out = os.path.join(work, f"callgrind.{i}")
            subprocess.run(
                ["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                 f"--callgrind-out-file={out}", kiv, *args],
                env={**os.environ, **env}, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            with open(out, encoding="utf-8", errors="replace") as profile:
                for line in profile:
                    if line.startswith("fn="):
                        names.setdefault(re.sub(r"'\d+$", "", line[3:].strip()), i)
    return names


def input_sections(map_file):
    """The input sections of the link map: (address, size, section, file)."""
    sections = []
    pending = None
    with open(map_file, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            one = re.match(r"^ (\.\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
            if one:
                sections.append((int(one[2], 16), int(one[3], 16), one[1], one[4]))
                pending = None
                continue
            name = re.match(r"^ (\.\S+)$", line)  # a long name: the rest on the next line
            if name:
                pending = name[1]
                continue
            rest = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
            if rest and pending:
                sections.append((int(rest[1], 16), int(rest[2], 16), pending, rest[3]))
            pending = None
    return sorted(s for s in sections if s[0] != 0 and s[1] != 0)


def member(file):
    """'.../libc.a(malloc.o)' as ('libc.a', 'malloc.o'); a plain object as (None, its name)."""
    found = re.match(r"^(?:.*/)?([^/()]+\.a)\((.+)\)$", file)
    return (found[1], found[2]) if found else (None, os.path.basename(file))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build-release", help="the build folder (its kiv and kiv.map)")
    parser.add_argument("--output", default=os.path.join(ROOT, "src", "kiv", "startup.ld"))
    options = parser.parse_args()
    kiv = os.path.join(options.build, "kiv")
    link_map = os.path.join(options.build, "kiv.map")
    if not os.path.exists(link_map):
        sys.exit(f"startup_layout: no {link_map}: configure with KIV_STARTUP_LAYOUT=ON and build kiv")
    functions = executed_functions(kiv)
    wanted = set(functions)
    sections = input_sections(link_map)
    starts = [s[0] for s in sections]
    where, ifuncs = {}, set()
    symbols = subprocess.run(["nm", kiv], capture_output=True, text=True, check=True).stdout
    for line in symbols.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwWi" and fields[2] in wanted:
            address = int(fields[0], 16)
            at = bisect.bisect_right(starts, address) - 1
            if at >= 0 and sections[at][0] <= address < sections[at][0] + sections[at][1]:
                where.setdefault(fields[2], sections[at])
                if fields[1] == "i":
                    ifuncs.add(fields[2])
    patterns, seen = [], set()

    def add(pattern, run=len(RUNS)):
        if pattern not in seen:
            seen.add(pattern)
            patterns.append((run, pattern))

    libc_members, resolvers = set(), set()
    for name in functions:
        if name not in where:
            continue
        _, _, section, file = where[name]
        if not section.startswith(".text"):
            continue
        if section.endswith("." + name):
            add(f"*({section})", functions[name])  # a function's own section, in whichever object holds it
            continue
        archive, obj = member(file)  # a section that holds a whole object's code
        add(f"*{archive}:{obj}({section})" if archive else f"*{obj}({section})", functions[name])
        if archive == "libc.a":
            libc_members.add(obj)
            if name in ifuncs:
                resolvers.add(obj)
    # A string function's implementation is chosen by the processor at start
    # (an IFUNC): beside the one this machine ran, those that AVX2 and AVX-512
    # machines pick (-evex, and -avx512 for memset and memmove where the
    # processor has ERMS), placed last. A pattern that names no member matches
    # nothing.
    variants = []
    for obj in sorted(libc_members):
        family = re.match(r"^(.+?)(-avx.*)?\.o$", obj)
        if family[2]:
            variants.append(f"*libc.a:{family[1]}-evex*.o(.text .text.*)")
            variants.append(f"*libc.a:{family[1]}-avx512*.o(.text .text.*)")
        elif obj in resolvers and not any(other.startswith(family[1] + "-") for other in libc_members):
            variants.append(f"*libc.a:{family[1]}-avx2*.o(.text .text.*)")
            variants.append(f"*libc.a:{family[1]}-evex*.o(.text .text.*)")
            variants.append(f"*libc.a:{family[1]}-avx512*.o(.text .text.*)")
    for pattern in NATIVE_ONLY:
        add(pattern, 0)  # runs at every start
    # In the order of the runs (the text modes first, so that they do not
    # reach into what only JSON runs), sorted within each, so that a change of
    # what start-up runs reads as one in the script.
    patterns.sort()
    for pattern in sorted(variants):
        add(pattern, 0 if "-avx2" in pattern else len(RUNS))  # AVX2 machines, as this kind, first
    with open(options.output, "w", encoding="utf-8") as out:
        out.write("/* Written by tools/startup_layout.py: the code that kiv's start-up runs (a hook,\n"
                  "   a command, completion), placed before the rest so that it lies in a few\n"
                  "   pages. A section that is not linked matches nothing. */\n")
        out.write("SECTIONS\n{\n  .text.startup_path :\n  {\n")
        for _, pattern in patterns:
            out.write(f"    {pattern}\n")
        out.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"startup_layout: {len(patterns)} sections from {len(functions)} functions -> {options.output}")


if __name__ == "__main__":
    main()
