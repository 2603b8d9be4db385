// Stop while the input device hangs inside the sound library (a frozen sound
// server): the window goes on answering, and says what happened.

#include "RecordingWindowFixture.h"

#include <QElapsedTimer>

#include <memory>

using kavoth::audio::ScriptedSoundSystem;

TEST_F(MainWindowTest, StopWhileTheInputDeviceHangsKeepsTheWindowAnswering) {
    const std::shared_ptr<ScriptedSoundSystem::HangingInput> input =
        sound.hangNextCapture(kavoth::test::Counting(0, 4 * kavoth::test::kBuffer));
    window->sbRecordClick();
    ASSERT_TRUE(window->Controller().Recorder().isRecording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hanging(); }, 5000));

    QElapsedTimer clock;
    clock.start();
    window->sbStopClick();
    // Queued as a remote message arriving over D-Bus is.
    bool handled = false;
    QMetaObject::invokeMethod(
        window.get(), [&] { handled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled; }, 10000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(window->Controller().Recorder().isRecording());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !platform.messages.filter(QStringLiteral("not answering")).isEmpty(); }, 5000))
        << platform.messages.join('\n').toStdString();

    input->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return input->returned(); }, 5000));
}
