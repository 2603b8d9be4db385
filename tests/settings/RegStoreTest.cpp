/*
 * These tests pin how RegStore turns registry text into keys and values and back again. Most of
 * them parse a small file, serialise the store and parse the result, because a fault in the
 * written form often shows only when it is read again. Lookups and replacements go through find
 * and set, whose key paths start with the root key's name. An empty value name means the key's
 * default value, written as @ in the text.
 */
#include "settings/RegStore.h"

#include <gtest/gtest.h>

using kavoth::settings::RegData;
using kavoth::settings::RegStore;

namespace {

const QStringList kKey = {"HKEY_CURRENT_USER", "Software", "Kavoth"};

TEST(RegStore, ParsingWhatItWritesGivesTheSameFile) {
    // The input is untidy on purpose: stray blanks, a comment, byte lists that continue over
    // lines, a removed value, and one key in two spellings.
    const QByteArray file = "Windows Registry Editor Version 5.00\r\n\r\n"
                            "; note\n"
                            "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                            "  \"A\" = dword:1  \n"
                            "\"B\"=hex:01,\\\n"
                            "\n"
                            "\"C\"=hex(7):41,00,00,00,\\\n"
                            "    00,00\n"
                            "\"D\"=-\n"
                            "[hkey_current_user\\software\\kavoth]\n"
                            "\"a\"=\"later wins\"\n"
                            "[HKEY_LOCAL_MACHINE\\Elsewhere]\n"
                            "@=\"\\t\"\n";
    const auto first = RegStore::parse(file);
    ASSERT_TRUE(first);
    const QByteArray once = first->serialise();
    const auto second = RegStore::parse(once);
    ASSERT_TRUE(second);
    // The second text is compared with the first written text, not with the input, since
    // serialising may tidy the input once but must then stay stable.
    EXPECT_EQ(second->serialise(), once);

    // A key given twice is one key, and the later value of a name wins.
    EXPECT_EQ(once.count("[HKEY_CURRENT_USER\\Software\\Kavoth]"), 1);
    ASSERT_TRUE(second->find(kKey, "A"));
    EXPECT_EQ(second->find(kKey, "A")->asString(), "later wins");
    EXPECT_EQ(second->find(kKey, "B")->asBinary(), QByteArray(1, '\x01'));
    // hex(7) data has a kind of its own, so asString gives nothing even though its bytes hold
    // text.
    EXPECT_FALSE(second->find(kKey, "C")->asString());
    EXPECT_TRUE(second->find(kKey, "D"));
    // The file holds a backslash followed by a t. This is not an escape for a tab, so both
    // characters are kept.
    EXPECT_EQ(second->find({"HKEY_LOCAL_MACHINE", "Elsewhere"}, "")->asString(), "\\t");
}

TEST(RegStore, ByteListCutShortByABlankLineDoesNotSwallowTheNextValue) {
    // The list's trailing backslash is followed either by a blank line and another value, or by
    // the end of the input.
    for (const QByteArray& tail : {QByteArray("\n\n\"E\"=dword:1\n"), QByteArray()}) {
        const auto store = RegStore::parse("Windows Registry Editor Version 5.00\n\n"
                                           "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                                           "\"B\"=hex:01,\\" +
                                           tail);
        ASSERT_TRUE(store);
        auto again = RegStore::parse(store->serialise());
        ASSERT_TRUE(again);
        // Adding F after the cut list shows whether a dangling continuation was written out: it
        // would join F's line to B's bytes.
        again->set(kKey, "F", RegData::dword(2));
        const auto third = RegStore::parse(again->serialise());
        ASSERT_TRUE(third);
        EXPECT_EQ(third->find(kKey, "B")->asBinary(), QByteArray(1, '\x01'));
        EXPECT_EQ(third->find(kKey, "E") != nullptr, !tail.isEmpty());
        EXPECT_EQ(third->find(kKey, "F")->asDword(), 2u);
    }
}

TEST(RegStore, ReplacingAValueOfAnUnknownFormWritesItAfresh) {
    auto store = RegStore::parse("Windows Registry Editor Version 5.00\n\n"
                                 "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                                 "\"Odd\"=something else\n");
    ASSERT_TRUE(store);
    // The name matches without regard to case, and the spelling already in the file, Odd, is the
    // one written back.
    store->set(kKey, "ODD", RegData::dword(1));
    EXPECT_EQ(store->serialise(), "Windows Registry Editor Version 5.00\n\n"
                                  "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                                  "\"Odd\"=dword:00000001\n\n");
}

TEST(RegStore, ValueInTheRootKeyGetsTheRootsSection) {
    RegStore store;
    store.set({"HKEY_CURRENT_USER"}, "", RegData::string("top"));
    EXPECT_EQ(store.serialise(),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n@=\"top\"\n\n");
}

} // namespace
