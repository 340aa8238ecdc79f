#!/usr/bin/env python3
"""Mutation testing: which one-line faults in src/ and include/ no test catches.

Plans a seeded sample of one-line mutants (a relational, logical, arithmetic
or bitwise operator swapped, a constant moved by one, a condition negated, a
statement deleted), spread over the code lines of src/ and include/ that this
platform builds (the generated Unicode tables left out), each line as likely
as any other. Each mutant is applied in a copy of the tree
(build-mutation/tree, configured once: Debug, no debug information, warnings
as errors, ccache when present), built incrementally, and run against the
tests: first the fast ones (under --fast-limit seconds on the unmutated tree;
those that caught the most so far first), the slow ones only for a mutant the
fast ones miss, each program once, stopping at its first failure. Only the
test programs whose executables the mutant changed are run; a mutant that
changes none is equivalent by construction. The file is restored after each
mutant.

A mutant is killed (a test fails or times out), survives (every test passes),
is rejected (the build fails: the compiler, a static_assert or a warning), or
is equivalent (no executable changes, or listed with its reason in
tools/mutation_equivalent.txt). The score is killed / (killed + survived).

Results are kept in build-mutation/results.jsonl and reused for the same
mutant while no tracked file changes (--fresh ignores them).

    tools/mutation.py --seed 1 --count 100
    tools/mutation.py --list --seed 1 --count 100      # the plan only
    tools/mutation.py --scope src/cmdline/json --count 40   # a sample of one folder
    tools/mutation.py --only src/cli/text/wtf8.cpp:9   # every mutant of a line
    tools/mutation.py --only 'src/cli/text/wtf8.cpp:9:<=→!='   # one of them
"""

import argparse
import fcntl
import hashlib
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SCOPES = ("src/", "include/")
SUFFIXES = (".cpp", ".hpp")
GENERATED = {"src/cmdline/text/unicode_tables.cpp"}  # tools/gen_unicode_tables.py writes it
EQUIVALENT_LIST = ROOT / "tools" / "mutation_equivalent.txt"


# --- Reading C++ ------------------------------------------------------------

def mask(text):
    """The text with comments and the insides of string and character literals
    blanked ('_'), the same length and lines: what is left is code."""
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = "_"

    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif text[i] == '"':
            raw = re.match(r'R"([^()\\ \n]{0,16})\(', text[i - 1:i + 18]) if i > 0 else None
            if raw:
                end = text.find(")" + raw.group(1) + '"', i)
                end = n if end < 0 else end + len(raw.group(1)) + 1
                blank(i + 1, end)
                i = end + 1
                continue
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        elif text[i] == "'" and not (i > 0 and (text[i - 1].isalnum() and text[i - 1] not in "uUL8")):
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    return "".join(out)


def active_lines(lines):
    """Whether each line lies outside every branch taken on Windows only."""
    frames = []  # per open #if: [mentions _WIN32, this branch is compiled]
    active = []
    for line in lines:
        s = line.strip()
        directive = s[1:].strip() if s.startswith("#") else None
        if directive is not None and directive.startswith(("if ", "ifdef", "ifndef")):
            windows = "_WIN32" in directive
            negated = directive.startswith("ifndef") or "!defined" in directive.replace(" ", "")
            frames.append([windows, not windows or negated])
        elif directive is not None and directive.startswith("else") and frames and frames[-1][0]:
            frames[-1][1] = not frames[-1][1]
        elif directive is not None and directive.startswith("endif") and frames:
            frames.pop()
        active.append(all(f[1] for f in frames))
    return active


def compiled_lines(masked_lines):
    """Whether each line is code this platform compiles: not blank, not a
    preprocessor line, not inside a branch taken on Windows only."""
    return [a and bool(l.strip()) and not l.lstrip().startswith("#")
            for l, a in zip(masked_lines, active_lines(masked_lines))]


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def built_files(files):
    """The files this platform compiles: every source under src/ and what it,
    or any other source of the tree, includes outside Windows-only branches."""
    present = set(files)
    pending = [p for p in files if p.endswith(".cpp") and not p.startswith("tests/consumer/")]
    built = set()
    while pending:
        path = pending.pop()
        if path in built:
            continue
        built.add(path)
        text = (ROOT / path).read_text(encoding="utf-8", errors="replace").split("\n")
        for line, active in zip(text, active_lines(text)):
            m = INCLUDE.match(line)
            if not m or not active:
                continue
            for base in (Path(path).parent.as_posix(), "include", "src"):
                candidate = os.path.normpath(f"{base}/{m.group(1)}")
                if candidate in present:
                    pending.append(candidate)
                    break
    return built


