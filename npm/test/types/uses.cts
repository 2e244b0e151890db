// Compiled by .ci/npm in a project with the package installed: its types as
// a CommonJS module sees them.
import pelloryVantix = require('pellory-vantix');

export const server: string = pelloryVantix.serverPath();
export const faults: string = pelloryVantix.faultsServerPath();
// @ts-expect-error: the exports are functions that return paths, not paths.
export const notAPath: string = pelloryVantix.serverPath;
