// The ES module face of index.cjs: one implementation, two module systems.
export { serverPath, faultsServerPath } from './index.cjs';
