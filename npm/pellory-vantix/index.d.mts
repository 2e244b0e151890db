// Types for `import ... from 'pellory-vantix'`: the same as for require().
export * from './index.js';
