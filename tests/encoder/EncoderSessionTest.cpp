// From the recorder's hand-off to the list of tracks: the settings value,
// the playlist entries, and the MP3 path and tags made from each.
#include "EncoderSession.h"
#include "EncoderFiles.h"
#include "settings/KVRegistry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavoth::encoder;
using namespace kavoth::encoder::test;

namespace {

// Each row gives a playlist line, the entry's FileName and a year, then the task they must
// produce. A non-empty FileName wins over the line, the target swaps the source's last extension
// for .mp3, and the title is the bare name without it. A year of "0" or an empty year gives an
// empty tag.
TEST(EncoderSessionTest, TaskForAnEntry) {
    const QDir base("/music/session");
    struct Case {
        const char* what;
        QString line;
        QString fileName;
        QString year;
        QString source, target, title, expectedYear;
    };
    const std::vector<Case> cases = {
        {"full path in FileName", "/x/ignored.wav", "/rec/001 Song.wav", "1984",
         "/rec/001 Song.wav", "/rec/001 Song.mp3", "001 Song", "1984"},
        {"empty FileName takes the line", "/rec/002.wav", "", "0", "/rec/002.wav", "/rec/002.mp3",
         "002", ""},
        {"relative path from the playlist's folder", "a/t.wav", "", "", "/music/session/a/t.wav",
         "/music/session/a/t.mp3", "t", ""},
        {"only the last extension goes", "", "/rec/Live.at.Home.WAV", "2001",
         "/rec/Live.at.Home.WAV", "/rec/Live.at.Home.mp3", "Live.at.Home", "2001"},
        {"no extension", "", "/rec/take", "", "/rec/take", "/rec/take.mp3", "take", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only FileName and the year vary by row. Artist, album and genre stay fixed, so the
        // checks below show that they pass through unaltered.
        const TM3UData entry("Art", "Alb", "/p", QString(), false, c.year, "fmt", "enc", "Pop",
                             c.fileName, false);
        const EncodeTask task = EncoderSession::TaskFor(c.line, entry, base);
        EXPECT_EQ(task.source, c.source);
        EXPECT_EQ(task.target, c.target);
        EXPECT_EQ(task.tags.title, c.title);
        EXPECT_EQ(task.tags.year, c.expectedYear);
        EXPECT_EQ(task.tags.artist, "Art");
        EXPECT_EQ(task.tags.album, "Alb");
        EXPECT_EQ(task.tags.genre, "Pop");
    }
}

TEST(EncoderSessionTest, UnreadablePlaylistGivesNoTasks) {
    EXPECT_TRUE(EncoderSession::TasksFromPlaylist("/nonexistent/session.m3u").empty());
}

TEST(EncoderSessionTest, SessionFileComesFromTheRecordersSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME");
    // This has to point at the empty temporary folder before the first read; otherwise settings
    // already on the machine could answer.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));

    // Nothing is written yet, and a missing value must read as an empty string.
    EXPECT_EQ(EncoderSession::SessionFileFromSettings(), QString());
    // The recorder writes the key with its leading backslash.
    kavoth::settings::RegWriteValue(kavoth::settings::HKEY_CURRENT_USER,
                                    "\\SOFTWARE\\Kavoth\\Kavoth MP3 Encoder", "SessionFile",
                                    QStringLiteral("/home/u/kavothaudiorecorder.m3u"));
    EXPECT_EQ(EncoderSession::SessionFileFromSettings(), "/home/u/kavothaudiorecorder.m3u");

    // The checks since the change are EXPECTs, which carry on after a mismatch, so this line is
    // still reached and later tests don't look in a deleted folder.
    qputenv("XDG_CONFIG_HOME", savedHome);
}

} // namespace
