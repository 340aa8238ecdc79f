// bk's one action through its doors: each of many generated requests is run
// on its own copy of one starting folder (a repository, a restore target)
// through the command line (words built here from the request), the same
// call on BK_INPUT=json, the canonical command line that call prints, and the
// MCP tool of the same name (BK_MCP=stdio, the reference client); all must
// answer alike (the result's JSON, or a failure of the same kind) and leave
// the folder alike (names and bytes; the id and time of a snapshot made
// during the request, which differ by design, are normalised). Then, over
// MCP: progress notifications for a long snapshot_create, ping answered
// while it runs, a create cancelled through an AbortSignal leaves no
// snapshot, and the tools' annotations are those bk.hpp declares.
//
//   node tests/mcp/bk_doors.mjs PATH_TO_BK [REQUESTS] [SEED]
//
// Exit status: 0 all passed; 1 a failure, each told on stderr; 77 the
// client's packages are missing (run "npm ci" in tests/mcp), or not POSIX.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { isDeepStrictEqual } from 'node:util';

let Client, StdioClientTransport, Ajv2020;
try {
  ({ Client } = await import('@modelcontextprotocol/sdk/client/index.js'));
  ({ StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js'));
  ({ default: Ajv2020 } = await import('ajv/dist/2020.js'));
} catch (error) {
  if (error?.code !== 'ERR_MODULE_NOT_FOUND') throw error;
  console.error(`skipped: ${error.message}\n(run "npm ci" in tests/mcp)`);
  process.exit(77);
}
if (process.platform === 'win32') {
  console.error('skipped: names of any bytes and symbolic links are POSIX');
  process.exit(77);
}

const BK = process.argv[2] && path.resolve(process.argv[2]);
if (!BK) {
  console.error('usage: node tests/mcp/bk_doors.mjs PATH_TO_BK [REQUESTS] [SEED]');
  process.exit(1);
}
const REQUESTS = Number(process.argv[3] ?? 120);
const SEED = Number(process.argv[4] ?? Date.now() % 1_000_000);
const TIMEOUT_MS = 20_000;
setTimeout(() => {
  console.error(`FAIL: gave up after 240 s (seed ${SEED})`);
  process.exit(1);
}, 240_000).unref();

// ---- Reporting: failures grouped by what failed ------------------------------

const SHOWN_PER_GROUP = 3;
const groups = new Map();
function fail(group, detail) {
  const count = (groups.get(group) ?? 0) + 1;
  groups.set(group, count);
  if (count <= SHOWN_PER_GROUP) console.error(`FAIL: ${group}: ${detail}`);
}
function show(value) {
  const text = JSON.stringify(value) ?? String(value);
  return text.length > 500 ? `${text.slice(0, 500)}...` : text;
}
const parseOr = (text, fallback) => {
  try {
    return JSON.parse(text);
  } catch {
    return fallback;
  }
};

// ---- A seeded generator --------------------------------------------------------

function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = mulberry32(SEED);
const int = (n) => Math.floor(random() * n);
const chance = (p) => random() < p;
const pick = (list) => list[int(list.length)];
const some = (list, most = list.length) => list.filter(() => chance(0.5)).slice(0, most);

// ---- Files, by their bytes ------------------------------------------------------

const B = (text) => Buffer.from(text, 'utf8');
const join = (...parts) => Buffer.concat(parts.flatMap((p, i) => (i ? [B('/'), p] : [p])).map((p) => (typeof p === 'string' ? B(p) : p)));
function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: TIMEOUT_MS, ...options });
  if (result.error) throw new Error(`${command} ${args.join(' ')}: ${result.error.message}`);
  return result;
}
function sh(script, cwd) {
  const r = run('/bin/sh', ['-c', script], { cwd });
  if (r.status !== 0) throw new Error(`${script}: ${r.stderr}`);
}
// Empties FOLDER, keeping the folder itself (a server's working folder).
function empty(folder) {
  for (const name of fs.readdirSync(folder, { encoding: 'buffer' })) fs.rmSync(join(B(folder), name), { recursive: true, force: true });
}
// Everything under ROOT: relative name (hex of its bytes, for odd names) -> what it is.
function tree(root) {
  const out = {};
  const walk = (abs, rel) => {
    for (const name of fs.readdirSync(abs, { encoding: 'buffer' }).sort(Buffer.compare)) {
      const a = join(abs, name);
      const r = rel.length ? join(rel, name) : name;
      const key = r.toString('latin1');
      const st = fs.lstatSync(a);
      if (st.isSymbolicLink()) out[key] = `link ${fs.readlinkSync(a, { encoding: 'buffer' }).toString('latin1')}`;
      else if (st.isDirectory()) {
        out[key] = 'folder';
        walk(a, r);
      } else out[key] = `file ${fs.readFileSync(a).toString('latin1')}`;
    }
  };
  walk(B(root), Buffer.alloc(0));
  return out;
}

