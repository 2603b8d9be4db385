// Remote control over a private D-Bus session bus started by the test, sent
// to as the README shows it, with the dbus-send program.

#include "MainWindowFixture.h"
#include "ModalDialogPoll.h"
#include "support/Control.h"

#include "main/RemoteControl.h"
#include "main/WindowActivation.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdint>
#include <memory>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The README's command line for `message`: sent without waiting for a reply.
QStringList ReadmeLine(uint message) {
    return {"--session",
            "--type=method_call",
            "--dest=com.kavoth.AudioRecorder",
            "/com/kavoth/AudioRecorder",
            "com.kavoth.AudioRecorder.PostMessage",
            QString("uint32:%1").arg(message)};
}

// The README's line, waiting for the reply as a careful script would.
QStringList ReadmeLineWaiting(uint message) {
    QStringList line = ReadmeLine(message);
    line.insert(1, "--print-reply");
    return line;
}

// What a start on the settings of a running copy asks, sent by hand.
QStringList ActivateLine() {
    return {"--session",
            "--print-reply",
            "--type=method_call",
            "--dest=com.kavoth.AudioRecorder",
            "/com/kavoth/AudioRecorder",
            "com.kavoth.AudioRecorder.Activate",
            "string:"};
}

// A command prefix that runs a program as the user `nobody`.
QStringList AsNobody() {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) {
        return {};
    }
    return {"setpriv", QString("--reuid=%1").arg(nobody->pw_uid),
            QString("--regid=%1").arg(nobody->pw_gid), "--clear-groups"};
}

// A private session bus for one test, ended with it: the daemon's own
// session policy, or with `otherUsers` a bus that admits every user. `runAs`
// starts the daemon as another user.
class PrivateBus {
public:
    explicit PrivateBus(bool otherUsers = false, const QStringList& runAs = {}) {
        QStringList command = runAs;
        command << "dbus-daemon"
                << "--nofork"
                << "--print-address=1";
        if (otherUsers) {
            // Whoever runs the daemon creates its socket here, and every user
            // may reach it.
            ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
            const QString config = folder.filePath("bus.conf");
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly)) {
                return;
            }
            // The session bus's own policy, except that it admits every user.
            QByteArray text = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=SOCKET</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
            file.write(text.replace("SOCKET", QFile::encodeName(folder.filePath("bus"))));
            file.close();
            command << "--config-file=" + config;
        } else {
            command << "--session";
        }
        daemon.start(command.takeFirst(), command);
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000)) {
            address = QString::fromUtf8(daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : names) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    QDBusConnection Connect(const QString& name) {
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }

    // Runs dbus-send with `arguments` on this bus, prefixed by `runAs`, to
    // its end. A sender that does not wait for the reply runs while this
    // thread handles no events, so the recorder's connection in this process
    // sees its call only after it has left the bus; one that waits is
    // answered meanwhile.
    QProcess* Send(const QStringList& arguments, const QStringList& runAs = {}) {
        auto* send = new QProcess(&daemon);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        send->setProcessEnvironment(env);
        QStringList command = runAs;
        command << "dbus-send" << arguments;
        send->start(command.takeFirst(), command);
        if (arguments.contains("--print-reply")) {
            [[maybe_unused]] const bool ended =
                QTest::qWaitFor([send] { return send->state() == QProcess::NotRunning; }, 10000);
        } else {
            send->waitForFinished(10000);
        }
        return send;
    }

    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    QStringList names;
};

QDBusMessage Post(QDBusConnection& bus, uint message) {
    QDBusMessage call = QDBusMessage::createMethodCall(kavoth::RemoteControl::kService,
                                                       kavoth::RemoteControl::kObjectPath,
                                                       "com.kavoth.AudioRecorder", "PostMessage");
    call << message;
    return bus.call(call, QDBus::BlockWithGui, 5000);
}

} // namespace

TEST_F(MainWindowTest, RemoteMessagesDriveTheWindowOverDBus) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection serverBus = bus.Connect("recorder");
    ASSERT_TRUE(serverBus.isConnected());

    kavoth::RemoteControl remote(
        [this](std::uint32_t message) { window->HandleRemoteMessage(message); });
    QString reason;
    ASSERT_TRUE(remote.Attach(serverBus, &reason)) << reason.toStdString();

    QDBusConnection client = bus.Connect("client");
    const QDBusMessage reply = Post(client, 3800);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The command runs from the window's queue, after the call returned.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Control<QCheckBox>(window, "cbAutoTrack")->isChecked(); }, 5000));

    Post(client, 3600);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Control<QCheckBox>(window, "cbAutoStart")->isChecked(); }, 5000));
    EXPECT_FALSE(Control<QCheckBox>(window, "cbAutoTrack")->isChecked());

    // A second recorder cannot take the name and says why.
    QDBusConnection secondBus = bus.Connect("second");
    kavoth::RemoteControl second([](std::uint32_t) {});
    QString secondReason;
    EXPECT_FALSE(second.Attach(secondBus, &secondReason));
    EXPECT_TRUE(secondReason.contains("com.kavoth.AudioRecorder"));
}

