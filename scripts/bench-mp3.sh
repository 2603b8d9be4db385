#!/usr/bin/env bash
# Times kavoth-mp3-encoder against the `lame` command-line program on a
# generated 60-minute session (14 tracks of 230 to 270 seconds, like a
# record side, 44.1 kHz, 16 bit, stereo). Both write constant 128 kbit/s at LAME's quality 3: our encoder
# with its default worker pool (one track per core), `lame` one file after
# another, the way a script would call it, and then one `lame` per core at
# once, which is the most this machine can give any program.
#
# Usage: scripts/bench-mp3.sh [path/to/kavoth-mp3-encoder]
# Needs sox and lame (apt-get install sox lame). WORK=<dir> chooses the
# scratch folder (about 1.3 GB is used), KEEP=1 keeps it afterwards.
set -euo pipefail

encoder=${1:-${KAVOTH_MP3_ENCODER:-build/src/kavoth-mp3-encoder}}
if [ ! -x "$encoder" ]; then
  echo "kavoth-mp3-encoder not found at '$encoder'; build it or pass its path" >&2
  exit 2
fi
encoder=$(realpath "$encoder")
command -v sox >/dev/null || { echo "sox is missing: apt-get install sox" >&2; exit 2; }
command -v lame >/dev/null || { echo "lame is missing: apt-get install lame" >&2; exit 2; }

