#!/usr/bin/env bash
# Installs the Debian packages the recorder needs to build, run and test,
# when any is missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  portaudio19-dev libpulse-dev libsndfile1-dev libflac-dev libebur128-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus xvfb xauth xdotool
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
  pipewire wireplumber pipewire-pulse
  desktop-file-utils appstream lintian man-db
  python3 sox ffmpeg flac
  ccache clang-format clang-14 libclang-rt-14-dev
)
if [ "${1:-}" = "--run-only" ]; then
  packages=(build-essential cmake pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
            portaudio19-dev libpulse-dev libsndfile1-dev libflac-dev libebur128-dev libmp3lame-dev libasound2-plugins)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
