/*
 * Drives a track recorder against a scripted sound device and checks which bytes reach its WAV and
 * FLAC files and which events it raises, in what order. A test typically feeds generated sound,
 * runs the Qt event loop until the expected number of buffers has arrived, ends the track and
 * reads the file back. The fixture logs the events and offers hooks that run inside the data and
 * stop events, where tests alter buffers or start another track. Writing goes on apart from the UI
 * thread, so a file may be read only once the recorder has finished with it.
 */
#include "WavFile.h"

#include "audio/TrackRecorder.h"
#include "audio/TrackWriterThread.h"
#include "support/FlacReaders.h"
#include "support/ScriptedSoundSystem.h"
#include "support/WavReaders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

using namespace kavoth::audio;
using namespace kavoth::audio::test;
using kavoth::test::ReadWavData;

namespace {

// At 44100 Hz such a buffer lasts about 2.27 ms, which keeps the tests short and the expected
// times easy to work out.
constexpr int kBuffer = 400; // 100 stereo 16-bit frames

class TrackRecorderTest : public ::testing::Test {
protected:
    // The handlers are connected without a context object, so they run directly inside the signal.
    // The order of the entries in log is therefore the order in which the recorder raised its
    // events.
    TrackRecorderTest() {
        QObject::connect(&rec, &TrackRecorder::started, [this] { log.push_back("started"); });
        QObject::connect(&rec, &TrackRecorder::bufferFilled, [this](WaveHeader* header) {
            log.push_back("buffer");
            // Counted before the hook runs, so inside onBuffer the count is the number of the
            // current buffer, starting at 1. It runs on over all the tracks of one test and is not
            // reset between them.
            ++buffers;
            inEvent = true;
            if (onBuffer) {
                onBuffer(header);
            }
            inEvent = false;
        });
        QObject::connect(&rec, &TrackRecorder::stopped, [this] {
            // The data handler still works on the header it was given, so a stop requested there
            // may only complete after the handler has returned. The flag set around the hook
            // catches a recorder that stops too early.
            EXPECT_FALSE(inEvent) << "stop event raised inside the data event";
            log.push_back("stopped");
            if (onStopped) {
                onStopped();
            }
        });
        QObject::connect(&rec, &TrackRecorder::failed, [this](const QString& message) {
            log.push_back("failed");
            failure = message;
        });
        QObject::connect(&rec, &TrackRecorder::inputLost, [this](const QString& message) {
            log.push_back("lost");
            lostMessage = message;
        });
        QObject::connect(&rec, &TrackRecorder::overflowed,
                         [this](quint64 total) { lastOverflow = total; });
    }

    QString file(const char* name) const { return dir.filePath(name); }
    // Setting a different name ends a running track, so this also serves to split a recording. An
    // exception from start() passes through to the test.
    void record(const char* name) {
        rec.setFileName(file(name));
        rec.start();
    }
    // The range is given in bytes and need not match frames or buffers; several tests cut in the
    // middle of a frame on purpose. A failed assertion here leaves only this helper, not the test
    // that called it.
    void feed(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
        ASSERT_TRUE(sound.feed(bytes.data() + from, count));
    }
    // Processes events while it waits, which the recorder needs in order to deliver its buffers.
    // Returns false if the condition still does not hold after the timeout, so callers assert on
    // the result.
    static bool runUntil(const std::function<bool()>& done, int ms = 5000) {
        return QTest::qWaitFor(done, ms);
    }
    // Waits for the writer first, as a track that has stopped may not be on the disk yet. The
    // check on opening is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    std::vector<std::uint8_t> written(const char* name) {
        rec.waitUntilWritten();
        auto wav = ReadWavData(file(name));
        EXPECT_TRUE(wav.opened) << name;
        return wav.data;
    }

    QTemporaryDir dir;
    // Declared before the recorder, which keeps using it: members are destroyed in reverse order,
    // so the device outlives the recorder.
    ScriptedSoundSystem sound;
    TrackRecorder rec{sound};
    std::vector<std::string> log;
    int buffers = 0;
    bool inEvent = false;
    QString failure;
    QString lostMessage;
    quint64 lastOverflow = 0;
    // Runs inside the data event and may change the header's bytes or length before they are
    // written. Tests that set it capture their locals by reference, so no buffer may arrive once
    // those locals are gone.
    std::function<void(WaveHeader*)> onBuffer;
    std::function<void()> onStopped;
};

using Log = std::vector<std::string>;

