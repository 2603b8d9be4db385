#!/usr/bin/env bash
# Builds the Debian package of the recorder, the splitter and the MP3 encoder
# with CPack: build/deb/kavoth_<version>_<arch>.deb. Install it with
#   sudo apt-get install ./build/deb/kavoth_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run-only
build=${KAVOTH_BUILD_DIR:-build/deb}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKAVOTH_TESTS=OFF -DKAVOTH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kavoth-recorder kavoth-split kavoth-mp3-encoder kavoth_docs
(cd "$build" && cpack -G DEB)
ls -1 "$build"/kavoth_*.deb