# Track lengths in seconds; the last one fills the session to 60 minutes.
lengths=(240 255 230 265 250 245 260 235 270 248 252 258 242)
used=0
for s in "${lengths[@]}"; do used=$((used + s)); done
lengths+=($((3600 - used)))
tracks=${#lengths[@]}
work=${WORK:-$(mktemp -d /tmp/bench-mp3.XXXXXX)}
mkdir -p "$work/ours" "$work/lame"
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

echo "Generating $tracks tracks, 60 minutes in all, in $work ..."
playlist="$work/ours/session.m3u"
: > "$playlist"
for n in $(seq 1 "$tracks"); do
  i=$(printf '%02d' "$n")
  seconds=${lengths[$((n - 1))]}
  wav="$work/ours/Track$i.wav"
  # Repeatable noise (-R) with a tone and a slow swell, so the encoder has
  # music-like material rather than silence.
  sox -R -n -r 44100 -c 2 -b 16 "$wav" synth "$seconds" pinknoise synth sine mix \
    $((200 + n * 37)) tremolo 0.5 40 vol 0.4
  cp "$wav" "$work/lame/Track$i.wav"
  printf '#EXTINF:Artist=Benchmark\r\n#EXTINF:Album=Session\r\n#EXTINF:Year=2026\r\n' >> "$playlist"
  printf '#EXTINF:Genre=Noise\r\n#EXTINF:FName=%s\r\n' "$wav" >> "$playlist"
  printf '#EXTINF:RelativePath=0\r\n#EXTINF:Played=0\r\n%s\r\n' "$wav" >> "$playlist"
done

# Wall-clock and processor seconds (user + system) of a command, as
# "real cpu". The processor time shows the work done whatever else the
# machine is busy with; the wall-clock time is the goal's measure.
# On a virtual machine the host may run other guests on "our" cores: the
# time it takes away shows as steal in /proc/stat, summed over all cores,
# and is reported with each run, since it slows the wall clock down.
TIMEFORMAT='%R %U %S'
stolen() { awk '/^cpu /{print $9}' /proc/stat; }
measure() {
  local out before after
  before=$(stolen)
  out=$( { time "$@" >/dev/null 2>&1; } 2>&1 )
  after=$(stolen)
  read -r real user sys <<<"$out"
  echo "$real $(echo "$user + $sys" | bc -l) $(echo "($after - $before) / $(getconf CLK_TCK)" | bc -l)"
}
encode_with_lame() {
  for wav in "$work"/lame/Track*.wav; do
    lame --quiet --cbr -b 128 -q 3 --noreplaygain "$wav" "${wav%.wav}.mp3" || return 1
  done
}
# The most any program can get out of this machine's cores: one `lame` per
# core at once, largest file first, as our encoder schedules its tracks.
encode_with_parallel_lames() {
  ls -S "$work"/lame/Track*.wav |
    xargs -P "$(nproc)" -I{} lame --quiet --cbr -b 128 -q 3 --noreplaygain {} {}.parallel.mp3
}

echo "Load average before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The three take turns, ROUNDS times (2 unless set), and the fastest run of
# each counts, so that a burst of load on the host hits all of them alike.
keep_fastest() { # name real cpu stolen
  local best="best_$1"
  if [ -z "${!best:-}" ] || [ "$(echo "$2 < ${!best%% *}" | bc -l)" = 1 ]; then
    printf -v "$best" '%s %s %s' "$2" "$3" "$4"
  fi
}
for round in $(seq 1 "${ROUNDS:-2}"); do
  echo "Round $round: kavoth-mp3-encoder ($(nproc) cores) ..."
  keep_fastest ours $(measure "$encoder" --playlist "$playlist" --exit-when-done)
  echo "Round $round: lame, one file after another ..."
  keep_fastest theirs $(measure encode_with_lame)
  echo "Round $round: lame, one per core at once (the machine's ceiling) ..."
  keep_fastest ceiling $(measure encode_with_parallel_lames)
done
read -r ours ours_cpu ours_stolen <<<"$best_ours"
read -r theirs theirs_cpu theirs_stolen <<<"$best_theirs"
read -r ceiling ceiling_cpu ceiling_stolen <<<"$best_ceiling"

made=$(ls "$work"/ours/*.mp3 | wc -l)
[ "$made" -eq "$tracks" ] || { echo "only $made of $tracks MP3s made" >&2; exit 1; }
ours_size=$(du -cb "$work"/ours/*.mp3 | tail -1 | cut -f1)
lame_size=$(du -cb "$work"/lame/Track??.mp3 | tail -1 | cut -f1)

printf '\nSession: %d tracks, 60 minutes of audio\n' "$tracks"
printf 'kavoth-mp3-encoder: %8.2f s  (processor %7.2f s, stolen by the host %6.2f s, %d bytes of MP3)\n' \
  "$ours" "$ours_cpu" "$ours_stolen" "$ours_size"
printf 'lame, sequential:   %8.2f s  (processor %7.2f s, stolen by the host %6.2f s, %d bytes of MP3)\n' \
  "$theirs" "$theirs_cpu" "$theirs_stolen" "$lame_size"
printf 'lame, %d at once:    %8.2f s  (processor %7.2f s, stolen by the host %6.2f s)\n' \
  "$(nproc)" "$ceiling" "$ceiling_cpu" "$ceiling_stolen"
printf 'Speed-up:           %8.2f x  (goal: 1.8 x on two cores)\n' "$(echo "$theirs / $ours" | bc -l)"
# What the wall clock would have read had the host taken nothing: the
# stolen time is spread over the cores that were busy (all of them for the
# parallel runs, one for `lame` one file after another).
cores=$(nproc)
ours_own=$(echo "$ours - $ours_stolen / $cores" | bc -l)
theirs_own=$(echo "$theirs - $theirs_stolen" | bc -l)
ceiling_own=$(echo "$ceiling - $ceiling_stolen / $cores" | bc -l)
printf 'Without stolen time: %7.2f x  (estimate: ours %.2f s, lame one after another %.2f s, %d at once %.2f s)\n' \
  "$(echo "$theirs_own / $ours_own" | bc -l)" "$ours_own" "$theirs_own" "$cores" "$ceiling_own"
printf 'Ceiling here:       %8.2f x  (%d lame processes at once against one after another)\n' \
  "$(echo "$theirs / $ceiling" | bc -l)" "$(nproc)"
printf 'Processor time:     %8.2f x  lame'"'"'s, spread over %.2f cores on average\n' \
  "$(echo "$ours_cpu / $theirs_cpu" | bc -l)" "$(echo "$ours_cpu / $ours" | bc -l)"
echo "Load average after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
