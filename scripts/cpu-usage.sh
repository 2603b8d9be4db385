#!/usr/bin/env bash
# What the recorder costs in processor time on each of its two ways to the
# sound, against arecord recording the same source in the same run.
#
# A private sound server (a null sink fed a steady tone, its monitor as the
# source) and a private session bus are started in a temporary folder;
# nothing of the user's own sound server or settings is touched. The
# recorder runs on the offscreen platform, first on the sound server's own
# client library (KAVOTH_SOUND_SYSTEM=pulse), then through PortAudio and
# ALSA's default device, which reaches the server through ALSA's pulse
# plugin (KAVOTH_SOUND_SYSTEM=alsa). Each is measured idle with its meters
# live, then recording (started over D-Bus); then arecord records the same
# source through ALSA's default device.
#
# Prints the share of one core each used: the time its threads ran, as the
# scheduler counts it, against the wall clock. The recorder on the server's
# library is measured once more with "Disable time counters" checked.
#
#   scripts/cpu-usage.sh [seconds per measurement, default 30]
#
# KAVOTH_RECORDER names the program to measure (default: build/test's).
# KAVOTH_CPU_SERVER=pipewire runs PipeWire with WirePlumber and its
# PulseAudio service in place of PulseAudio (the default, "pulseaudio"), as
# most current desktops do.
# KAVOTH_CPU_PLAYER_LATENCY_MS sets the latency the tone's player asks of
# the server (default 20 ms): a low-latency player makes the server hand the
# sound on in small pieces, which wakes every recording client's sound
# library far more often than a player with a relaxed latency (200 ms) does.
# KAVOTH_CPU_THREADS=1 also prints each thread's share and wake-ups a
# second, from the scheduler's counters, to see where the time goes.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
settle=5
recorder=${KAVOTH_RECORDER:-build/test/src/kavoth-recorder}
recorder=$(realpath "$recorder")
server=${KAVOTH_CPU_SERVER:-pulseaudio}
case $server in
pulseaudio) server_programs=pulseaudio ;;
pipewire) server_programs="pipewire wireplumber pipewire-pulse" ;;
*)
    echo "KAVOTH_CPU_SERVER is pulseaudio or pipewire, not $server" >&2
    exit 2
    ;;
esac
for program in $server_programs pactl pacat arecord dbus-daemon dbus-send python3; do
    command -v "$program" >/dev/null || {
        echo "missing: $program" >&2
        exit 2
    }
done
[ -x "$recorder" ] || {
    echo "no recorder at $recorder (build it, or set KAVOTH_RECORDER)" >&2
    exit 2
}

dir=$(mktemp -d /tmp/kavoth-cpu.XXXXXX)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir"/{home/.config/kavoth,run/pulse,machine,out}
chmod 700 "$dir/run"
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_CONFIG_DIRS=$dir/machine
export XDG_RUNTIME_DIR=$dir/run PULSE_RUNTIME_PATH=$dir/run/pulse
export PULSE_SERVER=unix:$dir/run/pulse/native
export PULSE_SINK=kavoth_cpu PULSE_SOURCE=kavoth_cpu.monitor
export LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR

# The session manager finds the other desktop services on the session bus.
dbus-daemon --session --nofork --print-address=1 >"$dir/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do
    [ -s "$dir/bus" ] && break
    sleep 0.1
done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus")

if [ "$server" = pulseaudio ]; then
    pulseaudio --system=false --daemonize=no --exit-idle-time=-1 --use-pid-file=false \
        --realtime=false --high-priority=false --log-target=stderr -n \
        "--load=module-native-protocol-unix auth-anonymous=1 socket=$dir/run/pulse/native" \
        "--load=module-null-sink sink_name=kavoth_cpu rate=44100 format=s16le channels=2" \
        2>"$dir/server.log" &
    pids+=($!)
