// Remote control over a private D-Bus session bus started by the test.

#include "MainWindowFixture.h"

#include "main/RemoteControl.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

namespace {

// A private session bus for one test, ended with it.
class PrivateBus {
public:
    PrivateBus() {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000)) {
            address = QString::fromUtf8(daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        daemon.kill();
        daemon.waitForFinished(5000);
    }
    QDBusConnection Connect(const QString& name) const {
        return QDBusConnection::connectToBus(address, name);
    }

    QProcess daemon;
    QString address;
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->cbAutoTrack->isChecked(); }, 5000));

    Post(client, 3600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->cbAutoStart->isChecked(); }, 5000));
    EXPECT_FALSE(window->cbAutoTrack->isChecked());

    // A second recorder cannot take the name and says why.
    QDBusConnection secondBus = bus.Connect("second");
    kavoth::RemoteControl second([](std::uint32_t) {});
    QString secondReason;
    EXPECT_FALSE(second.Attach(secondBus, &secondReason));
    EXPECT_TRUE(secondReason.contains("com.kavoth.AudioRecorder"));

    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("second");
}

TEST_F(MainWindowTest, RemoteControlWithoutABusSaysWhy) {
    kavoth::RemoteControl remote([](std::uint32_t) {});
    QString reason;
    EXPECT_FALSE(remote.Attach(
        QDBusConnection::connectToBus(QString("unix:path=/nonexistent"), "nobus"), &reason));
    EXPECT_FALSE(reason.isEmpty());
}
