#!/usr/bin/env bash
# Times kavoth-split against SoX's silence splitter and against a plain copy
# on a generated 60-minute record side (44.1 kHz, 16 bit, stereo): 14 songs
# of known lengths, each followed by a 3-second pause of digital silence.
#
# Usage: scripts/bench-split.sh [path/to/kavoth-split]
# Needs sox (apt-get install sox). WORK=<dir> chooses the scratch folder
# (about 2 GB is used), KEEP=1 keeps it afterwards.
set -euo pipefail

split_bin=${1:-${KAVOTH_SPLIT:-build/src/tools/split/kavoth-split}}
if [ ! -x "$split_bin" ]; then
  echo "kavoth-split not found at '$split_bin'; build it or pass its path" >&2
  exit 2
fi
split_bin=$(realpath "$split_bin")
command -v sox >/dev/null || { echo "sox is missing: apt-get install sox" >&2; exit 2; }

work=${WORK:-$(mktemp -d /tmp/bench-split.XXXXXX)}
mkdir -p "$work"
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT
cd "$work"

# Song lengths in seconds; the last one fills the side to exactly 60 minutes.
songs=(240 255 230 265 250 245 260 235 270 248 252 258 242)
pause=3
used=0
for s in "${songs[@]}"; do used=$((used + s + pause)); done
songs+=($((3600 - used - pause)))

echo "Generating a 60-minute side with ${#songs[@]} songs in $work ..."
chain=()
freq=220
for s in "${songs[@]}"; do
  chain+=(synth "$s" sine "$freq" vol 0.3 : synth "$pause" sine 0 vol 0 :)
  freq=$((freq + 37))
done
unset 'chain[${#chain[@]}-1]'
sox -n -r 44100 -c 2 -b 16 side.wav "${chain[@]}"

start=0
echo "Known song starts (s):"
for s in "${songs[@]}"; do printf ' %d' "$start"; start=$((start + s + pause)); done
echo

now() { date +%s.%N; }
elapsed() { echo "$2 - $1" | bc; }

sync
t0=$(now)
cat side.wav > copy.wav
sync
t1=$(now)
copy_time=$(elapsed "$t0" "$t1")
rm -f copy.wav

# An empty settings store, so only the options below apply.
export XDG_CONFIG_HOME="$work/config"
mkdir -p kavoth
t0=$(now)
"$split_bin" --auto-track --no-allow-max --no-allow-mute --min-sec 60 -o kavoth side.wav \
  > kavoth.txt
sync
t1=$(now)
kavoth_time=$(elapsed "$t0" "$t1")
kavoth_tracks=$(ls kavoth/*.wav | wc -l)
rm -rf kavoth

mkdir -p sox
t0=$(now)
(cd sox && sox ../side.wav out.wav silence 1 0.1 1% 1 2.0 1% : newfile : restart)
sync
t1=$(now)
sox_time=$(elapsed "$t0" "$t1")
sox_tracks=$(ls sox/*.wav | wc -l)
rm -rf sox

echo
cat kavoth.txt
echo
printf 'copy (cat + sync)   %8.2f s\n' "$copy_time"
printf 'kavoth-split        %8.2f s   %d tracks\n' "$kavoth_time" "$kavoth_tracks"
printf 'sox silence split   %8.2f s   %d tracks\n' "$sox_time" "$sox_tracks"
printf 'kavoth-split is %.1f times faster than sox and takes %.2f times the copy\n' \
  "$(echo "$sox_time / $kavoth_time" | bc -l)" "$(echo "$kavoth_time / $copy_time" | bc -l)"