// ---- The world: a source tree all doors read, a folder each door works in --------

// In memory where there is a tmpfs: bk flushes every file it stores.
const scratch = ['/dev/shm', os.tmpdir()].find((folder) => {
  try {
    fs.accessSync(folder, fs.constants.W_OK);
    return true;
  } catch {
    return false;
  }
});
const work = fs.realpathSync(fs.mkdtempSync(path.join(scratch, 'bk-doors-')));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const SRC = path.join(work, 'src');

// Names a file system takes that a command line, a JSON text or a glob finds hard.
const ODD = [
  B('plain.txt'), B('with space'), B('new\nline'), B('-dash'), B('--long'), B('%41percent'), B('tab\there'),
  B('ünïcödé € 😀'), B('star*'), B('[br]acket'), B('back\\slash'), Buffer.from([0x6e, 0x61, 0xff, 0x6d, 0x65]),
  B('.hidden'), B('x.tmp'), B('q?'), B('comma,name'), B('=equals'), B("quote'\""), B('\u001b[31mred'),
];
function makeSource() {
  const made = [];
  const folder = (rel, depth) => {
    fs.mkdirSync(join(B(SRC), ...rel), { recursive: true });
    const names = [...new Set(Array.from({ length: 3 + int(5) }, () => pick(ODD).toString('latin1')))].map((n) => Buffer.from(n, 'latin1'));
    for (const name of names) {
      const here = [...rel, name];
      const roll = random();
      if (roll < 0.2 && depth < 3) folder(here, depth + 1);
      else if (roll < 0.27) fs.symlinkSync(pick([B('../elsewhere'), B('plain.txt'), name, Buffer.from([0x2e, 0xfe])]), join(B(SRC), ...here));
      else {
        const size = pick([0, 1, 17, 300, 5000, 70_000]);
        fs.writeFileSync(join(B(SRC), ...here), Buffer.from(Array.from({ length: size }, () => int(256))));
      }
      made.push(here);
    }
  };
  for (const top of ['a', 'b', '-c d', 'ünï']) folder([B(top)], 1);
  fs.mkdirSync(join(B(SRC), 'empty'));
  return made;
}
makeSource();
const TOPS = ['a', 'b', '-c d', 'ünï', 'empty'];

const DOORS = ['argv', 'input', 'canonical', 'mcp'];
const place = Object.fromEntries(DOORS.map((door) => [door, path.join(work, door)]));
for (const folder of Object.values(place)) fs.mkdirSync(folder);
const START = path.join(work, 'start');

function bkEnv(extra = {}) {
  const env = { ...process.env, LC_ALL: 'C.UTF-8' };
  for (const name of ['BK_MCP', 'BK_INPUT', 'BK_OUTPUT', 'BK_REPO', 'BK_DESCRIBE', 'BK_COMPLETE', 'BK_DOCS']) delete env[name];
  return { ...env, ...extra };
}
function bk(cwd, args, extra = {}) {
  return run(BK, args, { cwd, env: bkEnv(extra) });
}

// ---- Starting repositories: a few, made once, each with snapshots of its own times ----

const idTime = (seconds) => new Date(seconds * 1000).toISOString().replace(/[-:]/g, '').replace(/\.\d+Z$/, 'Z');
const DAY = 86400;
const BASE_TIME = 1_700_000_000; // 2023-11-14

function makeRepository(folder, snapshots) {
  const settings = ['init'];
  if (chance(0.5)) settings.push(`--compression=${pick(['zstd', 'lz4', 'none'])}`);
  if (chance(0.5)) settings.push(`--chunk-size=${pick([64, 1024, 65536])}`);
  let r = bk(folder, ['-r', 'R', ...settings]);
  if (r.status !== 0) throw new Error(`bk init: ${r.stderr}`);
  if (chance(0.3)) bk(folder, ['-r', 'R', 'config', 'set', 'exclude', pick(['*.tmp', '.*', '*.tmp,q?', '[a-c]*'])]);
  const ids = [];
  let time = BASE_TIME + int(50) * DAY;
  for (let n = snapshots; n > 0; n -= 1) {
    const tags = some(['weekly', 'daily', 'ünï', 'with space']).flatMap((t) => ['-t', t]);
    const paths = some(TOPS, 3).map((top) => path.join(SRC, top));
    if (paths.length === 0) paths.push(SRC);
    r = bk(folder, ['-r', 'R', 'snapshot', 'create', ...tags, '--', ...paths]);
    if (r.status !== 0) throw new Error(`bk snapshot create: ${r.stderr}`);
    // Its own time: hours, days or weeks after the one before, or the same second.
    time += pick([0, 3600, DAY, 3 * DAY, 7 * DAY, 20 * DAY]);
    const snapshots = path.join(folder, 'R', 'snapshots');
    const made = fs.readdirSync(snapshots).find((name) => !ids.includes(name));
    let id = `${idTime(time)}-0000`;
    while (ids.includes(id)) id = id.replace(/\d{4}$/, (c) => String(Number(c) + 1).padStart(4, '0'));
    const manifest = fs.readFileSync(path.join(snapshots, made, 'manifest'), 'latin1')
      .replace(/^id .*$/m, `id ${id}`).replace(/^time .*$/m, `time ${time}`);
    fs.writeFileSync(path.join(snapshots, made, 'manifest'), manifest, 'latin1');
    fs.renameSync(path.join(snapshots, made), path.join(snapshots, id));
    ids.push(id);
  }
  return ids;
}
const BASES = Array.from({ length: 8 }, (_, i) => {
  const folder = path.join(work, `base${i}`);
  fs.mkdirSync(folder);
  return { folder, ids: makeRepository(folder, i === 0 ? 0 : 1 + int(5)) };
});

