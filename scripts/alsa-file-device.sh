#!/bin/sh
# Sets up, by hand, the ALSA capture device the real-stack tests use: a named
# device that reads raw PCM from a file as fast as it is asked (not paced in
# real time), beside everything the system's own configuration defines.
#
#   scripts/alsa-file-device.sh signal.raw [asound.conf]
#   export ALSA_CONFIG_PATH=asound.conf     (as the script prints)
#   arecord -D kavoth_file -f cd -d 3 copy.wav
#
# The program lists the device as "kavoth_file" among the input devices.
# Past the end of the file ALSA repeats stale buffer contents, not silence:
# give it a file longer than what you record.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 RAW-INPUT-FILE [CONFIG-FILE]" >&2
    exit 2
fi
input=$(realpath "$1")
config=${2:-asound.conf}

cat > "$config" <<CONF
<confdir:alsa.conf>
pcm.kavoth_file {
    type file
    slave.pcm "null"
    infile "$input"
    file "/dev/null"
    format "raw"
    hint {
        show on
        description "Kavoth file device"
    }
}
CONF

echo "export ALSA_CONFIG_PATH=$(realpath "$config")"