# --- Planning mutants -------------------------------------------------------

RELATIONAL = ["==", "!=", "<", "<=", ">", ">="]
SWAPS = {
    "&&": ["||"], "||": ["&&"],
    "+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["/"],
    "++": ["--"], "--": ["++"], "+=": ["-="], "-=": ["+="],
    "&": ["|"], "|": ["&"], "^": ["&"], "&=": ["|="], "|=": ["&="],
    "<<": [">>"], ">>": ["<<"], "<<=": [">>="], ">>=": ["<<="],
}
OPERATOR = re.compile(r"<<=|>>=|<=>|->|::|&&|\|\||==|!=|<=|>=|<<|>>|\+\+|--|\+=|-=|\*=|/=|%=|&=|\|=|\^=|[<>+\-*/%&|^!]")
NUMBER = re.compile(r"(?<![\w.'])(0[xX][0-9A-Fa-f]+|\d+)([uUlLzZ]*)(?![\w.'])")
BOOLEAN = re.compile(r"\b(true|false)\b")
CONDITION = re.compile(r"\b(if|while)\s*\(")
DECLARED = re.compile(r"^(?:const\s+)?(?:auto|[\w:]+(?:<[^()]*>)?)\s*[&*]*\s*(\w+)\s*=(?!=)")
DECLARATION = re.compile(r"^(\.|const|constexpr|consteval|static|auto|using|typedef|struct|class|enum|namespace|"
                         r"template|friend|inline|extern|return\s*\{|bool|char|int|unsigned|long|short|double|float|"
                         r"void|std::[\w:<>, ]+\s+\w)")
STATEMENT = re.compile(r"^(return\b.*|break|continue|(\+\+|--)[\w.\->\[\]]+|"
                       r"[\w.\->\[\]()*:]+\s*(=(?!=)|\+=|-=|\*=|/=|\|=|&=|\^=|<<=|>>=|\+\+|--).*|"
                       r"[\w.\->:\[\]]+(<[\w:, ]*>)?\(.*\))\s*;$")


@dataclass
class Mutant:
    path: str        # relative to the root
    line: int        # 1-based, where it was planned
    line_hash: str   # of the line's text (and its place among equal lines)
    change: str      # "<=→<", "1→2", "delete", "negate", "!→"
    occurrence: int  # which of the line's sites with the same change
    original: str
    mutated: str

    @property
    def key(self):
        return f"{self.path} {self.line_hash} {self.change} {self.occurrence}"

    @property
    def where(self):
        return f"{self.path}:{self.line}"


def line_sites(code, text, starts_statement):
    """The places one line can be mutated, each a list of (start, end, new
    text, change) to pick one from: a site is as likely as any other on its line.
    A whole statement (`starts_statement`: the code before it ends one) may be deleted."""
    sites = []
    spaced = lambda s, e: s > 0 and code[s - 1] == " " and e < len(code) and code[e] == " "
    has_string = '"' in code
    for m in OPERATOR.finditer(code):
        op, s, e = m.group(), m.start(), m.end()
        choices = []
        if op in RELATIONAL and spaced(s, e):
            choices = [r for r in RELATIONAL if r != op]
            if "nullptr" in (code[:s].split() or [""])[-1] + (code[e:].split() or [""])[0]:
                choices = [r for r in ("==", "!=") if r != op]  # a pointer is not ordered against null
        elif op == "!" and e < len(code) and code[e] != "=":
            choices = [""]
        elif op in ("++", "--") or (op in SWAPS and spaced(s, e)):
            if op in ("+", "-", "+=", "-=") and has_string:
                continue  # most likely text joined or appended: the compiler would refuse
            choices = SWAPS[op]
        if choices:
            sites.append([(s, e, new, f"{op}→{new}") for new in choices])
    for m in NUMBER.finditer(code):
        digits, suffix = m.group(1), m.group(2)
        value = int(digits, 0)
        news = [1] if value == 0 else [0, 2] if value == 1 else [value - 1, value + 1]
        spell = (lambda v: f"0x{v:0{len(digits) - 2}X}") if digits[:2] in ("0x", "0X") else str
        sites.append([(m.start(), m.end(), spell(v) + suffix, f"{m.group()}→{spell(v)}{suffix}") for v in news])
    for m in BOOLEAN.finditer(code):
        new = "false" if m.group() == "true" else "true"
        sites.append([(m.start(), m.end(), new, f"{m.group()}→{new}")])
    for m in CONDITION.finditer(code):
        if code[m.end():].lstrip().startswith("constexpr"):
            continue
        depth, start, end = 1, m.end(), None
        for k in range(m.end(), len(code)):
            if code[k] == "(":
                depth += 1
            elif code[k] == ")":
                depth -= 1
                if depth == 0:
                    end = k
                    break
            elif code[k] == ";" and depth == 1:
                start = k + 1  # `if (init; condition)`
        if end is not None:
            while start < end and code[start] == " ":
                start += 1
            condition = text[start:end]
            declared = DECLARED.match(condition)
            # `if (auto x = f())` tests x: negated as `if (auto x = f(); !x)`.
            negated = f"{condition}; !{declared.group(1)}" if declared else f"!({condition})"
            sites.append([(start, end, negated, "negate")])
    stripped = code.strip()
    if (starts_statement and STATEMENT.match(stripped) and not DECLARATION.match(stripped)
            and stripped.count("(") == stripped.count(")")):
        indent = len(code) - len(code.lstrip())
        sites.append([(indent, len(code.rstrip()), "", "delete")])
    return sites


