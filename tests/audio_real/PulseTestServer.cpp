/*
 * Runs a throwaway sound server as child processes inside a temporary folder and steers it through
 * short-lived pactl runs. Control goes from starting the daemons to loading the two null sinks and
 * the turntable source, then to playing silence until the sinks' latency drops, and at last to
 * pointing this process's own environment at the server. Every child, daemon or client, gets its
 * environment from the same place, so all of them meet at one socket path. Steps report failure as
 * non-empty text, and waits poll with a time limit while watching for daemons that have died.
 * start() has to come before settle(), and kill() before restart().
 */
#include "PulseTestServer.h"

#include "PulseTestPlayer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <ostream>

#include <csignal>
#include <sys/prctl.h>

namespace kavoth::audio::test {

namespace {

// Bounds each polling wait here, not just those at start-up. A predicate that runs pactl can
// itself block for some seconds, so a wait may last longer than this.
constexpr int kStartTimeoutMs = 10000;
// What a running desktop sink renders ahead, give or take.
constexpr long long kSettledLatencyUs = 50000;

// The graph runs at the test signal's rate: resampled to PipeWire's usual
// 48 kHz and back, no frame of the signal would come back as it was played.
constexpr const char* kPipeWireConfig = "context.properties = {\n"
                                        "    default.clock.rate = 44100\n"
                                        "    default.clock.allowed-rates = [ 44100 ]\n"
                                        "}\n";

// A helper process dies with the test process, whatever ends that.
void dieWithParent() {
    // Runs in the child between fork and exec, so nothing that allocates or locks belongs here.
    // The setting survives the exec. Linux ties it to the thread that forked, so a helper started
    // from a short-lived thread would be killed when that thread ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Runs pactl with `arguments`; its output, or nothing when it failed (and
// then what it said in `error`, when given).
QByteArray pactl(std::unique_ptr<QProcess> process, const QStringList& arguments,
                 QString* error = nullptr) {
    // The process is used up by the call: a QProcess made by newClient() serves one pactl run and
    // is destroyed on return.
    process->start(QStringLiteral("pactl"), arguments);
    // A pactl that cannot be started also fails waitForFinished(). The exit status is checked
    // before the exit code, which means nothing after a crash.
    if (!process->waitForFinished(3000) || process->exitStatus() != QProcess::NormalExit ||
        process->exitCode() != 0) {
        // The text starts with the command line, so it is never empty on failure, and on success
        // `error` is left alone. Callers can therefore take an empty `error` as success, even for
        // commands that print nothing.
        if (error != nullptr) {
            *error = QStringLiteral("pactl ") + arguments.join(QLatin1Char(' ')) +
                     QStringLiteral(": ") + QString::fromLocal8Bit(process->readAllStandardError());
        }
        // Matters when the wait timed out, for instance against a frozen server; for a process
        // that has already ended it does nothing.
        process->kill();
        process->waitForFinished(3000);
        return {};
    }
    return process->readAllStandardOutput();
}

// A device's description, as module arguments carry it: quoted twice, once
// for the module's arguments and once for the property list.
QString describedAs(const char* property, const QString& description) {
    // With "sink_properties" and "USB Turntable" this gives
    // sink_properties="device.description='USB Turntable'". The description must hold no quotes of
    // either kind, as they would end the quoting early.
    return QString::fromLatin1(property) + QStringLiteral("=\"device.description='") + description +
           QStringLiteral("'\"");
}

// Whether the short list of `what` ("sinks", "sources") has a line whose
// name column is `name`.
bool listed(std::unique_ptr<QProcess> client, const char* what, const QByteArray& name) {
    // A failed pactl yields empty text and so reads as "not listed"; a loop waiting for a device
    // to appear simply asks again.
    const QByteArray text =
        pactl(std::move(client),
              {QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(what)});
    for (const QByteArray& line : text.split('\n')) {
        // The short list is tab-separated with the index first and the name second. The size check
        // skips the empty piece after the last newline.
        const QList<QByteArray> columns = line.split('\t');
        if (columns.size() > 1 && columns[1] == name) {
            return true;
        }
    }
    return false;
}

constexpr const char* kNullSinkFormat = "rate=44100 format=s16le channels=2";

// Both kinds need paplay and pactl, since PipeWire too is driven through its PulseAudio-compatible
// service.
QStringList programsOf(PulseTestServer::Kind kind) {
    QStringList programs{QStringLiteral("paplay"), QStringLiteral("pactl")};
    if (kind == PulseTestServer::Kind::PulseAudio) {
        programs << QStringLiteral("pulseaudio");
    } else {
        programs << QStringLiteral("dbus-daemon") << QStringLiteral("pipewire")
                 << QStringLiteral("wireplumber") << QStringLiteral("pipewire-pulse");
    }
    return programs;
}

} // namespace

void PrintTo(PulseTestServer::Kind kind, std::ostream* out) {
    *out << (kind == PulseTestServer::Kind::PulseAudio ? "PulseAudio" : "PipeWire");
}

// Starts nothing: until start() is called there is just the temporary folder, which QTemporaryDir
// makes on construction.
PulseTestServer::PulseTestServer(Kind kind) : kind_(kind) {}

// The format string is split at its spaces, so rate, format and channels become separate
// arguments. startPulseAudio() joins the list into one --load option, while loadModule() passes
// the items to pactl one by one.
PulseTestServer::Module PulseTestServer::nullSink(const QString& name, const QString& description) {
    QStringList arguments{QStringLiteral("sink_name=") + name};
    arguments << QString::fromLatin1(kNullSinkFormat).split(QLatin1Char(' '));
    arguments << describedAs("sink_properties", description);
    return {QStringLiteral("module-null-sink"), arguments};
}

PulseTestServer::~PulseTestServer() {
    // A frozen server would ignore the request to end.
    thaw();
    // The silence players are clients that hold a reference to this object, so they go while it
    // and its server are still whole.
    silence_.reset();
    turntableSilence_.reset();
    // Reverse start order ends the dependants first: pipewire-pulse and wireplumber before
    // pipewire, and the session bus last. Each process gets three seconds to leave by itself
    // before it is killed.
    for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
        QProcess& process = *it->process;
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }
    // Variables that were unset are removed again rather than set to an empty value. The order of
    // restoring does not matter because settle() saves each name once.
    for (const Saved& saved : saved_) {
        if (saved.was) {
            qputenv(saved.name, saved.value);
        } else {
            qunsetenv(saved.name);
        }
    }
}

QString PulseTestServer::missingPrograms(Kind kind) {
    QStringList missing;
    for (const QString& program : programsOf(kind)) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            missing << program;
        }
    }
    return missing.join(QStringLiteral(", "));
}

