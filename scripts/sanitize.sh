#!/usr/bin/env bash
# The tests once more under the sanitizers: every test under
# AddressSanitizer and UndefinedBehaviorSanitizer, and under ThreadSanitizer
# the tests of the layers whose threads hand data to each other: the audio
# layer's (capture queue, writer, playback feed), the controls' (the
# waveform's peak summaries, read as jobs), the job runner's and the
# recorder controller's (the one state every command asks). Both builds
# stop at once when code meant for the UI thread runs on another.
#
#   scripts/sanitize.sh [asan|tsan]   (both when not told)
#
# KAVOTH_JOBS sets how many compile jobs run at once (all processors when
# not told).
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
jobs=${KAVOTH_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Some optimisation keeps the instrumented tests quick; line tables are
# enough for the reports' stacks.
common=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DKAVOTH_WERROR=ON -DKAVOTH_BENCHMARKS=OFF
        -DKAVOTH_THREAD_CHECKS=ON "${launcher[@]}")
supp=$PWD/scripts/sanitizers

if [ "$which" = all ] || [ "$which" = asan ]; then
    build=${KAVOTH_ASAN_BUILD_DIR:-build/asan}
    cmake -S . -B "$build" "${common[@]}" -DKAVOTH_SANITIZE=ON
    cmake --build "$build" -j"$jobs"
    export ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1
    export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # The sound libraries load their plugins (ALSA's pulse and file
    # plugins, PipeWire's) and unload them again, so what those keep until
    # exit cannot even be named. The tests that open real sound devices, and
    # those that run the built program (which does) or a real X server, are
    # checked for every fault but leaks (so is the device list the program
    # prints, which opens the sound libraries); all others for leaks too. The
    # package tests are not about memory.
    real='^((FileDeviceRecording|LoudnessRecording|PortAudioFileDevice|Formats/PortAudioFile(Capture|Playback)|Cases/PortAudioOpenFailure|Servers/Pulse(Recording|SoundSystemTest|Program)|PulseServerFreeze|ProgramProcessTest|RealDevicesTest|StartUpProcess|RecorderOutput|RealX)[./]|CommandLine\.ListDevices)'
    ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=1 \
        ctest --test-dir "$build" --output-on-failure --timeout 900 -E "^Packaging\.|$real"
    ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 \
        ctest --test-dir "$build" --output-on-failure --timeout 900 -R "$real"
fi

if [ "$which" = all ] || [ "$which" = tsan ]; then
    build=${KAVOTH_TSAN_BUILD_DIR:-build/tsan}
    cmake -S . -B "$build" "${common[@]}" -DKAVOTH_TSAN=ON
    cmake --build "$build" -j"$jobs" --target test_audio test_controls test_base test_controller test_split
    # Some tests start outside readers (Qt forks for them); the sanitizer
    # keeps running after such a fork. After some forks its view of the
    # parent's locks is no longer reliable, and it then reports races on
    # data that is locked: the tests that start a program while other tests'
    # threads are to come are left out (the killed recording, sox making a
    # file, the file editor on a small file system); they have no threads of
    # their own to check.
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$supp/tsan.supp
    export QT_QPA_PLATFORM=offscreen
    "$build/tests/test_audio" --gtest_filter='-RecorderThreads.KilledRecording*:PeakFileTest.AFileWrittenByAnotherProgram*:TrackFileEdit.AFullDisk*'
    "$build/tests/test_controls"
    "$build/tests/test_base"
    "$build/tests/test_controller"
    # The splitter's measuring threads, in the process (its other tests run
    # the program).
    "$build/tests/test_split" --gtest_filter='SplitTrackWriterTest.*:SplitLoudnessTest.TracksCarry*'
fi
