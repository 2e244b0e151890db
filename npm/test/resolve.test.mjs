// Which executable serverPath() and faultsServerPath() name on each platform,
// and what they say when there is none. process.platform and process.arch
// are faked, so every row runs on any machine.
import assert from 'node:assert/strict';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { fakeInstall } from './fake_install.mjs';

// Runs `body` with process.platform and process.arch reading as given.
function asIf(platform, arch, body) {
  const saved = ['platform', 'arch'].map((name) => [name, Object.getOwnPropertyDescriptor(process, name)]);
  Object.defineProperty(process, 'platform', { value: platform, configurable: true });
  Object.defineProperty(process, 'arch', { value: arch, configurable: true });
  try {
    return body();
  } finally {
    for (const [name, descriptor] of saved) Object.defineProperty(process, name, descriptor);
  }
}

const SUPPORTED = [
  { platform: 'linux', arch: 'x64', file: '@pellory-vantix/linux-x64/bin/pellory_vantix' },
  { platform: 'linux', arch: 'arm64', file: '@pellory-vantix/linux-arm64/bin/pellory_vantix' },
  { platform: 'win32', arch: 'x64', file: '@pellory-vantix/win32-x64/bin/pellory_vantix.exe' },
];

// Platforms node runs on that have no package: macOS, Windows on ARM,
// 32-bit and other Linux CPUs, the BSDs, and names that are properties of
// every object.
const UNSUPPORTED = [
  ['darwin', 'arm64'],
  ['darwin', 'x64'],
  ['win32', 'arm64'],
  ['win32', 'ia32'],
  ['linux', 'ia32'],
  ['linux', 'arm'],
  ['linux', 'riscv64'],
  ['freebsd', 'x64'],
  ['openbsd', 'x64'],
  ['aix', 'ppc64'],
  ['constructor', 'x64'],
  ['__proto__', ''],
];

describe('with every platform package installed', () => {
  let install;
  let exports;
  before(() => {
    install = fakeInstall({
      'linux-x64': { pellory_vantix: '', pellory_vantix_faults: '', pellory_vantix_report: '', pellory_vantix_conform: '' },
      'linux-arm64': { pellory_vantix: '', pellory_vantix_faults: '', pellory_vantix_report: '', pellory_vantix_conform: '' },
      'win32-x64': { pellory_vantix: '', pellory_vantix_faults: '', pellory_vantix_report: '', pellory_vantix_conform: '' },
    });
    exports = createRequire(path.join(install.root, 'test.js'))('pellory-vantix');
  });
  after(() => install.remove());

  for (const { platform, arch, file } of SUPPORTED) {
    test(`${platform} ${arch}: ${file} and its faults and report siblings`, () => {
      const modules = path.join(install.root, 'node_modules');
      assert.equal(
        asIf(platform, arch, () => exports.serverPath()),
        path.join(modules, file),
      );
      assert.equal(
        asIf(platform, arch, () => exports.faultsServerPath()),
        path.join(modules, file.replace('pellory_vantix', 'pellory_vantix_faults')),
      );
      assert.equal(
        asIf(platform, arch, () => exports.reportPath()),
        path.join(modules, file.replace('pellory_vantix', 'pellory_vantix_report')),
      );
      assert.equal(
        asIf(platform, arch, () => exports.conformPath()),
        path.join(modules, file.replace('pellory_vantix', 'pellory_vantix_conform')),
      );
    });
  }

  for (const [platform, arch] of UNSUPPORTED) {
    test(`${platform} ${arch}: no package, and the message says which there are`, () => {
      assert.throws(() => asIf(platform, arch, () => exports.serverPath()), {
        message:
          `pellory-vantix: no pellory_vantix executable for ${platform}-${arch}; ` +
          'there are packages for linux-x64, linux-arm64, win32-x64. On other systems build it ' +
          'from source (see docs/install.md in the project) and start the built executable directly.',
      });
    });
  }

  test('the ES module exports are the same functions', async () => {
    const esm = await import(pathToFileURL(path.join(install.main, 'index.mjs')).href);
    assert.equal(esm.serverPath, exports.serverPath);
    assert.equal(esm.faultsServerPath, exports.faultsServerPath);
    for (const name of ['reportPath', 'conformPath', 'readJournal', 'clientChecks', 'assertClientChecks', 'JournalError']) {
      assert.equal(esm[name], exports[name], name);
    }
  });
});

describe('with only some of it installed', () => {
  let install;
  let exports;
  before(() => {
    install = fakeInstall({ 'linux-x64': { pellory_vantix: '' } });
    exports = createRequire(path.join(install.root, 'test.js'))('pellory-vantix');
  });
  after(() => install.remove());

  test('a supported platform whose package was left out names the package and the cause', () => {
    assert.throws(() => asIf('linux', 'arm64', () => exports.serverPath()), {
      message: /^pellory-vantix: the package @pellory-vantix\/linux-arm64, which holds the executables for linux-arm64, is not installed\. It is an optional dependency .*--omit=optional/,
    });
  });

  test('an executable this release does not hold is named, with where it was looked for', () => {
    const looked = path.join(install.platformPackage('linux-x64'), 'bin', 'pellory_vantix_faults');
    assert.throws(() => asIf('linux', 'x64', () => exports.faultsServerPath()), {
      message:
        'pellory-vantix: this release has no pellory_vantix_faults executable ' +
        `(@pellory-vantix/linux-x64 holds no pellory_vantix_faults; looked for ${looked}).`,
    });
    assert.equal(
      asIf('linux', 'x64', () => exports.serverPath()),
      path.join(install.platformPackage('linux-x64'), 'bin', 'pellory_vantix'),
    );
  });
});
