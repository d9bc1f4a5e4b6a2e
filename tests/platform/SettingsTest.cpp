#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "TestPlatform.h"
#include "TestSupport.h"
#include "common/StringFunctions.h"
#include "platform/GlobalFunction.h"

namespace {

std::string ReadFile(const std::string& path, std::ios::openmode mode = std::ios::in) {
    std::ifstream in(path, mode);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's bytes as they are on disk, line ends untranslated.
std::string ReadBytes(const std::string& path) { return ReadFile(path, std::ios::binary); }

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The settings file's faults, cleared when the test ends, however it ends.
class ScopedFileFaults {
public:
    ScopedFileFaults(long fileLimit, long writeFailsAfter) {
        CGlobalFunction::FaultConfig().fileLimit = fileLimit;
        CGlobalFunction::FaultConfig().writeFailsAfter = writeFailsAfter;
    }
    ~ScopedFileFaults() {
        CGlobalFunction::FaultConfig().fileLimit = -1;
        CGlobalFunction::FaultConfig().writeFailsAfter = -1;
    }
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
};

TEST(Settings, ReadsValuesBySectionAndKeyExactly) {
    smstest::ScopedDataDir dir;
    dir.WriteSettings(
        "; comment\n[SMSSERVICE]\nReceviceMode=0\n# other\n[customize]\noperator = 00102 \n"
        "smscharmap=map.txt\n[Other]\nReceviceMode=7\n");
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"SMSSERVICE", "ReceviceMode", "0"}, {"customize", "operator", "00102"},
        {"customize", "smscharmap", "map.txt"}, {"Other", "ReceviceMode", "7"},
        {"smsservice", "ReceviceMode", ""},  // names match exactly
        {"customize", "missing", ""},        {"absent", "operator", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(WideToMultiByte(GetSettingString(W(r.section), W(r.key)), 65001), r.expected)
            << r.section << "/" << r.key;
}

TEST(Settings, SizeQueryThenReadGivesTheWholeValue) {
    smstest::ScopedDataDir dir;
    dir.WriteSettings("[s]\nk=h\xc3\xa9llo\n");
    int n = CGlobalFunction::GetSetting(W("s").c_str(), W("k").c_str(), nullptr, 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(GetSettingString(W("s"), W("k")), W("h\xc3\xa9llo"));
}

TEST(Settings, AbsentFileMeansNoSettings) {
    smstest::ScopedDataDir dir;
    EXPECT_EQ(CGlobalFunction::GetSetting(W("s").c_str(), W("k").c_str(), nullptr, 0), 0);
    EXPECT_TRUE(GetSettingString(W("s"), W("k")).empty());
}

TEST(Settings, SetSettingRewritesOneValueAndKeepsTheRest) {
    smstest::ScopedDataDir dir;
    dir.WriteSettings("; keep me\n[a]\nx=1\ny=2\n[b]\nx=3\n");
    ASSERT_TRUE(SetSettingString(W("a"), W("y"), W("20")));
    ASSERT_TRUE(SetSettingString(W("b"), W("z"), W("9")));
    ASSERT_TRUE(SetSettingString(W("c"), W("k"), W("v")));
    EXPECT_EQ(ReadFile(dir.settingsFile()), "; keep me\n[a]\nx=1\ny=20\n[b]\nx=3\nz=9\n[c]\nk=v\n");
    EXPECT_EQ(GetSettingString(W("b"), W("x")), W("3"));
}

TEST(Settings, ByteOrderMarkIsSkippedWhenReadingAndKeptWhenRewriting) {
    smstest::ScopedDataDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    dir.WriteSettings(bom + "[SMSSERVICE]\nReceviceMode=0\n[b]\nx=3\n");
    EXPECT_EQ(GetSettingString(W("SMSSERVICE"), W("ReceviceMode")), W("0"));
    EXPECT_EQ(GetSettingString(W("b"), W("x")), W("3"));

    // The first section is found again: its key is rewritten in place and a new key joins
    // it, rather than a second [SMSSERVICE] being added.
    ASSERT_TRUE(SetSettingString(W("SMSSERVICE"), W("ReceviceMode"), W("1")));
    ASSERT_TRUE(SetSettingString(W("SMSSERVICE"), W("AutoCleanup"), W("7")));
    EXPECT_EQ(ReadFile(dir.settingsFile()),
              bom + "[SMSSERVICE]\nReceviceMode=1\nAutoCleanup=7\n[b]\nx=3\n");
    EXPECT_EQ(GetSettingString(W("SMSSERVICE"), W("ReceviceMode")), W("1"));

    // A file without the mark is written without one.
    dir.WriteSettings("[a]\nx=1\n");
    ASSERT_TRUE(SetSettingString(W("a"), W("x"), W("2")));
    EXPECT_EQ(ReadFile(dir.settingsFile()), "[a]\nx=2\n");
}

TEST(Settings, SetSettingRefusesWhatWouldNotStayOneFindableLine) {
    smstest::ScopedDataDir dir;
    const std::string before = "[a]\nx=1\n";
    dir.WriteSettings(before);
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"a", "x", "2\n[b]\ny=3"}, {"a", "x", "2\r"}, {"a\n", "x", "2"},
        {"a", "x\ny", "2"},          {"a", "", "2"},    {"a", "x=y", "2"},
        {"a", " x", "2"},             {"a", ";x", "2"},  {"a", "#x", "2"},
        {"a", "[x]", "2"},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(SetSettingString(W(r.section), W(r.key), W(r.value))) << r.key;
        EXPECT_EQ(ReadFile(dir.settingsFile()), before) << r.key;
    }
    EXPECT_EQ(GetSettingString(W("a"), W("x")), W("1"));
    EXPECT_TRUE(GetSettingString(W("b"), W("y")).empty());
}

// A second reader, an editor or a virus scanner may hold the file open. Windows does not
// replace an open file, Linux does; the value is written on both.
TEST(Settings, SetSettingWritesWhileAnotherHandleHoldsTheFileOpen) {
    smstest::ScopedDataDir dir;
    dir.WriteSettings("[a]\nx=1\n");
    {
        std::ifstream held(dir.settingsFile());
        ASSERT_TRUE(held.is_open());
        EXPECT_TRUE(SetSettingString(W("a"), W("x"), W("2")));
        EXPECT_TRUE(SetSettingString(W("b"), W("y"), W("3")));
        EXPECT_EQ(GetSettingString(W("a"), W("x")), W("2"));
        EXPECT_EQ(GetSettingString(W("b"), W("y")), W("3"));
        EXPECT_FALSE(std::ifstream(dir.settingsFile() + ".tmp").is_open());
    }
    EXPECT_EQ(ReadFile(dir.settingsFile()), "[a]\nx=2\n[b]\ny=3\n");
}

// While another handle holds the file open Windows rewrites it in place, where a full disk
// may stop the write. The file is then whole, old or new, never a new head over a cut tail,
// and false means it is as it was. Linux renames and never meets the fault.
TEST(Settings, SetSettingOnAFullDiskLeavesTheFileOldOrNewNeverCut) {
    // The new line goes into the first section and moves every byte after it, so a cut
    // tail loses the values of the last sections.
    const std::string head = "[customize]\noperator=00102\n";
    const std::string line = "singlesmmaxchars=160\n";
    const std::string tail = "[SMSSERVICE]\nReceviceMode=0\n[CBSSettingPlugin]\nAutoCleanup=30\n";
    struct Value {
        const char* section;
        const char* key;
        const char* value;
    } kept[] = {{"customize", "operator", "00102"},
                {"SMSSERVICE", "ReceviceMode", "0"},
                {"CBSSettingPlugin", "AutoCleanup", "30"}};
    struct Row {
        const char* name;
        size_t fileBytes;      // the old file's size, made up with a comment (0: no comment)
        long growth;           // bytes the file may grow by (-1: no limit)
        long writeFailsAfter;  // -1: the write does not fail on its own
        bool fits;             // the new content fits: the write must succeed
    } rows[] = {
        {"the file may not grow", 0, 0, -1, false},
        {"a few bytes of room", 0, 3, -1, false},
        {"a full 4,096-byte file", 4096, 0, -1, false},
        {"a write stops inside the new line", 0, -1, 40, false},
        {"a write stops before its first byte", 0, -1, 0, false},
        {"a write stops near the end of a 4,096-byte file", 4096, -1, 4090, false},
        {"room enough", 4096, 4096, -1, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const size_t bare = head.size() + tail.size();
        const std::string pad = r.fileBytes == 0
                                    ? std::string()
                                    : "; " + std::string(r.fileBytes - bare - 3, '-') + "\n";
        const std::string before = pad + head + tail, after = pad + head + line + tail;
        const auto expectKeptValues = [&] {
            for (const Value& v : kept)
                EXPECT_EQ(GetSettingString(W(v.section), W(v.key)), W(v.value)) << v.key;
        };

        smstest::ScopedDataDir dir;
        WriteBytes(dir.settingsFile(), before);
        ASSERT_EQ(ReadBytes(dir.settingsFile()).size(), r.fileBytes == 0 ? bare : r.fileBytes);
        std::ifstream held(dir.settingsFile());
        ASSERT_TRUE(held.is_open());
        {
            ScopedFileFaults faults(r.growth < 0 ? -1 : static_cast<long>(before.size()) + r.growth,
                                    r.writeFailsAfter);
            const bool written =
                SetSettingString(W("customize"), W("singlesmmaxchars"), W("160"));
            if (r.fits) {
                EXPECT_TRUE(written);
            }
            if (written) {
                EXPECT_EQ(ReadFile(dir.settingsFile()), after);
            } else {
                EXPECT_EQ(ReadBytes(dir.settingsFile()), before);
            }
            EXPECT_EQ(GetSettingString(W("customize"), W("singlesmmaxchars")),
                      written ? W("160") : WString());
            expectKeptValues();
            EXPECT_FALSE(std::ifstream(dir.settingsFile() + ".tmp").is_open());
        }
        EXPECT_TRUE(SetSettingString(W("customize"), W("singlesmmaxchars"), W("160")));
        EXPECT_EQ(ReadFile(dir.settingsFile()), after);
        expectKeptValues();
    }
}

TEST(Settings, SetSettingThatCannotReplaceTheFileAnswersFalseAndLeavesNoTemporaryFile) {
    smstest::ScopedDataDir dir;
    ASSERT_TRUE(smstest::MakeDir(dir.settingsFile()));  // a folder where the file belongs
    EXPECT_FALSE(SetSettingString(W("a"), W("x"), W("2")));
    EXPECT_FALSE(std::ifstream(dir.settingsFile() + ".tmp").is_open());
}

TEST(Directories, UserDataDirectoryIsCreatedAndEndsInASeparator) {
    smstest::ScopedDataDir dir;
    // The separator added is the system's: '\\' on Windows, which takes '/' inside a path too.
    std::string nested = dir.path() + "a/b";
    smstest::SetEnv("SMS_PLUGIN_DATA_DIR", nested);
    EXPECT_EQ(WideToMultiByte(GetUserDataPath(), 65001), nested + smstest::kPathSeparator);
    std::ifstream probe(nested + "/");
    std::ofstream f(nested + "/file");
    EXPECT_TRUE(f.good());
}

TEST(Directories, UserDataDirectoryIsNeverCut) {
    smstest::ScopedDataDir dir;
    // Lengths around the host's 260-unit buffer; each directory ends in its separator.
    for (size_t length : {259u, 260u, 261u, 400u}) {
        const std::string path = smstest::DirectoryOfLength(dir.path(), length);
        ASSERT_EQ(path.size(), length);
        smstest::SetEnv("SMS_PLUGIN_DATA_DIR", path);
        EXPECT_EQ(WideToMultiByte(GetUserDataPath(), 65001), path) << length;

        // A buffer too small for the whole directory gets the empty text, never a cut one.
        std::vector<unsigned short> buffer(261, 'x');
        const int n = CGlobalFunction::GetUserDataDirectory(buffer.data(), 260);
        if (length <= 260) {
            EXPECT_EQ(n, static_cast<int>(length));
            EXPECT_EQ(WideToMultiByte(WString(buffer.data(), buffer.data() + n), 65001), path);
        } else {
            EXPECT_EQ(n, 0) << length;
            EXPECT_EQ(buffer[0], 0) << length;
        }
    }
}

TEST(Directories, ModuleDirectoryEndsInASeparator) {
    unsigned short buf[1024] = {0};
    int n = CGlobalFunction::GetModuleDirectory(buf, 1023);
    ASSERT_GT(n, 0);
    EXPECT_EQ(buf[n - 1], smstest::kPathSeparator);
}

}  // namespace