// ---- Requests --------------------------------------------------------------------

const TAGS = ['weekly', 'daily', 'ünï', 'with space', '-dash', 'nope'];
const BAD_TAGS = ['', 'a,b'];
const GLOBS = ['*.tmp', '.*', 'q?', '[a-c]*', '[!p]*', 'star[*]', '*', 'plain.txt', '-dash', 'ünï*'];
const BAD_GLOBS = ['[abc'];
const FAKE_ID = ['20200101T000000Z-0000', 'nope', '../x', '-x'];

// A request: the call, and the starting folder it needs.
function generate() {
  const base = pick(BASES);
  const start = { repo: pick(['R', 'R', 'R', 'deep/er/R', '.']), kind: 'repo', base, target: undefined };
  if (chance(0.08)) start.kind = pick(['none', 'plain']);
  const args = {};
  const kind = pick(['init', 'create', 'create', 'create', 'list', 'rm', 'restore', 'restore', 'restore', 'prune', 'prune',
    'config_get', 'config_set', 'config_set', 'config_list']);
  let command;
  const ids = base.ids;
  const anId = () => (ids.length && chance(0.85) ? pick(ids) : pick(FAKE_ID));
  switch (kind) {
    case 'init':
      command = ['init'];
      start.kind = pick(['none', 'none', 'plain', 'repo']);
      if (chance(0.6)) args.compression = pick(['zstd', 'lz4', 'none', 'gzip']);
      if (chance(0.6)) args.chunk_size = pick([64, 65536, 1024, 63, 65537]);
      break;
    case 'create':
      command = ['snapshot', 'create'];
      args.paths = chance(0.2) ? [SRC] : some(TOPS.map((top) => path.join(SRC, top)), 3);
      if (args.paths.length === 0 || chance(0.1)) args.paths.push(path.join(SRC, pick(['a', 'nowhere'])));
      if (chance(0.5)) args.tag = some([...TAGS, ...(chance(0.1) ? BAD_TAGS : [])]);
      if (chance(0.5)) args.exclude = some([...GLOBS, ...(chance(0.1) ? BAD_GLOBS : [])], 3);
      if (chance(0.3)) args.dry_run = true;
      break;
    case 'list':
      command = ['snapshot', 'list'];
      if (chance(0.5)) args.limit = pick([1, 2, 3, 1000, 0, 1001]);
      if (chance(0.5)) args.tag = some(TAGS);
      break;
    case 'rm':
      command = ['snapshot', 'rm'];
      args.ids = Array.from({ length: 1 + int(3) }, anId);
      if (chance(0.5)) args.force = true;
      break;
    case 'restore': {
      command = ['restore'];
      args.id = anId();
      args.target = 'T';
      start.target = pick(['none', 'empty', 'file', 'restored', 'restored', 'restored']);
      start.id = args.id;
      const way = pick(['', '', 'overwrite', 'skip_existing', 'both']);
      if (way === 'overwrite' || way === 'both') args.overwrite = true;
      if (way === 'skip_existing' || way === 'both') args.skip_existing = true;
      if (chance(0.3)) args.dry_run = true;
      break;
    }
    case 'prune':
      command = ['prune'];
      for (const policy of ['keep_last', 'keep_daily', 'keep_weekly']) if (chance(0.45)) args[policy] = pick([1, 2, 3, 5, 0]);
      if (chance(0.3)) args.dry_run = true;
      break;
    case 'config_get':
      command = ['config', 'get'];
      args.key = pick(['compression', 'chunk-size', 'exclude', 'color']);
      break;
    case 'config_set':
      command = ['config', 'set'];
      args.key = pick(['compression', 'chunk-size', 'exclude', 'color']);
      args.value = pick({
        compression: ['zstd', 'lz4', 'none', 'gzip', ''],
        'chunk-size': ['64', '65536', '4096', '63', '65537', 'x', '-5', ''],
        exclude: ['', '*.tmp', '*.tmp,q?', '[abc', 'a,,b', 'two\nlines', '-dash'],
        color: ['red'],
      }[args.key]);
      break;
    default:
      command = ['config', 'list'];
  }
  if (start.repo !== '.') args.repo = start.repo;
  else if (chance(0.3)) args.repo = '.';
  if (chance(0.1)) args.quiet = true;
  else if (chance(0.1)) args.verbose = 1 + int(2);
  return { call: { command, arguments: args }, start };
}

