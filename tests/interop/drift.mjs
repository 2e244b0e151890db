// Prints, per column of the client atlas, the version of its library that
// the lock files pin and the newest its registry serves, so that a library
// that has moved on is seen before its users meet it. It only reports: it
// never fails (a registry it cannot ask shows "?").
//
//   tests/interop/drift            (or: node tests/interop/drift.mjs)
//
// A column is an entry of CLIENTS (atlas_cases.mjs); its registry's lock file
// is read by atlas_versions.mjs. A registry of another language is an entry
// of NEWEST below (and of LOCKS there): the command that asks the registry
// through its ordinary client, and how to read the newest version from what
// it prints.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CLIENTS } from './atlas_cases.mjs';
import { lockFileOf, lockedVersion } from './atlas_versions.mjs';

// A scratch folder to ask from: no project file there changes the answer.
const scratch = mkdtempSync(join(tmpdir(), 'vantix-drift-'));

export const NEWEST = {
  npm: {
    command: (name) => ['npm', ['view', name, 'version']],
    read: (out) => out.trim().split('\n').pop(),
  },
  pypi: {
    command: (name) => ['python3', ['-m', 'pip', 'index', 'versions', name]],
    read: (out) => /^\S+ \(([^)]+)\)/m.exec(out)?.[1],
  },
  crates: {
    command: (name) => ['cargo', ['info', '--quiet', name]],
    read: (out) => /^version: (\S+)/m.exec(out)?.[1],
  },
};

function newest(registry, name) {
  const ask = NEWEST[registry];
  if (ask === undefined) return '? (no registry client known)';
  const [program, args] = ask.command(name);
  const run = spawnSync(program, args, { cwd: scratch, encoding: 'utf8', timeout: 60_000 });
  if (run.status !== 0) return `? (${program}: ${(run.stderr || String(run.error ?? '')).trim().split('\n').pop()})`;
  return ask.read(run.stdout) ?? '? (not read)';
}

const rows = [['column', 'registry', 'package', 'pinned', 'newest', 'lock file']];
const seen = new Map();
for (const client of CLIENTS) {
  const registry = client.registry ?? 'npm';
  const key = `${registry} ${client.package}`;
  if (!seen.has(key)) seen.set(key, newest(registry, client.package));
  const pinned = lockedVersion(client) ?? '(not locked)';
  const latest = seen.get(key);
  const mark = latest.startsWith('?') || latest === pinned ? '' : '  <- moved on';
  rows.push([client.id, registry, client.package, pinned, latest + mark, lockFileOf(client)]);
}
rmSync(scratch, { recursive: true, force: true });

const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
for (const row of rows) console.log(row.map((text, column) => text.padEnd(widths[column])).join('  ').trimEnd());
