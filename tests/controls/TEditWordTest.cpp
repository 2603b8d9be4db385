/*
 * Checks a field that reads its text as a number from 0 to 65535, and a plain line edit. A whole
 * number outside the range reads as 0 with an error box, while text that does not convert throws
 * without one. ScriptedPlatform records the boxes, so the tests can count them and compare their
 * kind and buttons.
 */
#include "controls/TEditWord.h"
#include "controls/TKVEdit.h"
#include "support/ScriptedPlatform.h"

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char* text;
    // -1 is free to mark a throw because an accepted read is never negative: the text "-1" itself
    // reads as 0.
    int value;      // expected result; -1: the read throws
    int rangeBoxes; // "Value out of range" boxes per read
};

class EditWordRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(EditWordRead, ParsesChecksRangeAndKeepsText) {
    ScriptedPlatform platform;
    TEditWord field(platform);
    const ReadCase c = GetParam();
    field.setText(c.text);
    if (c.value < 0) {
        try {
            field.Value();
            FAIL() << "expected a conversion error";
        } catch (const kavoth::EConvertError& e) {
            // The message quotes the text as typed, and a number too large to convert, such as
            // 99999999999, gets the same message as "12a".
            EXPECT_EQ(QString(e.what()), QString("'%1' is not a valid integer value").arg(c.text));
        }
    } else {
        EXPECT_EQ(field.Value(), c.value);
        // Every read checks again.
        EXPECT_EQ(field.Value(), c.value);
    }
    // Two reads were made, so "65536" leaves two boxes and "65535" none.
    ASSERT_EQ(platform.messages.size(), c.value < 0 ? 0 : 2 * c.rangeBoxes);
    for (qsizetype i = 0; i < platform.messages.size(); ++i) {
        EXPECT_EQ(platform.messages[i], "Value out of range");
        EXPECT_EQ(platform.kinds[i], kavoth::MsgKind::Error);
        EXPECT_EQ(platform.offered[i], kavoth::mbOK);
    }
    // The text is never corrected.
    EXPECT_EQ(field.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Texts, EditWordRead,
                         ::testing::Values(ReadCase{"", 0, 0}, ReadCase{"0", 0, 0},
                                           ReadCase{"65535", 65535, 0}, ReadCase{"+17", 17, 0},
                                           ReadCase{"65536", 0, 1}, ReadCase{"-1", 0, 1},
                                           ReadCase{"99999999999", -1, 0}, ReadCase{"12a", -1, 0},
                                           ReadCase{" 12", -1, 0}, ReadCase{"abc", -1, 0}));

TEST(EditWord, StartsAtZeroAndWritesPlainDecimal) {
    ScriptedPlatform platform;
    TEditWord field(platform);
    EXPECT_EQ(field.text(), "0");
    EXPECT_EQ(field.Value(), 0);
    field.SetValue(65535);
    EXPECT_EQ(field.text(), "65535");
    field.SetValue(7);
    EXPECT_EQ(field.text(), "7");
    EXPECT_TRUE(platform.messages.isEmpty());
}

TEST(KVEdit, IsAPlainLineEdit) {
    TKVEdit edit;
    edit.setText("Side A \\ take 2");
    EXPECT_EQ(edit.text(), "Side A \\ take 2");
}

} // namespace
