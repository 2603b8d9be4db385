#!/usr/bin/env bash
# Builds the level-analysis benchmark in Release and runs it; extra arguments
# go to the benchmark (for example --benchmark_repetitions=10).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KAVOTH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVOTH_TESTS=OFF -DKAVOTH_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target kavoth-bench
exec "$build/bench/kavoth-bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