@dataclass
class Line:
    path: str
    number: int
    text: str
    line_hash: str
    sites: list


def plan_lines(files):
    """Every compiled code line of the files that has a site, with its sites."""
    lines = []
    for path in files:
        text = (ROOT / path).read_text(encoding="utf-8")
        originals = text.split("\n")
        masked = mask(text).split("\n")
        seen = {}
        before = "{"  # the end of the code line before
        for number, (code, original, compiled) in enumerate(zip(masked, originals, compiled_lines(masked)), 1):
            body = original.strip()
            seen[body] = seen.get(body, 0) + 1
            if not compiled:
                continue
            sites = line_sites(code, original, before.endswith((";", "{", "}", ")", ":", "else")))
            before = code.rstrip()
            if sites:
                digest = hashlib.sha1(f"{body}\0{seen[body]}".encode()).hexdigest()[:8]
                lines.append(Line(path, number, original, digest, sites))
    return lines


def mutant_of(line, site_index, choice):
    site = line.sites[site_index]
    s, e, new, change = site[choice]
    occurrence = sum(1 for other in line.sites[:site_index] if any(c[3] == change for c in other)) + 1
    return Mutant(line.path, line.number, line.line_hash, change, occurrence, line.text,
                  line.text[:s] + new + line.text[e:])


def sample(lines, seed, count):
    """`count` mutants: lines drawn without replacement (again from the start
    once every line has had its turn), one site and one change on each."""
    rng = random.Random(seed)
    picked = []
    while len(picked) < count and lines:
        order = list(range(len(lines)))
        rng.shuffle(order)
        for index in order[: count - len(picked)]:
            line = lines[index]
            site = rng.randrange(len(line.sites))
            picked.append(mutant_of(line, site, rng.randrange(len(line.sites[site]))))
    return picked


def every_mutant(line):
    return [mutant_of(line, s, c) for s in range(len(line.sites)) for c in range(len(line.sites[s]))]


def read_equivalent():
    """Key -> reason, from tools/mutation_equivalent.txt: four fields of key
    (file, line hash, change, occurrence), then the reason."""
    listed = {}
    if EQUIVALENT_LIST.exists():
        for raw in EQUIVALENT_LIST.read_text(encoding="utf-8").splitlines():
            if raw.strip() and not raw.lstrip().startswith("#"):
                fields = raw.split(None, 4)
                if len(fields) == 5:
                    listed[" ".join(fields[:4])] = fields[4].strip()
    return listed


# --- The copy of the tree, its build and its tests -------------------------

def git_files():
    out = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         cwd=ROOT, check=True, capture_output=True).stdout
    return sorted(p for p in out.decode().split("\0") if p and (ROOT / p).is_file())