// The input is five whole buffers and 100 bytes. The 100 bytes never fill a buffer, so they raise
// no data event and are absent from the file.
TEST_F(TrackRecorderTest, DeliversWholeBuffersInOrderAndWritesThem) {
    EXPECT_EQ(rec.bufferSize(), 8096);
    EXPECT_EQ(rec.state(), wsClosed);
    const auto input = testSound(5 * 8096 + 100);
    std::vector<std::vector<std::uint8_t>> seen;
    std::vector<std::int64_t> times;
    onBuffer = [&](WaveHeader* h) {
        seen.emplace_back(h->data, h->data + h->bytesRecorded);
        times.push_back(rec.recordedTimeMs());
    };

    record("a.wav");
    EXPECT_EQ(rec.state(), wsOpen | wsActive);
    EXPECT_TRUE(rec.isRecording());
    // Pieces of 3001 bytes line up with neither the 4-byte frames nor the 8096-byte buffers, so
    // the recorder has to join them. The last piece is shorter: 40580 - 13 * 3001 = 1567 bytes.
    for (std::size_t at = 0; at < input.size(); at += 3001) {
        feed(input, at, std::min<std::size_t>(3001, input.size() - at));
    }
    ASSERT_TRUE(runUntil([&] { return seen.size() == 5; }));
    for (std::size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k], slice(input, k * 8096, 8096)) << "buffer " << k;
    }
    // 2024 frames a buffer at 44100 Hz, counted up to the current buffer.
    EXPECT_EQ(times, (std::vector<std::int64_t>{45, 91, 137, 183, 229}));

    // The stop event is raised before stop() returns, so the log and the state can be checked
    // without running the event loop.
    rec.stop();
    EXPECT_EQ(log.back(), "stopped");
    EXPECT_EQ(rec.state(), wsClosed);
    EXPECT_EQ(rec.recordedTimeMs(), 0);
    rec.waitUntilWritten();
    const auto wav = ReadWavData(file("a.wav"));
    EXPECT_EQ(wav.chunkId, "RIFF");
    EXPECT_EQ(wav.info.channels, 2);
    EXPECT_EQ(wav.info.samplerate, 44100);
    EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.data, slice(input, 0, 5 * 8096));
}

// A buffer is the largest number of whole frames that fits the configured
// size, so every buffer the data event sees starts on a frame.
TEST_F(TrackRecorderTest, BuffersHoldWholeFramesOfTheFormat) {
    struct Case {
        WaveFormat format;
        int configured;
        std::size_t bytes;
    };
    // The expected size is the configured one rounded down to a multiple of the frame. Stereo
    // 24-bit has 6-byte frames, so 8096 becomes 1349 * 6 = 8094; stereo 16-bit has 4-byte frames,
    // so 8098 becomes 2024 * 4 = 8096.
    for (const Case& c : {
             Case{{2, 24, 96000}, 8096, 8094},
             Case{{1, 24, 96000}, 8096, 8094},
             Case{{1, 24, 192000}, 100, 99},
             Case{{2, 24, 88200}, 7, 6},
             Case{{2, 16, 44100}, 8096, 8096},
             Case{{2, 16, 44100}, 8098, 8096},
             Case{{1, 8, 22050}, 8097, 8097},
         }) {
        SCOPED_TRACE(std::to_string(c.format.bitsPerSample) + " bit, " +
                     std::to_string(c.format.channels) + " channels, " +
                     std::to_string(c.configured));
        rec.setFormat(c.format);
        rec.setBufferSize(c.configured);
        rec.waitUntilWritten();
        QFile::remove(file("a.wav"));
        std::vector<std::vector<std::uint8_t>> seen;
        onBuffer = [&](WaveHeader* h) { seen.emplace_back(h->data, h->data + h->bytesRecorded); };
        // The extra half buffer shows that an incomplete buffer is neither delivered nor written.
        const auto input = testSound(3 * c.bytes + c.bytes / 2);
        record("a.wav");
        ASSERT_TRUE(rec.isRecording());
        feed(input, 0, input.size());
        ASSERT_TRUE(runUntil([&] { return seen.size() == 3; }));
        for (std::size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k], slice(input, k * c.bytes, c.bytes)) << "buffer " << k;
        }
        rec.stop();
        EXPECT_EQ(written("a.wav"), slice(input, 0, 3 * c.bytes));
        // Closing the stream drops the half buffer still queued. Two neighbouring cases share the
        // format 16-bit stereo at 44100 Hz, so setting the format would not close it between them,
        // and the leftover could open the next track.
        rec.closeInput();
    }
}

