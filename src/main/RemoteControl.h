#pragma once
// Remote control over the D-Bus session bus: other programs of the same user
// post the numbered commands 3100 to 3900 to the main window.
//
// Service com.kavoth.AudioRecorder, object /com/kavoth/AudioRecorder,
// interface com.kavoth.AudioRecorder, method PostMessage(uint32). Each call is
// queued to the main window, which runs the command after the call returned.
// Callers need not wait for the reply nor stay on the bus: scripts and
// hot-keys send and leave. UI thread only.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace kavoth {

class RemoteControl : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kavoth.AudioRecorder")
public:
    static constexpr const char* kService = "com.kavoth.AudioRecorder";
    static constexpr const char* kObjectPath = "/com/kavoth/AudioRecorder";

    using Handler = std::function<void(std::uint32_t)>;
    RemoteControl(Handler handler, QObject* parent = nullptr);
    ~RemoteControl() override;

    // Registers the object and requests the service name on `bus` without
    // queueing. Returns false, with the reason, when the bus is not there or
    // another process holds the name.
    bool Attach(const QDBusConnection& bus, QString* reason);

public slots:
    void PostMessage(uint message);

private:
    bool CallerMayControl() const;

    Handler FHandler;
    QString FConnectionName;
    bool FAttached = false;
    // The bus daemon runs as this user, so under its default policy every
    // connection on it belongs to this user.
    bool FBusIsThisUsers = false;
};

} // namespace kavoth
