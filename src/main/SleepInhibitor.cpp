#include "main/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QVariant>

#include <unistd.h>

namespace kavoth {

namespace {

class LogindBackend : public SleepInhibitor::Backend {
public:
    // The first reach for the system bus costs milliseconds; paid here, at
    // start-up, rather than when a recording starts.
    LogindBackend() : FBusAvailable(QDBusConnection::systemBus().isConnected()) {}

    int Acquire(const QString& why) override {
        if (!FBusAvailable) {
            return -1;
        }
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            return -1;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "Inhibit");
        call << QString("sleep") << QString("Kavoth Audio Recorder") << why << QString("block");
        // A bus without logind answers at once; a stuck one must not freeze
        // the window for the default 25 seconds.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            return -1;
        }
        const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        if (!fd.isValid()) {
            return -1;
        }
        // The descriptor object closes its copy; the lock lives as long as
        // ours stays open.
        return ::dup(fd.fileDescriptor());
    }
    void Release(int handle) override { ::close(handle); }

private:
    bool FBusAvailable;
};

} // namespace

std::unique_ptr<SleepInhibitor::Backend> SleepInhibitor::Logind() {
    return std::make_unique<LogindBackend>();
}

SleepInhibitor::SleepInhibitor(std::unique_ptr<Backend> backend, QObject* parent)
    : QObject(parent), FBackend(std::move(backend)) {}

SleepInhibitor::~SleepInhibitor() {
    if (FHandle >= 0 && FBackend) {
        FBackend->Release(FHandle);
    }
}

void SleepInhibitor::SetBackend(std::unique_ptr<Backend> backend) {
    if (FHandle >= 0 && FBackend) {
        FBackend->Release(FHandle);
    }
    FHandle = -1;
    FBackend = std::move(backend);
    Update();
}

void SleepInhibitor::SetRecording(bool recording) {
    FRecording = recording;
    Update();
}

void SleepInhibitor::SetTimerArmed(bool armed) {
    FTimerArmed = armed;
    Update();
}

void SleepInhibitor::Update() {
    if (!FBackend) {
        return;
    }
    if (Wanted() && FHandle < 0) {
        FHandle = FBackend->Acquire(FRecording ? "Recording" : "Timer recording armed");
    } else if (!Wanted() && FHandle >= 0) {
        FBackend->Release(FHandle);
        FHandle = -1;
    }
}

} // namespace kavoth
