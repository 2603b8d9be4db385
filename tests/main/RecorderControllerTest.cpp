// The recorder's one state, without a window: which command may run in each
// state, what every event makes of every state, and a Record that has to
// wait for an edit or the start-up.

#include "main/RecorderController.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using State = RecorderController::State;
using Command = RecorderController::Command;
using RecordStep = RecorderController::RecordStep;
using Event = bool (RecorderController::*)();

// E must be registered with Qt's meta-object system, or fromType does not compile. The value must
// be a declared enumerator: valueToKey returns null for any other, and a std::string cannot be
// built from null.
template <typename E> std::string Name(E value) {
    return QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
}

// Reads the enumerators from the meta-object instead of a list kept here, so one added to State or
// Command joins the loops below by itself and then fails the size checks until its row is written.
template <typename E> std::vector<E> AllOf() {
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    std::vector<E> all;
    for (int i = 0; i < meta.keyCount(); ++i) {
        all.push_back(static_cast<E>(meta.value(i)));
    }
    return all;
}

// The string is the key by which the table of moves refers to an event, so both spellings must
// agree. Events are member functions, not an enum, so AllOf cannot collect them and a new event is
// added here by hand.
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
    // Every path but the empty one begins with StartUpFinished, because a new controller is in
    // StartingUp. Resuming has the longest: the recording starts, loses its input, and gets it
    // back.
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
    // Reached only for a state without a case. The empty path leaves the controller in StartingUp,
    // so the last check in Reach fails for that state.
    return {};
}

// The controller must be new, since the paths count from StartingUp. The function returns void
// because ASSERT macros need that; a failed one leaves only this function, so the calling test
// goes on but is marked as failed.
void Reach(RecorderController& controller, State state) {
    for (const Event event : PathTo(state)) {
        // An event returns true only where it fits the state, so a refused step is reported here
        // and not later as a puzzling end state.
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
};

TEST(RecorderController, EachCommandRunsOnlyInItsStates) {
    const std::vector<Command> commands = AllOf<Command>();
    // The map holds a command once at most, so equal sizes mean that each command has its row and
    // the at() below cannot throw.
    ASSERT_EQ(kAllowedIn.size(), commands.size()) << "a command without its row";
    for (const State state : AllOf<State>()) {
        // One controller serves all commands of a state, which relies on May only answering and
        // not moving the state.
        RecorderController controller;
        Reach(controller, state);
        for (const Command command : commands) {
            const std::vector<State>& allowed = kAllowedIn.at(command);
            // Clear, for example, lists Idle alone, so May must say yes there and no in the other
            // ten states.
            const bool expected = std::find(allowed.begin(), allowed.end(), state) != allowed.end();
            EXPECT_EQ(controller.May(command), expected) << Name(command) << " in " << Name(state);
        }
    }
}

// What Record and Stop do in each state, and what the state says of the
// recording and the playback. Record and Stop leave the state as it is:
// the window reports what it then started or ended.
TEST(RecorderController, RecordAndStopInEachState) {
    // The two middle answers are what Record and Stop return; the last three are what the
    // controller reports before either is called. The rows below fill the fields by position, so
    // the order matters.
    struct Row {
        State state;
        RecordStep record;
        bool stop;
        bool recordingRuns;
        bool playbackRuns;
        bool waitingForInput;
    };
    // A recording counts as running from its start until it is stopped, also between tracks and
    // while its input is gone. Resuming therefore both runs and waits, yet Record answers Start
    // there and not TryInput, as the input is already back.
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
        RecorderController controller;
        Reach(controller, row.state);
        EXPECT_EQ(controller.RecordingRuns(), row.recordingRuns);
        EXPECT_EQ(controller.PlaybackRuns(), row.playbackRuns);
        EXPECT_EQ(controller.WaitingForInput(), row.waitingForInput);

        // Attached after Reach, so the signals sent on the way to the state are not counted.
        QSignalSpy changes(&controller, &RecorderController::stateChanged);
        EXPECT_EQ(controller.Record(), row.record);
        // Must be read before Stop, which empties the queue. Only the answer Wait leaves a Record
        // behind; Start, TryInput and Refuse leave nothing.
        EXPECT_EQ(controller.RecordQueued(), row.record == RecordStep::Wait);
        // False only in StartingUp, where there is nothing to stop; the waiting Record is still
        // called off there, as the next check shows.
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
    // Eleven events in eleven states give 121 cases; the 30 listed here fit and the other 91 must
    // be refused. An edit begun in RecordingEnded goes to EditingWhileRecording and so comes back
    // as Recording: the edit does not remember that the track had ended.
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
            // A new controller for each pair, so that no earlier event can influence the case.
            RecorderController controller;
            Reach(controller, from);
            QSignalSpy changes(&controller, &RecorderController::stateChanged);
            const bool fits = (controller.*event)();
            // The answer tells whether the event fits, not whether the state changed:
            // RecordingStarted in Recording returns true although the state stays and no signal is
            // sent.
            EXPECT_EQ(fits, move != moves.end());
            const State to = move != moves.end() ? move->to : from;
            EXPECT_EQ(controller.state(), to) << Name(controller.state());
            if (to == from) {
                EXPECT_EQ(changes.count(), 0);
            } else {
                // Fatal on a wrong count, since front() on an empty spy would be undefined. The
                // signal's first argument must be the state that was entered.
                ASSERT_EQ(changes.count(), 1);
                EXPECT_EQ(changes.front().front().value<State>(), to);
            }
        }
    }
}

