#!/usr/bin/env bash
# Builds the recorder and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run-only
build=${KAVOTH_BUILD_DIR:-build/app}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOTH_TESTS=OFF -DKAVOTH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
exec "$build/src/kavoth-recorder" "$@"
