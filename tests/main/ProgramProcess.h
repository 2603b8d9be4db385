#pragma once
// The real program as a process: its own settings folder and output folder,
// a private session bus, and a capture device of its own that needs no sound
// card, an ALSA `type file` device reading a pipe that the test fills at the
// pace of a real device (so that what is recorded stays small).
//
// Commands reach it as the README gives them: dbus-send without waiting for
// a reply.
//
// Further copies (a later start on the same settings, a copy on settings of
// its own) run as processes of their own beside it.

#include "audio/PortAudioSoundSystem.h"
#include "main/RemoteControl.h"
#include "settings/KVRegistry.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

class ProgramProcessTest : public ::testing::Test {
protected:
    static constexpr const char* kCaptureDevice = "kavoth_program_capture";
    // 16-bit stereo at 44100 Hz, in ticks of 20 ms.
    static constexpr int kTickMs = 20;
    static constexpr int kBytesPerTick = 44100 * 4 * kTickMs / 1000;

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        QDir(root.path()).mkpath("out");
        QDir(root.path()).mkpath("config/kavoth");
        QDir(root.path()).mkpath("device");

        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus.waitForStarted(5000) && bus.waitForReadyRead(5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();

        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", root.path() + "/config");
        env.insert("XDG_CONFIG_DIRS", root.path() + "/machine");
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        // A user past the first-run questions, which would wait for an answer.
        WriteSetting("Software\\Kavoth", "Installed", true);
    }

    void TearDown() override {
        for (QProcess* copy : {&program, &other}) {
            if (copy->state() != QProcess::NotRunning) {
                copy->kill();
                copy->waitForFinished(15000);
            }
        }
        feeder.stop();
        if (pipeFd >= 0) {
            ::close(pipeFd);
        }
        if (!connectionName.isEmpty()) {
            QDBusConnection::disconnectFromBus(connectionName);
        }
        bus.kill();
        bus.waitForFinished(5000);
    }

    QString OutDir() const { return root.path() + "/out"; }

    // Writes a setting into the program's own settings file.
    void WriteSetting(const QString& key, const QString& name,
                      const kavoth::settings::RegValue& value) {
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
        kavoth::settings::RegWriteValue(kavoth::settings::HKEY_CURRENT_USER, key, name, value);
        qputenv("XDG_CONFIG_HOME", home);
        if (home.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    kavoth::settings::RegValue ReadSetting(const QString& key, const QString& name,
                                           const kavoth::settings::RegValue& def) {
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
        const kavoth::settings::RegValue value =
            kavoth::settings::RegReadValue(kavoth::settings::HKEY_CURRENT_USER, key, name, def);
        qputenv("XDG_CONFIG_HOME", home);
        if (home.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        }
        return value;
    }

    QString Settings() const {
        QFile f(root.path() + "/config/kavoth/user.reg");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Sets up the capture device and makes it the program's "Input".
    void UseCaptureDevice() {
        const QString pipe = root.path() + "/device/capture.pipe";
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Held open for writing for the whole test: the device never sees the
        // end of its input, and opening it never waits for a writer.
        pipeFd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(pipeFd, 0);
        const QString config = root.path() + "/device/asound.conf";
        {
            QFile f(config);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("<confdir:alsa.conf>\npcm." + QByteArray(kCaptureDevice) +
                    " {\n    type file\n    slave.pcm \"null\"\n    infile \"" +
                    QFile::encodeName(pipe) +
                    "\"\n    file \"/dev/null\"\n    format \"raw\"\n"
                    "    hint {\n        show on\n        description \"Kavoth program "
                    "capture\"\n    }\n}\n");
        }
        env.insert("ALSA_CONFIG_PATH", config);
        // No sound server of the user's is reached or started.
        const QString noServer = "unix:" + root.path() + "/device/none";
        env.insert("PULSE_SERVER", noServer);
        env.insert("JACK_NO_START_SERVER", "1");

        // A steady level, never silence, so that no pause rule cuts a track.
        QByteArray tick(kBytesPerTick, '\0');
        for (int i = 0; i < kBytesPerTick; i += 2) {
            tick[i + 1] = 0x10;
        }
        feeder.setInterval(kTickMs);
        QObject::connect(&feeder, &QTimer::timeout, [this, tick] {
            // A full pipe means the program is not reading: it loses nothing.
            [[maybe_unused]] const ssize_t written = ::write(pipeFd, tick.constData(), tick.size());
        });
        feeder.start();

        // The device's number as the program will see it: the same sound
        // system, under the same configuration.
        const QByteArray savedConfig = qgetenv("ALSA_CONFIG_PATH");
        const QByteArray savedServer = qgetenv("PULSE_SERVER");
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
        qputenv("PULSE_SERVER", noServer.toUtf8());
        int device = -2;
        {
            kavoth::audio::PortAudioSoundSystem sound;
            for (const kavoth::audio::DeviceInfo& info : sound.inputDevices()) {
                if (info.id != kavoth::audio::kDefaultDevice &&
                    std::string_view(info.name).starts_with(kCaptureDevice)) {
                    device = info.id;
                }
            }
        }
        for (const auto& [name, saved] :
             {std::pair{"ALSA_CONFIG_PATH", savedConfig}, std::pair{"PULSE_SERVER", savedServer}}) {
            saved.isNull() ? qunsetenv(name) : qputenv(name, saved);
        }
        ASSERT_GE(device, 0) << "the capture device is not listed";
        WriteSetting("Software\\Kavoth", "Input", device);
    }

    // Starts the program and waits until it answers on the bus.
    void Start() { Start(program, env); }

    // Starts `copy` of the program under `environment` and waits until it
    // answers on the bus.
    void Start(QProcess& copy, const QProcessEnvironment& environment) {
        Launch(copy, environment);
        if (connectionName.isEmpty()) {
            connectionName = "program-test";
            QDBusConnection::connectToBus(address, connectionName);
        }
        QDBusConnection watcher(connectionName);
        ASSERT_TRUE(watcher.isConnected());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return watcher.interface()->isServiceRegistered(kavoth::RemoteControl::kService);
            },
            20000))
            << "the program did not take its name on the bus";
    }