// A Record that comes while tracks are edited starts once the edit is done,
// once; a Stop meanwhile calls it off.
TEST(RecorderController, ARecordDuringAnEditWaitsForItUnlessStopped) {
    RecorderController controller;
    Reach(controller, State::Editing);
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    // The second request gets the same answer but adds nothing: the queue is a yes or no, not a
    // count.
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    ASSERT_TRUE(controller.EditFinished());
    // Finishing the edit does not start the Record by itself. The caller fetches it here, and
    // fetching it clears it.
    EXPECT_TRUE(controller.TakeQueuedRecord());
    EXPECT_FALSE(controller.TakeQueuedRecord()) << "one Record, however often it was asked for";
    EXPECT_EQ(controller.Record(), RecordStep::Start);

    // Fits because the Start answered just before left the controller in Idle; only
    // RecordingStarted would have moved it on.
    ASSERT_TRUE(controller.EditStarted());
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    // Stop drops the waiting Record but not the edit, which is why EditFinished still fits
    // afterwards.
    EXPECT_TRUE(controller.Stop());
    ASSERT_TRUE(controller.EditFinished());
    EXPECT_FALSE(controller.TakeQueuedRecord());
}

// The timer's Record during the start-up waits for its end; the timer's Stop
// then only calls it off.
TEST(RecorderController, ARecordDuringTheStartUpWaitsForItsEnd) {
    // A new controller is already in StartingUp, so no Reach is needed.
    RecorderController controller;
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    EXPECT_FALSE(controller.Stop());
    EXPECT_FALSE(controller.RecordQueued());

    // A Record that was called off does not block a later one, and this one outlives
    // StartUpFinished until it is taken.
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    ASSERT_TRUE(controller.StartUpFinished());
    EXPECT_TRUE(controller.TakeQueuedRecord());
    EXPECT_EQ(controller.Record(), RecordStep::Start);
}

// A rename while the recording runs: the input goes away and comes back
// under it; the recording goes on in its next track once the rename is done,
// and only then.
TEST(RecorderController, TheInputComingBackUnderARenameResumesAfterIt) {
    RecorderController controller;
    Reach(controller, State::EditingWhileRecording);
    EXPECT_FALSE(controller.May(Command::Rename)) << "one edit at a time";
    ASSERT_TRUE(controller.InputLost());
    // Resume is allowed here although InputBack is refused in the next step: permission to try
    // does not let the state leave the edit. The request has to be queued as a Record instead.
    ASSERT_TRUE(controller.May(Command::Resume));
    EXPECT_FALSE(controller.InputBack());
    EXPECT_EQ(controller.Record(), RecordStep::Wait);
    EXPECT_EQ(controller.state(), State::EditingWhileWaiting);

    ASSERT_TRUE(controller.EditFinished());
    ASSERT_TRUE(controller.TakeQueuedRecord());
    // The edit ended in WaitingForInput, not Idle, so the fetched Record asks for the input first;
    // Start follows only after InputBack has led to Resuming.
    EXPECT_EQ(controller.Record(), RecordStep::TryInput);
    ASSERT_TRUE(controller.InputBack());
    EXPECT_FALSE(controller.May(Command::Resume)) << "one try at a time";
    EXPECT_EQ(controller.Record(), RecordStep::Start);
    ASSERT_TRUE(controller.RecordingStarted());
    EXPECT_EQ(controller.state(), State::Recording);
    // Resuming still counted as waiting; only RecordingStarted ends that.
    EXPECT_FALSE(controller.WaitingForInput());
}

} // namespace