// Missing programs and a failed start() end in `skip`, a failed settle() in `problem`. In the
// failing cases the local `server` is destroyed on return, which ends its processes, so a caller
// never receives a half-started one.
PulseTestServer::Started PulseTestServer::startSettled(Kind kind, const QStringList& alsoNeeded) {
    Started started;
    QStringList missing;
    const QString ofServer = missingPrograms(kind);
    if (!ofServer.isEmpty()) {
        // Already a comma-separated list, added as one item; the join below uses the same
        // separator, so the message reads as a single list.
        missing << ofServer;
    }
    for (const QString& program : alsoNeeded) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            missing << program;
        }
    }
    if (!missing.isEmpty()) {
        started.skip = QStringLiteral("not installed: ") + missing.join(QStringLiteral(", "));
        return started;
    }
    auto server = std::make_unique<PulseTestServer>(kind);
    const QString cannotRun = server->start();
    if (!cannotRun.isEmpty()) {
        started.skip = QStringLiteral("the sound server cannot run here: ") + cannotRun;
        return started;
    }
    started.problem = server->settle();
    if (started.problem.isEmpty()) {
        started.server = std::move(server);
    }
    return started;
}

// The same path is given to PulseAudio's socket module and removed in kill(); PipeWire's service
// arrives at it through the runtime folders in clientEnvironment(). Change them together.
QString PulseTestServer::address() const {
    return QStringLiteral("unix:") + dir_.filePath(QStringLiteral("run/pulse/native"));
}

