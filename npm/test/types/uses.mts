// Compiled by .ci/npm in a project with the package installed: its types as
// an ES module sees them.
import { faultsServerPath, serverPath } from 'pellory-vantix';

export const server: string = serverPath();
export const faults: string = faultsServerPath();
// @ts-expect-error: the exports are functions that return paths, not paths.
export const notAPath: string = serverPath;
