/*
 * Writes and reads settings through registry-style calls and checks the text files behind them,
 * which have the form of a registry export. Values of the current user live in one file in the
 * user's configuration folder, values of the local machine in files found through XDG_CONFIG_DIRS.
 * Tests also write these files directly, and a later read sees the change, so the calls work from
 * what is on disk. A read takes a default, which decides the wanted kind and comes back when
 * nothing fits. Writes that cannot reach the disk fail silently.
 */
#include "settings/KVRegistry.h"
#include "SettingsDirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <thread>

using namespace kavoth::settings;

namespace {

const QString kKey = QStringLiteral("Software\\Kavoth");

// Puts the header in front that a readable file must start with; the same section without it is
// treated as a bad file.
QByteArray userReg(const QByteArray& body) {
    return "Windows Registry Editor Version 5.00\n\n" + body;
}

class RegistryTest : public SettingsDirs {};

TEST(NormaliseRegPath, RemovesOneTrailingAndOneLeadingKeyBackslashAndTwoLeadingNameBackslashes) {
    struct Case {
        QString key, name, wantKey, wantName;
    };
    // A key with two trailing backslashes loses one and keeps the other; a name with three leading
    // ones keeps one. Trailing backslashes of a name stay. A key that is a single backslash
    // becomes empty after one removal, so the other removal must cope with an empty string.
    const Case cases[] = {
        {"\\Software\\Kavoth\\", "\\\\Volume", "Software\\Kavoth", "Volume"},
        {"Software\\Kavoth\\\\", "\\\\\\Volume", "Software\\Kavoth\\", "\\Volume"},
        {"\\\\Software\\Kavoth", "Volume\\\\", "\\Software\\Kavoth", "Volume\\\\"},
        {"Software\\Kavoth", "\\Vol\\ume", "Software\\Kavoth", "Vol\\ume"},
        {"\\", "\\", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        QString key = c.key;
        QString name = c.name;
        NormaliseRegPath(key, name);
        EXPECT_EQ(key, c.wantKey) << c.key.toStdString();
        EXPECT_EQ(name, c.wantName) << c.name.toStdString();
    }
}

TEST_F(RegistryTest, NormalisedPathsAddressTheSameValue) {
    RegWriteValue(HKEY_CURRENT_USER, "\\Software\\Kavoth\\", "\\\\Volume", 12);
    EXPECT_EQ(RegReadInt(kKey, "Volume", 0), 12);
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, "Software\\Kavoth\\", "\\Volume"));

    // Three leading backslashes leave one in the name, so this value is "\Gain", not "Gain". The
    // file shows it doubled, since a backslash is the escape sign there.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "\\\\\\Gain", 3);
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, "Gain"));
    EXPECT_EQ(RegReadInt(kKey, "\\\\\\Gain", 0), 3);
    EXPECT_TRUE(readFile(userFile()).contains(R"("\\Gain"=dword:00000003)"));
}

TEST_F(RegistryTest, RootOutsideThePredefinedRangeMeansCurrentUser) {
    // These values stand just below and just above the predefined roots and at the two ends of the
    // 32-bit range.
    const std::uint32_t roots[] = {0, 1, 0x7FFFFFFFu, 0x80000007u, 0xFFFFFFFFu};
    int n = 0;
    for (const std::uint32_t root : roots) {
        const QString name = "V" + QString::number(n);
        // The name was built from n before the increment, so V0 holds 1, V1 holds 2 and so on; the
        // default 0 never equals a stored value.
        RegWriteValue(root, kKey, name, ++n);
        EXPECT_EQ(RegReadInt(kKey, name, 0), n) << std::hex << root;
        EXPECT_EQ(RegReadValue(root, kKey, name, 0), RegValue(n)) << std::hex << root;
    }
}