// Built afresh at each call, so a process sees the session bus only if it is created after
// busAddress_ is set. The daemons started by launch() use this environment as well.
QProcessEnvironment PulseTestServer::clientEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Private folders: nothing of a user's own sound server is touched.
    env.insert(QStringLiteral("HOME"), dir_.filePath(QStringLiteral("home")));
    // Set explicitly, because an inherited value would win over the new HOME and lead back to the
    // user's configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("run/pulse")));
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    env.insert(QStringLiteral("PULSE_SINK"), QString::fromLatin1(kSinkName));
    // Either of these, if inherited, would send PipeWire clients to another server despite the
    // private XDG_RUNTIME_DIR.
    env.remove(QStringLiteral("PIPEWIRE_REMOTE"));
    env.remove(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
    // Without a private bus the variable is removed rather than inherited, so that no child joins
    // the user's own session bus.
    if (busAddress_.isEmpty()) {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    } else {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    }
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The clients' messages are read by the test.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

QString PulseTestServer::home() const {
    return dir_.filePath(QStringLiteral("home"));
}

// Returns the process configured but not started; the caller owns it.
std::unique_ptr<QProcess> PulseTestServer::newClient() const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(clientEnvironment());
    process->setChildProcessModifier(dieWithParent);
    return process;
}

// SIGSTOP cannot be caught or ignored, and it reaches the session bus too. Until thaw(), pactl
// calls get no answer and run into their three-second limit.
void PulseTestServer::freeze() {
    signalAll(SIGSTOP);
}

// SIGCONT does nothing to a process that is not stopped, so the destructor and kill() can call
// this without knowing whether freeze() came before.
void PulseTestServer::thaw() {
    signalAll(SIGCONT);
}

void PulseTestServer::signalAll(int signal) {
    for (const Running& running : processes_) {
        const qint64 pid = running.process->processId();
        // processId() is 0 for a process that is not running, and ::kill() with pid 0 would signal
        // the test's own process group.
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), signal);
        }
    }
}

// Returns without waiting for the program to come up; callers poll for a sign of life. The
// reference stays valid when processes_ grows, since the vector holds pointers, but not once
// kill() erases the entry.
QProcess& PulseTestServer::launch(const QString& program, const QStringList& arguments) {
    processes_.push_back({program, newClient()});
    QProcess& process = *processes_.back().process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process;
}

bool PulseTestServer::allRunning() const {
    // A process still starting counts as running, while one whose program could not be started
    // counts as ended.
    return std::all_of(processes_.begin(), processes_.end(), [](const Running& running) {
        return running.process->state() != QProcess::NotRunning;
    });
}

QString PulseTestServer::log() {
    for (Running& running : processes_) {
        // Reading drains the process's buffer, so the text is kept in log_ and a later call still
        // returns the earlier output. Standard error is included because launch() merges the
        // channels.
        const QByteArray said = running.process->readAll();
        if (!said.isEmpty()) {
            log_ += running.name.toLocal8Bit() + ": " + said;
        }
    }
    return QString::fromLocal8Bit(log_);
}

bool PulseTestServer::sinkExists(const char* name) {
    return listed(newClient(), "sinks", name);
}

bool PulseTestServer::sourceExists(const QString& name) {
    return listed(newClient(), "sources", name.toUtf8());
}

