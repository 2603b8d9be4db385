#!/usr/bin/env bash
# A short run of each fuzz target (the parsers of the files a user may hand
# the program: the settings store, playlists, the tags of track files and
# cue sheets),
# built with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
# A crash, a sanitizer report, a leak, an input that runs past 10 s or past
# 2 GB fails the run and leaves its input in the build folder.
#
#   scripts/fuzz.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
build=${KAVOTH_FUZZ_BUILD_DIR:-build/fuzz}
cc=${KAVOTH_FUZZ_CC:-clang-14}
cxx=${KAVOTH_FUZZ_CXX:-clang++-14}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=$cc CXX=$cxx cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVOTH_FUZZ=ON \
    -DKAVOTH_BENCHMARKS=OFF "${launcher[@]}"
targets=(fuzz_settings_store fuzz_playlist_reader fuzz_track_tags fuzz_cue_sheet_reader)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

seeds() {
    case $1 in
    fuzz_playlist_reader) echo tests/playlist/data ;;
    fuzz_track_tags) echo tests/audio/fuzz/seeds ;;
    fuzz_cue_sheet_reader) echo tests/split/fuzz/seeds ;;
    *) ;;
    esac
}
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus" "$build/crashes/$target"
    echo "== $target, $seconds s"
    # shellcheck disable=SC2046
    "$build/tests/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$target/" "$corpus" $(seeds "$target")
done
