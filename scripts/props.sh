#!/usr/bin/env bash
# The property suites (tests/props/) with more cases than CI runs:
#
#   scripts/props.sh [N [SEED]]   N cases per property (default 2000), on the
#                                 embedded database and on a PostgreSQL server
#                                 of its own (scripts/pg-server.sh), from SEED
#                                 (default: a new one each run)
#
# Builds the Release tree build-release/ first. A failing property prints
# its case, shrunk, and the RC_PARAMS line that reproduces it; run that line
# with build-release/velmarkon-props (add VK_TEST_BACKEND=postgresql and the
# server's env.sh for the server), and keep the case in CounterexampleTest.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
cases=${1:-2000}
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}

scripts/install-deps.sh librapidcheck-dev odbc-postgresql postgresql
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release -j2 --target velmarkon-props

echo "== properties on the embedded database: $cases cases each, seed $seed"
RC_PARAMS="seed=$seed max_success=$cases" build-release/velmarkon-props 2>/dev/null

pgdir=$(mktemp -d /tmp/vkprops.XXXXXX)
trap '"$top/scripts/pg-server.sh" destroy "$pgdir"' EXIT
scripts/pg-server.sh start "$pgdir"
echo "== properties on PostgreSQL: $cases cases each, seed $seed"
(
  # shellcheck source=/dev/null
  . "$pgdir/env.sh"
  VK_TEST_BACKEND=postgresql RC_PARAMS="seed=$seed max_success=$cases" \
    build-release/velmarkon-props 2>/dev/null
)
