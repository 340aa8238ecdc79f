#!/usr/bin/env python3
"""The schemas and manual pages of random trees, held against the real tools.

For each tree that any_grammar_dump writes: each random call of a visible
command that the JSON reader takes is one that the command's input_schema
takes, and the other way round (a real JSON Schema validator, draft 2020-12);
and mandoc -T lint finds nothing in any of its manual pages.

    tests/any_grammar_test.py ANY_GRAMMAR_DUMP [TREES]

Exit status 0 all held, 1 a difference (each told), 77 a tool is missing.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("skipped: python3-jsonschema is not installed")
    sys.exit(77)


def main():
    dump = sys.argv[1]
    trees = sys.argv[2] if len(sys.argv) > 2 else os.environ.get("KIV_ANY_GRAMMAR_TREES", "150")
    out = subprocess.run([dump, trees], check=True, capture_output=True).stdout
    mandoc = shutil.which("mandoc")
    if mandoc is None:
        print("mandoc is not installed: the manual pages are left out")
    failures = []
    calls = taken = pages = 0
    with tempfile.TemporaryDirectory() as work:
        for line in out.decode("utf-8").splitlines():
            tree = json.loads(line)
            where = f"tree {tree['seed']}"
            schemas = {}
            for command in tree["description"]["commands"]:
                if command["input_schema"] is not None:
                    jsonschema.Draft202012Validator.check_schema(command["input_schema"])
                    schemas[tuple(command["path"])] = jsonschema.Draft202012Validator(command["input_schema"])
            for row in tree["calls"]:
                call = row["call"]
                calls += 1
                taken += row["taken"]
                schema = schemas[tuple(call["command"])]
                valid = schema.is_valid(call["arguments"])
                if valid != row["taken"]:
                    why = row["message"] or "; ".join(e.message for e in schema.iter_errors(call["arguments"]))
                    failures.append(f"{where}: the schema {'takes' if valid else 'refuses'} a call that the reader "
                                    f"{'refuses' if valid else 'takes'}: {json.dumps(call)}: {why}")
            if mandoc is None:
                continue
            for name, text in tree["man"].items():
                pages += 1
                path = os.path.join(work, name)
                with open(path, "w", encoding="utf-8") as page:
                    page.write(text)
                lint = subprocess.run([mandoc, "-T", "lint", "-W", "all", path], capture_output=True, text=True)
                report = (lint.stdout + lint.stderr).strip()
                if lint.returncode != 0 or report:
                    failures.append(f"{where}: mandoc -T lint {name}: {report}")
    for failure in failures[:40]:
        print("FAIL:", failure)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print(f"{trees} trees: {calls} calls ({taken} taken), the schemas agree with the reader; {pages} manual pages "
          "lint clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
