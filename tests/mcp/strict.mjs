// Lists a program's MCP tools with the protocol's inspector in strict mode,
// which reports every tool schema that some host would refuse or read as
// saying nothing (a `type` array, a schema with no validation keyword, a
// remote `$ref`): the program passes when it reports nothing at all.
//
//   node tests/mcp/strict.mjs PROGRAM MODE_VARIABLE   (KIV_MCP for kiv)
//
// Exit status: 0 nothing reported; 1 a finding or a failure, told on stderr;
// 77 the inspector is missing (run "npm ci" in tests/mcp).

import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';

const [program, variable] = process.argv.slice(2);
if (!program || !variable) {
  console.error('usage: node tests/mcp/strict.mjs PROGRAM MODE_VARIABLE');
  process.exit(1);
}
const here = dirname(fileURLToPath(import.meta.url));
const inspector = join(here, 'node_modules', '@modelcontextprotocol', 'inspector', 'clients', 'launcher', 'build', 'index.js');
if (!existsSync(inspector)) {
  console.error(`skipped: no inspector at ${inspector}\n(run "npm ci" in tests/mcp)`);
  process.exit(77);
}

const env = { ...process.env };
for (const name of Object.keys(env)) if (/_(MCP|INPUT|OUTPUT|DESCRIBE)$/.test(name)) delete env[name];
const run = spawnSync(
  process.execPath,
  [inspector, '--cli', '-e', `${variable}=stdio`, '--method', 'tools/list', '--strict', program],
  { env, encoding: 'utf8', timeout: 120_000 },
);
if (run.error) {
  console.error(`FAIL: cannot run the inspector: ${run.error.message}`);
  process.exit(1);
}
let tools;
try {
  ({ tools } = JSON.parse(run.stdout));
} catch {
  console.error(`FAIL: the inspector printed no tool list (status ${run.status}):\n${run.stdout}${run.stderr}`);
  process.exit(1);
}
if (run.status !== 0 || run.stderr.trim() !== '' || !Array.isArray(tools) || tools.length === 0) {
  console.error(`FAIL: ${program}: the inspector's strict run (status ${run.status}, ${tools?.length} tools):\n${run.stderr}`);
  process.exit(1);
}
console.log(`${program}: ${tools.length} tools, every schema clean in the inspector's strict run`);
