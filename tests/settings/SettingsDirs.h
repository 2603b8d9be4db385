#pragma once
// Gives every test its own empty configuration folders: XDG_CONFIG_HOME and
// a two-entry XDG_CONFIG_DIRS inside a temporary folder, restored afterwards.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SettingsDirs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        savedHome_ = qgetenv("XDG_CONFIG_HOME");
        savedDirs_ = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machineDir(1) + ":" + machineDir(2)));
    }
    void TearDown() override {
        qputenv("XDG_CONFIG_HOME", savedHome_);
        qputenv("XDG_CONFIG_DIRS", savedDirs_);
    }

    QString home() const { return tmp_.path() + "/home"; }
    QString userFolder() const { return home() + "/kavoth"; }
    QString userFile() const { return userFolder() + "/user.reg"; }
    QString machineDir(int n) const { return tmp_.path() + "/etc" + QString::number(n); }
    QString machineFile(int n) const { return machineDir(n) + "/kavoth/machine.reg"; }
    QString tmpPath() const { return tmp_.path(); }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Names in the user folder other than the file and its lock, i.e. kept
    // aside files and temporary files left behind.
    QStringList strayFiles() const {
        QStringList names =
            QDir(userFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll("user.reg");
        names.removeAll("user.reg.lock");
        return names;
    }

private:
    QTemporaryDir tmp_;
    QByteArray savedHome_;
    QByteArray savedDirs_;
};
