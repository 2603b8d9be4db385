// The recorder's one state, without a window: which command may run in each
// state, what every event makes of every state, and a Record that has to
// wait for an edit or the start-up. Then whole recordings driven through the
// controller's session with generated buffers: the split rules' split into
// the next track, the end of the source, Stop and a failed track; and the
// track counter kept in the settings.

#include "controller/RecorderController.h"

#include "../engine/SignalGenerator.h"
#include "engine/TrackSink.h"
#include "support/ScriptedSoundSystem.h"

#include <QByteArray>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using State = RecorderController::State;
using Command = RecorderController::Command;
using RecordStep = RecorderController::RecordStep;
using Event = bool (RecorderController::*)();

template <typename E> std::string Name(E value) {
    return QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
}

template <typename E> std::vector<E> AllOf() {
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    std::vector<E> all;
    for (int i = 0; i < meta.keyCount(); ++i) {
        all.push_back(static_cast<E>(meta.value(i)));
    }
    return all;
}

const std::vector<std::pair<Event, std::string>> kEvents = {
    {&RecorderController::StartUpFinished, "StartUpFinished"},
    {&RecorderController::RecordingStarted, "RecordingStarted"},
    {&RecorderController::TrackEnded, "TrackEnded"},
    {&RecorderController::RecordingStopped, "RecordingStopped"},
    {&RecorderController::InputLost, "InputLost"},
    {&RecorderController::InputBack, "InputBack"},
    {&RecorderController::ResumeFailed, "ResumeFailed"},
    {&RecorderController::PlayStarted, "PlayStarted"},
    {&RecorderController::PlayStopped, "PlayStopped"},
    {&RecorderController::EditStarted, "EditStarted"},
    {&RecorderController::EditFinished, "EditFinished"},
};

// The events that lead from a new controller to each state.
std::vector<Event> PathTo(State state) {
    using C = RecorderController;
    switch (state) {
    case State::StartingUp:
        return {};
    case State::Idle:
        return {&C::StartUpFinished};
    case State::Playing:
        return {&C::StartUpFinished, &C::PlayStarted};
    case State::Recording:
        return {&C::StartUpFinished, &C::RecordingStarted};
    case State::RecordingEnded:
        return {&C::StartUpFinished, &C::RecordingStarted, &C::TrackEnded};
    case State::WaitingForInput:
        return {&C::StartUpFinished, &C::RecordingStarted, &C::InputLost};
    case State::Resuming:
        return {&C::StartUpFinished, &C::RecordingStarted, &C::InputLost, &C::InputBack};
    case State::Editing:
        return {&C::StartUpFinished, &C::EditStarted};
    case State::EditingWhilePlaying:
        return {&C::StartUpFinished, &C::PlayStarted, &C::EditStarted};
    case State::EditingWhileRecording:
        return {&C::StartUpFinished, &C::RecordingStarted, &C::EditStarted};
    case State::EditingWhileWaiting:
        return {&C::StartUpFinished, &C::RecordingStarted, &C::InputLost, &C::EditStarted};
    }
    return {};
}

void Reach(RecorderController& controller, State state) {
    for (const Event event : PathTo(state)) {
        ASSERT_TRUE((controller.*event)());
    }
    ASSERT_EQ(controller.state(), state);
}