// The starting folder in START: the repository where the request has it, and the restore target.
function prepare(start, index) {
  const random = mulberry32(SEED * 7919 + index); // the same things in the way, whatever came before
  fs.rmSync(START, { recursive: true, force: true });
  fs.mkdirSync(START);
  const repo = path.join(START, start.repo);
  if (start.kind === 'repo') {
    fs.mkdirSync(path.dirname(repo), { recursive: true });
    if (start.repo === '.') sh(`cp -a "${start.base.folder}/R/." .`, START);
    else sh(`cp -a "${start.base.folder}/R" "${start.repo}"`, START);
  } else if (start.kind === 'plain') {
    fs.mkdirSync(repo, { recursive: true });
    fs.writeFileSync(path.join(repo, 'notes'), 'not a repository\n');
  }
  if (!start.target || start.target === 'none') return;
  const target = path.join(START, 'T');
  if (start.target === 'file') return fs.writeFileSync(target, 'in the way\n');
  fs.mkdirSync(target);
  if (start.target === 'empty' || start.kind !== 'repo' || !start.base.ids.includes(start.id)) return;
  const r = bk(START, ['-r', start.repo, 'restore', '--target', 'T', '--', start.id]);
  if (r.status !== 0) throw new Error(`bk restore: ${r.stderr}`);
  // Then things in the way: files changed, removed, a folder where a file was, a file where a folder was.
  const entries = Object.entries(tree(target));
  for (const [name, what] of entries) {
    const abs = join(B(target), Buffer.from(name, 'latin1'));
    if (!fs.existsSync(abs) && !what.startsWith('link')) continue;
    const roll = random();
    if (what.startsWith('file') && roll < 0.3) fs.writeFileSync(abs, 'changed\n');
    else if (what.startsWith('file') && roll < 0.4) fs.rmSync(abs);
    else if (what.startsWith('file') && roll < 0.45) {
      fs.rmSync(abs);
      fs.mkdirSync(abs);
    } else if (what === 'folder' && roll < 0.04) {
      fs.rmSync(abs, { recursive: true });
      fs.writeFileSync(abs, 'a file where a folder was\n');
    }
  }
}

// ---- The command line, built here from the request --------------------------------

// Words for one option, in one of the forms the command line takes.
function optionWords(long, short, given) {
  const value = String(given);
  const forms = [[`--${long}`, value], [`--${long}=${value}`]];
  if (short) forms.push([`-${short}`, value], [`-${short}${value}`]);
  // A value that starts with '-' is taken only attached; an empty one only after '='.
  const text = String(value);
  const usable = forms.filter((f) => (text.startsWith('-') ? f.length === 1 : true) && (text === '' ? f[0] !== `-${short}` : true));
  return pick(usable);
}
const flag = (long, short) => (short && chance(0.5) ? [`-${short}`] : [`--${long}`]);
const ALIASES = { 'snapshot list': ['list', 'ls'], 'snapshot rm': ['rm', 'remove', 'delete'] };