long long PulseTestServer::sinkLatencyUs() {
    // "Sink Latency: 1836450 usec", of each stream: the silences.
    const QByteArray text =
        pactl(newClient(), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    const QByteArray label = "Sink Latency:";
    long long furthest = -1;
    int streams = 0;
    for (qsizetype at = text.indexOf(label); at >= 0; at = text.indexOf(label, at + 1)) {
        const qsizetype from = at + label.size();
        const QByteArray number = text.mid(from, text.indexOf("usec", from) - from).trimmed();
        bool ok = false;
        const long long latency = number.toLongLong(&ok);
        if (!ok) {
            // One unreadable figure makes the whole answer unknown, rather than letting the other
            // stream pass for both.
            return -1;
        }
        furthest = std::max(furthest, latency);
        ++streams;
    }
    // Both silences must be there. Streams at 18000 and 41000 give 41000, but a single stream at
    // 18000 gives -1, because the other sink's state is not known yet.
    return streams >= 2 ? furthest : -1;
}

QString PulseTestServer::command(const QStringList& arguments) {
    QString error;
    pactl(newClient(), arguments, &error);
    return error;
}

int PulseTestServer::loadModule(const Module& module, QString* problem) {
    QString error;
    const QByteArray index =
        pactl(newClient(),
              QStringList{QStringLiteral("load-module"), module.name} + module.arguments, &error);
    bool ok = false;
    // On success pactl prints the new module's index, so "23" and a newline become 23. After a
    // failure the output is empty and the conversion fails as well, so one check covers both.
    const int number = index.trimmed().toInt(&ok);
    if (!ok && problem != nullptr) {
        *problem = error.isEmpty() ? QStringLiteral("no module index from pactl") : error;
    }
    return ok ? number : -1;
}

bool PulseTestServer::unloadModule(int index) {
    QString error;
    pactl(newClient(), {QStringLiteral("unload-module"), QString::number(index)}, &error);
    return error.isEmpty();
}

// Needs the turntable's sink, whose monitor is the master here, and no turntable source loaded, as
// the stored index is overwritten.
QString PulseTestServer::plugTurntableIn() {
    QString problem;
    turntableSourceModule_ = loadModule(
        {QStringLiteral("module-remap-source"),
         {QStringLiteral("source_name=") + QString::fromLatin1(kTurntableSourceName),
          QStringLiteral("master=") + QString::fromLatin1(kTurntableSinkName) +
              QStringLiteral(".monitor"),
          describedAs("source_properties", QString::fromLatin1(kTurntableSourceDescription))}},
        &problem);
    if (turntableSourceModule_ < 0) {
        return QStringLiteral("the turntable's source was not made: ") + problem;
    }
    // An index from pactl says that the module was loaded; the source is waited for separately,
    // until the server lists it.
    if (!QTest::qWaitFor([&] { return sourceExists(QString::fromLatin1(kTurntableSourceName)); },
                         kStartTimeoutMs)) {
        return QStringLiteral("the turntable's source did not appear:\n") + log();
    }
    return {};
}

QString PulseTestServer::unplugTurntable() {
    if (turntableSourceModule_ < 0 || !unloadModule(turntableSourceModule_)) {
        return QStringLiteral("the turntable's source module could not be unloaded");
    }
    // Cleared as soon as the module is gone, so that a second unplug reports an error instead of
    // sending a stale index.
    turntableSourceModule_ = -1;
    if (!QTest::qWaitFor([&] { return !sourceExists(QString::fromLatin1(kTurntableSourceName)); },
                         kStartTimeoutMs)) {
        return QStringLiteral("the turntable's source did not go away");
    }
    return {};
}

QString PulseTestServer::addDevices() {
    QString problem;
    // The sink comes first because the turntable's source is made from its monitor.
    if (loadModule(nullSink(QString::fromLatin1(kTurntableSinkName),
                            QString::fromLatin1(kTurntableSinkDescription)),
                   &problem) < 0) {
        return QStringLiteral("the turntable's sink was not made: ") + problem;
    }
    if (!QTest::qWaitFor([&] { return sinkExists(kTurntableSinkName); }, kStartTimeoutMs)) {
        return QStringLiteral("the turntable's sink did not appear:\n") + log();
    }
    problem = plugTurntableIn();
    if (!problem.isEmpty()) {
        return problem;
    }
    // A server prefers a source of a sound card to a monitor as its
    // default; as on a desktop whose own microphone is the default, the
    // turntable is not.
    const QString sink = QString::fromLatin1(kSinkName);
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("set-default-sink"), sink},
          QStringList{QStringLiteral("set-default-source"), sink + QStringLiteral(".monitor")}}) {
        QString error;
        pactl(newClient(), arguments, &error);
        if (!error.isEmpty()) {
            return error;
        }
    }
    return {};
}

