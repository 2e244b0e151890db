#!/usr/bin/env bash
# The stdio benchmark from a fresh clone: builds the release server, the
# driver and the floor, installs the TypeScript SDK peer, runs the four
# workloads and prints the tables (also kept in bench/stdio/build/latest.md).
# Beside the server it measures the faults companion with no fault, in the
# legacy era ("legacy") and in the modern era ("modern", which opens with
# server/discover and sends _meta with every call), and the companion with
# its journal on ("journal", "journal-modern"), the journals written to a
# temporary directory that is removed at the end. A last run measures the
# peak memory of a 1,000,000-call session with and without the journal.
#
#   bench/stdio/run.sh [--quick] [--no-ts] [stdio_bench options...]
#
#   --quick   fewer and shorter runs (about a minute): for trying it out
#   --no-ts   leave out the TypeScript SDK peer (no node or npm needed)
#   anything else goes to the driver, e.g. --workloads w2,w3 --rounds 3;
#   run bench/stdio/build/stdio_bench without arguments for its options.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$here/build"
server_build="$root/build/bench-release"

quick=()
with_ts=1
passed=()
for arg in "$@"; do
  case "$arg" in
    --quick) quick=(--startup-rounds 10 --rounds 2 --big-line-rounds 1 --warmup 0
                    --requests 20000 --round-trips 2000) ;;
    --no-ts) with_ts=0 ;;
    *) passed+=("$arg") ;;
  esac
done

step() { echo "== $*" >&2; }

step "release server in ${server_build#"$root"/}"
(cd "$root" && cmake --preset release -B "$server_build" >/dev/null &&
  cmake --build "$server_build" --target pellory_vantix pellory_vantix_faults -j 2 >/dev/null)
server=$(find "$server_build" -type f -name pellory_vantix -perm -u+x -print -quit)
[[ -n "$server" ]] || { echo "run.sh: no pellory_vantix binary under $server_build" >&2; exit 1; }
faults=$(find "$server_build" -type f -name pellory_vantix_faults -perm -u+x -print -quit)
[[ -n "$faults" ]] || { echo "run.sh: no pellory_vantix_faults binary under $server_build" >&2; exit 1; }

step "driver and floor in ${out#"$root"/}"
mkdir -p "$out"
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -pthread \
  -o "$out/stdio_bench" "$here"/driver/*.cpp
# Static like the release server, so that neither pays for the dynamic loader
# at start-up and the floor stays the lower bound.
"${CC:-cc}" -std=c11 -O2 -Wall -Wextra -Wpedantic -static -o "$out/floor" "$here/peers/floor.c"

# The journals of the journal rows: out of the repository, removed at exit.
journals=$(mktemp -d "${TMPDIR:-/tmp}/vantix-bench-journals.XXXXXX")
trap 'rm -rf "$journals"' EXIT

servers=(--server "ours=$server" --server "legacy=$faults"
         --modern-server "modern=$faults --era modern"
         --server "journal=$faults --journal $journals/legacy-%p.ndjson"
         --modern-server "journal-modern=$faults --era modern --journal $journals/modern-%p.ndjson")
if ((with_ts)); then
  if [[ ! -f "$here/node_modules/.package-lock.json" ||
        "$here/package-lock.json" -nt "$here/node_modules/.package-lock.json" ]]; then
    step "npm ci for the TypeScript peer"
    (cd "$here" && npm ci --no-audit --no-fund >/dev/null)
  fi
  servers+=(--server "ts=node $here/peers/ts_echo_server.mjs")
fi

commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if ! git -C "$root" diff --quiet HEAD -- src CMakeLists.txt 2>/dev/null; then
  commit+=" (with uncommitted changes to the server)"
fi
cpu_model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p')
{
  echo "## stdio benchmark $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo
  echo "- machine: $cpu_model, $(nproc) cores, Linux $(uname -r)"
  echo "- commit: $commit"
  if ((with_ts)); then
    echo "- peers: floor (peers/floor.c), ts (TypeScript SDK $(cd "$here" &&
      node -p "require('./node_modules/@modelcontextprotocol/sdk/package.json').version"),"\
         "node $(node --version))"
  else
    echo "- peers: floor (peers/floor.c)"
  fi
  echo "- load average before the run: $(cut -d ' ' -f 1-3 /proc/loadavg)"
  echo
} | tee "$out/latest.md"

step "running (progress on standard error)"
status=0
"$out/stdio_bench" --floor "$out/floor" "${servers[@]}" --goals ours \
  "${quick[@]}" "${passed[@]}" | tee -a "$out/latest.md" || status=$?
rm -f "$journals"/*

# Memory over a long session: one W2 run of 1,000,000 calls each, the
# journal files going with the directory at the end.
million=1000000
((${#quick[@]})) && million=200000
step "peak memory over $million calls, with and without the journal"
{
  echo
  echo "### Memory: one session of $million pipelined tools/call"
  echo
  "$out/stdio_bench" --floor "$out/floor" --server "legacy=$faults" \
    --server "journal=$faults --journal $journals/long-%p.ndjson" \
    --workloads w2 --requests "$million" --rounds 1 --warmup 0 --timeout 300 |
    sed -n '/^| server/,$p'
  echo
  echo "- journal file of the journal run: $(du -sh "$journals" | cut -f 1)"
} | tee -a "$out/latest.md" || status=$?
echo "- load average after the run: $(cut -d ' ' -f 1-3 /proc/loadavg)" | tee -a "$out/latest.md"
exit "$status"
