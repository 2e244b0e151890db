// The era recipes of docs/eras.md and of the companion's man page are the
// command lines the atlas runs (era_cases.mjs), so that no document gives a
// recipe that no test has run, and the two never give different ones.
//
//   node era_recipes_agree.mjs PROJECT_SOURCE_DIR
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { argv, exit, stderr } from 'node:process';
import { CASES } from './era_cases.mjs';

const project = argv[2] ?? '.';
const known = new Set(CASES.map((c) => JSON.stringify(c.args)));

// A command line's words, with single-quoted words as one (the only quoting
// the recipes use).
function words(command) {
  return [...command.matchAll(/'([^']*)'|(\S+)/g)].map((m) => m[1] ?? m[2]);
}

// `pellory_vantix_faults --era ...` in the recipe table's code spans.
function documentRecipes(text) {
  const table = text.slice(text.indexOf('| Recipe |'));
  const rows = table.split('\n').filter((line) => line.startsWith('|'));
  return rows.flatMap((row) =>
    [...row.matchAll(/`(pellory_vantix_faults --era [^`]*)`/g)].map((m) => m[1]));
}

// Every `pellory_vantix_faults --era ...` of the man page's literal displays,
// continuation lines joined and roff escapes undone.
function manualRecipes(text) {
  const joined = text.replace(/ \\e\n\s*/g, ' ');
  return joined
    .split('\n')
    .filter((line) => line.startsWith('pellory_vantix_faults \\-\\-era '))
    .map((line) => line.replaceAll('\\-', '-').replaceAll('\\e', '\\'));
}

const sources = [
  ['docs/eras.md', documentRecipes(readFileSync(join(project, 'docs/eras.md'), 'utf8'))],
  ['man/pellory_vantix_faults.1', manualRecipes(readFileSync(join(project, 'man/pellory_vantix_faults.1'), 'utf8'))],
];
const failures = [];
for (const [source, recipes] of sources) {
  if (recipes.length < 10) failures.push(`${source}: only ${recipes.length} recipes found`);
  for (const recipe of recipes) {
    const args = words(recipe).slice(1);
    if (!known.has(JSON.stringify(args))) failures.push(`${source}: ${recipe} is no case of era_cases.mjs`);
  }
}
if (failures.length) {
  stderr.write(`${failures.join('\n')}\n`);
  exit(1);
}