TEST_F(RegistryTest, RootsWithoutAStoreReadDefaultsAndWriteNothing) {
    // The user's file holds 5 under the same key and name, so a root that fell back to the current
    // user would give 5 instead of the default 9.
    writeFile(userFile(),
              userReg("[HKEY_CURRENT_USER\\Software\\Kavoth]\n\"Volume\"=dword:00000005\n"));
    const QByteArray before = readFile(userFile());
    const std::uint32_t roots[] = {HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_PERFORMANCE_DATA,
                                   HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
    for (const std::uint32_t root : roots) {
        EXPECT_EQ(RegReadValue(root, kKey, "Volume", 9), RegValue(9)) << std::hex << root;
        EXPECT_FALSE(RegValueExists(root, kKey, "Volume"));
        RegWriteValue(root, kKey, "Volume", 1);
        const char block[] = "xy";
        RegWriteBinary(root, kKey, "Block", 2, block);
    }
    EXPECT_EQ(readFile(userFile()), before);
    // A write that stores nothing must not leave even an empty folder behind.
    EXPECT_FALSE(QFileInfo::exists(machineDir(1)));
    EXPECT_FALSE(QFileInfo::exists(machineDir(2)));
}

TEST_F(RegistryTest, LocalMachineComesFromTheFirstConfigDirThatHasIt) {
    writeFile(machineFile(2), userReg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavoth\\InternetLinks]\n"
                                      "\"KV_HOMEPAGE\"=\"https://second.example/\"\n"));
    const QString links = "SOFTWARE\\Kavoth\\InternetLinks";
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, links, "KV_HOMEPAGE", "none"),
              RegValue("https://second.example/"));
    // The machine's values are not the user's, and the reverse.
    EXPECT_EQ(RegReadString(links, "KV_HOMEPAGE", "none"), "none");
    RegWriteValue(HKEY_CURRENT_USER, links, "KV_SUPPORT_MAIL", "user@example");
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, links, "KV_SUPPORT_MAIL", "none"), RegValue("none"));

    // Now both folders hold the value, and the first one in the search order wins.
    writeFile(machineFile(1), userReg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavoth\\InternetLinks]\n"
                                      "\"KV_HOMEPAGE\"=\"https://first.example/\"\n"));
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, links, "KV_HOMEPAGE", "none"),
              RegValue("https://first.example/"));

    RegWriteValue(HKEY_LOCAL_MACHINE, links, "KV_SUPPORT_MAIL", "machine@example");
    EXPECT_TRUE(readFile(machineFile(1)).contains("\"KV_SUPPORT_MAIL\"=\"machine@example\""));

    // Relative entries are not configuration folders.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName("relative/etc:" + machineDir(2)));
    // The changed variable takes effect at the next read: the relative entry is passed over and
    // the first folder is no longer listed, so the second answers.
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, links, "KV_HOMEPAGE", "none"),
              RegValue("https://second.example/"));
}

// Each kind is stored in its registry form and read back in the default's kind.
TEST_F(RegistryTest, EachKindIsStoredInItsFormAndReadBack) {
    struct Case {
        const char* what;
        RegValue written;
        QByteArray line;
        RegValue def;
        RegValue expected;
    };
    // Whole numbers are stored as 32 bits in two's complement, so -2 is fffffffe, and they read
    // back as int: 300 with an int8 default stays 300. Null is stored as 0, and a null default
    // accepts a number. Doubles take eight bytes, lowest first: 1.5 is 0x3FF8000000000000, so its
    // line ends in f8,3f. A single is widened to a double before it is stored and comes back as
    // one. Currency keeps its raw 64-bit count: 12345678 is 0xBC614E, written 4e,61,bc and five
    // zeros.
    const Case cases[] = {
        {"int", 42, "\"V\"=dword:0000002a", 0, 42},
        {"negative int", -2, "\"V\"=dword:fffffffe", 0, -2},
        {"int8", RegValue::int8(-1), "\"V\"=dword:ffffffff", RegValue::int16(0), -1},
        {"int16", RegValue::int16(300), "\"V\"=dword:0000012c", RegValue::int8(0), 300},
        {"null", RegValue::null(), "\"V\"=dword:00000000", 7, 0},
        {"null default", 5, "\"V\"=dword:00000005", RegValue::null(), 5},
        {"true", true, "\"V\"=dword:00000001", false, true},
        {"false", false, "\"V\"=dword:00000000", true, false},
        {"double", 1.5, "\"V\"=hex:00,00,00,00,00,00,f8,3f", 0.0, 1.5},
        {"single", RegValue::single(0.5f), "\"V\"=hex:00,00,00,00,00,00,e0,3f", RegValue::single(0),
         0.5},
        {"currency", RegValue::currency(12345678), "\"V\"=hex:4e,61,bc,00,00,00,00,00",
         RegValue::currency(0), RegValue::currency(12345678)},
        {"date-time", RegValue::dateTime(45000.25), "\"V\"=hex:00,00,00,00,08,f9,e5,40",
         RegValue::dateTime(0), RegValue::dateTime(45000.25)},
        {"string", "Kavoth", "\"V\"=\"Kavoth\"", "x", "Kavoth"},
        {"empty string", "", "\"V\"=\"\"", "x", ""},
    };
    for (const Case& c : cases) {
        RegWriteValue(HKEY_CURRENT_USER, kKey, "V", c.written);
        // The whole file is compared. The cases share one value name, so the new form must replace
        // the old line instead of joining it.
        EXPECT_EQ(
            readFile(userFile()),
            userReg("[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Kavoth]\n" +
                    c.line + "\n\n"))
            << c.what;
        const RegValue got = RegReadValue(HKEY_CURRENT_USER, kKey, "V", c.def);
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(got.kind(), c.expected.kind()) << c.what;
    }
}