// The words, and the environment, of the command line for CALL.
function commandLine(call) {
  const a = call.arguments;
  const globals = [];
  const env = {};
  if (a.repo !== undefined) {
    if (chance(0.2)) env.BK_REPO = a.repo;
    else globals.push(...optionWords('repo', 'r', a.repo));
  }
  if (a.quiet) globals.push(...flag('quiet', 'q'));
  if (a.verbose) globals.push(...(chance(0.5) ? [`-${'v'.repeat(a.verbose)}`] : Array(a.verbose).fill('--verbose')));
  const options = []; // each option's words, kept together
  const positionals = [];
  const option = (name, long, short) => {
    if (a[name] !== undefined) options.push(optionWords(long, short, a[name]));
  };
  const flagOf = (name, long, short) => {
    if (a[name]) options.push(flag(long, short));
  };
  const each = (name, long, short, alias) => {
    for (const value of a[name] ?? []) options.push(optionWords(alias && chance(0.3) ? alias : long, short, value));
  };
  const aliases = ALIASES[call.command.join(' ')];
  const path = aliases ? [...call.command.slice(0, -1), pick(aliases)] : call.command;
  switch (call.command.join(' ')) {
    case 'init':
      option('compression', 'compression');
      option('chunk_size', 'chunk-size');
      break;
    case 'snapshot create':
      each('tag', 'tag', 't');
      each('exclude', 'exclude', 'e', 'ignore');
      flagOf('dry_run', 'dry-run', 'n');
      positionals.push(...a.paths);
      break;
    case 'snapshot list':
      option('limit', 'limit');
      each('tag', 'tag', 't');
      break;
    case 'snapshot rm':
      flagOf('force', 'force', 'f');
      positionals.push(...a.ids);
      break;
    case 'restore':
      option('target', 'target');
      flagOf('overwrite', 'overwrite');
      flagOf('skip_existing', 'skip-existing');
      flagOf('dry_run', 'dry-run', 'n');
      positionals.push(a.id);
      break;
    case 'prune':
      option('keep_last', 'keep-last');
      option('keep_daily', 'keep-daily');
      option('keep_weekly', 'keep-weekly');
      flagOf('dry_run', 'dry-run', 'n');
      break;
    case 'config get':
      positionals.push(a.key);
      break;
    case 'config set':
      positionals.push(a.key, a.value);
      break;
    default:
  }
  // Options in any order; global ones before the command or among its own.
  // Options in any order, except that the values of one list keep theirs.
  const listed = (words) => /^(--tag|--exclude|--ignore|-t|-e)/.test(words[0]);
  const mixed = options
    .map((words, i) => [listed(words) ? 2 + i / 1000 : random() * 2, words])
    .sort((x, y) => x[0] - y[0])
    .flatMap(([, words]) => words);
  const globalsBefore = chance(0.5);
  const words = [...(globalsBefore ? globals : []), ...path, ...(globalsBefore ? [] : globals), ...mixed];
  if (positionals.some((word) => String(word).startsWith('-')) || chance(0.3)) words.push('--');
  words.push(...positionals.map(String));
  return { words, env };
}

// ---- The doors ---------------------------------------------------------------------

// An answer: {ok: true, result} | {ok: false, kind, message, parse} | {problem}.
function processAnswer(r, lines) {
  if (r.status === 0) {
    const out = r.stdout.replace(/\n$/, '').split('\n');
    if (out.length !== lines) return { problem: `stdout is not ${lines} lines: ${show(r.stdout)}` };
    const result = parseOr(out[lines - 1], undefined);
    if (result === undefined) return { problem: `not JSON: ${show(r.stdout)}` };
    return { ok: true, result, canonical: lines === 2 ? parseOr(out[0], undefined) : undefined };
  }
  if (r.status === 1 || r.status === 2) {
    const err = parseOr(r.stderr.trim(), undefined);
    if (typeof err?.kind !== 'string') return { problem: `status ${r.status}, stderr not a JSON failure: ${show(r.stderr)}` };
    return { ok: false, kind: err.kind, message: err.message, parse: r.status === 2 };
  }
  return { problem: `status ${r.status ?? r.signal}: ${show(r.stderr)}` };
}

function viaArgv(request) {
  const { words, env } = commandLine(request.call);
  request.words = words;
  request.env = env;
  return processAnswer(bk(place.argv, words, { BK_OUTPUT: 'json', ...env }), 1);
}
function viaInput(request) {
  const r = run(BK, [], { cwd: place.input, env: bkEnv({ BK_INPUT: 'json', BK_OUTPUT: 'json' }), input: JSON.stringify(request.call) });
  if (r.status === 2) return processAnswer(r, 0); // a refused call prints no command line
  const answer = processAnswer(r, 2);
  if (answer.ok === false) {
    // The command line is printed before the action runs.
    answer.canonical = parseOr(r.stdout.split('\n')[0], undefined);
  }
  return answer;
}
function viaCanonical(request, canonical, env = {}) {
  if (!Array.isArray(canonical) || canonical[0] !== 'bk' || canonical.some((w) => typeof w !== 'string')) {
    return { problem: `the canonical command line is ${show(canonical)}` };
  }
  return processAnswer(bk(place.canonical, canonical.slice(1), { BK_OUTPUT: 'json', ...env }), 1);
}

let mcp; // {client, tools: the listed tools by name, validators}
async function viaMcp(request) {
  const name = request.call.command.join('_');
  let result;
  try {
    result = await mcp.client.callTool({ name, arguments: request.call.arguments }, undefined, { timeout: TIMEOUT_MS });
  } catch (error) {
    return { problem: `tools/call: ${error.message}` };
  }
  const text = result.content?.length === 1 && result.content[0].type === 'text' ? result.content[0].text : undefined;
  if (text === undefined) return { problem: `content is not one text: ${show(result.content)}` };
  if (result.isError) {
    const failure = parseOr(text, undefined);
    if (typeof failure?.kind !== 'string') return { ok: false, kind: undefined, message: text, text };
    return { ok: false, kind: failure.kind, message: failure.message, text };
  }
  return { ok: true, result: result.structuredContent, raw: result.structuredContent, text };
}

