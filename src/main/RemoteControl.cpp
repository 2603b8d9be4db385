#include "main/RemoteControl.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMetaObject>

#include <unistd.h>

namespace kavoth {

RemoteControl::RemoteControl(Handler handler, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)) {}

RemoteControl::~RemoteControl() {
    if (FAttached) {
        QDBusConnection bus(FConnectionName);
        bus.unregisterObject(kObjectPath);
        bus.unregisterService(kService);
    }
}

bool RemoteControl::Attach(const QDBusConnection& bus, QString* reason) {
    if (!bus.isConnected()) {
        *reason = "no D-Bus session bus is running";
        return false;
    }
    QDBusConnectionInterface* iface = bus.interface();
    if (!iface) {
        *reason = "the D-Bus session bus has no bus interface";
        return false;
    }
    const auto reply = iface->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                              QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *reason = QString("another program holds the name %1").arg(kService);
        return false;
    }
    QDBusConnection connection(bus);
    if (!connection.registerObject(kObjectPath, this, QDBusConnection::ExportAllSlots)) {
        connection.unregisterService(kService);
        *reason = "the remote-control object could not be registered";
        return false;
    }
    FConnectionName = bus.name();
    FAttached = true;
    return true;
}

void RemoteControl::PostMessage(uint message) {
    // The session bus belongs to the user, but a bus may be shared or
    // exposed: only callers running as this user may drive the recorder.
    if (calledFromDBus()) {
        const QDBusConnectionInterface* iface = connection().interface();
        const auto uid = iface ? iface->serviceUid(this->message().service()) : QDBusReply<uint>();
        if (!uid.isValid() || uid.value() != static_cast<uint>(::getuid())) {
            sendErrorReply(QDBusError::AccessDenied, "Only the recording user may control it.");
            return;
        }
    }
    QMetaObject::invokeMethod(
        this, [this, message] { FHandler(message); }, Qt::QueuedConnection);
}

} // namespace kavoth