else
    # The graph at the tone's rate, as the recorder records it.
    mkdir -p "$dir/home/.config/pipewire/pipewire.conf.d"
    printf 'context.properties = {\n    default.clock.rate = 44100\n    default.clock.allowed-rates = [ 44100 ]\n}\n' \
        >"$dir/home/.config/pipewire/pipewire.conf.d/kavoth-cpu.conf"
    pipewire >"$dir/server.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -S "$dir/run/pipewire-0" ] && break
        sleep 0.1
    done
    wireplumber >>"$dir/server.log" 2>&1 &
    pids+=($!)
    pipewire-pulse >>"$dir/server.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    pactl load-module module-null-sink sink_name=kavoth_cpu rate=44100 format=s16le channels=2 \
        >/dev/null || {
        echo "PipeWire made no null sink" >&2
        cat "$dir/server.log" >&2
        exit 1
    }
fi
for _ in $(seq 100); do
    pactl list short sinks 2>/dev/null | grep -q kavoth_cpu && break
    sleep 0.1
done
pactl list short sinks | grep -q kavoth_cpu || {
    echo "$server did not come up" >&2
    cat "$dir/server.log" >&2
    exit 1
}
pactl set-default-sink kavoth_cpu
pactl set-default-source kavoth_cpu.monitor
echo "server: $(pactl info | sed -n 's/^Server Name: //p')"

# One second of a 440 Hz tone at half scale, played over and over: a steady
# level, as a held note or a quiet room gives.
python3 - "$dir/tone.raw" <<'EOF'
import math, struct, sys
with open(sys.argv[1], "wb") as f:
    for i in range(44100):
        v = int(16384 * math.sin(2 * math.pi * 440 * i / 44100))
        f.write(struct.pack("<hh", v, v))
EOF
(while :; do cat "$dir/tone.raw"; done) |
    pacat --playback --raw --format=s16le --rate=44100 --channels=2 --latency-msec="${KAVOTH_CPU_PLAYER_LATENCY_MS:-20}" &
pids+=($!)

# A user past the first-run questions; the default input, which is the
# server's monitor.
cat >"$dir/home/.config/kavoth/user.reg" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Kavoth]
"Installed"=dword:00000001
EOF

# Nanoseconds process $1 has run on a processor, all its threads: the
# scheduler's own count, exact where the ticks of /proc/PID/stat only sample
# (a program that wakes briefly, as arecord does, is then mostly missed or
# charged whole ticks).
cpu_ns() {
    local task run total=0
    for task in /proc/"$1"/task/*; do
        read -r run _ <"$task/schedstat" 2>/dev/null || continue
        total=$((total + run))
    done
    echo $total
}
# Each thread of process $1: "id name run-ns timeslices".
thread_counters() {
    local task run wait slices
    for task in /proc/"$1"/task/*; do
        read -r run wait slices <"$task/schedstat" 2>/dev/null || continue
        echo "${task##*/} $(tr ' ' _ <"$task/comm") $run $slices"
    done
}
# Share of one core, in percent, that process $1 uses over $seconds.
measure() {
    local t0 c0 t1 c1 threads0=""
    c0=$(cpu_ns "$1")
    t0=$(date +%s%N)
    [ "${KAVOTH_CPU_THREADS:-0}" = 1 ] && threads0=$(thread_counters "$1")
    sleep "$seconds"
    if [ -n "$threads0" ]; then
        thread_counters "$1" | awk -v s="$seconds" -v before="$threads0" '
            BEGIN { n = split(before, l, "\n")
                    for (i = 1; i <= n; i++) { split(l[i], f, " "); r[f[1]] = f[3]; w[f[1]] = f[4] } }
            { printf "    %-16s %6.2f %% %6d wake-ups/s\n", $2, ($3 - r[$1]) / 1e7 / s, ($4 - w[$1]) / s }' >&2
    fi
    c1=$(cpu_ns "$1")
    t1=$(date +%s%N)
    awk -v c=$((c1 - c0)) -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * c / ns }'
}
recording_from() {
    pactl list short source-outputs | grep -q .
}