// Where each command may run; everywhere else it is refused.
const std::map<Command, std::vector<State>> kAllowedIn = {
    {Command::Play, {State::Idle, State::RecordingEnded}},
    {Command::Next,
     {State::Idle, State::Playing, State::RecordingEnded, State::Editing,
      State::EditingWhilePlaying}},
    {Command::Previous,
     {State::Idle, State::Playing, State::RecordingEnded, State::Editing,
      State::EditingWhilePlaying}},
    {Command::PlayFrom, {State::Idle, State::Playing}},
    {Command::Rename,
     {State::Idle, State::Playing, State::Recording, State::RecordingEnded,
      State::WaitingForInput}},
    {Command::Retag,
     {State::Idle, State::Playing, State::Recording, State::RecordingEnded,
      State::WaitingForInput}},
    {Command::Clear, {State::Idle}},
    {Command::EditTracks, {State::Idle}},
    {Command::ShowTrack, {State::StartingUp, State::Idle, State::Playing}},
    {Command::ChangeDevices, {State::StartingUp, State::Idle, State::Editing}},
    {Command::MonitorInput, {State::StartingUp, State::Idle, State::Editing}},
    {Command::Resume, {State::WaitingForInput, State::EditingWhileWaiting}},
    {Command::ChangeOptions,
     {State::StartingUp, State::Idle, State::Playing, State::RecordingEnded, State::Editing,
      State::EditingWhilePlaying}},
};

TEST(RecorderController, EachCommandRunsOnlyInItsStates) {
    const std::vector<Command> commands = AllOf<Command>();
    ASSERT_EQ(kAllowedIn.size(), commands.size()) << "a command without its row";
    for (const State state : AllOf<State>()) {
        kavoth::audio::ScriptedSoundSystem sound;
        RecorderController controller{sound};
        Reach(controller, state);
        for (const Command command : commands) {
            const std::vector<State>& allowed = kAllowedIn.at(command);
            const bool expected = std::find(allowed.begin(), allowed.end(), state) != allowed.end();
            EXPECT_EQ(controller.May(command), expected) << Name(command) << " in " << Name(state);
        }
    }
}

// What Record and Stop do in each state, and what the state says of the
// recording and the playback. Record and Stop leave the state as it is:
// the window reports what it then started or ended.
TEST(RecorderController, RecordAndStopInEachState) {
    struct Row {
        State state;
        RecordStep record;
        bool stop;
        bool recordingRuns;
        bool playbackRuns;
        bool waitingForInput;
    };
    const std::vector<Row> rows = {
        {State::StartingUp, RecordStep::Wait, false, false, false, false},
        {State::Idle, RecordStep::Start, true, false, false, false},
        {State::Playing, RecordStep::Refuse, true, false, true, false},
        {State::Recording, RecordStep::Start, true, true, false, false},
        {State::RecordingEnded, RecordStep::Start, true, true, false, false},
        {State::WaitingForInput, RecordStep::TryInput, true, true, false, true},
        {State::Resuming, RecordStep::Start, true, true, false, true},
        {State::Editing, RecordStep::Wait, true, false, false, false},
        {State::EditingWhilePlaying, RecordStep::Wait, true, false, true, false},
        {State::EditingWhileRecording, RecordStep::Wait, true, true, false, false},
        {State::EditingWhileWaiting, RecordStep::Wait, true, true, false, true},
    };
    ASSERT_EQ(rows.size(), AllOf<State>().size()) << "a state without its row";
    for (const Row& row : rows) {
        SCOPED_TRACE(Name(row.state));
        kavoth::audio::ScriptedSoundSystem sound;
        RecorderController controller{sound};
        Reach(controller, row.state);
        EXPECT_EQ(controller.RecordingRuns(), row.recordingRuns);
        EXPECT_EQ(controller.PlaybackRuns(), row.playbackRuns);
        EXPECT_EQ(controller.WaitingForInput(), row.waitingForInput);

        QSignalSpy changes(&controller, &RecorderController::stateChanged);
        EXPECT_EQ(controller.Record(), row.record);
        EXPECT_EQ(controller.RecordQueued(), row.record == RecordStep::Wait);
        EXPECT_EQ(controller.Stop(), row.stop);
        EXPECT_FALSE(controller.RecordQueued()) << "Stop calls a waiting Record off";
        EXPECT_EQ(controller.state(), row.state);
        EXPECT_EQ(changes.count(), 0);
    }
}