TEST_F(RegistryTest, ValuesOfAnotherTypeThanTheDefaultsKindGiveTheDefault) {
    writeFile(userFile(), userReg("[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                                  "\"Str\"=\"12\"\n"
                                  "\"Dw\"=dword:00000005\n"
                                  "\"Bin8\"=hex:00,00,00,00,00,00,f8,3f\n"
                                  "\"Bin4\"=hex:01,02,03,04\n"
                                  "\"Exp\"=hex(2):25,00,41,00,25,00,00,00\n"
                                  "\"Qw\"=hex(b):01,00,00,00,00,00,00,00\n"
                                  "\"Dw4\"=hex(4):05,00,00,00\n"));
    struct Case {
        const char* name;
        RegValue def;
        RegValue expected;
    };
    // The default's kind picks which stored types count. Text "12" is not turned into a number nor
    // a dword into text, but a dword other than 0 is true for a bool default. A double needs eight
    // bytes of plain hex, so four bytes fail, and so does hex(b) although it has eight. hex(2) is
    // UTF-16 text, returned with %A% unexpanded, and hex(4) reads like a dword. An empty or array
    // default comes back itself even though Dw exists.
    const Case cases[] = {
        {"Str", 7, 7},
        {"Str", false, false},
        {"Str", "d", "12"},
        {"Dw", "d", "d"},
        {"Dw", false, true},
        {"Dw", 2.0, 2.0},
        {"Dw", RegValue::null(), 5},
        {"Bin8", 3, 3},
        {"Bin8", "d", "d"},
        {"Bin8", 0.0, 1.5},
        {"Bin4", 2.0, 2.0},
        {"Bin4", RegValue::currency(1), RegValue::currency(1)},
        {"Exp", "d", "%A%"},
        {"Exp", 3, 3},
        {"Qw", 3, 3},
        {"Qw", 2.0, 2.0},
        {"Dw4", 0, 5},
        {"Missing", 9, 9},
        {"Dw", RegValue(), RegValue()},
        {"Dw", RegValue::array(), RegValue::array()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, kKey, c.name, c.def), c.expected)
            << c.name << " as " << static_cast<int>(c.def.kind());
    }
    EXPECT_TRUE(RegReadBool(kKey, "Dw", false));
    EXPECT_EQ(RegReadString(kKey, "Exp", ""), "%A%");
}

TEST_F(RegistryTest, EmptyAndArrayValuesWriteNothing) {
    RegWriteValue(HKEY_CURRENT_USER, kKey, "V", RegValue());
    RegWriteValue(HKEY_CURRENT_USER, kKey, "V", RegValue::array());
    // Not even the folder is made when there is nothing to store.
    EXPECT_FALSE(QFileInfo::exists(userFolder()));
}

TEST_F(RegistryTest, WritingCreatesEveryMissingParentKeyInExportOrder) {
    RegWriteValue(HKEY_CURRENT_USER, "Software\\Kavoth\\A\\B", "X", 1);
    RegWriteValue(HKEY_CURRENT_USER, "Software\\Other", "Y", 2);
    // Written last, yet C stands before Other in the file: a key's subkeys follow it directly.
    // Parents that had to be created get sections without values.
    RegWriteValue(HKEY_CURRENT_USER, "Software\\Kavoth\\C", "Z", 3);
    EXPECT_EQ(readFile(userFile()), userReg("[HKEY_CURRENT_USER\\Software]\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Kavoth]\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Kavoth\\A]\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Kavoth\\A\\B]\n"
                                            "\"X\"=dword:00000001\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Kavoth\\C]\n"
                                            "\"Z\"=dword:00000003\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                            "\"Y\"=dword:00000002\n\n"));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(' ').toStdString();
}

