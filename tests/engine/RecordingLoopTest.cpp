// The recording loop applies each buffer's action through its sink in one
// order: the held sound, the buffer (or its drop), what the counters show,
// then the end of the track; a split starts the next track once the
// recorder has stopped, at once for a sink that closes at once and only
// when told for one whose stop completes later. The buffers' path allocates
// nothing: this binary counts what operator new is asked for.
#include "engine/RecordingLoop.h"
#include "SignalGenerator.h"
#include "engine/RecordingSession.h"
#include "engine/TrackSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};
} // namespace

// Every form of the plain operators is replaced, so that whatever the
// library allocates through one of them (std::stable_sort asks the nothrow
// form) is freed by the same allocator.
namespace {
void* CountedAllocation(std::size_t size) noexcept {
    ++gAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
} // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAllocation(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = CountedAllocation(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace kavoth::engine {
namespace {

constexpr int kFrames = 2024;
constexpr std::int32_t kBytesPerSecond = 44100 * 4;
constexpr double kMusic = 320;

// Logs every call; closes at once or later, as asked.
class LoggingSink : public TrackSink {
public:
    LoggingSink(RecordingSession& session, bool closesAtOnce)
        : session_(session), closesAtOnce_(closesAtOnce) {}

    void Write(ByteSpan bytes) override { log.push_back("write " + std::to_string(bytes.bytes)); }
    void WriteHeld(ByteSpan run) override { log.push_back("held " + std::to_string(run.bytes)); }
    void Drop() override { log.emplace_back("drop"); }
    void Show(const BufferAction& action) override {
        log.emplace_back(action.timer == TimerAction::Disable ? "show, counters off" : "show");
    }
    bool EndTrack() override {
        log.emplace_back("end");
        return closesAtOnce_;
    }
    void StartNextTrack() override {
        log.emplace_back("next");
        session_.Record();
        Start();
    }

    void Start() { track = session_.TrackStarted(kBytesPerSecond, track); }

    std::vector<std::string> log;
    std::optional<TrackId> track;

private:
    RecordingSession& session_;
    bool closesAtOnce_;
};

class RecordingLoopTest : public ::testing::Test {
protected:
    BufferAction Feed(LoggingSink& sink, double level) {
        buffer = test::SteadyBuffer(kStereo16, kFrames, level, level);
        return loop.Feed(sink, buffer.data(), static_cast<int>(buffer.size()), kStereo16, settings);
    }
    // Feeds silence until a buffer ends the track; the log of that buffer.
    std::vector<std::string> FeedSilenceUntilTheEnd(LoggingSink& sink) {
        for (int i = 0; i < 100; ++i) {
            sink.log.clear();
            if (Feed(sink, 0).track != TrackStep::Continue) {
                return sink.log;
            }
        }
        ADD_FAILURE() << "the track did not end";
        return {};
    }