    // Starts `copy` of the program under `environment`, waiting for nothing
    // but its process.
    void Launch(QProcess& copy, const QProcessEnvironment& environment) {
        copy.setProcessEnvironment(environment);
        copy.setWorkingDirectory(OutDir());
        copy.start(KAVOTH_BINARY_DIR "/src/kavoth-recorder", {});
        ASSERT_TRUE(copy.waitForStarted(10000));
    }

    // The process that owns the program's name on the bus, or 0.
    qint64 NameOwner() {
        QDBusConnection watcher(connectionName);
        const QDBusReply<uint> pid =
            watcher.interface()->servicePid(kavoth::RemoteControl::kService);
        return pid.isValid() ? pid.value() : 0;
    }

    // The README's command line for `message`, run to its end; with
    // `waitForReply` as a careful script sends it, which fails unless the
    // program answers.
    void Send(uint message, bool waitForReply = false) {
        QStringList line = {"--session",
                            "--type=method_call",
                            "--dest=com.kavoth.AudioRecorder",
                            "/com/kavoth/AudioRecorder",
                            "com.kavoth.AudioRecorder.PostMessage",
                            QString("uint32:%1").arg(message)};
        if (waitForReply) {
            line.insert(1, "--print-reply");
        }
        QProcess send;
        send.setProcessEnvironment(env);
        send.start("dbus-send", line);
        ASSERT_TRUE(send.waitForFinished(10000));
        ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    }

    // The environment without any display: a program that opened a window
    // under it would end at once with the toolkit's fatal error.
    QProcessEnvironment WithoutDisplay() const {
        QProcessEnvironment bare = env;
        bare.remove("DISPLAY");
        bare.remove("WAYLAND_DISPLAY");
        bare.insert("QT_QPA_PLATFORM", "xcb");
        return bare;
    }

    // A further start of the program, with `arguments`, run to its end
    // within `boundMs`.
    struct Run {
        bool ended = false;
        QProcess::ExitStatus status = QProcess::CrashExit;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run RunToEnd(const QStringList& arguments, const QProcessEnvironment& environment,
                 int boundMs = 15000) {
        QProcess copy;
        copy.setProcessEnvironment(environment);
        copy.setWorkingDirectory(OutDir());
        copy.start(KAVOTH_BINARY_DIR "/src/kavoth-recorder", arguments);
        Run run;
        if (!copy.waitForStarted(10000)) {
            return run;
        }
        run.ended = QTest::qWaitFor([&] { return copy.state() == QProcess::NotRunning; }, boundMs);
        if (!run.ended) {
            copy.kill();
            copy.waitForFinished(10000);
        }
        run.status = copy.exitStatus();
        run.exitCode = copy.exitCode();
        run.out = copy.readAllStandardOutput();
        run.err = copy.readAllStandardError();
        return run;
    }

    QString LockPath() const { return root.path() + "/config/kavoth/recorder.lock"; }

    // The process id the lock's holder wrote into the lock file, or 0.
    qint64 LockFilePid() const {
        QFile f(LockPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    // Whether nobody holds the lock, tried with a lock of the test's own that
    // is given back at once: only while no copy is starting.
    bool LockIsFree() const {
        const int fd = ::open(QFile::encodeName(LockPath()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    // Waits until the output folder holds the file `name` of at least
    // `bytes` bytes.
    bool WaitForTrack(const QString& name, qint64 bytes = 0) {
        return QTest::qWaitFor(
            [&] {
                const QFileInfo file(OutDir() + "/" + name);
                return file.exists() && file.size() >= bytes;
            },
            20000);
    }

    void Signal(int signal) { ::kill(static_cast<pid_t>(program.processId()), signal); }

    // Waits for the program's end while the device goes on delivering: a
    // program that stops its recording waits for the device's last buffer.
    bool WaitForEnd() {
        return QTest::qWaitFor([this] { return program.state() == QProcess::NotRunning; }, 20000);
    }

    // Ends the program at once, as a crash or a power cut would, and waits
    // until the bus has let go of its name.
    void Kill() {
        Signal(SIGKILL);
        ASSERT_TRUE(WaitForEnd());
        QDBusConnection watcher(connectionName);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !watcher.interface()->isServiceRegistered(kavoth::RemoteControl::kService);
            },
            10000));
    }

    QTemporaryDir root;
    QProcess bus;
    QString address;
    QProcessEnvironment env;
    QProcess program;
    // A further copy that runs beside `program`.
    QProcess other;
    QString connectionName;
    int pipeFd = -1;
    QTimer feeder;
};
