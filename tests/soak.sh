#!/usr/bin/env bash
# Long session through the built server: one million requests (initialize,
# tools/list, unknown methods and tools/call of every text length below 4 KiB),
# each reply checked byte for byte. Prints the server's resident memory after
# warm-up, at the end and at its peak, and the time the session took.
#
# Usage: tests/soak.sh [BUILD_DIR] [REQUESTS]
#   BUILD_DIR  a configured build tree (default: build/dev, configured with the
#              dev preset when missing)
#   REQUESTS   number of requests (default: 1000000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
requests=${2:-1000000}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake --preset dev -S "$root" -B "$build"
fi
cmake --build "$build" -j2 --target fault_injection_test pellory_vantix

echo "soak: $requests requests through $(find "$build" -name pellory_vantix -type f -perm -u+x | head -n 1)"
VANTIX_SOAK_REQUESTS=$requests "$build/tests/fault_injection_test" \
  --gtest_filter='Soak.*' --gtest_brief=1