    RecordingSession session;
    RecordingLoop loop{session};
    SplitSettings settings;
    std::vector<std::uint8_t> buffer;
};

using Log = std::vector<std::string>;

TEST_F(RecordingLoopTest, TheHeldSoundGoesAheadOfTheBufferThatEndsTheWait) {
    settings.autoStart = true;
    LoggingSink sink(session, true);
    session.Record();
    // 100 ms: 4410 frames, less than three buffers, so the ring wraps.
    session.SetPreRoll(100, kStereo16, 44100);
    sink.Start();
    for (int i = 0; i < 3; ++i) {
        Feed(sink, 0);
    }
    EXPECT_EQ(sink.log, Log({"drop", "show", "drop", "show", "drop", "show"}));
    sink.log.clear();
    Feed(sink, kMusic);
    // The newest 17640 bytes of the 3 x 8096 dropped, oldest first: from
    // where the ring's head stands (24288 - 17640 = 6648) to its end, then
    // from its start.
    EXPECT_EQ(sink.log, Log({"held 10992", "held 6648", "write 8096", "show"}));
    // Later buffers carry nothing held.
    sink.log.clear();
    Feed(sink, kMusic);
    EXPECT_EQ(sink.log, Log({"write 8096", "show"}));
}

TEST_F(RecordingLoopTest, ASinkThatClosesAtOnceStartsTheNextTrackInTheSameBuffer) {
    settings.autoTrack = true;
    settings.minSec = 1;
    LoggingSink sink(session, true);
    session.Record();
    sink.Start();
    const std::string write = "write 8096";
    // The pause after the minimum length splits.
    EXPECT_EQ(FeedSilenceUntilTheEnd(sink), Log({write, "show, counters off", "end", "next"}));
    EXPECT_TRUE(session.TrackRunning());
    EXPECT_FALSE(session.SplitPending());
    // A second silent track of the same size: the source has run out.
    EXPECT_EQ(FeedSilenceUntilTheEnd(sink), Log({write, "show, counters off", "end"}));
    EXPECT_FALSE(session.TrackRunning());
}

TEST_F(RecordingLoopTest, ASinkWhoseStopCompletesLaterStartsTheNextTrackWhenToldOfIt) {
    settings.autoTrack = true;
    settings.minSec = 1;
    for (const bool stopMeanwhile : {false, true}) {
        SCOPED_TRACE(stopMeanwhile ? "Stop before the stop completed" : "the split's stop");
        session = RecordingSession();
        LoggingSink sink(session, false);
        session.Record();
        sink.Start();
        const std::string write = "write 8096";
        EXPECT_EQ(FeedSilenceUntilTheEnd(sink), Log({write, "show, counters off", "end"}));
        EXPECT_TRUE(session.SplitPending());
        sink.log.clear();
        if (stopMeanwhile) {
            session.Stop();
        }
        EXPECT_EQ(loop.RecorderStopped(sink), !stopMeanwhile);
        EXPECT_EQ(sink.log, stopMeanwhile ? Log() : Log({"next"}));
        EXPECT_EQ(session.TrackRunning(), !stopMeanwhile);
        // Any later stop is no split.
        sink.log.clear();
        EXPECT_FALSE(loop.RecorderStopped(sink));
        EXPECT_TRUE(sink.log.empty());
    }
}

// Dropped buffers held for the pre-roll, the one that ends the wait with
// the held sound ahead of it, and the buffers after it.
TEST_F(RecordingLoopTest, TheBufferPathAllocatesNothing) {
    class Counting final : public TrackSink {
    public:
        void Write(ByteSpan bytes) override { written += bytes.bytes; }
        void Drop() override { ++dropped; }
        void Show(const BufferAction& action) override {
            timerOff = action.timer == TimerAction::Disable;
        }
        bool EndTrack() override { return true; }
        void StartNextTrack() override {}
        int written = 0;
        int dropped = 0;
        bool timerOff = false;
    } sink;
    settings.autoStart = true;
    session.Record();
    session.SetPreRoll(100, kStereo16, 44100);
    session.TrackStarted(kBytesPerSecond, std::nullopt);
    std::vector<std::uint8_t> quiet = test::SteadyBuffer(kStereo16, kFrames, 0, 0);
    std::vector<std::uint8_t> loud = test::SteadyBuffer(kStereo16, kFrames, kMusic, kMusic);

    const long before = gAllocations.load();
    for (int i = 0; i < 3; ++i) {
        loop.Feed(sink, quiet.data(), static_cast<int>(quiet.size()), kStereo16, settings);
    }
    for (int i = 0; i < 5; ++i) {
        loop.Feed(sink, loud.data(), static_cast<int>(loud.size()), kStereo16, settings);
    }
    const long allocations = gAllocations.load() - before;

    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(sink.dropped, 3);
    EXPECT_EQ(sink.written, 4410 * 4 + 5 * 8096);
}

} // namespace
} // namespace kavoth::engine
