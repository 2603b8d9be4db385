// Text helpers for names and playlist keys.

#include "controls/TStringFunc.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct SplitCase {
    const char* text;
    const char* extension;
    const char* base;
};

} // namespace

// Without a dot the whole text counts as the extension and the base is empty, so "wav" and ".wav"
// split alike. A caller that must tell them apart has to look for the dot itself.
TEST(StringFunctions, SplitAtLastDotKeepsTheDotOutOfBothParts) {
    const SplitCase cases[] = {
        {"Track007.wav", "wav", "Track007"},
        {"a.b.c", "c", "a.b"},
        {"name.", "", "name"},
        {".wav", "wav", ""},
        {"noext", "noext", ""},
        {"", "", ""},
    };
    for (const SplitCase& c : cases) {
        const TStringFunc::Split split = TStringFunc::SplitAtLastDot(QString::fromUtf8(c.text));
        EXPECT_EQ(split.extension, QString::fromUtf8(c.extension)) << c.text;
        EXPECT_EQ(split.base, QString::fromUtf8(c.base)) << c.text;
    }
}

// é and ü stay as they are in both directions, so two names that differ only in the case of such
// letters remain different.
TEST(StringFunctions, CaseChangesOnlyAsciiLettersAndTheThreeNordicOnes) {
    EXPECT_EQ(TStringFunc::UpperText(QString::fromUtf8("abz åäö éü 09_")),
              QString::fromUtf8("ABZ ÅÄÖ éü 09_"));
    EXPECT_EQ(TStringFunc::LowerText(QString::fromUtf8("ABZ ÅÄÖ ÉÜ 09_")),
              QString::fromUtf8("abz åäö ÉÜ 09_"));
}

// Case is ignored and either text may be the shorter one: "#" matches the whole key. An empty text
// matches nothing, not even another empty one.
TEST(StringFunctions, SameStartComparesOverTheShorterText) {
    const QString key = "#EXTINF:Artist=";
    EXPECT_TRUE(TStringFunc::SameStart(key, "#extinf:artist=Band"));
    EXPECT_FALSE(TStringFunc::SameStart(key, ""));
    EXPECT_FALSE(TStringFunc::SameStart("", ""));
    EXPECT_TRUE(TStringFunc::SameStart(key, "#EXT"));
    EXPECT_TRUE(TStringFunc::SameStart("#", key));
    EXPECT_FALSE(TStringFunc::SameStart(key, "#EXTINF:Album=x"));
    EXPECT_TRUE(TStringFunc::SameStart(QString::fromUtf8("Å"), QString::fromUtf8("åb")));
}

// In the second case the break in front and the one at the end vanish, and the four break
// characters in the middle become one space. Tabs and outer spaces are kept.
TEST(StringFunctionsTest, OneLineDropsLineBreaksAtTheEndsAndJoinsTheRestWithASpace) {
    const std::pair<QString, QString> cases[] = {
        {"Radio\n", "Radio"},
        {"\r\nSide A\r\n\r\nB\n", "Side A B"},
        {"Tab\tstays", "Tab\tstays"},
        {" LP ", " LP "},
        {"\r\n", ""},
        {"", ""},
    };
    for (const auto& [text, line] : cases) {
        EXPECT_EQ(TStringFunc::OneLine(text), line) << text.toStdString();
    }
}