// Every event in every state: the ones listed move the state (and announce
// the new one, if it is new); every other one changes nothing and says so.
TEST(RecorderController, EveryEventInEveryState) {
    struct Move {
        State from;
        std::string event;
        State to;
    };
    const std::vector<Move> moves = {
        {State::StartingUp, "StartUpFinished", State::Idle},
        {State::Idle, "RecordingStarted", State::Recording},
        {State::Recording, "RecordingStarted", State::Recording}, // the next track
        {State::RecordingEnded, "RecordingStarted", State::Recording},
        {State::Resuming, "RecordingStarted", State::Recording},
        {State::Recording, "TrackEnded", State::RecordingEnded},
        {State::Recording, "RecordingStopped", State::Idle},
        {State::RecordingEnded, "RecordingStopped", State::Idle},
        {State::WaitingForInput, "RecordingStopped", State::Idle},
        {State::Resuming, "RecordingStopped", State::Idle},
        {State::EditingWhileRecording, "RecordingStopped", State::Editing},
        {State::EditingWhileWaiting, "RecordingStopped", State::Editing},
        {State::Recording, "InputLost", State::WaitingForInput},
        {State::RecordingEnded, "InputLost", State::WaitingForInput},
        {State::EditingWhileRecording, "InputLost", State::EditingWhileWaiting},
        {State::WaitingForInput, "InputBack", State::Resuming},
        {State::Resuming, "ResumeFailed", State::WaitingForInput},
        {State::Idle, "PlayStarted", State::Playing},
        // A playback after the recording's end ends the recording.
        {State::RecordingEnded, "PlayStarted", State::Playing},
        {State::Playing, "PlayStopped", State::Idle},
        {State::EditingWhilePlaying, "PlayStopped", State::Editing},
        {State::Idle, "EditStarted", State::Editing},
        {State::Playing, "EditStarted", State::EditingWhilePlaying},
        {State::Recording, "EditStarted", State::EditingWhileRecording},
        {State::RecordingEnded, "EditStarted", State::EditingWhileRecording},
        {State::WaitingForInput, "EditStarted", State::EditingWhileWaiting},
        {State::Editing, "EditFinished", State::Idle},
        {State::EditingWhilePlaying, "EditFinished", State::Playing},
        {State::EditingWhileRecording, "EditFinished", State::Recording},
        {State::EditingWhileWaiting, "EditFinished", State::WaitingForInput},
    };
    for (const State from : AllOf<State>()) {
        for (const auto& [event, name] : kEvents) {
            SCOPED_TRACE(name + " in " + Name(from));
            const auto move = std::find_if(moves.begin(), moves.end(), [&](const Move& m) {
                return m.from == from && m.event == name;
            });
            kavoth::audio::ScriptedSoundSystem sound;
            RecorderController controller{sound};
            Reach(controller, from);
            QSignalSpy changes(&controller, &RecorderController::stateChanged);
            const bool fits = (controller.*event)();
            EXPECT_EQ(fits, move != moves.end());
            const State to = move != moves.end() ? move->to : from;
            EXPECT_EQ(controller.state(), to) << Name(controller.state());
            if (to == from) {
                EXPECT_EQ(changes.count(), 0);
            } else {
                ASSERT_EQ(changes.count(), 1);
                EXPECT_EQ(changes.front().front().value<State>(), to);
            }
        }
    }
}

// A Record that comes while tracks are edited starts once the edit is done,
// once; a Stop meanwhile calls it off.
TEST(RecorderController, ARecordDuringAnEditWaitsForItUnlessStopped) {
    kavoth::audio::ScriptedSoundSystem sound;
    RecorderController controller{sound};
    Reach(controller, State::Editing);
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    ASSERT_TRUE(controller.EditFinished());
    EXPECT_TRUE(controller.TakeQueuedRecord());
    EXPECT_FALSE(controller.TakeQueuedRecord()) << "one Record, however often it was asked for";
    EXPECT_EQ(controller.Record(), RecordStep::Start);

    ASSERT_TRUE(controller.EditStarted());
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    EXPECT_TRUE(controller.Stop());
    ASSERT_TRUE(controller.EditFinished());
    EXPECT_FALSE(controller.TakeQueuedRecord());
}

