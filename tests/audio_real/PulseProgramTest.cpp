// The program itself on a real sound server: the devices it lists on its
// command line, the source it records when the settings name one, and,
// killed with SIGKILL while recording, a track file that keeps what was
// played up to the kill but for the little the program still held. A
// recorder that waits long for its sound (large fragments from the server, a
// deep queue before the writer) loses all of that.

#include "PulseTestPlayer.h"
#include "PulseTestServer.h"
#include "TestSignal.h"
#include "support/TestWav.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

namespace kavoth::audio::test {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// 3 s of the signal; the program is killed 2 s into it.
constexpr std::size_t kPlayedFrames = 3 * TestSignal::kSampleRate;
constexpr auto kKilledAfter = std::chrono::milliseconds(2000);
constexpr double kMostLostSeconds = 0.5;

// Runs `program` to its end (bounded); true when it ended well and its
// output contains `wanted`.
bool runs(QProcess& process, const QString& program, const QStringList& arguments,
          const QByteArray& wanted = {}) {
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           process.readAllStandardOutput().contains(wanted);
}

class PulseProgram : public ::testing::TestWithParam<PulseTestServer::Kind> {
protected:
    void SetUp() override {
#ifndef KAVOTH_RECORDER
        GTEST_SKIP() << "the program is not part of this build";
#else
        auto started = PulseTestServer::startSettled(
            GetParam(), {QStringLiteral("dbus-daemon"), QStringLiteral("dbus-send")});
        if (!started.skip.isEmpty()) {
            GTEST_SKIP() << started.skip.toStdString();
        }
        ASSERT_TRUE(started.problem.isEmpty()) << started.problem.toStdString();
        server_ = std::move(started.server);

        // The program's own session bus, for its remote control.
        bus_ = server_->newClient();
        bus_->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus_->waitForStarted(5000) && bus_->waitForReadyRead(5000));
        busAddress_ = QString::fromUtf8(bus_->readLine()).trimmed();

        // A user past the first-run questions, which would wait for an
        // answer; the input is the default one: the server's sink monitor.
        writeSettings({});
        ASSERT_TRUE(QDir().mkpath(out()));
#endif
    }

    void TearDown() override {
        if (program_ && program_->state() != QProcess::NotRunning) {
            program_->kill();
            program_->waitForFinished(5000);
        }
        if (bus_) {
            bus_->kill();
            bus_->waitForFinished(3000);
        }
        server_.reset();
    }

    QString out() const {
        return server_->home() + QStringLiteral("/out");
    }

    // The user's settings: past the first-run questions, and `more` lines
    // of the main settings.
    void writeSettings(const QByteArray& more) const {
        const QString settings = server_->home() + QStringLiteral("/.config/kavoth");
        ASSERT_TRUE(QDir().mkpath(settings));
        QFile reg(settings + QStringLiteral("/user.reg"));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        reg.write("Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                  "\"Installed\"=dword:00000001\n" +
                  more);
    }

