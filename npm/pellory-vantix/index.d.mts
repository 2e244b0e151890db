// Types for `import ... from 'pellory-vantix'`: the same as for require().
export { serverPath, faultsServerPath } from './index.js';