// The timer's Record during the start-up waits for its end; the timer's Stop
// then only calls it off.
TEST(RecorderController, ARecordDuringTheStartUpWaitsForItsEnd) {
    kavoth::audio::ScriptedSoundSystem sound;
    RecorderController controller{sound};
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    EXPECT_FALSE(controller.Stop());
    EXPECT_FALSE(controller.RecordQueued());

    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    ASSERT_TRUE(controller.StartUpFinished());
    EXPECT_TRUE(controller.TakeQueuedRecord());
    EXPECT_EQ(controller.Record(), RecordStep::Start);
}

// A rename while the recording runs: the input goes away and comes back
// under it; the recording goes on in its next track once the rename is done,
// and only then.
TEST(RecorderController, TheInputComingBackUnderARenameResumesAfterIt) {
    kavoth::audio::ScriptedSoundSystem sound;
    RecorderController controller{sound};
    Reach(controller, State::EditingWhileRecording);
    EXPECT_FALSE(controller.May(Command::Rename)) << "one edit at a time";
    ASSERT_TRUE(controller.InputLost());
    ASSERT_TRUE(controller.May(Command::Resume));
    EXPECT_FALSE(controller.InputBack());
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    EXPECT_EQ(controller.state(), State::EditingWhileWaiting);

    ASSERT_TRUE(controller.EditFinished());
    ASSERT_TRUE(controller.TakeQueuedRecord());
    EXPECT_EQ(controller.Record(), RecordStep::TryInput);
    ASSERT_TRUE(controller.InputBack());
    EXPECT_FALSE(controller.May(Command::Resume)) << "one try at a time";
    EXPECT_EQ(controller.Record(), RecordStep::Start);
    ASSERT_TRUE(controller.RecordingStarted());
    EXPECT_EQ(controller.state(), State::Recording);
    EXPECT_FALSE(controller.WaitingForInput());
}

// ---- Recordings through the controller's session ----

using kavoth::engine::BufferAction;
using kavoth::engine::ByteSpan;
using kavoth::engine::FailedTrack;
using kavoth::engine::TrackId;
using kavoth::engine::TrackStep;
using Log = std::vector<std::string>;

constexpr int kFrames = 2024; // about 46 ms a buffer
constexpr std::int32_t kBytesPerSecond = 44100 * 4;
constexpr double kMusic = 320;

// The recorder as the window drives it: counts what is written and dropped,
// logs the ends of tracks and the starts of next ones, and starts a track
// as the window's Record does. Closes a track at once, or later as the real
// recorder does, whose stop the test then reports.
class FakeRecorder final : public kavoth::engine::TrackSink {
public:
    FakeRecorder(RecorderController& controller, bool closesAtOnce)
        : controller_(controller), closesAtOnce_(closesAtOnce) {}

    void Write(ByteSpan bytes) override { written += bytes.bytes; }
    void Drop() override { ++dropped; }
    void Show(const BufferAction& /*action*/) override { ++shown; }
    bool EndTrack() override {
        log.emplace_back("end");
        return closesAtOnce_;
    }
    void StartNextTrack() override {
        log.emplace_back("next");
        Start();
    }

    void Start() {
        ASSERT_EQ(controller_.Record(), RecordStep::Start);
        controller_.NextTrack();
        const TrackId track = controller_.TrackStarted(
            kBytesPerSecond, tracks.empty() ? std::nullopt : std::optional(tracks.back()));
        tracks.push_back(track);
    }

    Log log;
    std::vector<TrackId> tracks;
    int written = 0;
    int dropped = 0;
    int shown = 0;

private:
    RecorderController& controller_;
    bool closesAtOnce_;
};