    // Starts the program on the offscreen platform, on the server's own
    // library, and waits until it reads the server and answers on the bus.
    void launch() {
        program_ = client();
        QProcessEnvironment env = program_->processEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KAVOTH_SOUND_SYSTEM"), QStringLiteral("pulse"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), server_->home() + QStringLiteral("/machine"));
        program_->setProcessEnvironment(env);
        program_->setWorkingDirectory(out());
        program_->setProcessChannelMode(QProcess::MergedChannels);
        program_->start(QStringLiteral(KAVOTH_RECORDER), {});
        ASSERT_TRUE(program_->waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return program_->state() == QProcess::NotRunning ||
                       (readsTheServer() && programOnTheBus());
            },
            15000))
            << "the program does not read the server's source:\n"
            << program_->readAll().toStdString();
        ASSERT_EQ(program_->state(), QProcess::Running) << program_->readAll().toStdString();
    }

    // Records (over D-Bus, as another program would) and waits until the
    // track is being written.
    void recordAndWaitForTheTrack() {
        ASSERT_TRUE(post(3100));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QString path = track();
                return !path.isEmpty() && QFile(path).size() > 44 + 44100 * 4 / 2;
            },
            10000))
            << "no track is written:\n"
            << program_->readAll().toStdString();
    }

    std::unique_ptr<QProcess> client() const {
        std::unique_ptr<QProcess> process = server_->newClient();
        QProcessEnvironment env = process->processEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        process->setProcessEnvironment(env);
        return process;
    }

    bool programOnTheBus() const {
        const std::unique_ptr<QProcess> ask = client();
        return runs(*ask, QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                     QStringLiteral("--dest=org.freedesktop.DBus"),
                     QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                     QStringLiteral("string:com.kavoth.AudioRecorder")},
                    "true");
    }

    bool post(int message) const {
        const std::unique_ptr<QProcess> send = client();
        return runs(*send, QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                     QStringLiteral("--dest=com.kavoth.AudioRecorder"),
                     QStringLiteral("/com/kavoth/AudioRecorder"),
                     QStringLiteral("com.kavoth.AudioRecorder.PostMessage"),
                     QStringLiteral("uint32:") + QString::number(message)});
    }

    bool readsTheServer() const {
        const std::unique_ptr<QProcess> list = client();
        list->start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                              QStringLiteral("source-outputs")});
        return list->waitForFinished(3000) && !list->readAllStandardOutput().trimmed().isEmpty();
    }

    // The track the program is writing, or an empty string.
    QString track() const {
        for (const QString& folder : {out(), server_->home()}) {
            QDirIterator files(folder, {QStringLiteral("*.wav")}, QDir::Files,
                               QDirIterator::Subdirectories);
            if (files.hasNext()) {
                return files.next();
            }
        }
        return {};
    }

    std::unique_ptr<PulseTestServer> server_;
    std::unique_ptr<QProcess> bus_;
    QString busAddress_;
    std::unique_ptr<QProcess> program_;
};

TEST_P(PulseProgram, KilledWhileRecordingKeepsAllButTheLastHalfSecondPlayed) {
#ifdef KAVOTH_RECORDER
    PulseTestPlayer player(*server_, 250);
    const QString problem = player.connect();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();

    launch();
    recordAndWaitForTheTrack();

    const Clock::time_point handedOver = player.play(TestSignal::bytes(kPlayedFrames));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Clock::now() - handedOver >= kKilledAfter; }, 5000));
    ::kill(static_cast<pid_t>(program_->processId()), SIGKILL);
    const Clock::time_point killed = Clock::now();
    ASSERT_TRUE(program_->waitForFinished(5000));

    const kavoth::test::TestWav wav = kavoth::test::ReadWav(track());
    ASSERT_TRUE(wav.opened) << "the track is not a valid file after the kill";
    const TestSignal::Match match = TestSignal::locate(wav.samples, kPlayedFrames);
    ASSERT_TRUE(match.found) << "the played sound is not in the track";
    // The server itself drops a few milliseconds at the start of a new
    // stream on its monitor.
    EXPECT_LE(match.firstSignalFrame, static_cast<std::size_t>(TestSignal::kSampleRate / 10))
        << "the track lost the sound's beginning";
    EXPECT_EQ(match.mismatches, 0u) << "frames lost, repeated or changed";
    // Played before the kill: all that reached the sink since it was handed
    // over, which the sound began a few milliseconds after, so the figure is
    // if anything too high.
    const double played = Seconds(killed - handedOver).count();
    const double kept = static_cast<double>(match.firstSignalFrame + match.framesCompared) /
                        TestSignal::kSampleRate;
    std::cout << "played before the kill: " << played << " s, in the track: " << kept
              << " s, lost: " << played - kept << " s\n";
    EXPECT_LE(played - kept, kMostLostSeconds);
#endif
}

