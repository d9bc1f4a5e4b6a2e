/*
 * Checks how a character map file is read and applied to texts, and how the mapped text changes
 * the number of message parts. The map is loaded once per process and kept in static state, so
 * tests that need another map first call ResetTextStatics. The fixture's tests hand CSMSCharMap a
 * path directly, while the counting test goes through the smscharmap setting and a file in the
 * module's own folder. Mapping replaces characters in place, so a text keeps its length.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestPlatform.h"
#include "TextTestSupport.h"
#include "text/CharMapPath.h"
#include "text/ModuleDirectory.h"
#include "text/MsgCount.h"
#include "text/SMSCharMap.h"

namespace {

using texttest::Repeat;

// count entries mapping firstCode + i to firstReplacement + i % spread, one a line, and
// the text of all their codes.
void Entries(int count, int firstCode, int firstReplacement, int spread, std::string* file,
             WString* text) {
    // With firstReplacement 0x21 and spread 90, entry 89 maps to 0x7A and entry 90 starts again at
    // 0x21. The spread keeps replacements in a small range however many entries there are.
    for (int i = 0; i < count; ++i) {
        char entry[32];
        snprintf(entry, sizeof entry, "{%X,%X}\n", firstCode + i, firstReplacement + i % spread);
        *file += entry;
        *text += static_cast<unsigned short>(firstCode + i);
    }
}

class CharMap : public ::testing::Test {
protected:
    // Loads the map from a file of these bytes and maps text.
    WString Mapped(const std::string& file, const WString& text) {
        const std::string path = dir.path() + "map.txt";
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the map is loaded.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        // Without the reset, each later call would go on using the map loaded by the first.
        texttest::ResetTextStatics();
        CSMSCharMap map(path.c_str());
        WString copy = text;
        map.MapChars(&copy[0], static_cast<int>(copy.size()));
        return copy;
    }
    texttest::TextHost host;
    smstest::TempDir dir;
};

TEST_F(CharMap, FileFormat) {
    const WString cjk = W("\xe4\xb8\xad");        // U+4E2D
    const WString comma = W("\xef\xbc\x8c");      // U+FF0C
    struct Row {
        const char* name;
        std::string file;
        WString text;
        WString expected;
    };
    // Each row is one rule of the format. In "mapped once", A becomes B and stays B although B has
    // an entry too, so AB gives BC and not CC. In "missing comma" the second entry is lost but the
    // one before it still applies.
    const Row rows[] = {
        {"one entry", "{ 4E2D , 41 }", cjk + W("x") + cjk, W("AxA")},
        {"code above 0x7FFF", "{FF0C,2C}", W("a") + comma + W("b"), W("a,b")},
        {"0x prefix and lower case", "{0x4e2d,0x42}", cjk, W("B")},
        {"spaces inside fields", "{ 4 E 2 D , 4 1 }", cjk, W("A")},
        {"line ends in fields", "{\r\n4E2D\r\n,\n41\n}\n", cjk, W("A")},
        {"bytes outside entries", "junk 41,42 ; {41,43} tail,", W("A"), W("C")},
        {"duplicate codes: first wins", "{41,42}{41,43}", W("A"), W("B")},
        {"mapped once", "{41,42}{42,43}", W("AB"), W("BC")},
        {"zero replacement ignored", "{41,0}{41,42}", W("A"), W("B")},
        {"unparsable replacement ignored", "{41,zz}{41,44}", W("A"), W("D")},
        {"unparsable code is 0", "{zz,41}{42,43}", W("B"), W("C")},
        {"missing comma runs to the end", "{4E2D,41}{FF0C 2C}", cjk + comma, W("A") + comma},
        {"missing brace ends at the end", "{4E2D,41}{42,43", cjk + W("B"), W("AC")},
        {"empty file", "", cjk, cjk},
    };
    for (const Row& r : rows) EXPECT_EQ(Mapped(r.file, r.text), r.expected) << r.name;
}

TEST_F(CharMap, OnlyTheFirst128EntriesApply) {
    std::string file;
    WString text;
    Entries(130, 0x4E00, 0x21, 90, &file, &text);
    const WString mapped = Mapped(file, text);
    // Entry 127 is the last to apply and gives 0x21 + 37 = 0x46; character 128 keeps its code
    // 0x4E80.
    for (int i = 0; i < 130; ++i) {
        const unsigned short expected =
            i < 128 ? static_cast<unsigned short>(0x21 + i % 90) : static_cast<unsigned short>(0x4E00 + i);
        EXPECT_EQ(mapped[static_cast<size_t>(i)], expected) << i;
    }
}

// The failed attempt counts as the load. The second object names a valid file that would turn A
// into B, yet A stays.
TEST_F(CharMap, LoadedOncePerProcessEvenWhenTheFileIsMissing) {
    texttest::ResetTextStatics();
    CSMSCharMap missing((dir.path() + "absent.txt").c_str());
    const std::string path = dir.path() + "late.txt";
    std::ofstream(path) << "{41,42}";
    CSMSCharMap late(path.c_str());
    WString text = W("A");
    late.MapChars(&text[0], 1);
    EXPECT_EQ(text, W("A"));
}

TEST_F(CharMap, FolderInPlaceOfTheFileLeavesTextsUnmapped) {
    // A folder opens and seeks to a huge size, but has no bytes to give.
    texttest::ResetTextStatics();
    WString text = W("A");
    // A buffer sized by that figure could make the allocation throw, so both the constructor and
    // the mapping are inside the check.
    EXPECT_NO_THROW({
        CSMSCharMap folder(dir.path().c_str());
        folder.MapChars(&text[0], 1);
    });
    EXPECT_EQ(text, W("A"));
}

// Codes start at 0x5000 and replacements lie in 0x30 to 0x6F, so one character of 0x100 or more
// betrays a thread that mapped with an unfinished table.
TEST_F(CharMap, ThreadsLoadingAtOnceAllApplyTheWholeMap) {
    std::string file;
    WString text;
    Entries(128, 0x5000, 0x30, 64, &file, &text);
    const std::string path = dir.path() + "big.txt";
    std::ofstream(path) << file;
    constexpr int kThreads = 8;
    std::atomic<int> whole{0};
    texttest::RunTogether(kThreads, [&](int) {
        CSMSCharMap map(path.c_str());
        WString copy = text;
        map.MapChars(&copy[0], static_cast<int>(copy.size()));
        bool all = true;
        for (unsigned short ch : copy) all = all && ch < 0x100;
        if (all) ++whole;
    });
    EXPECT_EQ(whole.load(), kThreads);
}

// A map file in the module's "config/" folder, removed at the end.
class ModuleMapFile {
public:
    explicit ModuleMapFile(const std::string& bytes) {
        m_dir = WideToMultiByte(GetModuleDirectoryString(), 0) + "config/";
        smstest::MakeDir(m_dir);
        // The process id keeps test processes running side by side from overwriting each other's
        // file in the shared folder.
        m_name = "textmap-" + std::to_string(smstest::ProcessId()) + ".txt";
        std::ofstream(m_dir + m_name, std::ios::binary) << bytes;
    }
    ~ModuleMapFile() {
        remove((m_dir + m_name).c_str());
        // The error_code form reports failure without throwing, which matters in a destructor; a
        // folder that still holds files is simply left.
        std::error_code ec;
        std::filesystem::remove(m_dir, ec);  // only when nothing else is there
    }
    const std::string& name() const { return m_name; }

private:
    std::string m_dir, m_name;
};

TEST(MsgCount, CountsTheMappedText) {
    texttest::TextHost host;
    ModuleMapFile file("{4E2D,41}");
    // 71 characters outside the GSM alphabet are one more than the 70 a single UCS-2 message
    // holds, hence 2 parts. Mapped to A they are 71 of the 160 seven-bit characters allowed, hence
    // 1.
    const WString text = Repeat("\xe4\xb8\xad", 71);
    int parts = -7;
    EXPECT_EQ(GetMsgCount(text.c_str(), &parts), 0);
    EXPECT_EQ(parts, 2);  // no map set yet

    // The count above has already settled that there is no map, so the new setting is seen only
    // after a reset.
    texttest::ResetTextStatics();
    host.WriteCustomize("smscharmap=" + file.name());
    EXPECT_EQ(GetMsgCount(text.c_str(), &parts), 0);
    EXPECT_EQ(parts, 1);  // 71 letters A
    EXPECT_EQ(text, Repeat("\xe4\xb8\xad", 71));  // the caller's text is untouched

    // Name and path are kept: a changed setting changes nothing.
    host.WriteCustomize("smscharmap=other.txt");
    EXPECT_EQ(GetMsgCount(text.c_str(), &parts), 0);
    EXPECT_EQ(parts, 1);
}

// The result is 0 in all these cases, so it doesn't tell whether a count was written. A caller has
// to give parts a value beforehand.
TEST(MsgCount, EmptyTextLeavesTheCountAlone) {
    texttest::TextHost host;
    int parts = -7;
    const unsigned short empty[] = {0};
    EXPECT_EQ(GetMsgCount(empty, &parts), 0);
    EXPECT_EQ(parts, -7);
    EXPECT_EQ(GetMsgCount(nullptr, &parts), 0);
    EXPECT_EQ(parts, -7);
    EXPECT_EQ(GetMsgCount(W("x").c_str(), nullptr), 0);
}

// Callers such as ModuleMapFile append a folder name directly, with no separator of their own.
TEST(ModuleDirectory, EndsInASeparator) {
    const WString dir = GetModuleDirectoryString();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), smstest::kPathSeparator);
}

}  // namespace
