#!/usr/bin/env bash
# The JSON micro-benchmark from a fresh clone: installs Google Benchmark and
# RapidJSON when they are missing (Debian's libbenchmark-dev and
# rapidjson-dev, the latter only as the reference to compare with), builds
# json_throughput with the release preset and runs it.
#
#   bench/json_throughput.sh [Google Benchmark options...]
#
# Without options it runs five repetitions and prints their aggregates.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/release"

missing=()
[[ -f /usr/include/benchmark/benchmark.h ]] || missing+=(libbenchmark-dev)
[[ -f /usr/include/rapidjson/document.h ]] || missing+=(rapidjson-dev)
if ((${#missing[@]})); then bash "$root/.ci/apt-install" "${missing[@]}"; fi

# The build's output is shown only when it fails.
echo "== json_throughput in ${build#"$root"/}" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! (cd "$root" && cmake --preset release && cmake --build "$build" --target json_throughput -j 2) \
    >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi

options=("$@")
if ((${#options[@]} == 0)); then
  options=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
fi
"$build/bench/json_throughput" "${options[@]}"
