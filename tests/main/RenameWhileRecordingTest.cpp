// Input → Rename while a real recording runs, in the real program under a
// real X server, with the keys a user presses: the track being recorded
// keeps its name, so the next split cannot take it for the next track's file,
// and no take is lost. Runs where a display and xdotool are there (the
// RealX test of CTest); skipped elsewhere.

#include "ProgramProcess.h"
#include "support/TestWav.h"

#include <QStandardPaths>

namespace {

class RenameWhileRecordingTest : public ProgramProcessTest {
protected:
    void SetUp() override {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb" || qgetenv("DISPLAY").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty()) {
            GTEST_SKIP() << "needs a real X server and xdotool";
        }
        ProgramProcessTest::SetUp();
    }

    // Runs xdotool with `args`; its standard output.
    QString Xdotool(const QStringList& args) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(env);
        xdotool.start("xdotool", args);
        EXPECT_TRUE(xdotool.waitForFinished(20000));
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }

    // The keys, pressed in the program's main window.
    void Press(const QStringList& keys) {
        const QString window =
            Xdotool({"search", "--sync", "--onlyvisible", "--pid",
                     QString::number(program.processId()), "--name", "^Kavoth Audio Recorder$"})
                .section('\n', 0, 0);
        ASSERT_FALSE(window.isEmpty());
        Xdotool({"windowfocus", "--sync", window});
        Xdotool(QStringList{"key", "--delay", "150"} + keys);
    }

    // Whether the rename dialog opens within a few seconds.
    bool RenameDialogOpens() {
        return QTest::qWaitFor(
            [this] {
                return !Xdotool({"search", "--onlyvisible", "--name", "^Edit Track Name$"})
                            .isEmpty();
            },
            3000);
    }

    // Types `name` into the open rename dialog and closes it with Enter.
    void TypeName(const QString& name) {
        const QString dialog =
            Xdotool({"search", "--onlyvisible", "--name", "^Edit Track Name$"}).section('\n', 0, 0);
        Xdotool({"windowfocus", "--sync", dialog});
        Xdotool({"key", "ctrl+a"});
        Xdotool({"type", "--delay", "50", name});
        Xdotool({"key", "Return"});
    }

    static qint64 Frames(const QString& path) {
        return kavoth::test::ReadWav(path).samples.size() / 2;
    }
};

} // namespace

TEST_F(RenameWhileRecordingTest, TheRunningTrackKeepsItsNameAndNoTakeIsLost) {
    UseCaptureDevice();
    env.insert("QT_QPA_PLATFORM", "xcb");
    Start();
    constexpr qint64 kSecond = 44100 * 4;
    Send(3100); // Record
    ASSERT_TRUE(WaitForTrack("Track001.wav", kSecond));

    // Input → Rename on the running track, and the next track's name typed
    // if a dialog asks for one.
    Press({"alt+i", "Up", "Up", "Return"});
    const bool asked = RenameDialogOpens();
    if (asked) {
        TypeName("Track002");
    }
    EXPECT_FALSE(asked) << "the running track was offered for renaming";

    Send(3100); // split: the second take
    ASSERT_TRUE(WaitForTrack("Track002.wav", kSecond / 2));
    Send(3200); // Stop
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Frames(OutDir() + "/Track002.wav") >= 44100 / 2; }, 10000));
    EXPECT_GE(Frames(OutDir() + "/Track001.wav"), 44100);

    // Stopped, the same keys rename the current track, the second take.
    Press({"alt+i", "Up", "Up", "Return"});
    ASSERT_TRUE(RenameDialogOpens());
    TypeName("Second");
    ASSERT_TRUE(WaitForTrack("Second.wav"));
    EXPECT_FALSE(QFileInfo::exists(OutDir() + "/Track002.wav"));
    EXPECT_GE(Frames(OutDir() + "/Track001.wav"), 44100);
    EXPECT_GE(Frames(OutDir() + "/Second.wav"), 44100 / 2);
}
