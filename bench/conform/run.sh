#!/usr/bin/env bash
# Benchmarks pellory_vantix_conform, printing figures (nothing is asserted):
#
#   1. its own time per scenario, with a client that exits at once, over the
#      whole catalogue (--jobs 1): starting the scenario, judging it;
#   2. its own time on a session, scenario `none`: the runner's wall time
#      beyond that of the same client run alone against the same companion,
#      the client being a shell that pipes one whole session into the server;
#   3. the whole catalogue through the Python example client at --jobs 2,
#      against the sum of the scenarios' own times (each scenario's time as
#      the JUnit output gives it: almost all of it the waits the scenario
#      asks for, a delay, a timeout, a server that must be ended).
#
#   bench/conform/run.sh              # 20 rounds of (2)
#   ROUNDS=50 PYTHON=/usr/bin/python3 bench/conform/run.sh
#
# Builds the release runner and companion in build/bench-release.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec </dev/null

rounds=${ROUNDS:-20}
python=${PYTHON:-python3}
build=build/bench-release
[[ -f $build/CMakeCache.txt ]] || cmake --preset release -B "$build" >/dev/null
# Quiet unless it fails: then again, with its output.
cmake --build "$build" -j2 --target pellory_vantix_conform pellory_vantix_faults >/dev/null 2>&1 ||
  cmake --build "$build" -j2 --target pellory_vantix_conform pellory_vantix_faults
runner=$PWD/$build/src/bin/pellory_vantix_conform/pellory_vantix_conform
companion=$PWD/$build/src/bin/pellory_vantix_faults/pellory_vantix_faults
conform() { "$runner" --companion "$companion" "$@"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

now_ns() { date +%s%N; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
# Mean and median of the numbers on standard input (ms).
summary() { sort -n | awk '{ v[NR] = $1; s += $1 } END { printf "mean %.1f ms, median %.1f ms", s / NR, v[int((NR + 1) / 2)] }'; }

printf '# pellory_vantix_conform benchmark\n\n'
printf -- '- machine: %s, %s cores, load %s\n' "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)" \
  "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf -- '- commit: %s\n' "$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
scenarios=$("$runner" list | grep -c '^[a-z]')
printf -- '- catalogue: %s scenarios\n\n' "$scenarios"

# --- 1. A client that exits at once ------------------------------------------
start=$(now_ns)
conform --jobs 1 -- true >/dev/null 2>&1 || true
total=$(($(now_ns) - start))
printf '## 1. Runner time per scenario, a client that exits at once (--jobs 1)\n\n'
printf 'whole catalogue %s ms: %s ms per scenario\n\n' "$(ms $total)" "$(ms $((total / scenarios)))"

# --- 2. One session: the runner's time beyond the client's --------------------
printf '%s\n' \
  '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}}' \
  '{"jsonrpc":"2.0","method":"notifications/initialized"}' \
  '{"jsonrpc":"2.0","id":2,"method":"tools/list"}' \
  '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{"text":"conformance none"}}}' \
  >"$scratch/session.jsonl"
# The client: the session piped into the server named by its last argument.
client=(sh -c 'exec "$1" <"$0" >/dev/null' "$scratch/session.jsonl")
# The same server the runner makes for `none`: the companion, legacy era, a journal.
mkdir -p "$scratch/alone"
printf '#!/bin/sh\nexec %s --journal %s/%%p.ndjson --era legacy\n' "$companion" "$scratch/alone" >"$scratch/server"
chmod +x "$scratch/server"
: >"$scratch/with-runner"
: >"$scratch/alone-times"
for ((round = 0; round < rounds; round++)); do
  start=$(now_ns)
  "${client[@]}" "$scratch/server"
  ms $(($(now_ns) - start)) >>"$scratch/alone-times"
  echo >>"$scratch/alone-times"
  start=$(now_ns)
  conform --scenario none -- "${client[@]}" >/dev/null 2>&1 || true
  ms $(($(now_ns) - start)) >>"$scratch/with-runner"
  echo >>"$scratch/with-runner"
done
alone=$(summary <"$scratch/alone-times")
with=$(summary <"$scratch/with-runner")
beyond=$(paste "$scratch/with-runner" "$scratch/alone-times" | awk '{ print $1 - $2 }' | summary)
printf '## 2. One session (scenario none), %s rounds\n\n' "$rounds"
printf '| | time |\n|---|---|\n'
printf '| the client alone | %s |\n| through the runner | %s |\n| the runner beyond the client (goal <= 20 ms) | %s |\n\n' \
  "$alone" "$with" "$beyond"

# --- 3. The catalogue through the Python example at --jobs 2 -------------------
start=$(now_ns)
conform --jobs 2 --junit "$scratch/python.xml" \
  --expected-failures examples/clients/python-stdlib/expected-failures.yml \
  -- "$python" examples/clients/python-stdlib/client.py >/dev/null 2>&1 || true
wall=$(($(now_ns) - start))
own=$(grep -o '<testcase [^>]*time="[0-9.]*"' "$scratch/python.xml" |
  sed 's/.*time="\([0-9.]*\)"/\1/' | awk '{ s += $1 } END { printf "%.1f", s * 1000 }')
printf '## 3. The whole catalogue through the Python example client (--jobs 2)\n\n'
printf '| | time |\n|---|---|\n'
printf '| wall time | %s ms |\n| sum of the scenarios'"'"' own times | %s ms |\n' "$(ms $wall)" "$own"
awk -v w="$(ms $wall)" -v o="$own" 'BEGIN { printf "| wall time / (sum / 2) | %.2f |\n", w / (o / 2) }'
