#!/usr/bin/env bash
# Parses every Oracle form of the program's statements (tests/statements.txt,
# kept up to date by StatementListTest) with a PL/SQL grammar: the npm
# package dt-sql-parser at 4.0.0-beta.4.16 (later versions dropped its
# PL/SQL grammar), bundled with esbuild because node's ESM loader cannot
# load it as it stands. A text Oracle would refuse (a LIMIT, a PostgreSQL
# cast) fails. Works in build-oracle/; installs node and npm when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  scripts/install-deps.sh nodejs npm
fi
work=build-oracle
mkdir -p "$work"
cp tools/oracle-grammar/package.json tools/oracle-grammar/package-lock.json \
  tools/oracle-grammar/check.mjs "$work/"
(cd "$work" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
(cd "$work" && npx esbuild check.mjs --bundle --platform=node --log-level=warning \
  --outfile=check.cjs)
node "$work/check.cjs" tests/statements.txt