// 24-bit tracks at the high rates, as other programs read them: a plain PCM
// WAV (format tag 1, 3 bytes a sample, padded when its data is odd) and a
// 24-bit FLAC, both holding every bit recorded.
TEST_F(TrackRecorderTest, TwentyFourBitTracksReadBackExactlyElsewhere) {
    struct Case {
        WaveFormat format;
        int bufferSize;
        std::size_t buffers;
    };
    // The stereo case gives 25 buffers of 8094 bytes, an even total. The mono case gives 3 * 8097
    // = 24291 bytes, an odd total, so its WAV file needs the pad byte.
    for (const Case& c : {Case{{2, 24, 96000}, 8096, 25}, Case{{1, 24, 192000}, 8097, 3}}) {
        const std::string what = std::to_string(c.format.channels) + " channels at " +
                                 std::to_string(c.format.sampleRate) + " Hz";
        SCOPED_TRACE(what);
        rec.setFormat(c.format);
        rec.setBufferSize(c.bufferSize);
        const std::size_t bytes = c.bufferSize - c.bufferSize % c.format.bytesPerFrame();
        const auto input = testSound(c.buffers * bytes, 5);
        const auto frames = static_cast<std::int64_t>(input.size()) / c.format.bytesPerFrame();
        const std::string stem = std::to_string(c.format.channels) + "ch";
        // The same sound is recorded twice, and only the extension of the file name differs
        // between the passes; it decides whether a WAV or a FLAC file is written.
        for (const char* ext : {".wav", ".flac"}) {
            const QString path = file((stem + ext).c_str());
            // The fixture's count carries on from the earlier tracks, so the wait is for the
            // buffers added by this one.
            const int before = buffers;
            rec.setFileName(path);
            rec.start();
            feed(input, 0, input.size());
            ASSERT_TRUE(runUntil([&] { return buffers == before + static_cast<int>(c.buffers); }));
            rec.stop();
            rec.waitUntilWritten();
        }

        const QString wav = file((stem + ".wav").c_str());
        const auto stored = ReadWavData(wav);
        ASSERT_TRUE(stored.opened);
        EXPECT_EQ(stored.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        EXPECT_EQ(stored.info.samplerate, c.format.sampleRate);
        EXPECT_TRUE(stored.data == input) << "libsndfile reads other samples";
        for (const auto& reader : kavoth::test::OutsideReaders()) {
            SCOPED_TRACE(reader.name);
            const kavoth::test::ReaderView view = reader.read(wav, true);
            ASSERT_TRUE(view.opened) << view.error;
            EXPECT_EQ(view.channels, c.format.channels);
            EXPECT_EQ(view.bits, 24);
            EXPECT_EQ(view.rate, c.format.sampleRate);
            EXPECT_EQ(view.frames, frames);
            EXPECT_TRUE(view.data == input) << "other samples";
            // Not every reader reports a format tag; those that leave it empty are checked on the
            // other fields alone.
            if (!view.formatTag.empty()) {
                EXPECT_EQ(view.formatTag, "0x0001");
            }
        }

        const QString flacPath = file((stem + ".flac").c_str());
        const kavoth::test::FlacMetadata meta = kavoth::test::ListWithMetaflac(flacPath);
        ASSERT_TRUE(meta.ok) << meta.error;
        EXPECT_EQ(meta.bits, 24);
        EXPECT_EQ(meta.rate, c.format.sampleRate);
        EXPECT_EQ(meta.totalSamples, frames);
        const kavoth::test::FlacDecode flac = kavoth::test::DecodeWithFlac(flacPath, 24);
        ASSERT_TRUE(flac.ok) << flac.error;
        EXPECT_TRUE(flac.packed24 == input) << "flac decodes other samples";
        const kavoth::test::FlacDecode ffmpeg = kavoth::test::DecodeWithFfmpeg(flacPath, 24);
        ASSERT_TRUE(ffmpeg.ok) << ffmpeg.error;
        EXPECT_TRUE(ffmpeg.packed24 == input) << "ffmpeg decodes other samples";
        rec.closeInput();
    }
}

// Every read of the device wakes three threads, so the device is read whole
// buffers at a time, about every 90 ms, and never less than one buffer.
TEST_F(TrackRecorderTest, ReadsTheDeviceAboutEveryNinetyMilliseconds) {
    struct Case {
        int rate;
        int channels;
        int bits;
        std::size_t framesPerRead;
    };
    // The default buffer of 8096 bytes holds 2024 frames of 16-bit stereo. Two of them last 91.8
    // ms at 44100 Hz, and at 48000, 96000 and 192000 Hz two, four and eight last 84.3 ms each. The
    // 8-bit formats have smaller frames, so one buffer already exceeds the aim and is read alone.
    for (const Case& c : {
             Case{44100, 2, 16, 2 * 2024},  // 46 ms buffers: two a read
             Case{48000, 2, 16, 2 * 2024},  // 42 ms
             Case{96000, 2, 16, 4 * 2024},  // 21 ms
             Case{192000, 2, 16, 8 * 2024}, // 11 ms: at most eight
             Case{22050, 2, 8, 4048},       // 184 ms: one
             Case{11025, 1, 8, 8096},       // 734 ms
         }) {
        WaveFormat format;
        format.sampleRate = c.rate;
        format.channels = c.channels;
        format.bitsPerSample = c.bits;
        rec.setFormat(format);
        // A new track is never written over an earlier one.
        rec.waitUntilWritten();
        QFile::remove(file("a.wav"));
        record("a.wav");
        ASSERT_TRUE(rec.isRecording()) << c.rate;
        EXPECT_EQ(sound.lastFramesPerChunk(), c.framesPerRead) << c.rate << " Hz " << c.bits;
        rec.stop();
        rec.closeInput();
    }
}

// The handler drops the first buffer, overwrites the second, leaves the third as it is and halves
// the fourth. The file must then hold 400 + 400 + 200 = 1000 bytes, with no gap where the first
// buffer was.
TEST_F(TrackRecorderTest, DataEventDropsAndChangesWhatIsWritten) {
    rec.setBufferSize(kBuffer);
    const auto input = testSound(4 * kBuffer);
    std::vector<std::int64_t> times;
    onBuffer = [&](WaveHeader* h) {
        times.push_back(rec.recordedTimeMs());
        switch (buffers) {
        case 1:
            h->bytesRecorded = 0;
            break;
        case 2:
            std::fill(h->data, h->data + h->bytesRecorded, 0x11);
            break;
        case 4:
            h->bytesRecorded = kBuffer / 2;
            break;
        }
    };
    record("a.wav");
    feed(input, 0, input.size());
    ASSERT_TRUE(runUntil([&] { return buffers == 4; }));
    // The dropped buffer still counts: 100 frames at 44100 Hz each.
    EXPECT_EQ(times, (std::vector<std::int64_t>{2, 4, 6, 9}));
    // Shortening a buffer does not shorten the time either. Four whole buffers are 400 frames or
    // 9.07 ms, while 350 frames would have given 7.
    EXPECT_EQ(rec.recordedTimeMs(), 9);
    rec.stop();

    std::vector<std::uint8_t> expected(kBuffer, 0x11);
    const auto third = slice(input, 2 * kBuffer, kBuffer);
    expected.insert(expected.end(), third.begin(), third.end());
    const auto half = slice(input, 3 * kBuffer, kBuffer / 2);
    expected.insert(expected.end(), half.begin(), half.end());
    EXPECT_EQ(written("a.wav"), expected);
}

// All six buffers are fed before the first is handled, so three are still waiting when the stop is
// asked for. They must go to the second track in full.
TEST_F(TrackRecorderTest, StopInsideDataEventCompletesAfterItAndRestartLosesNothing) {
    rec.setBufferSize(kBuffer);
    const auto input = testSound(6 * kBuffer);
    onBuffer = [&](WaveHeader*) {
        if (buffers == 3) {
            rec.stop();
            // The stop is only noted at this point; the track counts as running until the data
            // event returns, which is why "stop asked" precedes "stopped" in the log.
            EXPECT_TRUE(rec.isRecording());
            log.push_back("stop asked");
        }
    };
    onStopped = [&] {
        // Without this check the final stop, which ends b.wav, would start yet another recording
        // from its own stop event.
        if (rec.fileName() == file("a.wav")) {
            rec.setFileName(file("b.wav"));
            rec.start();
        }
    };
    record("a.wav");
    feed(input, 0, input.size());
    ASSERT_TRUE(runUntil([&] { return buffers == 6; }));
    EXPECT_EQ(log, (Log{"started", "buffer", "buffer", "buffer", "stop asked", "stopped", "started",
                        "buffer", "buffer", "buffer"}));
    rec.stop();
    EXPECT_EQ(written("a.wav"), slice(input, 0, 3 * kBuffer));
    EXPECT_EQ(written("b.wav"), slice(input, 3 * kBuffer, 3 * kBuffer));
    // The next track starts inside the stop event, before the event loop can close the idle
    // stream, so the device is opened just once and the sound between the tracks is kept.
    EXPECT_EQ(sound.captureOpens(), 1);
}

TEST_F(TrackRecorderTest, SplittingByNewFileNameKeepsEverySample) {
    rec.setBufferSize(kBuffer);
    const auto input = testSound(10 * kBuffer);
    record("a.wav");
    // 1050 bytes are two buffers and 250 bytes over, and the cut falls inside a 4-byte frame. With
    // the next 1050 bytes the queue holds 1300, which is three buffers and 100 over. The last 1900
    // bytes then complete exactly five more, ten in all.
    feed(input, 0, 1050);
    ASSERT_TRUE(runUntil([&] { return buffers == 2; }));

    // Half a buffer is still queued when the track ends.
    rec.setFileName(file("b.wav"));
    EXPECT_EQ(log.back(), "stopped");
    EXPECT_FALSE(rec.isRecording());
    // The event loop must not run between the end of one track and this start: it would close the
    // stream and the queued bytes would be lost.
    rec.start();
    feed(input, 1050, 1050);
    ASSERT_TRUE(runUntil([&] { return buffers == 5; }));

    rec.setFileName(file("c.wav"));
    rec.start();
    feed(input, 2100, input.size() - 2100);
    ASSERT_TRUE(runUntil([&] { return buffers == 10; }));
    rec.stop();

    auto all = written("a.wav");
    const auto b = written("b.wav");
    const auto c = written("c.wav");
    EXPECT_EQ(b.size(), 3u * kBuffer);
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    EXPECT_EQ(all, input);
    EXPECT_EQ(sound.captureOpens(), 1);

    // With no recording running the stream closes once the loop runs.
    ASSERT_TRUE(runUntil([&] { return !sound.captureOpen(); }));
    EXPECT_EQ(sound.captureCloses(), 1);
}

// The counterpart to splitting: here the event loop runs between the tracks, the stream closes,
// and the 100 bytes left over from the first must not lead the second.
TEST_F(TrackRecorderTest, SoundLeftWhenTheStreamClosesIsDiscarded) {
    rec.setBufferSize(kBuffer);
    const auto first = testSound(kBuffer + 100, 1);
    const auto second = testSound(kBuffer, 2);
    record("a.wav");
    feed(first, 0, first.size());
    ASSERT_TRUE(runUntil([&] { return buffers == 1; }));
    rec.stop();
    ASSERT_TRUE(runUntil([&] { return !sound.captureOpen(); }));

    record("b.wav");
    feed(second, 0, second.size());
    ASSERT_TRUE(runUntil([&] { return buffers == 2; }));
    rec.stop();
    EXPECT_EQ(written("a.wav"), slice(first, 0, kBuffer));
    EXPECT_EQ(written("b.wav"), second);
    EXPECT_EQ(sound.captureOpens(), 2);
}

TEST_F(TrackRecorderTest, NewFormatEndsTheRecordingAndReopensTheDevice) {
    rec.setBufferSize(kBuffer);
    const auto input = testSound(kBuffer);
    record("a.wav");
    feed(input, 0, kBuffer);
    ASSERT_TRUE(runUntil([&] { return buffers == 1; }));

    // A default WaveFormat equals the one the recorder already uses, so nothing changes and the
    // track goes on.
    rec.setFormat(WaveFormat{});
    EXPECT_TRUE(rec.isRecording()) << "the same format must not end the track";

    const WaveFormat mono8{1, 8, 22050};
    rec.setFormat(mono8);
    EXPECT_EQ(log.back(), "stopped");
    EXPECT_EQ(rec.state(), wsClosed);
    // A changed format closes the device at once, without waiting for the event loop, because the
    // open stream delivers the old format.
    EXPECT_FALSE(sound.captureOpen());

    rec.setDeviceId(3);
    record("b.wav");
    EXPECT_EQ(sound.lastCaptureFormat(), mono8);
    EXPECT_EQ(sound.lastCaptureDevice(), 3);
    feed(input, 0, kBuffer);
    ASSERT_TRUE(runUntil([&] { return buffers == 2; }));
    rec.stop();

    EXPECT_EQ(written("a.wav"), input);
    // Read directly, because the call to written() above waited for the recorder after both tracks
    // had ended.
    auto wav = ReadWavData(file("b.wav"));
    EXPECT_EQ(wav.info.channels, 1);
    EXPECT_EQ(wav.info.samplerate, 22050);
    EXPECT_EQ(wav.info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
    EXPECT_EQ(wav.data, input);
}

TEST_F(TrackRecorderTest, StartDoesNothingWithoutANameOrWhileRecording) {
    rec.start();
    EXPECT_EQ(rec.state(), wsClosed);
    EXPECT_EQ(sound.captureOpens(), 0);

    record("a.wav");
    rec.start();
    EXPECT_EQ(log, Log{"started"});
    EXPECT_EQ(sound.captureOpens(), 1);

    // The second stop finds nothing to end and raises no further event.
    rec.stop();
    rec.stop();
    EXPECT_EQ(log, (Log{"started", "stopped"}));
}

TEST_F(TrackRecorderTest, DeviceOrFileFailureThrowsAndLeavesTheRecorderClosed) {
    sound.setCaptureError("The device is busy.");
    rec.setFileName(file("a.wav"));
    EXPECT_THROW(rec.start(), WaveError);
    EXPECT_EQ(rec.state(), wsClosed);
    // The device failed, so no empty track file may be left behind under the name.
    EXPECT_FALSE(QFile::exists(file("a.wav")));

    sound.setCaptureError({});
    rec.setFileName(file("no such folder/a.wav"));
    EXPECT_THROW(rec.start(), WaveError);
    EXPECT_EQ(rec.state(), wsClosed);
    // Here the file is what fails, and the device must not stay open for a recording that never
    // began. The log is empty as well: a failed start is reported by the exception alone, without
    // a started or failed event.
    EXPECT_FALSE(sound.captureOpen());
    EXPECT_TRUE(log.empty());

    record("a.wav");
    EXPECT_TRUE(rec.isRecording());
}

TEST_F(TrackRecorderTest, WriteErrorStopsTheTrackReportsItAndKeepsAValidFile) {
    const auto input = testSound(6 * 8096);
    {
        // The limit applies inside this block only. Two buffers, 16192 bytes, fit below 20000 and
        // a third does not. The wait for the writer stays inside the block so that the file is
        // also finished under the limit.
        FileSizeLimit limit(20000);
        record("a.wav");
        feed(input, 0, input.size());
        ASSERT_TRUE(runUntil([&] { return !failure.isEmpty(); }));
        rec.waitUntilWritten();
    }
    EXPECT_EQ(log.back(), "failed");
    // The track is ended first and the failure reported after it, so a handler of the failure
    // finds the recorder stopped.
    EXPECT_EQ(log[log.size() - 2], "stopped");
    EXPECT_FALSE(rec.isRecording());
    EXPECT_TRUE(failure.contains("a.wav")) << failure.toStdString();

    const auto kept = ReadWavData(file("a.wav"));
    ASSERT_TRUE(kept.opened);
    EXPECT_GE(kept.data.size(), 2u * 8096);
    EXPECT_LT(kept.data.size(), 20000u);
    EXPECT_EQ(kept.data, slice(input, 0, kept.data.size()));
    // The size in the header must match the samples really stored, not those the recorder tried to
    // write.
    EXPECT_EQ(readRiffSizes(file("a.wav")).dataBytes, kept.data.size());
}

TEST_F(TrackRecorderTest, StalledDeviceStopsTheTrackWithAFailure) {
    rec.setBufferSize(kBuffer);
    rec.setStallTimeoutMs(100);
    const auto input = testSound(2 * kBuffer);
    record("a.wav");
    feed(input, 0, input.size());
    // The device delivers two buffers and then nothing. After 100 ms of silence from it the
    // recorder gives up, and the event loop has to run for that to be noticed.
    ASSERT_TRUE(runUntil([&] { return !failure.isEmpty(); }));
    EXPECT_EQ(log, (Log{"started", "buffer", "buffer", "stopped", "failed"}));
    EXPECT_EQ(written("a.wav"), input);
}

TEST_F(TrackRecorderTest, ADeviceThatGoesAwayEndsTheTrackWithAllItGaveAndOpensAfreshNextTime) {
    rec.setBufferSize(kBuffer);
    const auto input = testSound(3 * kBuffer + kBuffer / 2);
    record("a.wav");
    feed(input, 0, input.size());
    // The device goes away before the event loop has delivered anything, so all three whole
    // buffers are still on their way at that moment.
    sound.loseCapture();
    ASSERT_TRUE(runUntil([&] { return !lostMessage.isEmpty(); }));
    // Every whole buffer before the loss reaches the track; the loss is not
    // a failure.
    EXPECT_EQ(log, (Log{"started", "buffer", "buffer", "buffer", "stopped", "lost"}));
    EXPECT_FALSE(rec.isRecording());
    EXPECT_EQ(written("a.wav"),
              std::vector<std::uint8_t>(input.begin(), input.begin() + 3 * kBuffer));
    EXPECT_FALSE(sound.captureOpen()) << "the lost stream is closed";

    const auto next = testSound(2 * kBuffer);
    record("b.wav");
    EXPECT_EQ(sound.captureOpens(), 2);
    feed(next, 0, next.size());
    // Three buffers came from the first track and two from this one. The half buffer left when the
    // device went away must not show up at the start of the new file.
    ASSERT_TRUE(runUntil([&] { return buffers == 5; }));
    rec.stop();
    EXPECT_EQ(written("b.wav"), next);
}

TEST_F(TrackRecorderTest, ADeviceLostBetweenTracksIsOpenedAfreshForTheNext) {
    rec.setBufferSize(kBuffer);
    const auto input = testSound(kBuffer);
    // The stream stays open from one track into the next when the next
    // starts at once; a device that goes away meanwhile is not reused.
    onStopped = [&] {
        sound.loseCapture();
        onStopped = nullptr;
        record("b.wav");
    };
    record("a.wav");
    // The stop event is raised within this call and starts b.wav from there, so the device has
    // been opened for the second time when the call returns. A loss between two tracks costs no
    // sound and is not reported.
    rec.stop();
    EXPECT_EQ(sound.captureOpens(), 2);
    feed(input, 0, input.size());
    ASSERT_TRUE(runUntil([&] { return buffers == 1; }));
    rec.stop();
    EXPECT_EQ(written("b.wav"), input);
    EXPECT_TRUE(lostMessage.isEmpty());
    EXPECT_TRUE(failure.isEmpty());
}

// Counts the timer events of the objects named `name`.
class TimerEventCount : public QObject {
public:
    explicit TimerEventCount(QString name) : name_(std::move(name)) {
        // A filter on the application object sees the events of all objects in its thread, so a
        // timer inside the recorder can be counted without access to it.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TimerEventCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer && watched->objectName() == name_) {
            ++count_;
        }
        // Returning false lets the event go on to its receiver; the filter counts and does not
        // interfere.
        return false;
    }

private:
    QString name_;
    int count_ = 0;
};

TEST_F(TrackRecorderTest, SteadilyDeliveringDeviceIsNotTakenForStalled) {
    rec.setBufferSize(kBuffer);
    rec.setStallTimeoutMs(200);
    // A device that delivers costs no stall checks beyond about one per
    // stall time: the check is not a clock ticking through the recording.
    TimerEventCount stallChecks("stallCheck");
    const auto input = testSound(40 * kBuffer);
    record("a.wav");
    QTimer device;
    std::size_t fed = 0;
    // Feeds one buffer every 30 ms from the event loop that runUntil runs. Forty of them take
    // about 1.2 s, six times the stall timeout, while no single pause comes near it.
    QObject::connect(&device, &QTimer::timeout, [&] {
        if (fed < input.size()) {
            sound.feed(input.data() + fed, kBuffer);
            fed += kBuffer;
        }
    });
    QElapsedTimer clock;
    clock.start();
    device.start(30);
    ASSERT_TRUE(runUntil([&] { return buffers == 40; }));
    EXPECT_TRUE(rec.isRecording());
    EXPECT_TRUE(failure.isEmpty());
    // Over about 1200 ms this allows 1200 / 200 + 2 = 8 checks, where a check for each buffer
    // would come to 40. Using the measured time keeps the bound fair on a slow machine.
    EXPECT_LE(stallChecks.count(), clock.elapsed() / 200 + 2);
}

// The signal carries a running total of overflows, not of lost bytes: the single feed below that
// exceeds the queue raises it from 1 to 2.
TEST_F(TrackRecorderTest, OverflowsAreCountedAndSignalled) {
    rec.setBufferSize(8096);
    record("a.wav");
    sound.reportOverflow();
    ASSERT_TRUE(runUntil([&] { return lastOverflow == 1; }));
    EXPECT_EQ(rec.overflowCount(), 1u);

    // More than the queue holds, with the UI thread unable to take any.
    const std::size_t capacity = rec.queueCapacity();
    ASSERT_GE(capacity, std::size_t{4} << 20);
    const auto input = testSound(capacity + 8096);
    sound.feed(input);
    ASSERT_TRUE(runUntil([&] { return lastOverflow == 2; }));
    EXPECT_EQ(rec.overflowCount(), 2u);
    // Only whole buffers come out of the full queue. With a capacity of 4194304 bytes that would
    // be 518 buffers or 4193728 bytes. The sound kept is the beginning of the input; what did not
    // fit is missing from its end.
    ASSERT_TRUE(runUntil([&] { return buffers == static_cast<int>(capacity / 8096); }));
    rec.stop();
    EXPECT_EQ(written("a.wav"), slice(input, 0, capacity / 8096 * 8096));
}

TEST_F(TrackRecorderTest, DestroyingTheRecorderMidTrackKeepsTheFile) {
    const auto input = testSound(2 * kBuffer);
    {
        // A second recorder on the same device, destroyed at the end of the block without a stop.
        // The file is read right afterwards with no further wait, so the destructor itself has to
        // close the stream and complete the file.
        TrackRecorder own(sound);
        own.setBufferSize(kBuffer);
        own.setFileName(file("a.wav"));
        own.start();
        sound.feed(input);
        ASSERT_TRUE(runUntil([&] { return own.bytesWritten() == input.size(); }));
    }
    EXPECT_FALSE(sound.captureOpen());
    EXPECT_EQ(ReadWavData(file("a.wav")).data, input);
}

// The recorder says on the UI thread, from the event loop, when the tracks
// that ended are on the disk, however long a slow disk holds its writer; the
// window acts on that instead of waiting. A recorder that goes first says
// nothing.
TEST_F(TrackRecorderTest, TellsOnTheUiThreadWhenTheEndedTracksAreWritten) {
    struct Disk {
        std::mutex mutex;
        std::condition_variable opened;
        bool held = true;
        void Release() {
            {
                const std::lock_guard lock(mutex);
                held = false;
            }
            opened.notify_all();
        }
    };
    // Shared with the gate, which a writer thread may still be waiting in, so the mutex and the
    // condition outlive whichever side lets go first.
    const auto disk = std::make_shared<Disk>();
    TrackWriterThread::setDiskGate([disk] {
        std::unique_lock lock(disk->mutex);
        disk->opened.wait(lock, [&] { return !disk->held; });
    });
    struct Ungate {
        std::shared_ptr<Disk> disk;
        // Also runs when an assertion leaves the test early. Without the release the writer would
        // stay blocked and the recorder could wait for it on destruction; without clearing the
        // gate, which is static, it would carry over into later tests.
        ~Ungate() {
            disk->Release();
            TrackWriterThread::setDiskGate({});
        }
    } ungate{disk};

    const auto input = testSound(3 * kBuffer);
    rec.setBufferSize(kBuffer);
    record("a.wav");
    sound.feed(input);
    ASSERT_TRUE(runUntil([&] { return buffers == 3; }));
    rec.stop();
    QThread* toldOn = nullptr;
    std::vector<std::uint8_t> onDisk;
    rec.whenWritten([&] {
        toldOn = QThread::currentThread();
        onDisk = ReadWavData(file("a.wav")).data;
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    // Ten ticks show that the event loop keeps turning while the writer is held, which is what
    // gives a callback sent too early the chance to arrive and be noticed.
    ASSERT_TRUE(runUntil([&] { return ticks >= 10; }));
    EXPECT_EQ(toldOn, nullptr) << "told while the disk held the writer";
    EXPECT_FALSE(rec.isWritten());

    disk->Release();
    ASSERT_TRUE(runUntil([&] { return toldOn != nullptr; }));
    EXPECT_EQ(toldOn, QCoreApplication::instance()->thread());
    // The file was read inside the callback, so this shows that it was already complete at the
    // moment the recorder reported it.
    EXPECT_EQ(onDisk, input) << "the whole track, closed";
    EXPECT_TRUE(rec.isWritten());

    bool toldByAGoneRecorder = false;
    {
        TrackRecorder own(sound);
        own.setBufferSize(kBuffer);
        own.setFileName(file("b.wav"));
        own.start();
        sound.feed(input);
        ASSERT_TRUE(runUntil([&] { return own.bytesWritten() == input.size(); }));
        own.stop();
        // The recorder is destroyed right after this, before the event loop can run the callback.
        // The wait below gives a callback that was still pending time to arrive, and the file must
        // be whole all the same.
        own.whenWritten([&] { toldByAGoneRecorder = true; });
    }
    QTest::qWait(20);
    EXPECT_FALSE(toldByAGoneRecorder);
    EXPECT_EQ(ReadWavData(file("b.wav")).data, input);
}

} // namespace
