// A node_modules laid out as npm would install pellory-vantix, made of the
// package's sources and platform packages whose executables are whatever a
// test wants: the launcher and the exports run as installed, with no build.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const MAIN_SOURCE = fileURLToPath(new URL('../pellory-vantix/', import.meta.url));
const require = createRequire(import.meta.url);
export const { PLATFORMS } = require('../pellory-vantix/lib/executables.cjs');

// A stand-in for a server executable, steered by FAKE_ACTION:
//   arguments    writes each argument followed by a NUL byte
//   environment  writes the whole environment, NUL-separated
//   streams      copies standard input to standard output, then writes to standard error
//   exit         exits with FAKE_STATUS
//   signal       kills itself with FAKE_SIGNAL (no core file)
//   wait         writes its process id and a line feed, then sleeps, as sleep(1),
//                until a signal ends it
export const FAKE_SERVER = `#!/bin/sh
case "$FAKE_ACTION" in
  arguments) for argument in "$@"; do printf '%s\\0' "$argument"; done ;;
  environment) exec env -0 ;;
  streams) cat && printf 'to standard error' >&2 ;;
  exit) exit "$FAKE_STATUS" ;;
  signal) ulimit -c 0; kill -s "$FAKE_SIGNAL" $$ ;;
  wait) echo $$ && exec sleep 30 ;;
esac
`;

// Makes a temporary directory holding node_modules/pellory-vantix and, for
// each key of `platforms` (such as 'linux-x64'), node_modules/@pellory-vantix/<key>
// whose bin/ holds the files given for it: { pellory_vantix: text, ... }, the
// platform's suffix added to the names. Returns the directory; `remove()`
// deletes it.
export function fakeInstall(platforms) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'pellory-vantix-test-'));
  const modules = path.join(root, 'node_modules');
  fs.cpSync(MAIN_SOURCE, path.join(modules, 'pellory-vantix'), { recursive: true });
  for (const [key, files] of Object.entries(platforms)) {
    const directory = path.join(modules, '@pellory-vantix', key);
    fs.mkdirSync(path.join(directory, 'bin'), { recursive: true });
    fs.writeFileSync(
      path.join(directory, 'package.json'),
      JSON.stringify({ name: `@pellory-vantix/${key}`, version: '0.0.0' }),
    );
    for (const [name, text] of Object.entries(files)) {
      fs.writeFileSync(path.join(directory, 'bin', name + PLATFORMS[key].suffix), text, { mode: 0o755 });
    }
  }
  return {
    root,
    main: path.join(modules, 'pellory-vantix'),
    platformPackage: (key) => path.join(modules, '@pellory-vantix', key),
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
}