TEST_F(RegistryTest, TemporaryFileOfAWriterThatDiedIsRemoved) {
    writeFile(userFolder() + "/.user.reg.tmp-99999-0", "half a file");
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 1);
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(' ').toStdString();
}

TEST_F(RegistryTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 1);
    // Key and value match the first spelling, so the number changes but "Kavoth" and "Volume" stay
    // as first written. The match below treats Ä and ä as equal too, so it is not limited to ASCII
    // letters.
    RegWriteValue(HKEY_CURRENT_USER, "SOFTWARE\\KAVOTH", "VOLUME", 2);
    RegWriteValue(HKEY_CURRENT_USER, "software\\kavoth\\Ärger", "x", 3);
    RegWriteValue(HKEY_CURRENT_USER, "SOFTWARE\\KAVOTH\\ÄRGER", "X", 4);
    EXPECT_EQ(readFile(userFile()), userReg("[HKEY_CURRENT_USER\\Software]\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Kavoth]\n"
                                            "\"Volume\"=dword:00000002\n\n"
                                            "[HKEY_CURRENT_USER\\Software\\Kavoth\\Ärger]\n"
                                            "\"x\"=dword:00000004\n\n"));
    EXPECT_EQ(RegReadInt("sOfTwArE\\kAvOtH", "vOlUmE", 0), 2);
    EXPECT_EQ(RegReadInt("software\\kavoth\\ärger", "X", 0), 4);
}

TEST_F(RegistryTest, ValueExistsCreatesNothing) {
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, "Volume"));
    EXPECT_FALSE(QFileInfo::exists(userFolder()));

    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 1);
    const QByteArray before = readFile(userFile());
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kKey, "VOLUME"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, "Other"));
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, "Software\\Kavoth\\Missing", "Volume"));
    // A doubled backslash inside a key is not folded into one; only the ends of the path are
    // normalised.
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, "Software\\\\Kavoth", "Volume"));
    EXPECT_EQ(readFile(userFile()), before);
}

TEST_F(RegistryTest, BinaryBlockIsFoundOnlyWhenStoredAsBinaryAndNoLongerThanTheBlock) {
    const std::array<unsigned char, 5> data = {1, 2, 3, 0xfe, 0xff};
    RegWriteBinary(HKEY_CURRENT_USER, kKey, "Block", 5, data.data());
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Text", "abcde");
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Number", 5);
    // Size 0 stores a value with no bytes, so a null pointer will do. The negative size on the
    // next line stores nothing at all.
    RegWriteBinary(HKEY_CURRENT_USER, kKey, "Nothing", 0, nullptr);
    RegWriteBinary(HKEY_CURRENT_USER, kKey, "Negative", -1, data.data());
    EXPECT_TRUE(readFile(userFile()).contains("\"Block\"=hex:01,02,03,fe,ff\n"));
    EXPECT_TRUE(readFile(userFile()).contains("\"Nothing\"=hex:\n"));

    struct Case {
        const char* name;
        int size;
        bool found;
        std::array<unsigned char, 8> block;
    };
    // The size is the room in the block. Five stored bytes fit a block of eight and leave the last
    // three as they were; a block of four gets no partial copy and counts as not found. Text and
    // dwords are not found, however much room there is.
    const Case cases[] = {
        {"Block", 5, true, {1, 2, 3, 0xfe, 0xff, 0xaa, 0xaa, 0xaa}},
        {"Block", 8, true, {1, 2, 3, 0xfe, 0xff, 0xaa, 0xaa, 0xaa}},
        {"Block", 4, false, {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}},
        {"Block", -1, false, {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}},
        {"Text", 8, false, {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}},
        {"Number", 8, false, {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}},
        {"Nothing", 0, true, {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}},
        {"Negative", 8, false, {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}},
        {"Missing", 8, false, {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa}},
    };
    for (const Case& c : cases) {
        std::array<unsigned char, 8> block;
        block.fill(0xaa);
        // Starts as the opposite of the expected answer, so a call that does not set it fails
        // whichever answer is right.
        bool found = !c.found;
        RegReadBinary(HKEY_CURRENT_USER, kKey, c.name, found, c.size, block.data());
        EXPECT_EQ(found, c.found) << c.name << " " << c.size;
        EXPECT_EQ(block, c.block) << c.name << " " << c.size;
    }
}

