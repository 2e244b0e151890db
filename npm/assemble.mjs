#!/usr/bin/env node
// Lays out the npm packages of pellory-vantix, ready for `npm pack`, from
// built executables:
//
//   node npm/assemble.mjs --out DIR --build linux-x64=build/release [--build win32-x64=build/windows-x64 ...]
//
// writes DIR/pellory-vantix (the launcher and the exports) and DIR/<platform>
// for every --build given (the executables, as @pellory-vantix/<platform>).
// A build directory is a CMake binary directory: executable X is taken from
// src/bin/X/X (X.exe on Windows) when it was built, so a platform package
// holds whichever of the executables exist, and every platform package must
// hold the same ones. The version of every package is the project's, from
// CMakeLists.txt; every package carries the project's LICENSE.
//
// Prints one line per package: its platform ("main" for pellory-vantix),
// its directory, and the executables it holds.
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { PLATFORMS, EXECUTABLES, platformPackageName } = require('./pellory-vantix/lib/executables.cjs');

const REPOSITORY_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const MAIN_SOURCE = path.join(REPOSITORY_ROOT, 'npm', 'pellory-vantix');
const LICENSE_FILE = path.join(REPOSITORY_ROOT, 'LICENSE');
const SERVER = EXECUTABLES.serverPath;

function die(message) {
  process.stderr.write(`assemble: ${message}\n`);
  process.exit(2);
}

// The VERSION of the project() call in the top CMakeLists.txt: the one place
// the version is written.
function projectVersion() {
  const text = fs.readFileSync(path.join(REPOSITORY_ROOT, 'CMakeLists.txt'), 'utf8');
  const match = /^project\(\s*pellory_vantix\b[^)]*?\bVERSION\s+(\d+\.\d+\.\d+)\b/m.exec(text);
  if (!match) die('no project(pellory_vantix VERSION x.y.z ...) in CMakeLists.txt');
  return match[1];
}

function parseBuilds(values) {
  const builds = new Map();
  for (const value of values) {
    const [key, directory] = value.split(/=(.*)/s, 2);
    if (!Object.hasOwn(PLATFORMS, key)) {
      die(`--build ${value}: no platform ${key} (known: ${Object.keys(PLATFORMS).join(', ')})`);
    }
    if (!directory) die(`--build ${value}: give PLATFORM=BUILD_DIRECTORY`);
    builds.set(key, path.resolve(directory));
  }
  return builds;
}

function writeJson(file, value) {
  fs.writeFileSync(file, `${JSON.stringify(value, null, 2)}\n`);
}

// Copies the executables the build holds into DIR/bin, executable for all.
function copyExecutables(buildDirectory, suffix, packageDirectory) {
  const held = [];
  fs.mkdirSync(path.join(packageDirectory, 'bin'));
  for (const name of Object.values(EXECUTABLES)) {
    const file = name + suffix;
    const built = path.join(buildDirectory, 'src', 'bin', name, file);
    if (!fs.existsSync(built)) continue;
    const packed = path.join(packageDirectory, 'bin', file);
    fs.copyFileSync(built, packed);
    fs.chmodSync(packed, 0o755);
    held.push(name);
  }
  return held;
}

function assemblePlatform(key, buildDirectory, out, version) {
  const { os, cpu, suffix, title } = PLATFORMS[key];
  const name = platformPackageName(key);
  const directory = path.join(out, key);
  fs.mkdirSync(directory);
  const held = copyExecutables(buildDirectory, suffix, directory);
  if (!held.includes(SERVER)) die(`${buildDirectory} has no src/bin/${SERVER}/${SERVER}${suffix}: build it first`);
  writeJson(path.join(directory, 'package.json'), {
    name,
    version,
    description: `The ${title} executables of pellory-vantix, a stub MCP server for testing MCP clients`,
    license: 'MIT',
    os: [os],
    cpu: [cpu],
    files: ['bin/'],
    // Yarn Plug'n'Play: keep the package unpacked on disk, so the executables can run.
    preferUnplugged: true,
  });
  fs.writeFileSync(
    path.join(directory, 'README.md'),
    `# ${name}\n\n` +
      `The ${title} executables of the \`pellory-vantix\` package: ` +
      `${held.map((executable) => `\`bin/${executable}${suffix}\``).join(', ')}.\n\n` +
      'Install `pellory-vantix` instead: it depends on this package (optionally, for ' +
      `${os} on ${cpu} only), starts the executable with \`npx pellory-vantix\`, and gives ` +
      'its path to test suites with `serverPath()`.\n',
  );
  fs.copyFileSync(LICENSE_FILE, path.join(directory, 'LICENSE'));
  return held;
}

// The main package: its sources as they are in the repository, plus the
// version, an optional dependency on every platform package, and only the
// `bin` entries whose executable the platform packages hold.
function assembleMain(out, version, executables) {
  const directory = path.join(out, 'pellory-vantix');
  const manifest = JSON.parse(fs.readFileSync(path.join(MAIN_SOURCE, 'package.json'), 'utf8'));
  fs.mkdirSync(directory);
  for (const entry of [...manifest.files, 'README.md']) {
    fs.cpSync(path.join(MAIN_SOURCE, entry), path.join(directory, entry), { recursive: true });
  }
  fs.copyFileSync(LICENSE_FILE, path.join(directory, 'LICENSE'));

  // Command pellory-vantix-faults starts executable pellory_vantix_faults.
  const bin = {};
  for (const [command, script] of Object.entries(manifest.bin)) {
    if (executables.includes(command.replaceAll('-', '_'))) bin[command] = script;
  }
  const optionalDependencies = {};
  for (const key of Object.keys(PLATFORMS)) optionalDependencies[platformPackageName(key)] = version;
  writeJson(path.join(directory, 'package.json'), {
    name: manifest.name,
    version,
    ...manifest,
    bin,
    optionalDependencies,
  });
  return directory;
}

function main() {
  const { values } = parseArgs({
    options: { out: { type: 'string' }, build: { type: 'string', multiple: true, default: [] } },
  });
  if (!values.out) die('give --out DIRECTORY');
  const builds = parseBuilds(values.build);
  if (builds.size === 0) die('give at least one --build PLATFORM=BUILD_DIRECTORY');
  if (!fs.existsSync(LICENSE_FILE)) die(`no ${LICENSE_FILE}`);

  const version = projectVersion();
  const out = path.resolve(values.out);
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });

  let executables;
  for (const [key, buildDirectory] of builds) {
    const held = assemblePlatform(key, buildDirectory, out, version);
    if (executables !== undefined && held.join() !== executables.join()) {
      die(`${key} holds ${held.join(', ')}, but another platform holds ${executables.join(', ')}`);
    }
    executables = held;
    console.log(`${key}\t${path.join(out, key)}\t${held.join(' ')}`);
  }
  console.log(`main\t${assembleMain(out, version, executables)}\t${executables.join(' ')}`);
}

main();
