#!/usr/bin/env bash
# Takes a screenshot of the main window in a real X server (Xvfb) and writes
# it to docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${KAVOTH_BUILD_DIR:-build/app}
cmake -S . -B "$build" -DKAVOTH_TESTS=OFF -DKAVOTH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kavoth-recorder >/dev/null
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)"; exit 1; }
command -v import >/dev/null || apt-get install -y -qq imagemagick >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/recordings" docs
cat > "$work/shot.sh" <<INNER
#!/usr/bin/env bash
cd "$work/recordings"
export XDG_CONFIG_HOME="$work/config"
"$PWD/$build/src/kavoth-recorder" &
pid=\$!
for i in \$(seq 1 50); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Kavoth Audio Recorder"' && break
  sleep 0.2
done
sleep 1
import -window root -crop 588x390+0+0 "$PWD/docs/screenshot.png" || import -window root "$PWD/docs/screenshot.png"
kill \$pid
wait \$pid || true
INNER
chmod +x "$work/shot.sh"
dbus-run-session -- xvfb-run -a -s "-screen 0 800x600x24" "$work/shot.sh"
echo "wrote docs/screenshot.png"