# Runs the recorder on sound system $1 ("pulse" or "alsa"), measures it
# idle and recording, and sets idle_$2 and recording_$2 ($2 defaults to $1).
measure_recorder() {
    local system=$1 run=${2:-$1} out="$dir/out-${2:-$1}" recorder_pid
    mkdir -p "$out"
    # The tracks of this run, wherever the settings put them: newer than this.
    touch "$dir/started-$run"
    (cd "$out" && KAVOTH_SOUND_SYSTEM=$system QT_QPA_PLATFORM=offscreen exec "$recorder") \
        >"$dir/recorder-$run.log" 2>&1 &
    recorder_pid=$!
    pids+=($recorder_pid)
    for _ in $(seq 100); do
        recording_from && dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
            string:com.kavoth.AudioRecorder 2>/dev/null | grep -q true && break
        sleep 0.1
    done
    recording_from || {
        echo "the recorder ($system) does not read the server's source" >&2
        cat "$dir/recorder-$run.log" >&2
        exit 1
    }
    sleep "$settle"
    [ "${KAVOTH_CPU_THREADS:-0}" = 1 ] && echo "recorder ($run) idle, by thread:" >&2
    printf -v "idle_$run" %s "$(measure $recorder_pid)"

    dbus-send --session --type=method_call --dest=com.kavoth.AudioRecorder \
        /com/kavoth/AudioRecorder com.kavoth.AudioRecorder.PostMessage uint32:3100
    sleep "$settle"
    [ "${KAVOTH_CPU_THREADS:-0}" = 1 ] && echo "recorder ($run) recording, by thread:" >&2
    printf -v "recording_$run" %s "$(measure $recorder_pid)"
    dbus-send --session --type=method_call --dest=com.kavoth.AudioRecorder \
        /com/kavoth/AudioRecorder com.kavoth.AudioRecorder.PostMessage uint32:3200
    kill -TERM $recorder_pid
    wait $recorder_pid || true
    local wavs
    wavs=$(find "$dir" -name '*.wav' -newer "$dir/started-$run" -size +100k | wc -l)
    [ "$wavs" -ge 1 ] || {
        echo "the recorder ($system) wrote no track" >&2
        cat "$dir/recorder-$run.log" >&2
        exit 1
    }
    # The next one starts when this one's stream has gone.
    for _ in $(seq 50); do
        recording_from || break
        sleep 0.1
    done
}

measure_recorder pulse
measure_recorder alsa
# Once more on the server's library with Options > Disable time counters
# checked, as the settings the runs before have saved hold it.
settings_file=$XDG_CONFIG_HOME/kavoth/user.reg
grep -qi '^"DisableTimeCounters"=' "$settings_file" || {
    echo "the recorder saved no DisableTimeCounters in $settings_file" >&2
    exit 1
}
sed -i 's/^"DisableTimeCounters"=.*/"DisableTimeCounters"=dword:00000001/I' "$settings_file"
measure_recorder pulse pulse_quiet

arecord -q -D default -f cd -t wav "$dir/arecord.wav" &
arecord_pid=$!
pids+=($arecord_pid)
sleep "$settle"
[ "${KAVOTH_CPU_THREADS:-0}" = 1 ] && echo "arecord, by thread:" >&2
arecording=$(measure $arecord_pid)
kill -INT $arecord_pid
wait $arecord_pid || true

echo "sound server's library, idle, meters live: $idle_pulse % of a core"
echo "sound server's library, recording:         $recording_pulse % of a core"
echo "  the same, time counters off:              $recording_pulse_quiet % of a core"
echo "ALSA's pulse plugin, idle, meters live:     $idle_alsa % of a core"
echo "ALSA's pulse plugin, recording:             $recording_alsa % of a core"
echo "arecord recording:                          $arecording % of a core"
awk -v r="$recording_pulse" -v a="$arecording" \
    'BEGIN { if (a > 0) printf "sound server\x27s library against arecord: %.1f times\n", r / a }'
awk -v r="$recording_pulse_quiet" -v a="$arecording" \
    'BEGIN { if (a > 0) printf "  the same, time counters off:              %.1f times\n", r / a }'