// Scripts and hot-keys send and leave: the command is carried out although
// its sender has left the bus before the recorder looks at it.
TEST_F(MainWindowTest, TheReadmeCommandIsCarriedOutAfterItsSenderHasLeft) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    kavoth::RemoteControl remote(
        [this](std::uint32_t message) { window->HandleRemoteMessage(message); });
    QString reason;
    ASSERT_TRUE(remote.Attach(bus.Connect("recorder"), &reason)) << reason.toStdString();

    QProcess* send = bus.Send(ReadmeLine(3800));
    ASSERT_EQ(send->exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(send->exitCode(), 0) << send->readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Control<QCheckBox>(window, "cbAutoTrack")->isChecked(); }, 5000));
}

// Another user's call is refused: on a bus that admits other users, and, for
// a sender that has left, on a bus that someone else runs, where its user
// can no longer be known.
TEST(RemoteControl, AnotherUsersCommandIsRefused) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    const QStringList nobody = AsNobody();
    ASSERT_FALSE(nobody.isEmpty()) << "no user nobody";
    struct Case {
        const char* bus;
        QStringList daemonUser;
        bool senderWaits;
    };
    const Case cases[] = {
        {"run by this user, the sender waiting", {}, true},
        {"run by another user, the sender gone", nobody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus);
        PrivateBus bus(true, c.daemonUser);
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        std::vector<std::uint32_t> handled;
        kavoth::RemoteControl remote(
            [&handled](std::uint32_t message) { handled.push_back(message); });
        QString reason;
        ASSERT_TRUE(remote.Attach(bus.Connect("recorder"), &reason)) << reason.toStdString();

        QProcess* refused =
            bus.Send(c.senderWaits ? ReadmeLineWaiting(3800) : ReadmeLine(3800), nobody);
        if (c.senderWaits) {
            EXPECT_NE(refused->exitCode(), 0);
            EXPECT_TRUE(refused->readAllStandardError().contains(
                "org.freedesktop.DBus.Error.AccessDenied"));
        }
        // This user's command, handled after the refused one, shows that the
        // refused one has had its turn.
        QProcess* mine = bus.Send(ReadmeLineWaiting(3600));
        EXPECT_EQ(mine->exitCode(), 0) << mine->readAllStandardError().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !handled.empty(); }, 5000));
        EXPECT_EQ(handled, std::vector<std::uint32_t>{3600});
    }
}

TEST_F(MainWindowTest, RemoteControlWithoutABusSaysWhy) {
    kavoth::RemoteControl remote([](std::uint32_t) {});
    QString reason;
    EXPECT_FALSE(remote.Attach(
        QDBusConnection::connectToBus(QString("unix:path=/nonexistent"), "nobus"), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

// A later start hands over while the running copy shows a modal dialog,
// whose own event loop delivers the call: the minimised window comes back as
// it was (maximised), and the dialog stays open in front of it with its
// answer still to be given.
TEST_F(MainWindowTest, ActivateBringsTheWindowBackWhileAModalDialogRuns) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    kavoth::RemoteControl remote([](std::uint32_t) {},
                                 [this](const QString& activationToken) {
                                     kavoth::WindowActivation::Raise(window.get(), activationToken);
                                 });
    QString reason;
    ASSERT_TRUE(remote.Attach(bus.Connect("recorder"), &reason)) << reason.toStdString();
    window->showMaximized();
    window->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 2000));

    QDialog dialog(window.get());
    dialog.setObjectName("question");
    QProcess* send = nullptr;
    bool restored = false;
    bool dialogOpen = false;
    bool dialogActive = false;
    ASSERT_TRUE(WithModal(
        &dialog,
        [&] {
            send = bus.Send(ActivateLine());
            restored = !window->isMinimized() && window->isMaximized() && window->isVisible();
            dialogActive =
                QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 2000);
            dialogOpen = dialog.isVisible();
            dialog.done(42);
        },
        [&] { dialog.exec(); }));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->exitCode(), 0) << send->readAllStandardError().toStdString();
    EXPECT_TRUE(restored);
    EXPECT_TRUE(dialogActive);
    EXPECT_TRUE(dialogOpen);
    EXPECT_EQ(dialog.result(), 42);
}

// A later start asks only the copy that holds the settings lock: the name on
// the bus may belong to a copy on other settings, whose window it must not
// raise. The desktop's activation token travels with the call.
TEST(RemoteControl, ALaterStartAsksOnlyTheLocksHolder) {
    struct Case {
        const char* what;
        bool attached;
        std::int64_t holder;
        bool raised;
        const char* reason;
    };
    const std::int64_t self = ::getpid();
    const Case cases[] = {
        {"the holder owns the name", true, self, true, ""},
        {"another process owns the name", true, self + 1, false, "belongs to another program"},
        {"the holder is not known", true, 0, false, "which process holds it"},
        {"nobody owns the name", false, self, false, "has no remote control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
        QStringList tokens;
        kavoth::RemoteControl remote([](std::uint32_t) {},
                                     [&tokens](const QString& token) { tokens << token; });
        if (c.attached) {
            QString reason;
            ASSERT_TRUE(remote.Attach(bus.Connect("recorder"), &reason)) << reason.toStdString();
        }
        // The asker waits for the answer, which this thread's event loop
        // gives: it asks from a thread of its own.
        const QDBusConnection asker = bus.Connect("asker");
        bool raised = false;
        QString reason;
        std::unique_ptr<QThread> ask(QThread::create([&] {
            raised =
                kavoth::RemoteControl::ActivateRunning(asker, c.holder, "launcher-token", &reason);
        }));
        ask->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isFinished(); }, 10000));
        EXPECT_EQ(raised, c.raised);
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        EXPECT_EQ(tokens, c.raised ? QStringList{"launcher-token"} : QStringList{});
    }
}
