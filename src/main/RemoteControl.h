#pragma once
// Remote control over the D-Bus session bus: other programs of the same user
// post the numbered commands 3100 to 3900 to the main window.
//
// Service com.kavoth.AudioRecorder, object /com/kavoth/AudioRecorder,
// interface com.kavoth.AudioRecorder, method PostMessage(uint32). Each call is
// queued to the main window, which runs the command after the call returned.
// Callers need not wait for the reply nor stay on the bus: scripts and
// hot-keys send and leave.
//
// Activate(string) brings the window to the user, before it replies: a start
// that finds this copy running on the same settings asks for it and leaves.
// The string is the desktop's activation token of that start, or empty.
//
// Calls are logged under the category kavoth.remote at the info level
// (QT_LOGGING_RULES="kavoth.remote.info=true"). UI thread only.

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
    static constexpr const char* kInterface = "com.kavoth.AudioRecorder";
    // How long a later start waits for the running copy's answer.
    static constexpr int kActivateTimeoutMs = 5000;

    using Handler = std::function<void(std::uint32_t)>;
    using Activator = std::function<void(const QString& activationToken)>;
    // Without `activator`, Activate is refused as not supported.
    explicit RemoteControl(Handler handler, Activator activator = {}, QObject* parent = nullptr);
    ~RemoteControl() override;

    // The later start's side: asks the copy that holds the settings lock,
    // process `holder`, to bring its window to the user, and waits for its
    // answer. Only that process is asked: the name on the bus may belong to
    // a copy on other settings. False, with the reason, when it could not be
    // asked or did not answer.
    static bool ActivateRunning(const QDBusConnection& bus, std::int64_t holder,
                                const QString& activationToken, QString* reason);

    // Registers the object and requests the service name on `bus` without
    // queueing. Returns false, with the reason, when the bus is not there or
    // another process holds the name.
    bool Attach(const QDBusConnection& bus, QString* reason);

public slots:
    void PostMessage(uint message);
    void Activate(const QString& activationToken);

private:
    bool CallerMayControl() const;

    Handler FHandler;
    Activator FActivator;
    QString FConnectionName;
    bool FAttached = false;
    // The bus daemon runs as this user, so under its default policy every
    // connection on it belongs to this user.
    bool FBusIsThisUsers = false;
};

} // namespace kavoth
