#!/usr/bin/env python3
"""kiv's JSON against a real JSON Schema validator (python3-jsonschema, draft 2020-12).

- The description that `KIV_DESCRIBE=json kiv` prints is the committed one
  (docs/commands.json), and it, its call schema and every input_schema are
  valid schemas by the draft 2020-12 meta-schema.
- Every parsed command's JSON (json_check generate: generated commands of
  every variant, through their canonical command lines and the parser) is
  valid by its command's schema and by the call schema.
- Every schema-valid call made from the schemas here, with hostile values,
  is taken by from_json and comes back as the same command with what it left
  out filled in (json_check read: from_json, to_json, and the canonical command
  line parsed back to the same command); some of them also through
  `KIV_INPUT=json kiv`, which prints the canonical words and the command.

Usage: json_schema_test.py KIV JSON_CHECK DESCRIPTION_FILE
Exits 77 (skipped) when the jsonschema module is missing.
"""
import json
import os
import random
import subprocess
import sys
import unittest

try:
    import jsonschema
    from jsonschema import Draft202012Validator
except ImportError:
    print("json_schema_test: python3-jsonschema is not installed; skipped", file=sys.stderr)
    sys.exit(77)

KIV, JSON_CHECK, DESCRIPTION_FILE = sys.argv[1:4]
SEED = 20261216

# Text that options, quoting and escaping trip over.
PIECES = ["", "-", "--", "-x", "--all", "--help", "-h", "help", " ", "a b", '"q"', "'", "\\", "=", "a=b",
          "\t", "\n", "\r", "\x00", "\x7f", "\u00e9", "e\u0301", "\U0001F600", "\u00a0", "\u200b", "\u2028",
          "\ufeff", "\ue000", "\u2192", "--period", "--message-file=x", "{\"command\": []}", "/", "~"]


