#!/usr/bin/env bash
# Builds the recorder with warnings as errors and runs every test; then the
# checks that keep the code so: its format, every test once more under the
# address and undefined-behaviour sanitizers, the audio layer's and the
# controls' tests under the thread sanitizer, and a short run of each fuzz
# target. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
started=$(date +%s)
stage() {
    echo "== $1 (at $(($(date +%s) - started)) s)"
}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

stage "format"
scripts/check-format.sh

stage "build and test"
build=${KAVOTH_BUILD_DIR:-build/test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOTH_WERROR=ON "${launcher[@]}"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure --timeout 600

stage "address and undefined-behaviour sanitizers"
scripts/sanitize.sh asan
stage "thread sanitizer"
scripts/sanitize.sh tsan
stage "fuzz"
scripts/fuzz.sh 30
stage "done"