// ---- Comparing -----------------------------------------------------------------------

const ID = /^\d{8}T\d{6}Z-\d{4}$/;
// The result with the snapshot made during the request (an id not in KNOWN) as NEW.
function normalised(value, known) {
  if (Array.isArray(value)) return value.map((v) => normalised(v, known));
  if (value === null || typeof value !== 'object') return value;
  const out = {};
  const fresh = typeof value.id === 'string' && ID.test(value.id) && !known.includes(value.id);
  for (const [key, v] of Object.entries(value)) out[key] = fresh && (key === 'id' || key === 'time') ? key.toUpperCase() : normalised(v, known);
  return out;
}
function normalisedTree(folder, known) {
  const out = {};
  for (const [name, what] of Object.entries(tree(folder))) {
    const fresh = name.split('/').find((part) => ID.test(part) && !known.includes(part));
    let key = name;
    let value = what;
    if (fresh) {
      key = name.split(fresh).join('NEW');
      if (name.endsWith('/manifest')) value = what.replace(/^id .*$/m, 'id NEW').replace(/^time .*$/m, 'time NOW');
    }
    out[key] = value;
  }
  return out;
}
function treeDifference(a, b) {
  const names = [...new Set([...Object.keys(a), ...Object.keys(b)])].filter((n) => a[n] !== b[n]);
  return names.slice(0, 4).map((n) => `${show(n)}: ${show(a[n]?.slice(0, 60))} vs ${show(b[n]?.slice(0, 60))}`).join('; ');
}
// (A failure without a kind is told of on its own.)
const sameOutcome = (x, y) => x.ok === y.ok && (x.ok ? isDeepStrictEqual(x.result, y.result) : x.kind === y.kind || y.kind === undefined);

async function one(request, index) {
  prepare(request.start, index);
  for (const door of DOORS) {
    empty(place[door]);
    sh(`cp -a "${START}/." "${place[door]}/"`);
  }
  const known = request.start.kind === 'repo' ? request.start.base.ids : [];
  const answers = {};
  answers.argv = viaArgv(request);
  answers.input = viaInput(request);
  answers.canonical = answers.input.canonical
    ? viaCanonical(request, answers.input.canonical)
    : viaCanonical(request, ['bk', ...request.words], request.env);
  answers.mcp = await viaMcp(request);
  const where = `#${index} ${show(request.call)} (argv: ${show(request.words)})`;
  for (const door of DOORS) if (answers[door].problem) fail(`${door}: no answer`, `${where}: ${answers[door].problem}`);
  if (DOORS.some((door) => answers[door].problem)) return;
  for (const door of DOORS) if (answers[door].ok) answers[door].result = normalised(answers[door].result, known);

  for (const door of ['input', 'canonical', 'mcp']) {
    if (!sameOutcome(answers.argv, answers[door])) {
      fail(`${door} answers otherwise than argv`, `${where}: argv ${show(answers.argv)}, ${door} ${show(answers[door])}`);
    }
  }
  // An action's failure says the same through each door; a refusal of the call
  // may word itself by the door (a word, or a member).
  const { argv, input, canonical, mcp: tool } = answers;
  if (!argv.ok && !argv.parse && sameOutcome(argv, input)) {
    for (const [door, answer] of [['input', input], ['canonical', canonical], ['mcp', tool]]) {
      if (answer.message !== argv.message) fail(`${door}: an action's failure worded otherwise`, `${where}: ${show(argv.message)} vs ${show(answer.message)}`);
    }
  }
  if (!argv.ok && argv.parse !== canonical.parse) fail('argv and its canonical line fail at different stages', where);
  if (!tool.ok && tool.kind === undefined) fail('mcp: a failure without its kind', `${where}: the text is ${show(tool.text)}`);
  if (tool.ok) {
    if (!isDeepStrictEqual(normalised(parseOr(tool.text, undefined), known), tool.result)) {
      fail('mcp: the text content is not the result\'s JSON', `${where}: ${show(tool.text)}`);
    }
    const validate = mcp.validators.get(request.call.command.join('_'));
    if (validate && !validate(tool.raw)) {
      fail('mcp: structuredContent breaks the tool\'s outputSchema', `${request.call.command.join('_')}: ${ajv.errorsText(validate.errors)}`);
    }
  }

  const trees = Object.fromEntries(DOORS.map((door) => [door, normalisedTree(place[door], known)]));
  for (const door of ['input', 'canonical', 'mcp']) {
    if (!isDeepStrictEqual(trees.argv, trees[door])) fail(`${door} leaves the folder otherwise than argv`, `${where}: ${treeDifference(trees.argv, trees[door])}`);
  }
  tally.push(`${request.call.command.join(' ')} ${argv.ok ? 'ok' : argv.kind}`);
}
const tally = [];