def fingerprint(files, configuration):
    """Of every file that a build or a test reads, and of how the copy is
    configured: results hold while it holds."""
    digest = hashlib.sha1(configuration.encode() + b"\0")
    for path in files:
        if path in ("README.md", "tools/mutation.py", "tools/mutation_equivalent.txt"):
            continue
        digest.update(path.encode() + b"\0" + (ROOT / path).read_bytes())
    return digest.hexdigest()


def sync_tree(files, tree):
    """Makes `tree` hold exactly `files` as they are in the work tree; files
    already equal are left alone, so the build stays incremental."""
    wanted = set(files)
    for path in files:
        source, target = ROOT / path, tree / path
        content = source.read_bytes()
        if not target.exists() or target.read_bytes() != content:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(content)
            shutil.copymode(source, target)
    for target in sorted(tree.rglob("*"), reverse=True):
        relative = target.relative_to(tree).as_posix()
        if target.is_file() and relative not in wanted:
            target.unlink()
        elif target.is_dir() and not any(target.iterdir()):
            target.rmdir()


def run(command, timeout=None, cwd=None, env=None):
    """(exit status or None on a time-out, output): the whole process group is
    stopped on a time-out."""
    with subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, start_new_session=True) as process:
        try:
            out, _ = process.communicate(timeout=timeout)
            return process.returncode, out.decode(errors="replace")
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            out, _ = process.communicate()
            return None, out.decode(errors="replace")
        except BaseException:
            os.killpg(process.pid, signal.SIGKILL)
            raise


@dataclass
class Group:
    """One test program run once for all its CTest entries (or one entry that
    is a script)."""
    name: str
    command: list
    cwd: str
    env: dict
    skip_status: int | None
    watched: list          # executables of the build whose change concerns it
    seconds: float = 0.0
    passes_if: list = None  # PASS_REGULAR_EXPRESSION: passes when its output matches one, whatever its status


class Build:
    def __init__(self, directory, jobs):
        self.tree = directory / "tree"
        self.dir = directory / "build"
        self.jobs = jobs
        self.env = dict(os.environ)
        self.env.setdefault("CCACHE_BASEDIR", str(directory))
        self.groups = []
        self.baseline = {}
        self.options = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_CXX_FLAGS_DEBUG=-O0", "-DKIV_WERROR=ON",
                        "-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST",  # a build runs no test
                        "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"]
        # libstdc++'s own checks, so that a mutant that reads past the end of
        # a container fails whichever compiler builds it.
        cxxflags = (self.env.get("CXXFLAGS", "") + " -D_GLIBCXX_ASSERTIONS").strip()
        self.options.append(f"-DCMAKE_CXX_FLAGS={cxxflags}")
        if shutil.which("ccache"):
            self.options.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
        # Clang builds a mutant at -O0 in about half the time GCC takes, and
        # lld links the test programs faster; a compiler named in CXX wins.
        if "CXX" not in self.env and shutil.which("clang++"):
            self.options.append("-DCMAKE_CXX_COMPILER=clang++")
            if shutil.which("ld.lld"):
                self.options.append("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld")
        # What decides how the copy is built: results hold for this alone (a
        # mutant that reads out of bounds may pass with one compiler and fail
        # with another).
        self.identity = "\n".join([f"CXX={self.env.get('CXX', '')}", f"CXXFLAGS={self.env.get('CXXFLAGS', '')}",
                                    *self.options])

    def configure(self):
        """Configures the copy, again from scratch when it was configured otherwise."""
        stamp = self.dir / "mutation-configuration"
        if (self.dir / "build.ninja").exists() and stamp.exists() and stamp.read_text() == self.identity:
            return
        if self.dir.exists():
            shutil.rmtree(self.dir)
        status, out = run(["cmake", "-S", str(self.tree), "-B", str(self.dir), *self.options], env=self.env)
        if status != 0:
            sys.exit("mutation: configuring the copy failed:\n" + out)
        stamp.write_text(self.identity)

    def build(self, targets, timeout, store=True):
        env = dict(self.env)
        if not store:
            env["CCACHE_READONLY"] = "1"  # mutants' objects would only crowd out others
        status, out = run(["ninja", "-C", str(self.dir), "-j", str(self.jobs), *targets], timeout, env=env)
        return status == 0, out

    def find_tests(self):
        status, out = run(["ctest", "--test-dir", str(self.dir), "--show-only=json-v1"], env=self.env)
        if status != 0:
            sys.exit("mutation: ctest cannot list the tests:\n" + out)
        groups = {}
        for test in json.loads(out[out.index("{"):])["tests"]:
            command = test.get("command")
            if not command:
                continue
            props = {p["name"]: p["value"] for p in test.get("properties", [])}
            gtest = len(command) > 1 and command[1].startswith("--gtest_filter=")
            name = Path(command[0]).name if gtest else test["name"]
            if gtest and name in groups:
                groups[name].command[1] += ":" + command[1].split("=", 1)[1]
                continue
            env = dict(self.env)
            env.update(e.split("=", 1) for e in props.get("ENVIRONMENT", []))
            if gtest:
                command = [command[0], command[1], "--gtest_fail_fast", "--gtest_brief=1"]
            skip = props.get("SKIP_RETURN_CODE")
            groups[name] = Group(name, command, props.get("WORKING_DIRECTORY", str(self.dir)), env,
                                 None if skip is None else int(skip), [],
                                 passes_if=props.get("PASS_REGULAR_EXPRESSION"))
        for group in groups.values():
            paths = [Path(a) for a in group.command if a.startswith(str(self.dir) + "/")]
            watched = [p.relative_to(self.dir).as_posix() for p in paths]
            for target in list(watched):
                _, query = run(["ninja", "-C", str(self.dir), "-t", "query", target])
                for line in query.splitlines():
                    if line.strip().startswith("|| "):
                        dependency = line.strip()[3:]
                        if (self.dir / dependency).is_file() and os.access(self.dir / dependency, os.X_OK):
                            watched.append(dependency)
            group.watched = sorted(set(watched))
        self.groups = list(groups.values())

    def targets(self, groups):
        return sorted({t for g in groups for t in g.watched})

    def hashes(self, targets):
        out = {}
        for target in targets:
            path = self.dir / target
            out[target] = hashlib.sha1(path.read_bytes()).hexdigest() if path.exists() else None
        return out

    def run_group(self, group, timeout):
        start = time.monotonic()
        status, out = run(group.command, timeout, cwd=group.cwd, env=group.env)
        seconds = time.monotonic() - start
        if status is None:
            return "timeout", out, seconds
        if group.passes_if:
            return ("pass" if any(re.search(p, out) for p in group.passes_if) else "fail"), out, seconds
        return ("pass" if status == 0 or status == group.skip_status else "fail"), out, seconds


