#!/usr/bin/env python3
"""bk's three doors without the protocol's client, so that they run under
Wine for the Windows build too: the same requests through the
command line, BK_INPUT=json and BK_MCP=stdio give the same results and leave
the same repository.

Usage: tests/bk_three_doors.py RUNNER BK   (RUNNER: wine, or "" to run BK itself)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

runner = [sys.argv[1]] if sys.argv[1] else []
bk = os.path.abspath(sys.argv[2])
failures = []

# Each request: its command, its arguments (the repository is added), and
# the command line that says the same.
REQUESTS = [
    (["init"], {"compression": "lz4"}, ["init", "--compression", "lz4"]),
    (["snapshot", "create"], {"paths": ["src"], "tag": ["one", "two"]}, ["snapshot", "create", "src", "-t", "one", "--tag=two"]),
    (["snapshot", "create"], {"paths": ["src"], "exclude": ["*.tmp"], "dry_run": True}, ["snapshot", "create", "-n", "-e", "*.tmp", "src"]),
    (["snapshot", "list"], {"tag": ["two"]}, ["snapshot", "ls", "-t", "two"]),
    (["config", "set"], {"key": "chunk-size", "value": "512"}, ["config", "set", "chunk-size", "512"]),
    (["config", "get"], {"key": "chunk-size"}, ["config", "get", "chunk-size"]),
    (["config", "set"], {"key": "chunk-size", "value": "7"}, ["config", "set", "chunk-size", "7"]),
    (["snapshot", "rm"], {"ids": ["nope"]}, ["snapshot", "rm", "nope"]),
    (["restore"], {"target": "out", "id": "LATEST"}, ["restore", "--target", "out", "LATEST"]),
    (["restore"], {"target": "out", "id": "LATEST"}, ["restore", "--target", "out", "LATEST"]),
    (["prune"], {"keep_last": 1, "dry_run": True}, ["prune", "--keep-last", "1", "-n"]),
]


def run(args, cwd, env=None, stdin=None):
    done = subprocess.run(runner + [bk] + args, cwd=cwd, input=stdin, capture_output=True,
                          env={**os.environ, **(env or {})}, timeout=120)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def normal(text):
    """Ids and times of snapshots, which differ by design from one door to another."""
    text = re.sub(r"\d{8}T\d{6}Z-\d{4}", "ID", text)
    text = re.sub(r"(?m)^time \d+$", "time T", text)  # a manifest's
    return re.sub(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", "TIME", text)


def latest(folder):
    ids = sorted(os.listdir(os.path.join(folder, "repo", "snapshots"))) if os.path.isdir(
        os.path.join(folder, "repo", "snapshots")) else []
    return ids[-1] if ids else "none"


def tree(folder):
    out = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            rel = normal(os.path.relpath(path, folder).replace("\\", "/"))
            if "/lock" in rel or rel.endswith("lock"):
                continue
            with open(path, "rb") as f:
                out[rel] = normal(f.read().decode("utf-8", "replace"))
    return out


def by_argv(folder, words, arguments):
    words = [latest(folder) if w == "LATEST" else w for w in words]
    status, out, err = run(["-r", "repo"] + words, folder, {"BK_OUTPUT": "json"})
    return status, json.loads(out or err)


def by_input(folder, command, arguments):
    arguments = {k: latest(folder) if v == "LATEST" else v for k, v in arguments.items()}
    call = json.dumps({"command": command, "arguments": {"repo": "repo", **arguments}})
    status, out, err = run([], folder, {"BK_INPUT": "json", "BK_OUTPUT": "json"}, call.encode())
    lines = out.splitlines()
    return status, json.loads(lines[-1] if status == 0 else err)


def by_tool(folder, command, arguments):
    arguments = {k: latest(folder) if v == "LATEST" else v for k, v in arguments.items()}
    messages = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"protocolVersion": "2025-11-25"}},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
         "params": {"name": "_".join(command), "arguments": {"repo": "repo", **arguments}}},
    ]
    text = "".join(json.dumps(m) + "\n" for m in messages).encode()
    _, out, _ = run([], folder, {"BK_MCP": "stdio"}, text)
    answer = next(json.loads(line) for line in out.splitlines() if '"id":2' in line)["result"]
    return (1 if answer["isError"] else 0), json.loads(answer["content"][0]["text"])


# Each door runs every request in turn, in one folder at one place (a
# snapshot keeps the paths it was given, made absolute), then the next door.
doors = {"argv": by_argv, "input": by_input, "tool": by_tool}
seen = {}
with tempfile.TemporaryDirectory() as work:
    folder = os.path.join(work, "w")
    for door, ask in doors.items():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "src", "d"))
        for name, text in (("a", "hi\n"), ("x.tmp", "scratch\n"), ("d/b", "b\n")):
            with open(os.path.join(folder, "src", name), "w") as f:
                f.write(text)
        for command, arguments, words in REQUESTS:
            status, value = ask(folder, words, arguments) if door == "argv" else ask(folder, command, arguments)
            seen.setdefault(" ".join(words), {})[door] = (status, normal(json.dumps(value, sort_keys=True)), tree(folder))

for request, answers in seen.items():
    if len({(status, value) for status, value, _ in answers.values()}) != 1:
        failures.append(f"{request}: the doors answer otherwise: { {d: a[:2] for d, a in answers.items()} }")
    if len({json.dumps(folder, sort_keys=True) for _, _, folder in answers.values()}) != 1:
        failures.append(f"{request}: the doors leave the folder otherwise")

for failure in failures:
    print("bk doors:", failure, file=sys.stderr)
print(f"bk doors: {len(REQUESTS)} requests, {len(failures)} failures")
sys.exit(1 if failures else 0)