TEST_F(RegistryTest, LongBinaryValuesAreContinuedOnShortLines) {
    QByteArray data;
    for (int i = 0; i < 300; ++i) {
        // Multiples of 7 cut to a byte run through all 256 values before they repeat, since 7 is
        // odd.
        data.append(static_cast<char>(i * 7));
    }
    RegWriteBinary(HKEY_CURRENT_USER, kKey, "A rather long value name", int(data.size()),
                   data.constData());
    const QList<QByteArray> lines = readFile(userFile()).split('\n');
    EXPECT_GT(lines.size(), 12);
    for (const QByteArray& line : lines) {
        EXPECT_LE(line.size(), 80) << line.toStdString();
    }
    QByteArray back(300, '\0');
    bool found = false;
    RegReadBinary(HKEY_CURRENT_USER, kKey, "A rather long value name", found, 300, back.data());
    EXPECT_TRUE(found);
    EXPECT_EQ(back, data);
}

TEST_F(RegistryTest, TextsSurviveEscapingOnOneLineEach) {
    // A backslash is doubled in the file, so a text holding the two characters \n stays apart from
    // one holding a real line break, which is written as \n.
    const QString texts[] = {
        "C:\\Music\\", "say \"hi\"",   "two\r\nlines", "\n",    "\\n is not a line break",
        "\\\"",        "é ü 日本語 🎵", "  spaced  ",   "=;[x]", "",
    };
    for (int i = 0; i < int(std::size(texts)); ++i) {
        RegWriteValue(HKEY_CURRENT_USER, kKey, "Name " + texts[i], texts[i]);
    }
    const QList<QByteArray> lines = readFile(userFile()).trimmed().split('\n');
    // Header, blank, two sections with their blank line, and one line per value.
    EXPECT_EQ(lines.size(), 2 + 3 + int(std::size(texts)));
    EXPECT_TRUE(readFile(userFile())
                    .contains(R"("Name say \"hi\""="say \"hi\"")"
                              "\n"
                              R"("Name two\r\nlines"="two\r\nlines")"
                              "\n"));
    for (const QString& text : texts) {
        EXPECT_EQ(RegReadString(kKey, "Name " + text, "default"), text) << text.toStdString();
    }
}

// Preset and option-set names become key names; whatever a name holds, the
// file must stay readable and every other setting in it must survive.
TEST_F(RegistryTest, KeyNamesOfAnyTextRoundTripAndLeaveTheRestReadable) {
    const QString presets = kKey + "\\AutoTrackName\\";
    const QString names[] = {
        "line\nbreak",
        "\n",
        "carriage\rreturn",
        "CRLF\r\n",
        "ends]",
        "]",
        "[starts",
        "[in]side",
        "say \"hi\"",
        "one\\two",
        "  spaced  ",
        " ",
        "é ü 日本語 🎵",
        "tab\tbell\a",
        QString(1, QChar(0)) + "nul",
        "del\x7f",
        "nel\u0085",
        "100%",
        "%0A",
        "%25",
        "%%0a%",
        "%ZZ%2",
        ";not a comment",
        "@",
        "=",
    };
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 7);
    for (int i = 0; i < int(std::size(names)); ++i) {
        // Values start at 1, so the default 0 means that a name was not found. As each name has
        // its own number, two names that ended up as the same key would show.
        RegWriteValue(HKEY_CURRENT_USER, presets + names[i], "NoiseGate", i + 1);
    }
    for (int i = 0; i < int(std::size(names)); ++i) {
        EXPECT_EQ(RegReadInt(presets + names[i], "NoiseGate", 0), i + 1) << names[i].toStdString();
    }
    EXPECT_EQ(RegReadInt(kKey, "Volume", 0), 7);
    // The name with a backslash in it made two keys, "one" and below it "two". The value sits in
    // the lower one, so the upper one gives the default.
    EXPECT_EQ(RegReadInt(presets + "one", "NoiseGate", 0), 0);
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, presets + "ONE\\TWO", "NoiseGate"));
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(' ').toStdString();
}

