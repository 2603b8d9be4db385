// The real program as a process: driven over D-Bus, ended by SIGTERM, it
// closes as Exit does and saves its settings.

#include "settings/KVRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace {

QString ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ProgramProcess, SigtermClosesLikeExitAndSavesTheSettings) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath("out");
    // Not the first run: no first-run questions hold up the start.
    QDir(root.path()).mkpath("config/kavoth");
    {
        QFile settings(root.path() + "/config/kavoth/user.reg");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                       "\"Installed\"=dword:00000001\n");
    }
    {
        // A user past the first-run questions, which would wait for an answer.
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
        kavoth::settings::RegWriteValue(kavoth::settings::HKEY_CURRENT_USER, "Software\\Kavoth",
                                        "Installed", true);
        if (home.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", home);
        }
    }

    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(5000) && bus.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", root.path() + "/config");
    env.insert("XDG_CONFIG_DIRS", root.path() + "/machine");
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    // Whether or not this machine has a sound card, Record counts the track.

    QProcess recorder;
    recorder.setProcessEnvironment(env);
    recorder.setWorkingDirectory(root.path() + "/out");
    recorder.start(KAVOTH_BINARY_DIR "/src/kavoth-recorder", {});
    ASSERT_TRUE(recorder.waitForStarted(10000));

    const QStringList send = {"--session",
                              "--type=method_call",
                              "--print-reply",
                              "--dest=com.kavoth.AudioRecorder",
                              "/com/kavoth/AudioRecorder",
                              "com.kavoth.AudioRecorder.PostMessage",
                              "uint32:3100"};
    // The name appears once the window is up.
    bool delivered = false;
    for (int attempt = 0; attempt < 100 && !delivered; ++attempt) {
        QProcess client;
        client.setProcessEnvironment(env);
        client.start("dbus-send", send);
        client.waitForFinished(5000);
        delivered = client.exitCode() == 0;
        if (!delivered) {
            QTest::qWait(100);
        }
    }
    ASSERT_TRUE(delivered);

    ::kill(static_cast<pid_t>(recorder.processId()), SIGTERM);
    ASSERT_TRUE(recorder.waitForFinished(15000));
    EXPECT_EQ(recorder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(recorder.exitCode(), 0);

    const QString settings = ReadAll(root.path() + "/config/kavoth/user.reg");
    EXPECT_TRUE(settings.contains("\"TrackCount\"=dword:00000001")) << settings.toStdString();

    bus.kill();
    bus.waitForFinished(5000);
}
