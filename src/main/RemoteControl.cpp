#include "main/RemoteControl.h"

#include "base/UiThread.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QMetaObject>

#include <unistd.h>

namespace kavoth {

namespace {

Q_LOGGING_CATEGORY(lcRemote, "kavoth.remote", QtWarningMsg)

} // namespace

RemoteControl::RemoteControl(Handler handler, Activator activator, QObject* parent)
    : QObject(parent), FHandler(std::move(handler)), FActivator(std::move(activator)) {}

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
    KAVOTH_UI_THREAD();
    if (calledFromDBus() && !CallerMayControl()) {
        qCInfo(lcRemote) << "PostMessage" << message << "refused";
        sendErrorReply(QDBusError::AccessDenied, "Only the recording user may control it.");
        return;
    }
    qCInfo(lcRemote) << "PostMessage" << message;
    QMetaObject::invokeMethod(
        this, [this, message] { FHandler(message); }, Qt::QueuedConnection);
}

void RemoteControl::Activate(const QString& activationToken) {
    KAVOTH_UI_THREAD();
    if (calledFromDBus() && !CallerMayControl()) {
        qCInfo(lcRemote) << "Activate refused";
        sendErrorReply(QDBusError::AccessDenied, "Only the recording user may control it.");
        return;
    }
    if (!FActivator) {
        sendErrorReply(QDBusError::NotSupported, "This recorder has no window to show.");
        return;
    }
    // Run before the reply: the caller's "raised" is then true. A modal
    // dialog's own event loop delivers the call as the main loop does.
    FActivator(activationToken);
    qCInfo(lcRemote) << "Activate: the window was raised";
}

bool RemoteControl::ActivateRunning(const QDBusConnection& bus, std::int64_t holder,
                                    const QString& activationToken, QString* reason) {
    if (!bus.isConnected()) {
        *reason = "no D-Bus session bus is running";
        return false;
    }
    QDBusConnectionInterface* iface = bus.interface();
    if (!iface) {
        *reason = "the D-Bus session bus has no bus interface";
        return false;
    }
    // The owner's own connection is asked, so that the name passing to
    // another program meanwhile cannot redirect the call.
    const QDBusReply<QString> owner = iface->serviceOwner(kService);
    if (!owner.isValid()) {
        *reason = "it has no remote control on this D-Bus session bus";
        return false;
    }
    if (holder <= 0) {
        *reason = "the lock does not say which process holds it";
        return false;
    }
    const QDBusReply<uint> ownerPid = iface->servicePid(owner.value());
    if (!ownerPid.isValid() || static_cast<std::int64_t>(ownerPid.value()) != holder) {
        *reason = QString("the name %1 on this D-Bus session bus belongs to another program")
                      .arg(kService);
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(owner.value(), kObjectPath, kInterface, "Activate");
    call << activationToken;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kActivateTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        QString error = reply.errorMessage();
        while (error.endsWith('.')) {
            error.chop(1);
        }
        *reason = "the call over D-Bus failed: " + error;
        return false;
    }
    return true;
}

} // namespace kavoth
