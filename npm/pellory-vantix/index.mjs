// The ES module face of index.cjs: one implementation, two module systems.
export {
  serverPath,
  faultsServerPath,
  reportPath,
  conformPath,
  readJournal,
  clientChecks,
  assertClientChecks,
  JournalError,
} from './index.cjs';
