#!/usr/bin/env bash
# Takes a screenshot of the main window in a real X server (Xvfb) and writes
# it to docs/screenshot.png. KAVOTH_JOBS sets how many compile jobs run at
# once (all processors when not told).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${KAVOTH_BUILD_DIR:-build/app}
cmake -S . -B "$build" -DKAVOTH_TESTS=OFF -DKAVOTH_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"${KAVOTH_JOBS:-$(nproc)}" --target kavoth-recorder >/dev/null
for tool in xvfb-run:xvfb import:imagemagick xwininfo:x11-utils dbus-run-session:dbus; do
  command -v "${tool%%:*}" >/dev/null || { echo "missing ${tool%%:*} (Debian package ${tool##*:})"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/kavoth" "$work/recordings" docs
# An installed recorder: no first-run questions in front of the window.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kavoth]\n"Installed"=dword:00000001\n' \
  > "$work/config/kavoth/user.reg"
cat > "$work/shot.sh" <<INNER
#!/usr/bin/env bash
cd "$work/recordings"
XDG_CONFIG_HOME="$work/config" "$repo/$build/src/kavoth-recorder" 2>/dev/null &
pid=\$!
for i in \$(seq 1 50); do
  xwininfo -name "Kavoth Audio Recorder" >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 1
geometry=\$(xwininfo -name "Kavoth Audio Recorder" | awk '/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} /Width:/{w=\$2} /Height:/{h=\$2} END{print w "x" h "+" x "+" y}')
import -window root -crop "\$geometry" +repage "$repo/docs/screenshot.png"
kill \$pid
wait \$pid || true
INNER
chmod +x "$work/shot.sh"
dbus-run-session -- xvfb-run -a -s "-screen 0 800x600x24" "$work/shot.sh"
echo "wrote docs/screenshot.png"