def run(args, stdin=None, env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run(args, input=stdin, capture_output=True, env=full_env, check=False)


def check_output(args, stdin=None, env=None):
    done = run(args, stdin, env)
    if done.returncode != 0:
        raise AssertionError(f"{args} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return done.stdout


def schemas_by_path(description):
    return {tuple(c["path"]): c["input_schema"] for c in description["commands"] if c["input_schema"] is not None}


class Generator:
    """Random instances of the subset of JSON Schema that kiv's schemas use."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def text(self):
        out = ""
        for _ in range(self.rng.randrange(4)):
            if self.rng.randrange(4) == 0:
                cp = self.rng.randrange(1, 0x110000)
                out += chr(cp) if not 0xD800 <= cp <= 0xDFFF else "x"
            else:
                out += self.rng.choice(PIECES)
        return out

    def integer(self, schema):
        top = schema["maximum"]
        value = self.rng.choice([0, 1, top, top - 1, self.rng.randrange(1000), self.rng.randrange(top + 1)])
        if value < 2 ** 53 and self.rng.randrange(5) == 0:
            return float(value)  # 5.0: an integer by the schema
        return value

    def bytes_hex(self):
        data = bytes(self.rng.randrange(256) for _ in range(self.rng.randrange(1, 6)))
        text = data.hex()
        return text.upper() if self.rng.randrange(2) else text

    def value(self, schema):
        for choice in ("oneOf", "anyOf"):
            if choice in schema:
                return self.value(self.rng.choice(schema[choice]))
        kind = schema["type"]
        # Every value has one type: several agent hosts refuse a type array.
        assert isinstance(kind, str), f"a type array: {schema}"
        if kind == "null":
            return None
        if kind == "boolean":
            return self.rng.randrange(2) == 1
        if kind == "integer":
            return self.integer(schema)
        if kind == "string":
            text = self.text()
            return text if len(text) >= schema.get("minLength", 0) else "p"
        if kind == "array":
            return [self.text() for _ in range(self.rng.randrange(4))]
        if kind == "object":  # a path's bytes
            return {"bytes_hex": self.bytes_hex()}
        raise AssertionError(f"a schema this generator does not know: {schema}")

    def arguments(self, schema):
        out = {}
        for name, member in schema["properties"].items():
            if name in schema["required"] or self.rng.randrange(3) > 0:
                out[name] = self.value(member)
        return out


def canonical_path(value):
    """A path as to_json writes it: a string when its bytes are UTF-8, else lower-case hex."""
    if isinstance(value, dict):
        data = bytes.fromhex(value["bytes_hex"])
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            return {"bytes_hex": data.hex()}
    return value


def expected_arguments(schema, given):
    """The arguments as to_json writes them back: every member, what was left out filled in."""
    out = {}
    for name, member in schema["properties"].items():
        if name == "body":
            continue  # what the command reads from standard input, no argument of it
        if name in given:
            value = given[name]
            if isinstance(value, float):
                value = int(value)
            if "oneOf" in member:
                value = canonical_path(value)
            out[name] = value
        elif "default" in member:
            out[name] = member["default"]
        elif member.get("type") == "boolean":
            out[name] = False
        elif member.get("type") == "array":
            out[name] = []
        else:
            out[name] = None
    return out


class JsonSchemaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.printed = check_output([KIV], env={"KIV_DESCRIBE": "json"})
        cls.description = json.loads(cls.printed)
        cls.everything = json.loads(check_output([JSON_CHECK, "describe-all"]))
        cls.schemas = schemas_by_path(cls.everything)
        cls.call_schema = Draft202012Validator(cls.description["call_schema"])

    def test_the_committed_description_is_the_one_printed(self):
        with open(DESCRIPTION_FILE, "rb") as committed:
            self.assertEqual(committed.read(), self.printed,
                             f"{DESCRIPTION_FILE} is not what `KIV_DESCRIBE=json kiv` prints; regenerate it with "
                             "`make docs`")

    def test_every_schema_is_valid_by_the_meta_schema(self):
        Draft202012Validator.check_schema(self.description["call_schema"])
        count = 0
        for description in (self.description, self.everything):
            for command in description["commands"]:
                if command["input_schema"] is not None:
                    Draft202012Validator.check_schema(command["input_schema"])
                    count += 1
        self.assertGreater(count, 40)

    def test_the_description_holds_no_hidden_command(self):
        visible = {tuple(c["path"]) for c in self.description["commands"]}
        hidden = {tuple(c["path"]) for c in self.everything["commands"]} - visible
        self.assertIn(("_psyche-wrapper",), hidden)
        self.assertNotIn(("deliver",), visible)
        for command in self.everything["commands"]:
            if tuple(command["path"]) in visible:
                self.assertIn(command, self.description["commands"])

    def test_every_parsed_command_is_valid_by_its_schema(self):
        lines = check_output([JSON_CHECK, "generate", "3000", str(SEED)]).decode().split("\n")[:-1]
        seen = set()
        for line in lines:
            call = json.loads(line)
            path = tuple(call["command"])
            seen.add(path)
            self.call_schema.validate(call)
            errors = [e.message for e in Draft202012Validator(self.schemas[path]).iter_errors(call["arguments"])]
            self.assertEqual(errors, [], line)
        self.assertEqual(seen, set(self.schemas), "not every command was generated")

    def test_every_schema_valid_call_is_taken_and_comes_back(self):
        generator = Generator(SEED)
        calls = []
        for path, schema in sorted(self.schemas.items()):
            validator = Draft202012Validator(schema)
            made = 0
            while made < 60:
                arguments = generator.arguments(schema)
                if not validator.is_valid(arguments):
                    continue  # two conflicting flags both on
                calls.append((path, schema, arguments))
                made += 1
        text = "".join(json.dumps({"command": list(p), "arguments": a}) + "\n" for p, _, a in calls)
        answers = run([JSON_CHECK, "read"], stdin=text.encode())
        lines = answers.stdout.decode().split("\n")[:-1]
        self.assertEqual(len(lines), len(calls), answers.stderr.decode(errors="replace"))
        for (path, schema, arguments), line in zip(calls, lines):
            answer = json.loads(line)
            call = json.dumps({"command": list(path), "arguments": arguments})
            self.assertIn("command", answer, f"{call}\n{line}")
            self.assertEqual(answer["command"]["command"], list(path), call)
            self.assertEqual(answer["command"]["arguments"], expected_arguments(schema, arguments), call)
            Draft202012Validator(schema).validate(answer["command"]["arguments"])
        self.assertEqual(answers.returncode, 0, answers.stdout.decode())

    def test_the_program_answers_a_call_with_its_words_and_its_command(self):
        generator = Generator(SEED + 1)
        for path, schema in sorted(self.schemas.items()):
            arguments = generator.arguments(schema)
            if not Draft202012Validator(schema).is_valid(arguments):
                continue
            call = json.dumps({"command": list(path), "arguments": arguments}).encode()
            done = run([KIV], stdin=call, env={"KIV_INPUT": "json", "KIV_OUTPUT": "json"})
            self.assertEqual(done.returncode, 0, done.stderr)
            words_line, command_line, rest = done.stdout.decode().split("\n", 2)
            self.assertEqual(rest, "")
            words = json.loads(words_line)
            self.assertEqual(words[0], "kiv")
            self.assertEqual(json.loads(command_line), {"command": list(path),
                                                        "arguments": expected_arguments(schema, arguments)})
            # The words, run as they are, give the same command (where a
            # command line can hold them: no NUL bytes).
            argv = [bytes.fromhex(w["bytes_hex"]) if isinstance(w, dict) else w.encode() for w in words]
            if any(b"\0" in word for word in argv):
                continue
            direct = run([KIV.encode()] + argv[1:], env={"KIV_OUTPUT": "json"})
            self.assertEqual(direct.stdout.decode(), command_line + "\n", words_line)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