# --- Running ---------------------------------------------------------------

def first_error(log):
    for line in log.splitlines():
        if "error:" in line or "static assertion" in line:
            return line.strip()[:200]
    return log.strip().splitlines()[-1][:200] if log.strip() else "build failed"


def failed_test(out):
    for line in out.splitlines():
        if line.startswith("[  FAILED  ]"):
            return line[len("[  FAILED  ]"):].strip().split(" (")[0].split(", where ")[0]
    return ""


class Runner:
    def __init__(self, args):
        self.args = args
        self.dir = Path(args.dir).resolve()
        self.build = Build(self.dir, args.jobs)
        self.results_file = self.dir / "results.jsonl"
        self.kills = {}

    def prepare(self, files):
        self.dir.mkdir(parents=True, exist_ok=True)
        # Two runs in one copy would build each other's mutants.
        self.lock = (self.dir / "lock").open("w")
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            sys.exit(f"mutation: another run is using {self.dir}")
        self.lock.write(f"{os.getpid()}\n")
        self.lock.flush()
        sync_tree(files, self.build.tree)
        self.build.configure()
        print("mutation: building the unmutated copy ...", flush=True)
        start = time.monotonic()
        ok, log = self.build.build([], None)
        if not ok:
            sys.exit("mutation: the unmutated copy does not build:\n" + log[-4000:])
        self.build.find_tests()
        targets = self.build.targets(self.build.groups)
        ok, log = self.build.build(targets, None)
        if not ok:
            sys.exit("mutation: the unmutated copy does not build:\n" + log[-4000:])
        self.build.baseline = self.build.hashes(targets)
        for group in self.build.groups:
            verdict, out, seconds = self.build.run_group(group, None)
            if verdict != "pass":
                sys.exit(f"mutation: {group.name} fails without any mutant:\n{out[-4000:]}")
            group.seconds = seconds
        fast = [g for g in self.build.groups if g.seconds < self.args.fast_limit]
        slow = [g for g in self.build.groups if g.seconds >= self.args.fast_limit]
        self.fast, self.slow = fast, sorted(slow, key=lambda g: g.seconds)
        shown = lambda gs: ", ".join(f"{g.name} {g.seconds:.1f} s" for g in gs) or "none"
        print(f"mutation: ready in {time.monotonic() - start:.0f} s; fast tests: {shown(fast)}; "
              f"slow tests: {shown(slow)}", flush=True)

    def try_mutant(self, mutant):
        """(outcome, detail, seconds): killed, survived, rejected or identical."""
        path = self.build.tree / mutant.path
        original = path.read_bytes()
        lines = original.decode().split("\n")
        assert lines[mutant.line - 1] == mutant.original, f"{mutant.where} is not what was planned"
        lines[mutant.line - 1] = mutant.mutated
        start = time.monotonic()
        try:
            path.write_bytes("\n".join(lines).encode())
            changed_any = False
            # The fast tests first, those that have killed the most so far
            # first; the slow ones only for a mutant they all miss.
            order = sorted(self.fast, key=lambda g: (-self.kills.get(g.name, 0), g.seconds)) + self.slow
            for group in order:
                ok, log = self.build.build(group.watched, self.args.build_timeout, store=False)
                if not ok:
                    return "rejected", first_error(log), time.monotonic() - start
                now = self.build.hashes(group.watched)
                if all(now[t] == self.build.baseline[t] for t in group.watched):
                    continue  # the same programs pass as they did
                changed_any = True
                timeout = max(60.0, 20 * group.seconds)
                verdict, out, _ = self.build.run_group(group, timeout)
                if verdict == "timeout":
                    return "killed", f"{group.name}: timed out after {timeout:.0f} s", time.monotonic() - start
                if verdict == "fail":
                    self.kills[group.name] = self.kills.get(group.name, 0) + 1
                    test = failed_test(out)
                    return "killed", group.name + (f": {test}" if test else ""), time.monotonic() - start
            if not changed_any:
                return "identical", "no executable changed", time.monotonic() - start
            return "survived", "", time.monotonic() - start
        finally:
            path.write_bytes(original)

    def load_results(self, print_):
        results = {}
        if self.results_file.exists() and not self.args.fresh:
            for raw in self.results_file.read_text().splitlines():
                entry = json.loads(raw)
                if entry["fingerprint"] == print_:
                    results[entry["key"]] = entry
        return results

    def save_result(self, entry):
        with self.results_file.open("a") as f:
            f.write(json.dumps(entry) + "\n")


