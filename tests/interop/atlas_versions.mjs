// The version of each atlas column's library, as its language's lock file
// pins it: npm's package-lock.json, PyPI's sdk_drivers/requirements.txt,
// crates.io's sdk_drivers/rust_rmcp/Cargo.lock, the Go drivers' go.mod, the
// Java driver's pom. atlas_doc.mjs names these
// versions; drift.mjs compares them with the registries' newest. A registry
// of another language is a new entry of LOCKS.
//
// Imports no client library: it reads the lock files as text.
import { readFileSync } from 'node:fs';

const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');

// `name==version` lines of a pip requirements file (hashes and comments
// aside), names normalized as PyPI does (PEP 503).
const pypiName = (name) => name.toLowerCase().replace(/[-_.]+/g, '-');
function requirementsPins(text) {
  const pins = {};
  for (const line of text.split('\n')) {
    const match = /^([A-Za-z0-9][A-Za-z0-9._-]*)==([^\s;\\]+)/.exec(line);
    if (match) pins[pypiName(match[1])] = match[2];
  }
  return pins;
}

// The [[package]] entries of a Cargo.lock that come from a registry.
function cargoLockPins(text) {
  const pins = {};
  for (const block of text.split('[[package]]').slice(1)) {
    const name = /^name = "([^"]+)"/m.exec(block)?.[1];
    const version = /^version = "([^"]+)"/m.exec(block)?.[1];
    if (name && version && /^source = "registry\+/m.test(block)) pins[name] = version;
  }
  return pins;
}

// The modules a go.mod requires: `module version` lines inside its require
// blocks (go.sum pins their content).
function goModRequires(text) {
  return Object.fromEntries([...text.matchAll(/^\s*(\S+)\s+(v\d\S*)/gm)].map(([, module, version]) => [module, version]));
}

// Each registry: its lock file (relative to this module), and how to read a
// package's pinned version from it.
export const LOCKS = {
  npm: {
    file: './package-lock.json',
    version(text, name) {
      return JSON.parse(text).packages[`node_modules/${name}`]?.version;
    },
  },
  pypi: {
    file: './sdk_drivers/requirements.txt',
    version: (text, name) => requirementsPins(text)[pypiName(name)],
  },
  crates: {
    file: './sdk_drivers/rust_rmcp/Cargo.lock',
    version: (text, name) => cargoLockPins(text)[name],
  },
  go: {
    file: './sdk_drivers/go/go.mod',
    version: (text, name) => goModRequires(text)[name],
  },
  // The Java driver's pom fixes every version; the SDK's is its
  // `mcp.version` property.
  maven: {
    file: './sdk_drivers/java-sdk/pom.xml',
    version: (text) => /<mcp\.version>([^<]+)<\/mcp\.version>/.exec(text)?.[1],
  },
};

const texts = new Map();
// The version a client's lock file pins, or undefined.
export function lockedVersion({ registry = 'npm', package: name }) {
  const lock = LOCKS[registry];
  if (lock === undefined) throw new Error(`no lock file known for the registry ${registry}`);
  if (!texts.has(registry)) texts.set(registry, read(lock.file));
  return lock.version(texts.get(registry), name);
}

// The lock file of a client, from the interop folder.
export const lockFileOf = ({ registry = 'npm' }) => LOCKS[registry].file.replace(/^\.\//, '');