// ---- MCP sessions ---------------------------------------------------------------------

const ajv = new Ajv2020({ allErrors: true, strict: false, logger: false });
function connect(cwd, options = {}) {
  const transport = new StdioClientTransport({ command: BK, cwd, env: bkEnv({ BK_MCP: 'stdio' }), stderr: 'inherit' });
  const raw = [];
  transport.onmessage = (message) => raw.push(message); // the client's own hook runs after this one
  const client = new Client({ name: 'bk-doors-test', version: '1.0.0' }, options);
  return client.connect(transport, { timeout: TIMEOUT_MS }).then(() => ({ client, transport, raw }));
}

// The annotations bk.hpp declares for each command (a hint it leaves unsaid is absent).
const DECLARED = {
  init: { readOnlyHint: false, destructiveHint: false, idempotentHint: false, openWorldHint: false },
  snapshot_create: { readOnlyHint: false, destructiveHint: false, idempotentHint: false, openWorldHint: false },
  snapshot_list: { readOnlyHint: true, idempotentHint: true, openWorldHint: false },
  snapshot_rm: { readOnlyHint: false, destructiveHint: true, idempotentHint: false, openWorldHint: false },
  restore: { readOnlyHint: false, destructiveHint: true, idempotentHint: true, openWorldHint: false },
  prune: { readOnlyHint: false, destructiveHint: true, idempotentHint: true, openWorldHint: false },
  config_get: { readOnlyHint: true, idempotentHint: true, openWorldHint: false },
  config_set: { readOnlyHint: false, destructiveHint: false, idempotentHint: true, openWorldHint: false },
  config_list: { readOnlyHint: true, idempotentHint: true, openWorldHint: false },
};
async function checkTools() {
  // A client of its own: one that has listed the tools checks each result against its outputSchema itself.
  const { client } = await connect(work);
  const { tools } = await client.listTools(undefined, { timeout: TIMEOUT_MS });
  await client.close();
  const validators = new Map();
  const names = tools.map((tool) => tool.name).sort();
  if (!isDeepStrictEqual(names, Object.keys(DECLARED).sort())) fail('tools/list', `the tools are ${show(names)}`);
  for (const tool of tools) {
    if (DECLARED[tool.name] && !isDeepStrictEqual(tool.annotations, DECLARED[tool.name])) {
      fail('tools/list: annotations otherwise than bk.hpp declares', `${tool.name}: ${show(tool.annotations)}, declared ${show(DECLARED[tool.name])}`);
    }
    if (/runs nothing/.test(tool.description ?? '')) fail('tools/list', `${tool.name} says it runs nothing, but bk acts`);
    if (tool.outputSchema) validators.set(tool.name, ajv.compile(tool.outputSchema));
  }
  return validators;
}

// A folder of COUNT small files in a fresh repository; returns [folder, source].
function manyFiles(name, count) {
  const folder = path.join(work, name);
  fs.mkdirSync(path.join(folder, 'many'), { recursive: true });
  for (let i = 0; i < count; i += 1) {
    const sub = path.join(folder, 'many', `d${i % 40}`);
    if (i < 40) fs.mkdirSync(sub);
    fs.writeFileSync(path.join(sub, `f${i}`), `file ${i}\n`);
  }
  if (bk(folder, ['-r', 'R', 'init']).status !== 0) throw new Error('bk init failed');
  return [folder, path.join(folder, 'many')];
}
const FILES = 4000;
// Each long create is held to a bandwidth (MiB a second), so that it runs long
// enough to be pinged and cancelled however fast the disk is: 4000 files of
// some 10 bytes take about 2 s at 0.02.
const BANDWIDTH = 0.02;

