// The recorder started as a user starts it, from a terminal: what the sound
// libraries say about the devices they probe stays off the terminal, and
// --verbose shows it. A private ALSA configuration names a device on a card
// that cannot exist, so ALSA has something to say on any machine.

#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using kavoth::test::ProgramRun;

namespace {

void WriteFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
}

class RecorderOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        const QDir root(root_.path());
        ASSERT_TRUE(root.mkpath("out") && root.mkpath("config/kavoth") && root.mkpath("run"));
        QFile::setPermissions(root.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Past the first-run questions, which would wait for an answer.
        WriteFile(root.filePath("config/kavoth/user.reg"),
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                  "\"Installed\"=dword:00000001\n");
        WriteFile(root.filePath("asound.conf"), "<confdir:alsa.conf>\n"
                                                "pcm.kavoth_no_card {\n"
                                                "    type hw\n"
                                                "    card 99\n"
                                                "    hint.show on\n"
                                                "}\n");

        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForStarted(5000) && bus_.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus_.readLine()).trimmed();

        env_ = kavoth::test::NoDisplayEnvironment();
        env_.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env_.insert("XDG_CONFIG_DIRS", root.filePath("machine"));
        env_.insert("XDG_RUNTIME_DIR", root.filePath("run"));
        env_.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env_.insert("ALSA_CONFIG_PATH", root.filePath("asound.conf"));
        // No sound server of the user's is reached, and none is started.
        env_.insert("PULSE_SERVER", "unix:" + root.filePath("no-server"));
        env_.insert("JACK_NO_START_SERVER", "1");
    }

    void TearDown() override {
        bus_.kill();
        bus_.waitForFinished(5000);
    }

    // Starts the recorder, records once it is up (which opens the input
    // device), then ends it with SIGTERM as a logout does.
    ProgramRun RunUntilRecording(const QStringList& arguments, bool* recorded) {
        QProcess recorder;
        recorder.setProcessEnvironment(env_);
        recorder.setWorkingDirectory(root_.filePath("out"));
        recorder.start(KAVOTH_RECORDER, arguments);
        ProgramRun run;
        if (!recorder.waitForStarted(10000)) {
            return run;
        }
        const QStringList send = {"--session",
                                  "--type=method_call",
                                  "--print-reply",
                                  "--dest=com.kavoth.AudioRecorder",
                                  "/com/kavoth/AudioRecorder",
                                  "com.kavoth.AudioRecorder.PostMessage",
                                  "uint32:3100"};
        *recorded = false;
        for (int attempt = 0; attempt < 150 && !*recorded && recorder.state() == QProcess::Running;
             ++attempt) {
            QProcess client;
            client.setProcessEnvironment(env_);
            client.start("dbus-send", send);
            client.waitForFinished(5000);
            *recorded = client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
            if (!*recorded) {
                QTest::qWait(100);
            }
        }
        if (recorder.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(recorder.processId()), SIGTERM);
        }
        run.finished = recorder.waitForFinished(15000);
        if (!run.finished) {
            recorder.kill();
            recorder.waitForFinished();
        }
        run.status = recorder.exitStatus();
        run.exitCode = recorder.exitCode();
        run.out = QString::fromLocal8Bit(recorder.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(recorder.readAllStandardError());
        return run;
    }

    QTemporaryDir root_;
    QProcess bus_;
    QProcessEnvironment env_;
};

TEST_F(RecorderOutput, TheSoundLibrariesProbingStaysOffTheTerminal) {
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    bool recorded = false;
    const ProgramRun run = RunUntilRecording({}, &recorded);
    EXPECT_TRUE(recorded);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
}

// The toolkit's own options still reach it: the platform comes from the
// command line here.
TEST_F(RecorderOutput, VerboseShowsTheSoundLibrariesMessages) {
    bool recorded = false;
    const ProgramRun run = RunUntilRecording({"--verbose", "-platform", "offscreen"}, &recorded);
    EXPECT_TRUE(recorded);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("ALSA lib")) << run.err.toStdString();
}

} // namespace