def summary(seed, rows, code_lines, seconds):
    counts = {k: sum(1 for _, r in rows if r["outcome"] == k)
              for k in ("killed", "survived", "rejected", "identical", "listed")}
    real = counts["killed"] + counts["survived"]
    score = f"{100.0 * counts['killed'] / real:.1f}%" if real else "n/a"
    # The same, with the mutants listed as equivalent counted as survivors.
    unlisted = real + counts["listed"]
    score_unlisted = f"{100.0 * counts['killed'] / unlisted:.1f}%" if unlisted else "n/a"
    cpu = sum(r.get("cpu", 0.0) for _, r in rows)
    print(f"\nmutation: seed {seed}, {len(rows)} mutants over {code_lines} code lines of src/ and include/, "
          f"{seconds / 60:.0f} min ({cpu / 60:.0f} min of processor time)")
    print(f"  killed     {counts['killed']:4}")
    print(f"  survived   {counts['survived']:4}")
    print(f"  rejected   {counts['rejected']:4}  (the build fails)")
    print(f"  equivalent {counts['identical'] + counts['listed']:4}  ({counts['identical']} change no executable, "
          f"{counts['listed']} listed in {EQUIVALENT_LIST.relative_to(ROOT)})")
    print(f"  score      {score:>5}  killed / (killed + survived)")
    print(f"             {score_unlisted:>5}  the same with the {counts['listed']} listed as equivalent counted as survivors")
    survivors = [(m, r) for m, r in rows if r["outcome"] == "survived"]
    if survivors:
        print("\nsurvivors:")
    for mutant, _ in survivors:
        print(f"  {mutant.where}  {mutant.change}\n    - {mutant.original.strip()}\n    + {mutant.mutated.strip()}"
              f"\n    key: {mutant.key}")
    return counts