class ControllerRecording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(controller.StartUpFinished());
        settings.autoTrack = true;
        settings.minSec = 1;
    }

    TrackStep Feed(FakeRecorder& sink, double level) {
        buffer =
            kavoth::engine::test::SteadyBuffer(kavoth::engine::kStereo16, kFrames, level, level);
        return controller
            .Feed(sink, buffer.data(), static_cast<int>(buffer.size()), kavoth::engine::kStereo16,
                  settings)
            .track;
    }
    // `soundBuffers` of sound, then silence until the split rules end the
    // track: what the buffer that ended it did.
    TrackStep RecordATrack(FakeRecorder& sink, int soundBuffers) {
        for (int i = 0; i < soundBuffers; ++i) {
            if (Feed(sink, kMusic) != TrackStep::Continue) {
                ADD_FAILURE() << "the track ended in its sound";
                return TrackStep::Continue;
            }
        }
        for (int i = 0; i < 200; ++i) {
            const TrackStep step = Feed(sink, 0);
            if (step != TrackStep::Continue) {
                return step;
            }
        }
        ADD_FAILURE() << "the track did not end";
        return TrackStep::Continue;
    }

    static std::vector<State> Announced(const QSignalSpy& changes) {
        std::vector<State> states;
        for (const QList<QVariant>& change : changes) {
            states.push_back(change.front().value<State>());
        }
        return states;
    }

    kavoth::audio::ScriptedSoundSystem sound;
    RecorderController controller{sound};
    kavoth::engine::SplitSettings settings;
    std::vector<std::uint8_t> buffer;
};

// A recorder that closes at once: the pause after the sound splits, the
// next track starts within the same buffer and the recording goes on in it;
// the same track again says the source has run out, and the recording ends
// with it, looking idle, until Stop.
TEST_F(ControllerRecording, ASplitGoesOnInTheNextTrackUntilTheSourceRunsOut) {
    FakeRecorder sink(controller, true);
    controller.SetTrackCounter(6);
    QSignalSpy changes(&controller, &RecorderController::stateChanged);
    sink.Start();
    EXPECT_EQ(controller.state(), State::Recording);
    EXPECT_EQ(controller.TrackCounter(), 7);

    EXPECT_EQ(RecordATrack(sink, 30), TrackStep::Split);
    EXPECT_EQ(sink.log, Log({"end", "next"}));
    EXPECT_EQ(controller.state(), State::Recording);
    EXPECT_EQ(controller.TrackCounter(), 8);
    ASSERT_EQ(sink.tracks.size(), 2U);
    EXPECT_TRUE(controller.Session().TrackRunning());
    EXPECT_FALSE(controller.Session().SplitPending());
    const std::optional<std::int64_t> firstSize = controller.EndSizeKb(sink.tracks[0]);
    ASSERT_TRUE(firstSize.has_value());
    EXPECT_GT(*firstSize, 0);
    EXPECT_FALSE(controller.EndSizeKb(sink.tracks[1]).has_value()) << "it records still";
    EXPECT_GT(sink.written, 30 * kFrames * 4);
    EXPECT_EQ(sink.shown, sink.written / (kFrames * 4) + sink.dropped);

    sink.log.clear();
    EXPECT_EQ(RecordATrack(sink, 30), TrackStep::End);
    EXPECT_EQ(sink.log, Log({"end"}));
    EXPECT_EQ(controller.state(), State::RecordingEnded);
    EXPECT_EQ(controller.TrackCounter(), 8);
    EXPECT_EQ(controller.EndSizeKb(sink.tracks[1]), firstSize);
    EXPECT_FALSE(controller.Session().TrackRunning());

    EXPECT_TRUE(controller.Stop());
    EXPECT_TRUE(controller.RecordingStopped());
    EXPECT_EQ(Announced(changes),
              std::vector<State>({State::Recording, State::RecordingEnded, State::Idle}));
}

