#include "PulseTestServer.h"

#include "PulseTestPlayer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace kavoth::audio::test {

namespace {

constexpr int kStartTimeoutMs = 10000;
// What a running desktop sink renders ahead, give or take.
constexpr long long kSettledLatencyUs = 50000;

// A helper process dies with the test process, whatever ends that.
void dieWithParent() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Runs pactl with `arguments`; its output, or nothing when it failed.
QByteArray pactl(std::unique_ptr<QProcess> process, const QStringList& arguments) {
    process->start(QStringLiteral("pactl"), arguments);
    if (!process->waitForFinished(3000) || process->exitCode() != 0) {
        process->kill();
        process->waitForFinished(3000);
        return {};
    }
    return process->readAllStandardOutput();
}

} // namespace

PulseTestServer::PulseTestServer() = default;

PulseTestServer::~PulseTestServer() {
    silence_.reset();
    if (server_ && server_->state() != QProcess::NotRunning) {
        server_->terminate();
        if (!server_->waitForFinished(3000)) {
            server_->kill();
            server_->waitForFinished(3000);
        }
    }
    for (const Saved& saved : saved_) {
        if (saved.was) {
            qputenv(saved.name, saved.value);
        } else {
            qunsetenv(saved.name);
        }
    }
}

bool PulseTestServer::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("paplay")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty();
}

QString PulseTestServer::address() const {
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("native"));
}

QProcessEnvironment PulseTestServer::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Private folders: nothing of a user's own sound server is touched.
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("run/pulse")));
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    env.insert(QStringLiteral("PULSE_SINK"), QString::fromLatin1(kSinkName));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The clients' messages are read by the test.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

std::unique_ptr<QProcess> PulseTestServer::newClient() const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(clientEnvironment());
    process->setChildProcessModifier(dieWithParent);
    return process;
}

QString PulseTestServer::log() {
    if (server_) {
        serverLog_ += server_->readAllStandardError();
    }
    return QString::fromLocal8Bit(serverLog_);
}

bool PulseTestServer::serverAnswers() {
    return pactl(newClient(),
                 {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
        .contains(kSinkName);
}

long long PulseTestServer::sinkLatencyUs() {
    // "Sink Latency: 1836450 usec", of the only stream: the silence.
    const QByteArray text =
        pactl(newClient(), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    const QByteArray label = "Sink Latency:";
    const qsizetype at = text.indexOf(label);
    if (at < 0) {
        return -1;
    }
    const qsizetype from = at + label.size();
    const QByteArray number = text.mid(from, text.indexOf("usec", from) - from).trimmed();
    bool ok = false;
    const long long latency = number.toLongLong(&ok);
    return ok ? latency : -1;
}

void PulseTestServer::setClientVariable(const char* name, const QByteArray& value) {
    saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, value);
}

QString PulseTestServer::start() {
    if (!dir_.isValid()) {
        return QStringLiteral("cannot create a temporary folder");
    }
    for (const char* sub : {"home/.config", "run/pulse"}) {
        QDir().mkpath(dir_.filePath(QString::fromLatin1(sub)));
    }
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    server_ = newClient();
    const QString socket = dir_.filePath(QStringLiteral("native"));
    server_->start(
        QStringLiteral("pulseaudio"),
        {
            // Root may run a per-user server only when it says so.
            QStringLiteral("--system=false"),
            QStringLiteral("--daemonize=no"),
            QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--use-pid-file=false"),
            QStringLiteral("--realtime=false"),
            QStringLiteral("--high-priority=false"),
            QStringLiteral("--log-target=stderr"),
            // No default script: no sound cards, no session modules.
            QStringLiteral("-n"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
            QStringLiteral("--load=module-null-sink sink_name=") + QString::fromLatin1(kSinkName) +
                QStringLiteral(" rate=44100 format=s16le channels=2"),
        });
    if (!server_->waitForStarted(kStartTimeoutMs)) {
        return QStringLiteral("pulseaudio did not start: ") + server_->errorString();
    }
    const bool up = QTest::qWaitFor(
        [&] {
            return server_->state() == QProcess::NotRunning ||
                   (QFile::exists(socket) && serverAnswers());
        },
        kStartTimeoutMs);
    if (!up || server_->state() == QProcess::NotRunning) {
        return QStringLiteral("pulseaudio did not come up:\n") + log();
    }

    // The silence asks for a short latency, which sets the sink's pace.
    silence_ = std::make_unique<PulseTestPlayer>(*this, 20);
    const QString problem = silence_->connect(QStringLiteral("/dev/zero"));
    if (!problem.isEmpty()) {
        return problem;
    }
    // A fresh sink has rendered two seconds ahead before the silence asked
    // for less; it runs as a desktop's does once it has caught up.
    const bool settled = QTest::qWaitFor(
        [&] {
            const long long latency = sinkLatencyUs();
            return latency >= 0 && latency < kSettledLatencyUs;
        },
        kStartTimeoutMs);
    if (!settled) {
        return QStringLiteral("the sink did not catch up with the clock:\n") + log();
    }

    // This process's own clients: ALSA's pulse device records the sink's
    // monitor.
    setClientVariable("PULSE_SERVER", address().toLocal8Bit());
    setClientVariable("PULSE_SINK", kSinkName);
    setClientVariable("PULSE_SOURCE", QByteArray(kSinkName) + ".monitor");
    return {};
}

} // namespace kavoth::audio::test
