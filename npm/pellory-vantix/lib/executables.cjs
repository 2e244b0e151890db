'use strict';
// Where the native executables of pellory-vantix are, for the platform this
// node runs on. Each supported platform has a package of its own
// (@pellory-vantix/<platform>-<arch>) that holds the executables in bin/ and
// declares `os` and `cpu`, so npm installs only the one that fits; this
// package lists all of them as optional dependencies.
//
// Resolution goes through require.resolve, which follows whatever layout the
// package manager chose (npm's flat node_modules, pnpm's nested symlinks,
// Yarn's Plug'n'Play), instead of guessing a node_modules path.
const fs = require('node:fs');
const path = require('node:path');

// Every platform a package is built for, keyed by `${process.platform}-${process.arch}`.
// `os` and `cpu` are the values npm compares with the installing machine.
const PLATFORMS = {
  'linux-x64': { os: 'linux', cpu: 'x64', suffix: '', title: 'Linux x86-64' },
  'linux-arm64': { os: 'linux', cpu: 'arm64', suffix: '', title: 'Linux arm64' },
  'win32-x64': { os: 'win32', cpu: 'x64', suffix: '.exe', title: 'Windows x86-64' },
};

// The executables a platform package may hold, by the name of the export
// that returns its path. Which of them a release holds is decided when the
// packages are assembled (only built executables are packed).
const EXECUTABLES = {
  serverPath: 'pellory_vantix',
  faultsServerPath: 'pellory_vantix_faults',
  reportPath: 'pellory_vantix_report',
  conformPath: 'pellory_vantix_conform',
};

const SCOPE = '@pellory-vantix';

function platformPackageName(key) {
  return `${SCOPE}/${key}`;
}

// The absolute path of executable `name` for the given platform and
// architecture (by default this process's). Throws an Error whose message
// says what is missing and what to do about it.
function executablePath(name, platform = process.platform, arch = process.arch) {
  const key = `${platform}-${arch}`;
  const target = Object.hasOwn(PLATFORMS, key) ? PLATFORMS[key] : undefined;
  if (target === undefined) {
    throw new Error(
      `pellory-vantix: no ${name} executable for ${key}; ` +
        `there are packages for ${Object.keys(PLATFORMS).join(', ')}. ` +
        'On other systems build it from source (see docs/install.md in the project) ' +
        'and start the built executable directly.',
    );
  }
  const packageName = platformPackageName(key);
  let manifest;
  try {
    manifest = require.resolve(`${packageName}/package.json`);
  } catch {
    throw new Error(
      `pellory-vantix: the package ${packageName}, which holds the executables for ${key}, ` +
        'is not installed. It is an optional dependency of pellory-vantix, and npm skips those ' +
        'when installing with --omit=optional or --no-optional, and some versions when the ' +
        'lock file was made on another platform. Reinstall pellory-vantix with optional dependencies ' +
        `(or add ${packageName} of the same version to your dependencies).`,
    );
  }
  const file = path.join(path.dirname(manifest), 'bin', name + target.suffix);
  if (!fs.existsSync(file)) {
    throw new Error(
      `pellory-vantix: this release has no ${name} executable ` +
        `(${packageName} holds no ${name}${target.suffix}; looked for ${file}).`,
    );
  }
  return file;
}

module.exports = { PLATFORMS, EXECUTABLES, SCOPE, platformPackageName, executablePath };