TEST_P(PulseProgram, ListsTheServersDevicesWithoutADisplay) {
#ifdef KAVOTH_RECORDER
    const std::unique_ptr<QProcess> list = client();
    QProcessEnvironment env = list->processEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    list->setProcessEnvironment(env);
    list->start(QStringLiteral(KAVOTH_RECORDER), {QStringLiteral("--list-devices")});
    ASSERT_TRUE(list->waitForFinished(10000));
    EXPECT_EQ(list->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(list->exitCode(), 0) << list->readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(list->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const auto line = [](const char* name, const QString& description) {
        return QString::fromLatin1(name) + '\t' + description;
    };
    const QString sink = QString::fromLatin1(PulseTestServer::kSinkName);
    const QString turntable = QString::fromLatin1(PulseTestServer::kTurntableSinkName);
    const QString sinkDescription = QString::fromLatin1(PulseTestServer::kSinkDescription);
    const QString turntableDescription =
        QString::fromLatin1(PulseTestServer::kTurntableSinkDescription);
    const qsizetype inputs = lines.indexOf(QStringLiteral("Input devices:"));
    const qsizetype outputs = lines.indexOf(QStringLiteral("Output devices:"));
    ASSERT_GE(inputs, 0) << lines.join('\n').toStdString();
    ASSERT_GT(outputs, inputs) << lines.join('\n').toStdString();
    const QStringList in = lines.mid(inputs + 1, outputs - inputs - 1);
    const QStringList outList = lines.mid(outputs + 1);
    // The default device first, then the server's default (the sink's
    // monitor, which the test server makes the default source), then the
    // rest: the turntable's source and both monitors.
    ASSERT_GE(in.size(), 4) << lines.join('\n').toStdString();
    EXPECT_TRUE(in[0].startsWith(QStringLiteral("@DEFAULT_SOURCE@\tDefault device (")))
        << in[0].toStdString();
    for (const QString& wanted :
         {line(PulseTestServer::kTurntableSourceName,
               QString::fromLatin1(PulseTestServer::kTurntableSourceDescription)),
          sink + QStringLiteral(".monitor\tMonitor of ") + sinkDescription,
          turntable + QStringLiteral(".monitor\tMonitor of ") + turntableDescription}) {
        EXPECT_TRUE(in.contains(wanted)) << wanted.toStdString() << " not in\n"
                                         << in.join('\n').toStdString();
    }
    ASSERT_GE(outList.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(outList[0].startsWith(QStringLiteral("@DEFAULT_SINK@\tDefault device (")))
        << outList[0].toStdString();
    EXPECT_TRUE(outList.contains(sink + '\t' + sinkDescription))
        << outList.join('\n').toStdString();
    EXPECT_TRUE(outList.contains(turntable + '\t' + turntableDescription))
        << outList.join('\n').toStdString();
#endif
}

TEST_P(PulseProgram, RecordsTheSourceTheSettingsNameAfterAnotherCardCameFirst) {
#ifdef KAVOTH_RECORDER
    // Chosen at an earlier start; since then another card was plugged in,
    // which the server lists before the turntable.
    writeSettings(QByteArray("\"InputName\"=\"") + PulseTestServer::kTurntableSourceName + "\"\n");
    QString notLoaded;
    ASSERT_GE(
        server_->loadModule(PulseTestServer::nullSink(QStringLiteral("kavoth_test_other_card"),
                                                      QStringLiteral("Other Card")),
                            &notLoaded),
        0)
        << notLoaded.toStdString();
    PulseTestPlayer turntable(*server_, 250,
                              QString::fromLatin1(PulseTestServer::kTurntableSinkName));
    const QString problem = turntable.connect();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    launch();
    recordAndWaitForTheTrack();
    turntable.play(TestSignal::bytes(kPlayedFrames));
    // All of it played, and a little more.
    QTest::qWait(static_cast<int>(kPlayedFrames * 1000 / TestSignal::kSampleRate) + 700);
    ASSERT_TRUE(post(3200));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const kavoth::test::TestWav wav = kavoth::test::ReadWav(track());
            return wav.opened && TestSignal::locate(wav.samples, kPlayedFrames).found;
        },
        5000));
    // The writer has closed the file once the program lets go of the
    // input and reads the monitor again.
    QTest::qWait(500);
    const kavoth::test::TestWav wav = kavoth::test::ReadWav(track());
    ASSERT_TRUE(wav.opened);
    const TestSignal::Match match = TestSignal::locate(wav.samples, kPlayedFrames);
    ASSERT_TRUE(match.found) << "the turntable's sound is not in the track";
    EXPECT_EQ(match.firstSignalFrame, 0u);
    EXPECT_EQ(match.framesCompared, kPlayedFrames);
    EXPECT_EQ(match.mismatches, 0u);
#endif
}

INSTANTIATE_TEST_SUITE_P(Servers, PulseProgram,
                         ::testing::Values(PulseTestServer::Kind::PulseAudio,
                                           PulseTestServer::Kind::PipeWire),
                         [](const ::testing::TestParamInfo<PulseTestServer::Kind>& info) {
                             return std::string(info.param == PulseTestServer::Kind::PulseAudio
                                                    ? "PulseAudio"
                                                    : "PipeWire");
                         });

} // namespace
} // namespace kavoth::audio::test
