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
    // The daemon answers for its own name with the user it runs as.
    const QDBusReply<uint> busUid = iface->serviceUid("org.freedesktop.DBus");
    FBusIsThisUsers = busUid.isValid() && busUid.value() == static_cast<uint>(::getuid());
    return true;
}

bool RemoteControl::CallerMayControl() const {
    // The session bus belongs to the user, but a bus may be shared or
    // exposed: only callers running as this user may drive the recorder.
    const QDBusConnectionInterface* iface = connection().interface();
    if (!iface) {
        return false;
    }
    const QDBusReply<uint> uid = iface->serviceUid(message().service());
    if (uid.isValid()) {
        return uid.value() == static_cast<uint>(::getuid());
    }
    // A caller that does not wait for the reply (dbus-send without
    // --print-reply, a hot-key) has mostly left the bus before its call is
    // handled, and the bus no longer knows who it was. A bus daemon running
    // as this user admits only this user unless its configuration says
    // otherwise, which only this user or the administrator can arrange: such
    // a caller was this user. On a bus run by anyone else it may have been
    // anybody, so it is refused.
    return uid.error().name() == "org.freedesktop.DBus.Error.NameHasNoOwner" && FBusIsThisUsers;
}

void RemoteControl::PostMessage(uint message) {
    if (calledFromDBus() && !CallerMayControl()) {
        sendErrorReply(QDBusError::AccessDenied, "Only the recording user may control it.");
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, message] { FHandler(message); }, Qt::QueuedConnection);
}

} // namespace kavoth
