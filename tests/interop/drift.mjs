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
import { fileURLToPath } from 'node:url';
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
  go: {
    command: (name) => ['go', ['list', '-m', '-json', `${name}@latest`]],
    read: (out) => /"Version":\s*"([^"]+)"/.exec(out)?.[1],
  },
  // Maven has no "newest version" query of its own: the versions plugin
  // (its version fixed here) compares the driver's pom with the registry.
  maven: {
    command: () => [
      'mvn',
      ['-B', '-f', fileURLToPath(new URL('./sdk_drivers/java-sdk/pom.xml', import.meta.url)),
        'org.codehaus.mojo:versions-maven-plugin:2.18.0:display-dependency-updates'],
    ],
    read: (out, name, pinned) => {
      const moved = new RegExp(`${name.replace(/[.]/g, '\\.')} \\.*\\s*\\S+ -> (\\S+)`).exec(out)?.[1];
      if (moved !== undefined) return moved;
      return /BUILD SUCCESS/.test(out) ? pinned : undefined;
    },
  },
};

function newest(registry, name, pinned) {
  const ask = NEWEST[registry];
  if (ask === undefined) return '? (no registry client known)';
  const [program, args] = ask.command(name);
  const run = spawnSync(program, args, { cwd: scratch, encoding: 'utf8', timeout: 60_000 });
  if (run.status !== 0) return `? (${program}: ${(run.stderr || String(run.error ?? '')).trim().split('\n').pop()})`;
  return ask.read(run.stdout, name, pinned) ?? '? (not read)';
}

const rows = [['column', 'registry', 'package', 'pinned', 'newest', 'lock file']];
const seen = new Map();
for (const client of CLIENTS) {
  const registry = client.registry ?? 'npm';
  const key = `${registry} ${client.package}`;
  const pinned = lockedVersion(client) ?? '(not locked)';
  if (!seen.has(key)) seen.set(key, newest(registry, client.package, pinned));
  const latest = seen.get(key);
  const mark = latest.startsWith('?') || latest === pinned ? '' : '  <- moved on';
  rows.push([client.id, registry, client.package, pinned, latest + mark, lockFileOf(client)]);
}
rmSync(scratch, { recursive: true, force: true });

const widths = rows[0].map((_, column) => Math.max(...rows.map((row) => row[column].length)));
for (const row of rows) console.log(row.map((text, column) => text.padEnd(widths[column])).join('  ').trimEnd());