void PulseTestServer::kill() {
    silence_.reset();
    turntableSilence_.reset();
    // The session bus outlives this call and must not stay stopped after a freeze(). SIGKILL
    // itself ends stopped processes too.
    thaw();
    // All are signalled before any is waited for, so they go down together, as in a crash, with no
    // time to shut down in turn.
    for (const Running& running : processes_) {
        const qint64 pid = running.process->processId();
        if (running.server && pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }
    // Dead entries have to leave the list: allRunning() would otherwise stay false and the next
    // start would be reported as failed. Their last output moves to log_ first.
    for (auto it = processes_.begin(); it != processes_.end();) {
        if (it->server) {
            it->process->waitForFinished(3000);
            log_ += it->process->readAll();
            it = processes_.erase(it);
        } else {
            ++it;
        }
    }
    // Module indexes belong to the server that gave them out and mean nothing to the next one.
    turntableSourceModule_ = -1;
    // A killed server leaves its sockets behind; the next one waits for its
    // own.
    for (const char* socket : {"run/pulse/native", "run/pipewire-0", "run/pipewire-0-manager"}) {
        QFile::remove(dir_.filePath(QString::fromLatin1(socket)));
    }
}

// Meant to follow kill(). The folders from start() are still there and the address is unchanged,
// so this process's variables remain right and startSilence() is enough in place of settle().
QString PulseTestServer::restart(const std::vector<Module>& first) {
    QString problem = kind_ == Kind::PulseAudio ? startPulseAudio() : startPipeWire();
    if (!problem.isEmpty()) {
        return problem;
    }
    for (const Module& module : first) {
        if (loadModule(module, &problem) < 0) {
            return problem;
        }
    }
    problem = addDevices();
    if (!problem.isEmpty()) {
        return problem;
    }
    return startSilence();
}

void PulseTestServer::setClientVariable(const char* name, const QByteArray& value) {
    // Read before the new value is written. qgetenv() gives an empty array for an unset variable
    // too, hence the separate flag. `name` is kept as a pointer, so it must outlive this object,
    // as string literals do.
    saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    qputenv(name, value);
}

QString PulseTestServer::startPulseAudio() {
    // The server stays in the foreground so that QProcess can watch and end it, and never exits
    // for being idle. Anonymous access spares the clients an authentication cookie. The first sink
    // is loaded from the command line, so it is there without a pactl call.
    launch(QStringLiteral("pulseaudio"),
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
               QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") +
                   dir_.filePath(QStringLiteral("run/pulse/native")),
               QStringLiteral("--load=module-null-sink ") +
                   nullSink(QString::fromLatin1(kSinkName), QString::fromLatin1(kSinkDescription))
                       .arguments.join(QLatin1Char(' ')),
           });
    // The wait also ends as soon as a process dies, instead of using up the timeout. `up` is then
    // true as well, which is why allRunning() is asked again below.
    const bool up =
        QTest::qWaitFor([&] { return !allRunning() || sinkExists(kSinkName); }, kStartTimeoutMs);
    if (!up || !allRunning()) {
        return QStringLiteral("pulseaudio did not come up:\n") + log();
    }
    return {};
}

QString PulseTestServer::startSessionBus() {
    const QString socket = dir_.filePath(QStringLiteral("run/bus"));
    // Set before launching, since clientEnvironment() hands it to every process created from here
    // on.
    busAddress_ = QStringLiteral("unix:path=") + socket;
    launch(QStringLiteral("dbus-daemon"),
           {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
            QStringLiteral("--address=") + busAddress_});
    // launch() marks everything as part of the sound server; clearing the flag makes kill() spare
    // the bus, and startPipeWire() then finds its address set and does not start a second one.
    processes_.back().server = false;
    const bool up =
        QTest::qWaitFor([&] { return !allRunning() || QFile::exists(socket); }, kStartTimeoutMs);
    if (!up || !allRunning()) {
        return QStringLiteral("the session bus did not come up:\n") + log();
    }
    return {};
}