// Printable names are written as they are, so stored files keep their look;
// control characters, and a '%' that would read as one of them, are escaped.
TEST_F(RegistryTest, KeyNamesAreSpelledInTheFileAsTyped) {
    struct Case {
        QString name;
        QByteArray spelling;
    };
    // A '%' is written as %25 only when the two characters after it would make it read as an
    // escape: upper-case hex for a control character or for '%' itself. So "%0A" becomes "%250A",
    // while "%0a" and "%41", the code of a printable A, stay. In "%%1F" the first '%' stays and
    // the second is escaped.
    const Case cases[] = {
        {"Tape [C90]", "Tape [C90]"},
        {"100% Vinyl", "100% Vinyl"},
        {" LP ", " LP "},
        {"Ärger]", "Ärger]"},
        {"%0a %zz %7", "%0a %zz %7"},
        {"%41", "%41"},
        {"two\r\nlines", "two%0D%0Alines"},
        {"%0A", "%250A"},
        {"%25", "%2525"},
        {"%%1F", "%%251F"},
        {"\x7f\u0085", "%7F%85"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelling.toStdString());
        QDir(userFolder()).removeRecursively();
        RegWriteValue(HKEY_CURRENT_USER, kKey + "\\" + c.name, "X", 1);
        EXPECT_TRUE(readFile(userFile())
                        .contains("\n[HKEY_CURRENT_USER\\Software\\Kavoth\\" + c.spelling +
                                  "]\n\"X\"=dword:00000001\n"));

        // A file written by hand or by another program reads the same way.
        writeFile(userFile(), userReg("[HKEY_CURRENT_USER\\Software\\Kavoth\\" + c.spelling +
                                      "]\n\"X\"=dword:2\n"));
        // The number in the file has a single digit: a dword may be shorter than eight digits.
        EXPECT_EQ(RegReadInt(kKey + "\\" + c.name, "X", 0), 2);
    }
}

// A regedit-style export as a person would hand it over: byte order mark, CRLF
// line ends, comments, continued byte lists, expandable strings, a type this
// program does not use, and the default value.
const char kExport[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; exported by hand\r\n"
    "[HKEY_CURRENT_USER\\Software\\Kavoth]\r\n"
    "\"Input\"=dword:00000002\r\n"
    "\"Directory\"=\"C:\\\\Music\\\\Rips\"\r\n"
    "\"GridFont\"=hex:4d,53,20,53,61,6e,73,20,53,65,72,69,66,00,00,00,00,00,00,00,00,\\\r\n"
    "  00,00,00,08,00,00,00\r\n"
    "\"HelpFile\"=hex(2):25,00,50,00,52,00,4f,00,47,00,52,00,41,00,4d,00,46,00,49,00,\\\r\n"
    "  4c,00,45,00,53,00,25,00,5c,00,6b,00,2e,00,63,00,68,00,6d,00,00,00\r\n"
    "\"Big\"=hex(b):00,00,00,00,01,00,00,00\r\n"
    "@=\"default value\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Kavoth\\Audio File Data]\r\n"
    "; the artist\r\n"
    "\"Artist\"=\"Someone\"\r\n";

void expectExportValues(int input) {
    EXPECT_EQ(RegReadInt(kKey, "Input", 0), input);
    EXPECT_EQ(RegReadString(kKey, "Directory", ""), "C:\\Music\\Rips");
    EXPECT_EQ(RegReadString(kKey, "HelpFile", ""), "%PROGRAMFILES%\\k.chm");
    // An empty name addresses the key's default value, the line that starts with @.
    EXPECT_EQ(RegReadString(kKey, "", ""), "default value");
    EXPECT_EQ(RegReadString(kKey + "\\Audio File Data", "Artist", ""), "Someone");
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kKey, "Big"));
    EXPECT_EQ(RegReadInt(kKey, "Big", -1), -1);
    EXPECT_EQ(RegReadString(kKey, "Big", "d"), "d");

    // GridFont has 21 bytes on its first line and 7 on the next, 28 in all. Index 24 is the fourth
    // byte of the second line, the 08. The text stops at the first zero byte, so the string
    // comparison sees 13 characters.
    std::array<char, 28> font{};
    bool found = false;
    RegReadBinary(HKEY_CURRENT_USER, kKey, "GridFont", found, 28, font.data());
    ASSERT_TRUE(found);
    EXPECT_STREQ(font.data(), "MS Sans Serif");
    EXPECT_EQ(font[24], 8);
}

