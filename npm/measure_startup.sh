#!/usr/bin/env bash
# What the launcher costs at start-up: the time to the end of a session of
# one initialize line, for the executable started directly, through the
# launcher, and through npx, beside node starting and doing nothing.
#
# Usage: bash npm/measure_startup.sh [RUNS]    (after bash .ci/npm, whose
# scratch project in build/npm/scratch it measures; hyperfine from apt)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
scratch=$PWD/build/npm/scratch
[[ -d $scratch/node_modules/pellory-vantix ]] || { echo "run bash .ci/npm first" >&2; exit 1; }
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }

cd "$scratch"
server=$(node -p "require('pellory-vantix').serverPath()")
printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}' >initialize.jsonl

# hyperfine runs each command through sh and subtracts the time sh takes to
# start; stdin is the one line, stdout a pipe as under a real client.
hyperfine --shell=sh --warmup 10 --runs "$runs" --output=pipe \
  --command-name "executable directly" "'$server' <initialize.jsonl" \
  --command-name "node -e ''" "node -e '' <initialize.jsonl" \
  --command-name "launcher (node_modules/.bin/pellory-vantix)" "node_modules/.bin/pellory-vantix <initialize.jsonl" \
  --command-name "npx pellory-vantix" "npx --offline pellory-vantix <initialize.jsonl"
