// Play, Next, Previous and Stop through the controller, without a window:
// the current row's track plays on the scripted output, Next and Previous
// go round the track rows and carry a playback with them, and what may not
// play (the title row, a missing file, a recording) does not.

#include "controller/RecorderController.h"

#include "support/ScriptedSoundSystem.h"
#include "support/TestWav.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

using State = RecorderController::State;
using Stopped = RecorderController::Stopped;

class ControllerPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        controller.SetOutputFolder(folder.path());
        controller.StartUpFinished();
        TrackList& list = controller.Tracks();
        list.SetRowCount(4);
        for (int row = 1; row < 4; ++row) {
            const QString name = QString::asprintf("Track%.3d.wav", row);
            list.SetCell(TrackList::NameColumn, row, name);
            if (row != 2) { // the second track's file is gone
                ASSERT_TRUE(kavoth::test::WriteWav(folder.filePath(name), 44100, 2,
                                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                                   std::vector<short>(44100 * 2, 1000)));
            }
        }
    }

    QString Playing() const {
        return controller.Player().isPlaying() ? controller.Player().fileName() : QString();
    }

    QTemporaryDir folder;
    kavoth::audio::ScriptedSoundSystem sound;
    RecorderController controller{sound};
};

TEST_F(ControllerPlayback, PlayNextAndPreviousGoRoundTheTracks) {
    controller.Tracks().SetRow(1);
    controller.Play();
    EXPECT_EQ(Playing(), folder.filePath("Track001.wav"));
    EXPECT_EQ(controller.state(), State::Playing);
    EXPECT_TRUE(sound.playbackRunning());

    // The second track's file is gone: the row moves, nothing plays.
    controller.Next();
    EXPECT_EQ(controller.Tracks().Row(), 2);
    EXPECT_EQ(Playing(), QString());
    EXPECT_EQ(controller.state(), State::Idle);

    controller.Next();
    controller.Play();
    EXPECT_EQ(Playing(), folder.filePath("Track003.wav"));
    controller.Next(); // round to the first track, playing it
    EXPECT_EQ(controller.Tracks().Row(), 1);
    EXPECT_EQ(Playing(), folder.filePath("Track001.wav"));
    controller.Previous(); // round to the last
    EXPECT_EQ(controller.Tracks().Row(), 3);
    EXPECT_EQ(Playing(), folder.filePath("Track003.wav"));

    EXPECT_EQ(controller.StopCommand(), Stopped::Playback);
    EXPECT_EQ(Playing(), QString());
    EXPECT_EQ(controller.state(), State::Idle);
    EXPECT_EQ(controller.StopCommand(), Stopped::Nothing);
}

TEST_F(ControllerPlayback, WhatMayNotPlayDoesNot) {
    QSignalSpy failures(&controller, &RecorderController::playbackFailed);
    controller.Tracks().SetRow(0);
    controller.Play();
    EXPECT_EQ(Playing(), QString()) << "the title row";
    controller.Previous();
    EXPECT_EQ(controller.Tracks().Row(), 0) << "Previous leaves the title row alone";

    controller.Tracks().SetRow(1);
    ASSERT_TRUE(controller.RecordingStarted());
    controller.Play();
    controller.Next();
    EXPECT_EQ(Playing(), QString()) << "while recording";
    EXPECT_EQ(controller.Tracks().Row(), 1) << "a running track has the list to itself";
    ASSERT_TRUE(controller.RecordingStopped());

    controller.Tracks().SetRow(1);
    sound.setPlaybackError("device busy");
    controller.Play();
    EXPECT_EQ(Playing(), QString());
    EXPECT_EQ(controller.state(), State::Idle);
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.front().front().toString().contains("device busy"));
}

TEST_F(ControllerPlayback, ATrackPlayedToItsEndLeavesTheControllerIdle) {
    controller.Tracks().SetRow(3);
    controller.Play();
    ASSERT_EQ(controller.state(), State::Playing);
    while (!sound.pull(4096).empty() && sound.playbackRunning()) {
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state() == State::Idle; }, 5000));
    EXPECT_FALSE(controller.Player().isPlaying());
    controller.Play(); // again, from its start
    EXPECT_EQ(controller.state(), State::Playing);
}

} // namespace