TEST_F(RegistryTest, ReadsAHandWrittenExportInUtf8AndUtf16) {
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + kExport;
    const QString text = QString::fromUtf8(kExport);
    // FF FE announces the low byte first, the order utf16() yields on a little-endian machine. The
    // size counts 16-bit units, hence times 2.
    const QByteArray utf16 =
        QByteArray("\xFF\xFE") +
        QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    for (const QByteArray& file : {utf8, utf16}) {
        writeFile(userFile(), file);
        expectExportValues(2);
    }
}

TEST_F(RegistryTest, WritingKeepsTheLinesItDoesNotChange) {
    writeFile(userFile(), kExport);
    // "input" finds the line spelled "Input" and changes its number in place; the new Volume goes
    // to the end of the section, after the @ line.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "input", 3);
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 5);
    const QByteArray written = readFile(userFile());
    // Each piece spans neighbouring lines, so it checks their order as well as their text.
    // Comments, the split byte list and the hex(b) value stay; the CR LF ends of the input come
    // out as LF.
    for (const char* kept : {
             "; exported by "
             "hand\n\n[HKEY_CURRENT_USER\\Software\\Kavoth]\n\"Input\"=dword:00000003\n",
             "\"GridFont\"=hex:4d,53,20,53,61,6e,73,20,53,65,72,69,66,00,00,00,00,00,00,00,00,"
             "\\\n  00,00,00,08,00,00,00\n",
             "\"Big\"=hex(b):00,00,00,00,01,00,00,00\n@=\"default value\"\n\"Volume\"=dword:"
             "00000005\n",
             "; the artist\n\"Artist\"=\"Someone\"\n",
         }) {
        EXPECT_TRUE(written.contains(kept)) << kept << "\nin\n" << written.toStdString();
    }
    expectExportValues(3);
}

TEST_F(RegistryTest, BadFileReadsDefaultsAndIsKeptAsideBeforeTheNextWrite) {
    const QByteArray section = "[HKEY_CURRENT_USER\\Software\\Kavoth]\n";
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // One bad line rejects the whole file: several cases hold a sound Volume line that must still
    // not be read. The UTF-16 case is two mark bytes and five more, an odd count; its length is
    // given because the text holds zero bytes.
    const Case cases[] = {
        {"no header", section + "\"Volume\"=dword:00000001\n"},
        {"old header", "REGEDIT4\n\n" + section + "\"Volume\"=dword:00000001\n"},
        {"invalid UTF-8", userReg(section + "\"Volume\"=dword:00000001\n\"T\"=\"\xff\xfe\"\n")},
        {"stray line", userReg(section + "\"Volume\"=dword:00000001\nVolume = 1\n")},
        {"unterminated string", userReg(section + "\"Volume\"=dword:00000001\n\"T\"=\"abc\n")},
        {"unterminated name", userReg(section + "\"Volume\"=dword:00000001\n\"T=\"abc\"\n")},
        {"text after string", userReg(section + "\"Volume\"=dword:00000001\n\"T\"=\"a\"b\n")},
        {"bad dword", userReg(section + "\"Volume\"=dword:0000000x\n")},
        {"dword too long", userReg(section + "\"Volume\"=dword:000000001\n")},
        {"bad byte", userReg(section + "\"Volume\"=dword:00000001\n\"B\"=hex:01,1g\n")},
        {"hex of no form", userReg(section + "\"Volume\"=dword:00000001\n\"B\"=hexagon\n")},
        {"bad type", userReg(section + "\"Volume\"=dword:00000001\n\"B\"=hex(z):01\n")},
        {"value before any key", userReg("\"Volume\"=dword:00000001\n" + section)},
        {"unclosed key", userReg("[HKEY_CURRENT_USER\\Software\\Kavoth\n\"Volume\"=dword:1\n")},
        {"odd UTF-16", QByteArray("\xFF\xFEW\0i\0n", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(userFolder()).removeRecursively();
        writeFile(userFile(), c.bytes);
        EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 77);
        EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, "Volume"));

        // The first write sets the bad file aside and begins a new one; the second finds a good
        // file, so one file is set aside, not two.
        RegWriteValue(HKEY_CURRENT_USER, kKey, "Other", 1);
        RegWriteValue(HKEY_CURRENT_USER, kKey, "Another", 2);
        const QStringList aside = strayFiles();
        ASSERT_EQ(aside.size(), 1) << aside.join(' ').toStdString();
        EXPECT_TRUE(aside[0].startsWith("user.reg.corrupt-"));
        EXPECT_EQ(readFile(userFolder() + "/" + aside[0]), c.bytes);
        EXPECT_EQ(RegReadInt(kKey, "Other", 0), 1);
        EXPECT_EQ(RegReadInt(kKey, "Another", 0), 2);
        // Nothing is rescued from the file that was set aside.
        EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 77);
    }
}

