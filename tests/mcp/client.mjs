// Drives kiv's MCP server (kiv started with KIV_MCP=stdio) with the reference
// MCP client, and checks every tool call against what kiv itself answers for
// the same call in its JSON mode (KIV_INPUT=json KIV_OUTPUT=json).
//
//   node tests/mcp/client.mjs PATH_TO_KIV
//
// Exit status: 0 all passed; 1 a failure, each told on its own stderr line;
// 77 the client's packages are missing (run "npm ci" in tests/mcp).

import { spawnSync } from 'node:child_process';
import process from 'node:process';
import { isDeepStrictEqual } from 'node:util';

// An integer past 2^53 (a u64 maximum) goes out exactly only as raw JSON
// text (JSON.rawJSON, Node 21 on). Node 20's flagged one garbles any string
// that holds characters past U+00FF, so it is used only when it writes right.
const RAW_JSON = typeof JSON.rawJSON === 'function' && JSON.stringify(['\u2028', JSON.rawJSON('7')]) === '["\u2028",7]';

let Client, StdioClientTransport, SUPPORTED_PROTOCOL_VERSIONS, Ajv2020;
try {
  ({ Client } = await import('@modelcontextprotocol/sdk/client/index.js'));
  ({ StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js'));
  ({ SUPPORTED_PROTOCOL_VERSIONS } = await import('@modelcontextprotocol/sdk/types.js'));
  ({ default: Ajv2020 } = await import('ajv/dist/2020.js'));
} catch (error) {
  if (error?.code !== 'ERR_MODULE_NOT_FOUND') throw error;
  console.error(`skipped: ${error.message}\n(run "npm ci" in tests/mcp)`);
  process.exit(77);
}

const LATEST = '2025-11-25';
// [revision the client asks for, revision the server must answer]
const REVISIONS = [
  ['2025-11-25', '2025-11-25'],
  ['2025-06-18', '2025-06-18'],
  ['2025-03-26', '2025-03-26'],
  ['2024-11-05', '2024-11-05'],
  ['2024-10-07', LATEST], // known to the client, not served
  ['2099-01-01', LATEST],
];
const TOOL_NAME = /^[a-zA-Z0-9_-]{1,64}$/;
// kiv only checks commands: its instructions and each tool say so, after the help.
const RUNS_NOTHING = /\b(runs nothing|none runs anything)\.$/;
// ...and each tool is annotated as what only reads, changes nothing, and reaches nothing outside.
const ANNOTATIONS = { readOnlyHint: true, destructiveHint: false, idempotentHint: true, openWorldHint: false };
const TIMEOUT_MS = 10_000;
const SDK_KILL_MS = 2_000; // how long the client's close() waits before SIGTERM

// Strings the schemas take that a command line finds hard to carry.
const HOSTILE = [
  '-x',
  '--long=value with spaces',
  `it's "quoted" \\ and $HOME`,
  'ünïcödé € 😀 中文 \u200f',
  '=',
  '--',
  '',
  ' \t\n\u001b[31m\u007f\u0085\u2028 ',
];
// One maximal call per hostile string; integers alternate between their
// highest and lowest values, and one call gives paths as raw bytes.
const VARIANTS = HOSTILE.map((text, i) => ({ text, highest: i % 2 === 0, pathBytes: i === 1 }));
// Path bytes that are not UTF-8 on POSIX, or hold an unpaired surrogate in
// WTF-8 on Windows: "/tmp" and then 0xff, or U+D800.
const PATH_HEX = process.platform === 'win32' ? '2f746d70eda080' : '2f746d70ff';

// ---- Reporting --------------------------------------------------------------

const MAX_SHOWN = 60;
let failures = 0;
function fail(message) {
  if (++failures <= MAX_SHOWN) console.error(`FAIL: ${message}`);
}
function show(value) {
  const text = JSON.stringify(value, (key, v) => (typeof v === 'bigint' ? `${v}n` : v)) ?? String(value);
  return text.length > 400 ? `${text.slice(0, 400)}...` : text;
}
// Where two JSON values differ: the members of an object that differ, or the whole.
function difference(got, wanted) {
  const objects = [got, wanted].every((v) => v !== null && typeof v === 'object' && !Array.isArray(v));
  if (!objects) return ` is ${show(got)}, kiv says ${show(wanted)}`;
  return [...new Set([...Object.keys(got), ...Object.keys(wanted)])]
    .filter((key) => !isDeepStrictEqual(got[key], wanted[key]))
    .map((key) => `.${key} is ${show(got[key])}, kiv says ${show(wanted[key])}`)
    .join('; ');
}
const parseOr = (text, fallback) => {
  try {
    return JSON.parse(text);
  } catch {
    return fallback;
  }
};
// What a receiver sees of a value: its JSON text read back as doubles.
const received = (value) => JSON.parse(JSON.stringify(value));

// ---- Running kiv ------------------------------------------------------------

const kiv = process.argv[2];
if (!kiv) {
  console.error('usage: node tests/mcp/client.mjs PATH_TO_KIV');
  process.exit(1);
}
setTimeout(() => {
  console.error('FAIL: gave up after 300 s');
  process.exit(1);
}, 300_000).unref();

function kivEnv(extra) {
  const env = { ...process.env };
  for (const name of ['KIV_MCP', 'KIV_INPUT', 'KIV_OUTPUT', 'KIV_DESCRIBE']) delete env[name];
  return { ...env, ...extra };
}
const lines = (text) => text.replace(/\r?\n$/, '').split(/\r?\n/);

// The description, read twice: as any JSON reader does, and with every
// integer past 2^53 as a BigInt, to build exact values from.
function describe() {
  const run = spawnSync(kiv, [], { env: kivEnv({ KIV_DESCRIBE: 'json' }), encoding: 'utf8', timeout: TIMEOUT_MS });
  if (run.error) throw new Error(`cannot run ${kiv}: ${run.error.message}`);
  if (run.status !== 0) throw new Error(`KIV_DESCRIBE=json ${kiv} exited ${run.status ?? run.signal}: ${run.stderr.trim()}`);
  const exact = (key, value, context) =>
    RAW_JSON && typeof value === 'number' && !Number.isSafeInteger(value) && /^-?\d+$/.test(context?.source ?? '')
      ? BigInt(context.source)
      : value;
  try {
    return { plain: JSON.parse(run.stdout), exact: JSON.parse(run.stdout, exact) };
  } catch (error) {
    throw new Error(`KIV_DESCRIBE=json ${kiv} printed no JSON: ${error.message}`);
  }
}

// kiv's own answer to a call: {ok, commandLine, command}, {ok: false,
// failure}, or {problem} when it answers neither way.
const truths = new Map();
function groundTruth(callText) {
  if (!truths.has(callText)) truths.set(callText, runCall(callText));
  return truths.get(callText);
}
function runCall(callText) {
  const env = kivEnv({ KIV_INPUT: 'json', KIV_OUTPUT: 'json' });
  const run = spawnSync(kiv, [], { input: callText, env, encoding: 'utf8', timeout: TIMEOUT_MS });
  if (run.error) return { problem: `cannot run ${kiv}: ${run.error.message}` };
  const bad = Symbol('not JSON');
  if (run.status === 0) {
    const out = lines(run.stdout).map((line) => parseOr(line, bad));
    if (out.length !== 2 || out.includes(bad)) return { problem: `stdout is not two JSON lines: ${show(run.stdout)}` };
    return { ok: true, commandLine: out[0], command: out[1] };
  }
  if (run.status === 2) {
    const err = lines(run.stderr).map((line) => parseOr(line, bad));
    if (err.length !== 1 || typeof err[0] !== 'object' || err[0] === null) {
      return { problem: `stderr is not one JSON object: ${show(run.stderr)}` };
    }
    return { ok: false, failure: err[0] };
  }
  return { problem: `exited ${run.status ?? run.signal}: ${run.stderr.trim()}` };
}

// ---- Calls made from a schema -----------------------------------------------

// A value's schema is one type, or a choice of single types (anyOf, oneOf):
// the form every host takes. A `type` array is a fault of its own.
const branches = (s) => s.anyOf ?? s.oneOf ?? [s];
const sideOf = (s, type) => branches(s).find((a) => a.type === type);
const stringSide = (s) => sideOf(s, 'string');
const bytesSide = (s) => branches(s).find((a) => a.properties?.bytes_hex);
const nullable = (s) => Boolean(sideOf(s, 'null'));
function kindOf(s) {
  for (const type of ['boolean', 'integer', 'array']) if (sideOf(s, type)) return type;
  if (stringSide(s)) return bytesSide(s) ? 'path' : 'text';
  throw new Error(`no values known for the schema ${show(s)}`);
}
// The schemas within a schema, and each place that gives `type` as an array.
function* subschemas(s) {
  if (s === null || typeof s !== 'object') return;
  yield s;
  for (const value of Object.values(s)) {
    if (Array.isArray(value)) for (const item of value) yield* subschemas(item);
    else if (typeof value === 'object') yield* subschemas(value);
  }
}
const typeArrays = (s) => [...subschemas(s)].filter((node) => Array.isArray(node.type));
const wire = (n) => (typeof n === 'bigint' ? JSON.rawJSON(String(n)) : n);
// The double next to x (positive) upwards (+1) or downwards (-1).
function nextDouble(x, step) {
  const f = new Float64Array([x]);
  new BigInt64Array(f.buffer)[0] += BigInt(step);
  return f[0];
}
// The highest integer the schema takes, and the lowest it refuses; a bound
// that a double cannot hold exactly gives its nearest double on the right side.
const UNBOUNDED = Number.MAX_SAFE_INTEGER;
function highest(schema) {
  const s = sideOf(schema, 'integer');
  const max = s.maximum ?? UNBOUNDED;
  return typeof max === 'bigint' || Number.isSafeInteger(max) ? wire(max) : nextDouble(max, -1);
}
function aboveMaximum(schema) {
  const max = sideOf(schema, 'integer').maximum;
  if (typeof max === 'bigint') return wire(max + 1n);
  return Number.isSafeInteger(max) ? max + 1 : nextDouble(max, +1);
}
const lowest = (s) => wire(sideOf(s, 'integer').minimum ?? 0);
const padded = (text, s) => text.padEnd(stringSide(s).minLength ?? 0, '-');

function least(s) {
  switch (kindOf(s)) {
    case 'boolean': return true;
    case 'integer': return lowest(s);
    case 'array': return ['a'];
    default: return padded('a', s);
  }
}
function hostile(s, variant) {
  switch (kindOf(s)) {
    case 'boolean': return true;
    case 'integer': return variant.highest ? highest(s) : lowest(s);
    case 'array': return [variant.text, '--', '-x'];
    case 'path': return variant.pathBytes ? { bytes_hex: PATH_HEX } : padded(variant.text, s);
    default: return padded(variant.text, s);
  }
}
// The value that stands for leaving a member out, if there is one.
function emptyValue(s) {
  if ('default' in s) return wire(s.default);
  if (nullable(s)) return null;
  return { boolean: false, array: [] }[kindOf(s)];
}
// [what, value, the refusal kind, whether the schema itself refuses it]
function badValues(s) {
  const { minimum, maximum } = sideOf(s, 'integer') ?? {};
  const max = typeof maximum === 'bigint' ? Number(maximum) : maximum;
  const bad = {
    boolean: [['as a string', 'true', 'BadValue']],
    integer: [
      ['as a string', '7', 'BadValue'],
      ['with a fraction', 1.5, 'BadValue'],
      ...(minimum === undefined ? [] : [['below the minimum', wire(minimum - (typeof minimum === 'bigint' ? 1n : 1)), 'BadValue']]),
      ...(max === undefined ? [] : [['above the maximum', aboveMaximum(s), 'BadValue', Number.isSafeInteger(max)]]),
    ],
    array: [
      ['as a string', 'a', 'BadValue'],
      ['holding a number', [7], 'BadValue'],
    ],
    text: [
      ['as a number', 7, 'BadValue'],
      ['holding NUL', 'a\u0000b', 'BadValue'],
      // JSON Schema has no word for well-formed Unicode.
      ['with an unpaired surrogate', 'a\ud800b', 'InvalidEncoding', false],
    ],
    path: [
      ['as a number', 7, 'BadValue'],
      ['holding NUL', 'a\u0000b', 'BadValue'],
      ['empty', '', 'MissingValue'],
    ],
  };
  return bad[kindOf(s)];
}
function nearMiss(name, properties) {
  const k = Math.floor(name.length / 2);
  let near = name.slice(0, k) + name.slice(k + 1) || `${name}x`;
  while (near in properties) near += 'x';
  return near;
}

// The calls made for one command: {label, args, refused (the failure kind
// expected, or undefined when the call must be taken), pointer, sameAs (a
// call whose answer this one must equal), schemaKnows (false where the
// input schema cannot tell)}.
function casesFor(schema) {
  const properties = schema.properties ?? {};
  // A command's "body" is what it reads from standard input, no argument:
  // it comes back in no command.
  const members = Object.entries(properties).filter(([name]) => name !== 'body');
  const required = schema.required ?? [];
  const conflicts = (schema.allOf ?? []).map((part) => part.not?.required).filter(Boolean);
  const minimal = Object.fromEntries(required.map((name) => [name, least(properties[name])]));
  const cases = [{ label: 'minimal', args: minimal }];

  const defaults = { ...minimal };
  for (const [name, s] of members) {
    const value = required.includes(name) ? undefined : emptyValue(s);
    if (value !== undefined) defaults[name] = value;
  }
  cases.push({ label: 'explicit defaults', args: defaults, sameAs: 'minimal' });
  // A body, any text (NUL too: standard input may hold it), is taken beside the arguments.
  if ('body' in properties) cases.push({ label: 'with a body', args: { ...minimal, body: 'a\u0000b\n' }, sameAs: 'minimal' });

  const yielding = new Set(conflicts.flatMap((names) => names.slice(1)));
  VARIANTS.forEach((variant, i) => {
    const args = {};
    for (const [name, s] of members) {
      if (!yielding.has(name)) args[name] = hostile(s, variant);
      else if (kindOf(s) === 'boolean') args[name] = false;
    }
    cases.push({ label: `maximal #${i} ${show(variant.text)}`, args });
  });

  const refuse = (label, args, refused, more = {}) => cases.push({ label, args, refused, ...more });
  const first = members[0]?.[0];
  const near = first === undefined ? 'all' : nearMiss(first, properties);
  refuse(`unknown member "${near}"`, { ...minimal, [near]: first === undefined ? true : least(properties[first]) },
    'UnexpectedArgument', { pointer: `/arguments/${near}` });
  for (const name of required) {
    const { [name]: _, ...rest } = minimal;
    refuse(`without "${name}"`, rest, 'MissingArgument');
  }
  for (const [name, s] of members) {
    for (const [what, value, kind, schemaKnows = true] of badValues(s)) {
      refuse(`"${name}" ${what}`, { ...minimal, [name]: value }, kind, { schemaKnows });
    }
  }
  for (const names of conflicts) {
    const given = Object.fromEntries(names.map((name) => [name, hostile(properties[name], VARIANTS[0])]));
    refuse(`conflicting ${names.join(' and ')}`, { ...minimal, ...given }, 'ConflictingArguments');
  }
  return cases;
}

// ---- kiv's own answers --------------------------------------------------------

const ajv = new Ajv2020({ allErrors: true, strictSchema: true, strictTypes: false, strictTuples: false, strictRequired: false, logger: false });
function compile(where, schema) {
  try {
    return ajv.compile(schema);
  } catch (error) {
    fail(`${where}: not a valid JSON Schema 2020-12: ${error.message}`);
    return undefined;
  }
}

// The callable commands, each with its calls and kiv's answers to them.
function prepare(description) {
  const commands = [];
  description.plain.commands.forEach((entry, i) => {
    if (!entry.input_schema) return;
    const name = entry.path.join('_');
    if (commands.some((c) => c.name === name)) fail(`two commands are both "${name}" as a tool`);
    let cases = [];
    try {
      cases = casesFor(description.exact.commands[i].input_schema);
    } catch (error) {
      fail(`${name}: ${error.message}`);
    }
    const validate = compile(`input_schema of ${name}`, entry.input_schema);
    for (const node of typeArrays(entry.input_schema)) fail(`input_schema of ${name}: a type array ${show(node)}`);
    for (const c of cases) {
      c.truth = groundTruth(JSON.stringify({ command: entry.path, arguments: c.args }));
      checkTruth(`kiv ${entry.path.join(' ')}, ${c.label}`, entry.path, c, cases, validate);
    }
    commands.push({ name, entry, cases });
  });
  return commands;
}

const FAILURE_MEMBERS = ['command', 'corrected', 'kind', 'message', 'pointer', 'suggestion', 'usage', 'word'];
function checkTruth(where, path, c, cases, validate) {
  const { truth } = c;
  if (truth.problem) return fail(`${where}: ${truth.problem}`);
  if (validate && c.schemaKnows !== false && validate(received(c.args)) !== truth.ok) {
    fail(`${where}: input_schema ${truth.ok ? 'refuses' : 'takes'} the call that kiv ${truth.ok ? 'takes' : 'refuses'}: ${show(c.args)}`);
  }
  if (!truth.ok && !isDeepStrictEqual(Object.keys(truth.failure).sort(), FAILURE_MEMBERS)) {
    fail(`${where}: the failure's members are not ${FAILURE_MEMBERS.join(', ')}: ${show(truth.failure)}`);
  }
  if (c.refused) {
    if (truth.ok) return fail(`${where}: kiv takes ${show(c.args)}`);
    if (truth.failure.kind !== c.refused) fail(`${where}: refused as ${truth.failure.kind}, not ${c.refused}: ${show(truth.failure)}`);
    if (c.pointer && truth.failure.pointer !== c.pointer) fail(`${where}: pointer ${show(truth.failure.pointer)}, not "${c.pointer}"`);
    return;
  }
  if (!truth.ok) return fail(`${where}: kiv refuses ${show(c.args)}: ${show(truth.failure)}`);
  if (!isDeepStrictEqual(truth.command.command, path)) fail(`${where}: command ${show(truth.command.command)}`);
  for (const [name, value] of Object.entries(c.args)) {
    if (name === 'body') continue;  // no argument: it comes back in no command
    if (value !== null && !isDeepStrictEqual(truth.command.arguments?.[name], received(value))) {
      fail(`${where}: "${name}" is ${show(truth.command.arguments?.[name])}, not ${show(value)}`);
    }
  }
  const same = c.sameAs && cases.find((other) => other.label === c.sameAs).truth;
  if (same?.ok && !isDeepStrictEqual([truth.commandLine, truth.command], [same.commandLine, same.command])) {
    fail(`${where}: ${show(truth.commandLine)} differs from the ${c.sameAs} call's ${show(same.commandLine)}`);
  }
}

// ---- The MCP side ---------------------------------------------------------

// A transport to a new server whose initialize request asks for `asked`
// (the client itself always asks for its latest revision), and what it saw.
function openTransport(asked) {
  const transport = new StdioClientTransport({ command: kiv, env: kivEnv({ KIV_MCP: 'stdio' }), stderr: 'inherit' });
  const seen = { initialize: undefined, closed: false, errors: [] };
  let initializeId;
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    if (message.method === 'initialize') {
      initializeId = message.id;
      message = { ...message, params: { ...message.params, protocolVersion: asked } };
    }
    return send(message, options);
  };
  // The client calls these before its own hooks.
  transport.onmessage = (message) => {
    if (initializeId !== undefined && message.id === initializeId) seen.initialize = message;
  };
  transport.onerror = (error) => seen.errors.push(error.message);
  transport.onclose = () => { seen.closed = true; };
  return { transport, seen };
}

async function listAllTools(client) {
  const tools = [];
  const cursors = new Set();
  let cursor;
  do {
    const page = await client.listTools(cursor === undefined ? {} : { cursor }, { timeout: TIMEOUT_MS });
    tools.push(...page.tools);
    cursor = page.nextCursor;
    if (cursors.has(cursor)) throw new Error(`tools/list gives the cursor ${show(cursor)} twice`);
    cursors.add(cursor);
  } while (cursor !== undefined);
  // listTools keeps the output validators of its last page only.
  if (cursors.size > 1) client.cacheToolMetadata(tools);
  return tools;
}

function checkInitialize(where, seen, answered, description) {
  const result = seen.initialize?.result;
  if (!result) return fail(`${where}: no initialize result: ${show(seen.initialize)}`);
  if (result.protocolVersion !== answered) fail(`${where}: the server answered revision ${show(result.protocolVersion)}, not ${answered}`);
  const info = result.serverInfo ?? {};
  if (info.name !== 'kiv' || !/^\d+\.\d+\.\d+$/.test(info.version) || info.version !== description.plain.version) {
    fail(`${where}: serverInfo ${show(info)}, not {"name":"kiv","version":"${description.plain.version}"}`);
  }
  const { instructions } = result;
  const help = description.plain.help;
  if (typeof instructions !== 'string' || !instructions.startsWith(help) || !RUNS_NOTHING.test(instructions)) {
    fail(`${where}: instructions ${show(instructions)} are not the help ${show(help)} and that kiv runs nothing`);
  }
  const { tools, ...others } = result.capabilities ?? {};
  if (typeof tools !== 'object' || tools === null || Object.keys(others).length !== 0) {
    fail(`${where}: capabilities ${show(result.capabilities)}, not tools alone`);
  }
}

// Whether a revision has titles, output schemas and structured content.
const structuredRevision = (revision) => revision >= '2025-06-18';

// The tools by name, each with a validator of its outputSchema.
function checkTools(where, tools, commands, structured, annotated) {
  const byName = new Map();
  for (const tool of tools) {
    if (!TOOL_NAME.test(tool.name)) fail(`${where}: tool name ${show(tool.name)} does not match ${TOOL_NAME}`);
    if (byName.has(tool.name)) fail(`${where}: tool "${tool.name}" listed twice`);
    byName.set(tool.name, tool);
  }
  const wanted = new Set(commands.map((c) => c.name));
  for (const name of byName.keys()) if (!wanted.has(name)) fail(`${where}: tool "${name}" is no callable command`);
  for (const { name, entry } of commands) {
    const tool = byName.get(name);
    if (!tool) {
      fail(`${where}: no tool "${name}"`);
      continue;
    }
    if (!isDeepStrictEqual(tool.inputSchema, entry.input_schema)) {
      fail(`${where}: ${name}: inputSchema ${show(tool.inputSchema)} is not input_schema ${show(entry.input_schema)}`);
    }
    // The help, then a paragraph of its own that says the tool runs nothing.
    const text = tool.description ?? '';
    const cut = text.lastIndexOf('\n\n');
    const [help, note] = cut < 0 ? ['', text] : [text.slice(0, cut), text.slice(cut + 2)];
    if (help !== entry.help || !RUNS_NOTHING.test(note)) {
      fail(`${where}: ${name}: description ${show(text)} is not ${show(entry.help)} and that it runs nothing`);
    }
    // Revisions before 2025-03-26 have no annotations.
    const wanted = annotated ? ANNOTATIONS : undefined;
    if (!isDeepStrictEqual(tool.annotations, wanted)) {
      fail(`${where}: ${name}: annotations ${show(tool.annotations)}, not ${show(wanted)}`);
    }
    if (!structured) {
      // Revisions before 2025-06-18 know neither.
      if (tool.title !== undefined || tool.outputSchema !== undefined) fail(`${where}: ${name}: a title or outputSchema`);
      continue;
    }
    if (typeof tool.title !== 'string' || tool.title === '') fail(`${where}: ${name}: title ${show(tool.title)}`);
    if (tool.outputSchema?.type !== 'object') fail(`${where}: ${name}: outputSchema ${show(tool.outputSchema)}`);
    else tool.validateOutput = compile(`${where}: ${name}: outputSchema`, tool.outputSchema);
    for (const node of typeArrays(tool.outputSchema)) fail(`${where}: ${name}: outputSchema has a type array ${show(node)}`);
  }
  return byName;
}

function checkResult(where, result, truth, tool, structured) {
  const { content, isError } = result;
  if (isError !== !truth.ok) fail(`${where}: isError is ${isError}, but kiv ${truth.ok ? 'takes' : 'refuses'} the call`);
  const text = content?.length === 1 && content[0].type === 'text' ? content[0].text : undefined;
  if (!text) fail(`${where}: content is not one non-empty text: ${show(content)}`);
  const wanted = truth.ok ? { command_line: truth.commandLine, command: truth.command } : truth.failure;
  // The text is the JSON of the structured content, which revisions before
  // 2025-06-18 do not carry.
  const fromText = parseOr(text, Symbol('not JSON'));
  if (!isDeepStrictEqual(fromText, wanted)) fail(`${where}: the text${difference(fromText, wanted)}`);
  if (!structured) {
    if (result.structuredContent !== undefined) fail(`${where}: structuredContent at a revision that has none`);
    return;
  }
  const { structuredContent } = result;
  // A failure is told in its text: the output schema describes results.
  if (!truth.ok) {
    if (structuredContent !== undefined) fail(`${where}: structuredContent for a failure: ${show(structuredContent)}`);
    return;
  }
  if (!isDeepStrictEqual(structuredContent, wanted)) fail(`${where}: structuredContent${difference(structuredContent, wanted)}`);
  const validate = tool.validateOutput;
  if (validate && !validate(structuredContent)) fail(`${where}: structuredContent breaks outputSchema: ${ajv.errorsText(validate.errors)}`);
}

// One connection asking for `asked`; returns the number of tool calls made.
async function session(asked, answered, commands, description) {
  const { transport, seen } = openTransport(asked);
  const client = new Client({ name: 'kiv-mcp-test', version: '1.0.0' });
  let calls = 0;
  try {
    await client.connect(transport, { timeout: TIMEOUT_MS });
    checkInitialize(asked, seen, answered, description);
    // Listing first also makes the client check structuredContent itself.
    const structured = structuredRevision(answered);
    const tools = checkTools(asked, await listAllTools(client), commands, structured, answered >= '2025-03-26');
    for (const { name, cases } of commands) {
      const tool = tools.get(name);
      if (!tool) continue;
      for (const c of cases) {
        if (c.truth.problem) continue;
        const where = `${asked} ${name} ${c.label}`;
        let result;
        try {
          result = await client.callTool({ name, arguments: c.args }, undefined, { timeout: TIMEOUT_MS });
        } catch (error) {
          fail(`${where}: ${error.message}`);
          if (seen.closed) throw new Error('the server closed the connection');
          continue;
        }
        calls += 1;
        checkResult(where, result, c.truth, tool, structured);
      }
    }
  } catch (error) {
    fail(`${asked}: ${error.message}`);
  } finally {
    for (const message of seen.errors) fail(`${asked}: transport: ${message}`);
    const start = Date.now();
    await client.close();
    if (Date.now() - start >= SDK_KILL_MS - 100) fail(`${asked}: the server did not exit when its stdin closed`);
  }
  return calls;
}

// ---- Main -------------------------------------------------------------------

async function main() {
  for (const [asked, answered] of REVISIONS) {
    if (!SUPPORTED_PROTOCOL_VERSIONS.includes(answered)) fail(`the client takes no revision ${answered} (asked: ${asked})`);
  }
  let description;
  try {
    description = describe();
  } catch (error) {
    fail(error.message);
    return;
  }
  const commands = prepare(description);
  let calls = 0;
  for (const [asked, answered] of REVISIONS) calls += await session(asked, answered, commands, description);
  if (failures === 0) {
    const revisions = REVISIONS.map(([asked, answered]) => (asked === answered ? asked : `${asked}->${answered}`));
    console.log(`kiv MCP: revisions ${revisions.join(' ')}; ${commands.length} tools; ${calls} calls` +
      ` (${truths.size} checked against KIV_INPUT=json${RAW_JSON ? '' : ', u64 maxima approximated'}): all passed`);
  }
}

await main();
if (failures > 0) {
  if (failures > MAX_SHOWN) console.error(`... and ${failures - MAX_SHOWN} more`);
  console.error(`${failures} failures`);
  process.exit(1);
}
process.exit(0);
