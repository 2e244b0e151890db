// The runner's catalogue and the client atlas's cases are one list: every
// atlas case (tests/interop/atlas_cases.mjs, its era rows from
// era_cases.mjs) is a scenario of `pellory_vantix_conform list --json` with
// the same era and faults, in the same section, and every scenario is an
// atlas case. The era rows keep their atlas id: era-<id>. Run as
//   node catalogue_agrees.mjs PATH/TO/pellory_vantix_conform
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { CASES } from '../interop/atlas_cases.mjs';

const runner = process.argv[2];
const scenarios = JSON.parse(execFileSync(runner, ['list', '--json'], { encoding: 'utf8' }));

// A plan: the section, the era and the faults (an atlas row of both sections
// may share era and faults).
const plan = (section, era, faults) => JSON.stringify([section, era, ...faults]);
const byPlan = new Map();
for (const scenario of scenarios) {
  assert.match(scenario.name, /^[a-z0-9-]+$/, `a scenario name is a slug: ${scenario.name}`);
  const key = plan(scenario.suites[0], scenario.era, scenario.faults);
  assert.ok(!byPlan.has(key), `two scenarios with one plan: ${byPlan.get(key)?.name}, ${scenario.name}`);
  byPlan.set(key, scenario);
}

const matched = new Set();
for (const testCase of CASES) {
  const args = [...testCase.args];
  const era = args[0] === '--era' ? args.splice(0, 2)[1] : 'legacy';
  const scenario = byPlan.get(plan(testCase.section, era, args));
  assert.ok(scenario, `atlas case ${testCase.section}/${testCase.action} ${JSON.stringify(testCase.args)} has no scenario`);
  if (testCase.section === 'eras') assert.equal(scenario.name, `era-${testCase.action}`);
  matched.add(scenario.name);
}
for (const scenario of scenarios) {
  assert.ok(matched.has(scenario.name), `scenario ${scenario.name} is no atlas case`);
}
console.log(`${scenarios.length} scenarios, ${CASES.length} atlas cases: one list`);