TEST_F(RegistryTest, BlankFileIsAnEmptyStore) {
    writeFile(userFile(), " \n\r\n");
    EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 77);
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 1);
    EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 1);
    EXPECT_TRUE(strayFiles().isEmpty());
}

TEST_F(RegistryTest, UnreadableFileIsKeptAside) {
    // A folder in the file's place cannot be read even by root.
    ASSERT_TRUE(QDir().mkpath(userFile()));
    EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 77);
    // The write moves the folder away as it is and creates the file in its place.
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 1);
    EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 1);
    const QStringList aside = strayFiles();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo(userFolder() + "/" + aside[0]).isDir());
}

TEST_F(RegistryTest, UnreachableLocationFailsQuietly) {
    // A plain file where the configuration folder should be.
    writeFile(tmpPath() + "/blocker", "not a folder");
    // The path leads through a plain file, so no folder can be created below it. Both write calls
    // return without throwing, and the reads after them find nothing.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmpPath() + "/blocker/config"));
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 1);
    const char block[] = "xy";
    RegWriteBinary(HKEY_CURRENT_USER, kKey, "Block", 2, block);
    EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 77);
    EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, "Block"));
    EXPECT_EQ(readFile(tmpPath() + "/blocker"), "not a folder");
}

TEST_F(RegistryTest, ReadOnlyFolderFailsQuietlyAndKeepsTheFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 1);
    // Without the lock file, the next write would have to create one in a folder it may not write
    // to.
    QFile::remove(userFile() + ".lock");
    ASSERT_TRUE(QFile::setPermissions(userFolder(), QFile::ReadOwner | QFile::ExeOwner));
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 2);
    EXPECT_EQ(RegReadInt(kKey, "Volume", 77), 1);
    // Write access comes back so that the folder's contents can be removed after the test.
    QFile::setPermissions(userFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(RegistryTest, ReplacingTheFileKeepsItsLinkAndPermissions) {
    const QString real = tmpPath() + "/dotfiles/user.reg";
    writeFile(real, userReg(""));
    // The owner may read and write and the group may read, which is 0640 in octal; the target must
    // still have these rights after the write.
    ASSERT_TRUE(
        QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    ASSERT_TRUE(QFile::link(real, userFile()));

    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 4);
    // A write that put a new file at the link's own path would leave a plain file there and the
    // old content in the target.
    EXPECT_TRUE(QFileInfo(userFile()).isSymLink());
    EXPECT_TRUE(readFile(real).contains("\"Volume\"=dword:00000004"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(RegReadInt(kKey, "Volume", 0), 4);
}

// The settings are the UI thread's: in the checking builds a read or a
// write from another thread stops the program, naming the operation.
TEST_F(RegistryTest, AReadOrWriteOffTheUiThreadStopsTheProgram) {
#ifndef KAVOTH_THREAD_CHECKS
    GTEST_SKIP() << "built without thread checks (KAVOTH_THREAD_CHECKS)";
#else
    // The threadsafe style runs the test program anew for each death check, which suits code that
    // starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 3); // the UI thread may
    EXPECT_EQ(RegReadInt(kKey, "Volume", 0), 3);
    const auto offTheUiThread = [](const std::function<void()>& operation) {
        // The thread is joined before it is destroyed; otherwise std::thread would end the program
        // itself, whatever the operation did.
        std::thread other(operation);
        other.join();
    };
    // RegReadInt is the call made, but the message names RegReadValue, through which it reads. The
    // death happens in a child process, so the test goes on to the write.
    EXPECT_DEATH(offTheUiThread([] { RegReadInt(kKey, "Volume", 0); }),
                 "RegReadValue.*runs off the UI thread");
    EXPECT_DEATH(offTheUiThread([] { RegWriteValue(HKEY_CURRENT_USER, kKey, "Volume", 5); }),
                 "RegWriteValue.*runs off the UI thread");
#endif
}

} // namespace
