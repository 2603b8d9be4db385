// Where the encoder program and its library are found, and what is said
// about an incomplete library.

#include "main/EncoderDiscovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavoth;

// Checks two functions without a window: one joins a folder and a file name as the settings hold
// them into a usable program path, the other turns a list of missing library functions into a
// warning or an empty string.
TEST(EncoderDiscovery, EncoderProgramPath) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("enc");
    // Left empty on purpose: that a file of this name exists is enough for the lookup.
    QFile native(dir.path() + "/enc/encoder");
    ASSERT_TRUE(native.open(QIODevice::WriteOnly));
    native.close();
    const QString appDir = QCoreApplication::applicationDirPath();
    const struct {
        QString folder;
        QString name;
        QString expected;
    } cases[] = {
        {".\\", "KavothLameEncoderLimited.exe", appDir + "/KavothLameEncoderLimited.exe"},
        {".", "KavothLameEncoderLimited.exe", appDir + "/KavothLameEncoderLimited.exe"},
        {"", "KavothLameEncoderLimited.exe", "KavothLameEncoderLimited.exe"},
        {"\\opt\\enc\\", "x.exe", "/opt/enc/x.exe"},
        {dir.path() + "/enc/", "encoder.exe", dir.path() + "/enc/encoder"},
        {dir.path() + "/enc", "encoder.EXE", dir.path() + "/enc/encoder"},
        {dir.path() + "/enc", "other.exe", dir.path() + "/enc/other.exe"},
    };
    // With "encoder" on disk, "encoder.exe" and "encoder.EXE" both lead to it, while "other.exe"
    // has no such counterpart and keeps its ending. A folder of "." means the program's own
    // folder, but an empty one leaves the bare name.
    for (const auto& c : cases) {
        EXPECT_EQ(EncoderProgramPath(c.folder, c.name), c.expected) << c.folder.toStdString();
    }
}

TEST(EncoderDiscovery, OnlyAnIncompleteEncoderLibraryIsReported) {
    const QStringList& names = EncoderEntryPoints();
    ASSERT_EQ(names.size(), 9);
    const QString warning = "Kavoth MP3 Encoder failed to load the file kv.dll.\n\r"
                            "Please reinstall Kavoth MP3 Encoder.";
    // Not loaded: nothing said. Loaded with all: nothing. Loaded lacking one,
    // or lacking every one: the warning.
    EXPECT_EQ(EncoderLibraryWarning("kv.dll", std::nullopt), QString());
    // An empty list means loaded with nothing missing, unlike nullopt, which means not loaded.
    EXPECT_EQ(EncoderLibraryWarning("kv.dll", QStringList()), QString());
    EXPECT_EQ(EncoderLibraryWarning("kv.dll", QStringList({"EncGetVBRIndexTable"})), warning);
    EXPECT_EQ(EncoderLibraryWarning("kv.dll", names), warning);
}