QString PulseTestServer::startPipeWire() {
    const QString configDir =
        dir_.filePath(QStringLiteral("home/.config/pipewire/pipewire.conf.d"));
    QDir().mkpath(configDir);
    QFile config(configDir + QStringLiteral("/kavoth-test.conf"));
    if (!config.open(QIODevice::WriteOnly) || config.write(kPipeWireConfig) < 0) {
        return QStringLiteral("cannot write the PipeWire configuration");
    }
    // Closing flushes the buffered text to disk before PipeWire starts and reads it.
    config.close();

    // The session manager finds the other desktop services on the session
    // bus, and links the streams to the sink.
    if (busAddress_.isEmpty()) {
        const QString problem = startSessionBus();
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    launch(QStringLiteral("pipewire"), {});
    // Its clients give up when the server's socket is not there yet.
    const QString socket = dir_.filePath(QStringLiteral("run/pipewire-0"));
    if (!QTest::qWaitFor([&] { return !allRunning() || QFile::exists(socket); }, kStartTimeoutMs) ||
        !allRunning()) {
        return QStringLiteral("PipeWire did not come up:\n") + log();
    }
    launch(QStringLiteral("wireplumber"), {});
    launch(QStringLiteral("pipewire-pulse"), {});
    // pactl fails, and so returns nothing, until pipewire-pulse accepts connections; any output at
    // all means that it answers.
    const bool up = QTest::qWaitFor(
        [&] { return !allRunning() || !pactl(newClient(), {QStringLiteral("info")}).isEmpty(); },
        kStartTimeoutMs);
    if (!up || !allRunning()) {
        return QStringLiteral("PipeWire did not come up:\n") + log();
    }
    // Not some other server that happened to answer.
    if (!pactl(newClient(), {QStringLiteral("info")}).contains("on PipeWire")) {
        return QStringLiteral("the server that answers is not PipeWire's");
    }
    QString problem;
    // Done through pactl once the service answers, unlike PulseAudio's sink, so that both kinds
    // leave here with kSinkName listed.
    if (loadModule(nullSink(QString::fromLatin1(kSinkName), QString::fromLatin1(kSinkDescription)),
                   &problem) < 0) {
        return QStringLiteral("PipeWire made no null sink: ") + problem + QStringLiteral("\n") +
               log();
    }
    if (!QTest::qWaitFor([&] { return sinkExists(kSinkName); }, kStartTimeoutMs)) {
        return QStringLiteral("PipeWire's null sink did not appear:\n") + log();
    }
    return {};
}

QString PulseTestServer::start() {
    if (!dir_.isValid()) {
        return QStringLiteral("cannot create a temporary folder");
    }
    for (const char* sub : {"home/.config", "run/pulse"}) {
        QDir().mkpath(dir_.filePath(QString::fromLatin1(sub)));
    }
    // A runtime folder is expected to be open to its owner alone; mkpath() leaves the mode to the
    // umask.
    QFile::setPermissions(dir_.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString problem = kind_ == Kind::PulseAudio ? startPulseAudio() : startPipeWire();
    return problem.isEmpty() ? addDevices() : problem;
}

QString PulseTestServer::settle() {
    const QString problem = startSilence();
    // The variables are saved and set once. On a second pass the server's own values would be
    // saved as the previous ones, and the destructor would put those back.
    if (!problem.isEmpty() || clientsPointed_) {
        return problem;
    }
    // This process's own clients: ALSA's pulse device records the sink's
    // monitor.
    clientsPointed_ = true;
    setClientVariable("PULSE_SERVER", address().toLocal8Bit());
    setClientVariable("PULSE_SINK", kSinkName);
    setClientVariable("PULSE_SOURCE", QByteArray(kSinkName) + ".monitor");
    return {};
}

QString PulseTestServer::startSilence() {
    // The silence's latency sets the sink's pace: PulseAudio's null sink
    // then stops rendering far ahead, and PipeWire's graph runs in cycles of
    // 1024 frames, a desktop's usual (the 128 frames that a short latency
    // brings make every player underrun on a busy machine).
    const int latencyMs = kind_ == Kind::PulseAudio ? 20 : 100;
    // Assigning new players ends those of an earlier run.
    silence_ = std::make_unique<PulseTestPlayer>(*this, latencyMs);
    turntableSilence_ = std::make_unique<PulseTestPlayer>(*this, latencyMs,
                                                          QString::fromLatin1(kTurntableSinkName));
    for (PulseTestPlayer* player : {silence_.get(), turntableSilence_.get()}) {
        const QString problem = player->connect(QStringLiteral("/dev/zero"));
        if (!problem.isEmpty()) {
            return problem + QStringLiteral("\n") + log();
        }
    }
    // A fresh sink has rendered two seconds ahead before the silence asked
    // for less; it runs as a desktop's does once it has caught up.
    const bool settled = QTest::qWaitFor(
        [&] {
            // An unknown latency of -1 must not pass for a small one. With the sinks at 20000 and
            // 1836450 the furthest is 1836450 and the wait goes on; at 20000 and 30000 it ends, as
            // 30000 is below 50000.
            const long long latency = sinkLatencyUs();
            return latency >= 0 && latency < kSettledLatencyUs;
        },
        kStartTimeoutMs);
    if (!settled) {
        return QStringLiteral("the sinks did not catch up with the clock:\n") + log();
    }
    return {};
}

} // namespace kavoth::audio::test
