// Parses every Oracle form listed in a statements file (lines "oracle: ...",
// see tests/statements.txt) with the PL/SQL grammar of dt-sql-parser, and
// fails when one does not parse. ODBC's "?" placeholders are given to the
// grammar as the binds ":p1", ":p2", ... that Oracle itself would see.
// Before the list, two texts Oracle refuses must be refused here too, so
// that a grammar that takes anything cannot pass the check.
import { readFileSync } from 'node:fs';
import { PLSQL } from 'dt-sql-parser/dist/parser/plsql';

const parser = new PLSQL();

function binds(text) {
  let n = 0;
  let out = '';
  let quote = false;
  for (const c of text) {
    if (c === "'") quote = !quote;
    out += !quote && c === '?' ? `:p${++n}` : c;
  }
  return out;
}

function errors(text) {
  return parser.validate(binds(text));
}

for (const bad of ['select UbgUbg from Kvs521Ubg limit 5',
                   'select UbgUbg::text from Kvs521Ubg where UbgDwn = ?']) {
  if (errors(bad).length === 0) {
    console.error(`the grammar took a text Oracle refuses: ${bad}`);
    process.exit(2);
  }
}

const file = process.argv[2];
const texts = readFileSync(file, 'latin1').split('\n')
  .filter((l) => l.startsWith('oracle: ') && l !== 'oracle: (not sent)')
  .map((l) => l.slice('oracle: '.length));
let failed = 0;
for (const text of texts) {
  const found = errors(text);
  if (found.length > 0) {
    failed += 1;
    console.error(`does not parse as Oracle SQL: ${text}`);
    for (const e of found) console.error(`  ${e.message} (at ${e.startLine}:${e.startColumn})`);
  }
}
console.log(`oracle grammar: ${texts.length - failed} of ${texts.length} statements parse`);
process.exit(failed === 0 ? 0 : 1);