// A recorder whose stop completes later, as the real one: the split's
// next track starts once its stop is reported; a Stop before that calls the
// split off, and the recording ends with the track.
TEST_F(ControllerRecording, TheNextTrackWaitsForTheRecordersStopAndStopCallsItOff) {
    FakeRecorder sink(controller, false);
    sink.Start();
    EXPECT_EQ(RecordATrack(sink, 30), TrackStep::Split);
    EXPECT_EQ(sink.log, Log({"end"}));
    EXPECT_EQ(controller.state(), State::Recording);
    EXPECT_TRUE(controller.Session().SplitPending());
    EXPECT_EQ(controller.TrackCounter(), 1);

    EXPECT_TRUE(controller.RecorderStopped(sink));
    EXPECT_EQ(sink.log, Log({"end", "next"}));
    EXPECT_EQ(controller.state(), State::Recording);
    EXPECT_EQ(controller.TrackCounter(), 2);
    EXPECT_TRUE(controller.EndSizeKb(sink.tracks[0]).has_value());

    // A longer track, so that the source has not run out.
    sink.log.clear();
    EXPECT_EQ(RecordATrack(sink, 40), TrackStep::Split);
    ASSERT_TRUE(controller.Session().SplitPending());
    EXPECT_TRUE(controller.Stop());
    EXPECT_FALSE(controller.Session().SplitPending());
    EXPECT_EQ(controller.state(), State::Recording) << "Stop leaves the state to the stop";
    EXPECT_FALSE(controller.RecorderStopped(sink));
    EXPECT_EQ(sink.log, Log({"end"}));
    EXPECT_EQ(controller.state(), State::RecordingEnded);
    EXPECT_EQ(controller.TrackCounter(), 2);
    EXPECT_TRUE(controller.RecordingStopped());
    EXPECT_EQ(controller.state(), State::Idle);
}

// A track that had ended fails while the next one records: the recording
// goes on. Once no track records (the source has run out), the failure is
// the recording's end.
TEST_F(ControllerRecording, AFailedTrackEndsTheRecordingOnlyWhenNoTrackRecords) {
    FakeRecorder sink(controller, false);
    sink.Start();
    EXPECT_EQ(RecordATrack(sink, 30), TrackStep::Split);
    EXPECT_EQ(controller.TrackFailed(), FailedTrack::Ended) << "the recorder has not stopped yet";
    EXPECT_TRUE(controller.Session().SplitPending());
    EXPECT_TRUE(controller.RecorderStopped(sink));
    EXPECT_EQ(controller.TrackFailed(), FailedTrack::Ended);
    EXPECT_EQ(controller.state(), State::Recording);

    EXPECT_EQ(RecordATrack(sink, 30), TrackStep::End);
    EXPECT_FALSE(controller.RecorderStopped(sink));
    EXPECT_EQ(controller.state(), State::RecordingEnded);
    EXPECT_EQ(controller.TrackFailed(), FailedTrack::Running);
    EXPECT_EQ(controller.state(), State::Idle);
    EXPECT_EQ(sink.log, Log({"end", "next", "end"}));
}

// The counter goes into the settings and comes back from them in the next
// run; where none is stored, the counter held stands.
TEST(RecorderControllerCounter, TheStoredCounterComesBackInTheNextRun) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());

    kavoth::audio::ScriptedSoundSystem sound;
    RecorderController first{sound};
    first.SetTrackCounter(5);
    first.LoadTrackCounter();
    EXPECT_EQ(first.TrackCounter(), 5) << "nothing stored yet";
    first.SetTrackCounter(41);
    first.StoreTrackCounter();
    first.NextTrack();
    EXPECT_EQ(first.TrackCounter(), 42);

    RecorderController next{sound};
    next.LoadTrackCounter();
    EXPECT_EQ(next.TrackCounter(), 41) << "what was stored, not what followed";

    if (wasSet) {
        qputenv("XDG_CONFIG_HOME", previous);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