async function checkProgressAndPing() {
  const [folder, source] = manyFiles('progress', FILES);
  const { client } = await connect(folder);
  const progress = [];
  let done = false;
  let firstProgress;
  const seen = new Promise((resolve) => { firstProgress = resolve; });
  const call = client.callTool({ name: 'snapshot_create', arguments: { repo: 'R', paths: [source], bandwidth: BANDWIDTH } }, undefined, {
    timeout: TIMEOUT_MS,
    onprogress: (p) => {
      progress.push(p);
      firstProgress();
    },
  }).finally(() => { done = true; });
  await Promise.race([seen, call]);
  if (done) fail('progress', `the create ended before any progress arrived (${progress.length} notifications)`);
  // The server answers a ping while the call runs on its own thread.
  const before = Date.now();
  try {
    await client.ping({ timeout: 5000 });
    if (done) fail('ping', 'the ping was answered only after the create had ended');
  } catch (error) {
    fail('ping', `no answer while a create runs: ${error.message}`);
  }
  const pingMs = Date.now() - before;
  const result = await call.catch((error) => ({ error }));
  await client.close();
  if (result.error || result.isError) return fail('progress', `the create failed: ${show(result.error?.message ?? result.content)}`);
  if (result.structuredContent?.snapshot?.files !== FILES) fail('progress', `the snapshot holds ${show(result.structuredContent?.snapshot?.files)} files, not ${FILES}`);
  if (progress.length < 2) fail('progress', `${progress.length} notifications for ${FILES} files`);
  const totals = new Set(progress.map((p) => p.total));
  if (totals.size !== 1 || !(progress[0].total >= FILES)) fail('progress', `totals ${show([...totals])}, for ${FILES} files`);
  if (progress.some((p, i) => i > 0 && !(p.progress > progress[i - 1].progress))) fail('progress', 'progress does not grow');
  if (progress.some((p) => !(p.progress <= p.total))) fail('progress', 'progress past its total');
  return `${progress.length} progress notifications, ping answered in ${pingMs} ms mid-create`;
}

async function checkCancel() {
  const [folder, source] = manyFiles('cancel', FILES);
  const { client, raw } = await connect(folder);
  const controller = new AbortController();
  let notified = 0;
  let started;
  const running = new Promise((resolve) => { started = resolve; });
  const call = client.callTool({ name: 'snapshot_create', arguments: { repo: 'R', paths: [source], bandwidth: BANDWIDTH } }, undefined, {
    timeout: TIMEOUT_MS,
    signal: controller.signal,
    onprogress: () => {
      notified += 1;
      started();
    },
  }).then((result) => ({ result }), (error) => ({ error }));
  await Promise.race([running, call]);
  controller.abort('the test cancels it'); // the client sends notifications/cancelled
  const outcome = await call;
  if (outcome.result) fail('cancel', `the create ended before it could be cancelled: ${show(outcome.result.content)}`);
  // A writer waits for the create's lock: once it has run, the create has ended, one way or the other.
  let pruned;
  for (let tries = 0; tries < 10; tries += 1) {
    pruned = await client.callTool({ name: 'prune', arguments: { repo: 'R', keep_last: 1000 } }, undefined, { timeout: TIMEOUT_MS });
    if (!(pruned.isError && /Locked|another bk/.test(pruned.content?.[0]?.text))) break;
  }
  const list = await client.callTool({ name: 'snapshot_list', arguments: { repo: 'R' } }, undefined, { timeout: TIMEOUT_MS });
  await client.close();
  if (list.isError || list.structuredContent?.snapshots?.length !== 0) fail('cancel', `a cancelled create left snapshots: ${show(list.structuredContent ?? list.content)}`);
  for (const sub of ['snapshots', 'tmp']) {
    const left = fs.readdirSync(path.join(folder, 'R', sub));
    if (left.length) fail('cancel', `a cancelled create left ${sub}/${left[0]}`);
  }
  // A server may answer the cancelled call or not; an answer is a failure, "Cancelled".
  const createId = raw.find((m) => m.method === 'notifications/progress')?.params?.progressToken;
  const answer = raw.find((m) => m.id !== undefined && m.id === createId && (m.result || m.error));
  if (answer) {
    const text = answer.result?.content?.[0]?.text ?? '';
    const kind = parseOr(text, {}).kind;
    if (!answer.result?.isError || !(kind === 'Cancelled' || /cancel/i.test(text))) fail('cancel', `the cancelled call answered ${show(answer)}`);
  }
  return `cancelled after ${notified} progress notifications${answer ? ', answered as cancelled' : ''}`;
}

// ---- Main ------------------------------------------------------------------------------

async function main() {
  const validators = await checkTools();
  const { client } = await connect(place.mcp);
  mcp = { client, validators };
  for (let i = 0; i < REQUESTS; i += 1) {
    const request = generate();
    try {
      await one(request, i);
    } catch (error) {
      fail('the test itself', `#${i} ${show(request.call)}: ${error.stack}`);
    }
  }
  await client.close();
  const progress = await checkProgressAndPing();
  const cancel = await checkCancel();
  const counts = {};
  for (const t of tally) counts[t] = (counts[t] ?? 0) + 1;
  console.log(`bk doors: ${tally.length}/${REQUESTS} requests compared (seed ${SEED}): ${Object.entries(counts).sort().map(([k, n]) => `${k} ${n}`).join(', ')}`);
  console.log(`bk MCP: ${progress}; ${cancel}`);
}

await main();
if (groups.size > 0) {
  for (const [group, count] of groups) console.error(`${count} x ${group}`);
  console.error(`failed (seed ${SEED}; rerun: node tests/mcp/bk_doors.mjs BK ${REQUESTS} ${SEED})`);
  process.exit(1);
}
process.exit(0);