def cpu_seconds():
    """Processor time of the builds and tests so far: what a run costs, however busy the machine."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def stop(signum, _frame):
    raise KeyboardInterrupt(f"signal {signum}")  # the mutated file is restored on the way out


def main():
    signal.signal(signal.SIGTERM, stop)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    parser.add_argument("--seed", type=int, default=1, help="chooses the sample (default 1)")
    parser.add_argument("--count", type=int, default=100, help="mutants in the sample (default 100)")
    parser.add_argument("--only", action="append", default=[], metavar="FILE:LINE[:CHANGE]",
                        help="every mutant of that line (or the one CHANGE, as the plan names it) instead of a "
                             "sample (repeatable)")
    parser.add_argument("--scope", action="append", default=[], metavar="PREFIX",
                        help="draw the sample from the files under PREFIX alone (repeatable): where a change was made")
    parser.add_argument("--under", action="append", default=[], metavar="PREFIX",
                        help="only the sample's mutants in files under PREFIX (repeatable): the rest of the same "
                             "sample can follow in a later run")
    parser.add_argument("--list", action="store_true", help="print the plan, build nothing")
    parser.add_argument("--dir", default=str(ROOT / "build-mutation"), help="the copy and its build")
    parser.add_argument("-j", "--jobs", type=int, default=2, help="parallel compile jobs (default 2)")
    parser.add_argument("--fast-limit", type=float, default=30.0,
                        help="tests quicker than this many seconds run first (default 30)")
    parser.add_argument("--build-timeout", type=float, default=1800, help="seconds one build may take")
    parser.add_argument("--fresh", action="store_true", help="ignore the results of earlier runs")
    args = parser.parse_args()

    files = git_files()
    runner = Runner(args)
    # Before the copy is made (an edit during the run makes it stale), and with
    # how the copy is built.
    print_ = fingerprint(files, runner.build.identity)
    candidates = [p for p in files if p.startswith(SCOPES) and p.endswith(SUFFIXES) and p not in GENERATED]
    built = built_files(files)
    candidates = [p for p in candidates if p in built and (not args.scope or p.startswith(tuple(args.scope)))]
    lines = plan_lines(candidates)
    if args.only:
        wanted = [o.split(":", 2) for o in args.only]
        mutants = [m for line in lines for m in every_mutant(line)
                   if any(w[:2] == [m.path, str(m.line)] and w[2:] in ([], [m.change]) for w in wanted)]
    else:
        mutants = sample(lines, args.seed, args.count)
    if args.under:
        mutants = [m for m in mutants if m.path.startswith(tuple(args.under))]
    listed = read_equivalent()
    every_key = {m.key for line in lines for m in every_mutant(line)}
    for key in sorted(set(listed) - every_key):
        print(f"mutation: {EQUIVALENT_LIST.relative_to(ROOT)} names no mutant of the code as it is now "
              f"(its line changed: judge it again, or drop it): {key}")

    if not args.list:
        runner.prepare(files)
    else:
        for mutant in mutants:
            mark = "  (listed as equivalent)" if mutant.key in listed else ""
            print(f"{mutant.where}  {mutant.change}{mark}\n    - {mutant.original.strip()}\n    + {mutant.mutated.strip()}"
                  f"\n    key: {mutant.key}")
        print(f"{len(mutants)} mutants over {len(lines)} code lines")
        return 0

    known = runner.load_results(print_)
    rows, start = [], time.monotonic()
    for number, mutant in enumerate(mutants, 1):
        if mutant.key in listed:
            result = {"outcome": "listed", "detail": listed[mutant.key], "seconds": 0.0}
        elif mutant.key in known:
            result = known[mutant.key]
        else:
            cpu = cpu_seconds()
            outcome, detail, seconds = runner.try_mutant(mutant)
            result = {"outcome": outcome, "detail": detail, "seconds": round(seconds, 1),
                      "cpu": round(cpu_seconds() - cpu, 1)}
            runner.save_result({"fingerprint": print_, "key": mutant.key, **result})
        rows.append((mutant, result))
        print(f"[{number}/{len(mutants)}] {result['outcome']:9} {mutant.where}  {mutant.change}  "
              f"({result['seconds']:.0f} s) {result['detail']}", flush=True)
    summary(args.seed if not args.only else "-", rows, len(lines), time.monotonic() - start)
    return 0


if __name__ == "__main__":
    sys.exit(main())
