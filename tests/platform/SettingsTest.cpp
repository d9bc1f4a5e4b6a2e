#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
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

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Text with the line ends the settings file is written with, the system's own.
std::string NativeLines(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += smstest::kTextLineEnd;
        else
            out += c;
    }
    return out;
}

// All that a settings write may leave in its folder: the file and its lock file.
std::vector<std::string> SettingsFiles() { return {"settings.ini", "settings.ini.lock"}; }

// The settings file's faults, off from the start and again when the test ends, however it
// ends.
class ScopedFileFaults {
public:
    ScopedFileFaults() { Clear(); }
    ~ScopedFileFaults() { Clear(); }
    ScopedFileFaults(const ScopedFileFaults&) = delete;
    ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;
    CGlobalFunction::Faults* operator->() const { return &CGlobalFunction::FaultConfig(); }

private:
    static void Clear() {
        CGlobalFunction::Faults& faults = CGlobalFunction::FaultConfig();
        faults.fileLimit = -1;
        faults.writeFailsAfter = -1;
        faults.writeBackFailsAfter = -1;
        faults.flushFails = 0;
        faults.deleteFails = 0;
        faults.bytesWritten = 0;
    }
};

TEST(Settings, ReadsValuesBySectionAndKeyExactly) {
    smstest::ScopedDataDir dir;
    // The same key stands in two sections to show that the section counts. The blanks around
    // operator's value must go, while its leading zeros stay, because values are text.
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
    // A null buffer of size 0 asks for the length. It counts UTF-16 units without a terminator:
    // the value has 6 bytes in UTF-8 but 5 units.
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
    // The three writes take the three possible paths: y exists and is replaced in place, z is
    // missing and goes to the end of [b], and [c] is missing and is added at the end of the file.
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
    // With the mark taken as part of the first line, [SMSSERVICE] would not be seen as a section
    // although [b] still would, so both are read.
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
    // Each row would damage the file or could not be read back. The first value would add a
    // section [b] of its own, key x=y would be split at its first equals sign, a leading blank
    // would be trimmed, and ;x, #x and [x] would read as comments or a header.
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
        EXPECT_EQ(smstest::FileNames(dir.path()), SettingsFiles());
    }
    EXPECT_EQ(ReadFile(dir.settingsFile()), "[a]\nx=2\n[b]\ny=3\n");
}

// While another handle holds the file open Windows rewrites it in place, where a full disk
// may stop the write. The file is then whole, old or new, never a new head over a cut tail,
// and false means it is as it was: the disk refused before any byte changed, or the bytes
// written were put back. Linux renames and never meets the fault.
TEST(Settings, SetSettingOnAFullDiskLeavesTheFileOldOrNewNeverCut) {
    // The value goes into the first section and moves every byte after it, so a cut tail
    // loses the values of the last sections. The longer line makes the file grow, the
    // shorter one makes it shrink.
    const std::string head = "[customize]\noperator=00102\n";
    const std::string longer = "singlesmmaxchars=160\n", shorter = "singlesmmaxchars=9\n";
    const std::string tail = "[SMSSERVICE]\nReceviceMode=0\n[CBSSettingPlugin]\nAutoCleanup=30\n";
    const std::string lineEnd = smstest::kTextLineEnd;
    struct Value {
        const char* section;
        const char* key;
        const char* value;
    } kept[] = {{"customize", "operator", "00102"},
                {"SMSSERVICE", "ReceviceMode", "0"},
                {"CBSSettingPlugin", "AutoCleanup", "30"}};
    enum Outcome {
        kRefused,  // false: the disk refused before any byte changed
        kPutBack,  // false: bytes were written, then the old ones put back
        kWritten,  // true
    };
    struct Row {
        const char* name;
        bool shrinks;          // the file holds the longer line and gets the shorter one
        size_t fileBytes;      // the old file's size, made up with a comment (0: no comment)
        long growth;           // bytes the file may grow by (-1: no limit)
        bool cutRoomTaken;     // not even by the room a cut frees: another writer takes it
        long writeFailsAfter;  // -1: the write does not fail on its own
        int flushFails;
        Outcome outcome;
    } rows[] = {
        {"the file may not grow", false, 0, 0, false, -1, 0, kRefused},
        {"a few bytes of room", false, 0, 3, false, -1, 0, kRefused},
        {"a full 4,096-byte file", false, 4096, 0, false, -1, 0, kRefused},
        {"a write stops inside the new line", false, 0, -1, false, 40, 0, kPutBack},
        {"a write stops before its first byte", false, 0, -1, false, 0, 0, kPutBack},
        {"a write stops near the end of a 4,096-byte file", false, 4096, -1, false, 4090, 0,
         kPutBack},
        {"the flush after the write fails", false, 0, -1, false, -1, 1, kPutBack},
        {"room enough", false, 4096, 4096, false, -1, 0, kWritten},
        {"a shorter file whose write stops", true, 0, -1, false, 30, 0, kPutBack},
        {"a shorter file whose flush fails where a cut's room is taken at once", true, 4096, 0,
         true, -1, 1, kPutBack},
        {"a shorter file where a cut's room is taken at once", true, 4096, 0, true, -1, 0,
         kWritten},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string bare = NativeLines(head + (r.shrinks ? longer : "") + tail);
        const std::string pad =
            r.fileBytes == 0
                ? std::string()
                : "; " + std::string(r.fileBytes - bare.size() - 2 - lineEnd.size(), '-') + lineEnd;
        const std::string before = pad + bare;
        const std::string after = pad + NativeLines(head + (r.shrinks ? shorter : longer) + tail);
        const WString oldValue = r.shrinks ? W("160") : WString();
        const WString newValue = W(r.shrinks ? "9" : "160");
        const auto expectKeptValues = [&] {
            for (const Value& v : kept)
                EXPECT_EQ(GetSettingString(W(v.section), W(v.key)), W(v.value)) << v.key;
        };

        smstest::ScopedDataDir dir;
        WriteBytes(dir.settingsFile(), before);
        ASSERT_EQ(ReadBytes(dir.settingsFile()).size(),
                  r.fileBytes == 0 ? bare.size() : r.fileBytes);
        std::ifstream held(dir.settingsFile());
        ASSERT_TRUE(held.is_open());
        {
            ScopedFileFaults faults;
            faults->fileLimit = r.cutRoomTaken  ? 0
                                : r.growth < 0 ? -1
                                               : static_cast<long>(before.size()) + r.growth;
            faults->writeFailsAfter = r.writeFailsAfter;
            faults->flushFails = r.flushFails;
            const bool written = SetSettingString(W("customize"), W("singlesmmaxchars"), newValue);
            // Linux renames: every row writes, and no byte is written in place.
            const Outcome outcome = smstest::kOpenFilesCanBeReplaced ? kWritten : r.outcome;
            EXPECT_EQ(written, outcome == kWritten);
            EXPECT_EQ(ReadBytes(dir.settingsFile()), written ? after : before);
            if (smstest::kOpenFilesCanBeReplaced || outcome == kRefused) {
                EXPECT_EQ(faults->bytesWritten.load(), 0);
            } else {
                EXPECT_GT(faults->bytesWritten.load(), 0);
            }
            EXPECT_EQ(GetSettingString(W("customize"), W("singlesmmaxchars")),
                      written ? newValue : oldValue);
            expectKeptValues();
            EXPECT_EQ(smstest::FileNames(dir.path()), SettingsFiles());
        }
        EXPECT_TRUE(SetSettingString(W("customize"), W("singlesmmaxchars"), newValue));
        EXPECT_EQ(ReadBytes(dir.settingsFile()), after);
        expectKeptValues();
    }
}

// When putting the old bytes back fails too, the file still takes its old length back: no
// zeros of the grown length stay behind the old bytes, and only the bytes that the write
// changed and the write-back did not reach differ. Linux renames and never meets the fault.
TEST(Settings, SetSettingWhoseWriteBackFailsStillPutsTheOldLengthBack) {
    const std::string before = NativeLines("[a]\nx=1\n[b]\ny=2\n");
    const std::string after = NativeLines("[a]\nx=1\nlonger=a value the file grows by\n[b]\ny=2\n");
    struct Row {
        const char* name;
        size_t writeFailsAfter;
        size_t writeBackFailsAfter;
    } rows[] = {
        {"the write-back stops where the write stopped", 12, 12},
        {"the write-back stops before its first byte", 12, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_LT(r.writeFailsAfter, before.size());
        std::string expected = after;
        if (!smstest::kOpenFilesCanBeReplaced) {
            expected = before;
            for (size_t i = r.writeBackFailsAfter; i < r.writeFailsAfter; ++i)
                expected[i] = after[i];
        }
        smstest::ScopedDataDir dir;
        WriteBytes(dir.settingsFile(), before);
        std::ifstream held(dir.settingsFile());
        ASSERT_TRUE(held.is_open());
        ScopedFileFaults faults;
        faults->writeFailsAfter = static_cast<long>(r.writeFailsAfter);
        faults->writeBackFailsAfter = static_cast<long>(r.writeBackFailsAfter);
        EXPECT_EQ(SetSettingString(W("a"), W("longer"), W("a value the file grows by")),
                  smstest::kOpenFilesCanBeReplaced);
        EXPECT_EQ(ReadBytes(dir.settingsFile()), expected);
        EXPECT_EQ(smstest::FileNames(dir.path()), SettingsFiles());
    }
}

// While another handle holds the file open Windows deletes the temporary file before it
// writes the file in place: one that cannot be deleted leaves the settings file as it was,
// and a true answer never leaves one behind. Linux renames and deletes none.
TEST(Settings, SetSettingWhoseTemporaryFileCannotBeDeletedLeavesTheFileAsItWas) {
    const std::string before = NativeLines("[a]\nx=1\n"), after = NativeLines("[a]\nx=2\n");
    struct Row {
        const char* name;
        int deleteFails;
        bool written;  // where the file is written in place
    } rows[] = {
        {"the delete is refused once", 1, true},
        {"the delete is refused every time", 1000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        smstest::ScopedDataDir dir;
        WriteBytes(dir.settingsFile(), before);
        std::ifstream held(dir.settingsFile());
        ASSERT_TRUE(held.is_open());
        ScopedFileFaults faults;
        faults->deleteFails = r.deleteFails;
        const bool written = SetSettingString(W("a"), W("x"), W("2"));
        EXPECT_EQ(written, smstest::kOpenFilesCanBeReplaced || r.written);
        // The refusal is met where the file is written in place, and only there.
        EXPECT_EQ(faults->deleteFails.load() < r.deleteFails, !smstest::kOpenFilesCanBeReplaced);
        EXPECT_EQ(ReadBytes(dir.settingsFile()), written ? after : before);
        EXPECT_EQ(GetSettingString(W("a"), W("x")), W(written ? "2" : "1"));
        EXPECT_EQ(smstest::FileNames(dir.path()), SettingsFiles());
    }
}

// Two hosts set values in one settings file at once, each in a process of its own, while
// this one reads it: every set answers true, no value is lost, and every read sees a whole
// file, which ends with the last section. On Linux the file's raw bytes are whole too; on
// Windows a rewrite in place is kept only from readers that take the lock, as the plug-in's
// reads do.
TEST(Settings, TwoProcessesSettingAtOnceLoseNoValueAndReadersSeeWholeFiles) {
    const int kCount = 300;
    const std::string count = std::to_string(kCount);
    const char* const sections[] = {"A", "B"};
    const std::string ending = NativeLines("[end]\nsentinel=yes\n");
    smstest::ScopedDataDir dir;
    WriteBytes(dir.settingsFile(), NativeLines("[A]\n[B]\n") + ending);

    // Kept alive by the threads too, which outlive the test when a writer never ends.
    struct Writers {
        std::atomic<int> running{2};
        int exits[2] = {-1, -1};
        std::string outputs[2];
    };
    const auto writers = std::make_shared<Writers>();
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        const std::string section = sections[i];
        threads.emplace_back([writers, i, section, count] {
            writers->exits[i] =
                smstest::RunCommand({SETTINGS_WRITER, section, count}, &writers->outputs[i]);
            --writers->running;
        });
    }
    // A read through the plug-in each time the file's size changes, which each set does:
    // such reads one after another would hold the lock so often that the writers hardly
    // ever got it. The raw bytes take no lock.
    long reads = 0, rawReads = 0, noSentinel = 0, empty = 0, cut = 0;
    std::uintmax_t readSize = static_cast<std::uintmax_t>(-1);  // what file_size gives on error
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (writers->running > 0 && std::chrono::steady_clock::now() < deadline) {
        if (smstest::kOpenFilesCanBeReplaced) {
            const std::string bytes = ReadBytes(dir.settingsFile());
            ++rawReads;
            if (bytes.empty())
                ++empty;
            else if (!EndsWith(bytes, ending))
                ++cut;
        }
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(dir.settingsFile(), error);
        if (!error && size == readSize) continue;
        readSize = size;
        ++reads;
        if (GetSettingString(W("end"), W("sentinel")) != W("yes")) ++noSentinel;
    }
    if (writers->running > 0) {
        for (std::thread& t : threads) t.detach();
        FAIL() << "the writers did not end in time";
    }
    for (std::thread& t : threads) t.join();

    EXPECT_GT(reads, 0);
    EXPECT_EQ(noSentinel, 0) << "reads without the last section, of " << reads;
    EXPECT_EQ(empty, 0) << "empty files read, of " << rawReads;
    EXPECT_EQ(cut, 0) << "cut files read, of " << rawReads;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(writers->exits[i], 0) << sections[i] << ": " << writers->outputs[i];
    int lost = 0;
    std::string firstLost;
    for (const char* section : sections) {
        for (int k = 0; k < kCount; ++k) {
            const std::string n = std::to_string(k);
            if (GetSettingString(W(section), W(("k" + n).c_str())) == W((section + n).c_str()))
                continue;
            if (lost++ == 0) firstLost = std::string(section) + "/k" + n;
        }
    }
    EXPECT_EQ(lost, 0) << "values lost, the first " << firstLost;
    EXPECT_EQ(GetSettingString(W("end"), W("sentinel")), W("yes"));
    EXPECT_EQ(smstest::FileNames(dir.path()), SettingsFiles());
}

// Without its lock file (one that cannot be made, as in a read-only folder) a read and a
// write go on as they would alone.
TEST(Settings, ReadsAndWritesGoOnWhenTheLockFileCannotBeOpened) {
    smstest::ScopedDataDir dir;
    dir.WriteSettings("[a]\nx=1\n");
    ASSERT_TRUE(smstest::MakeDir(dir.settingsFile() + ".lock"));  // a folder in its place
    EXPECT_EQ(GetSettingString(W("a"), W("x")), W("1"));
    EXPECT_TRUE(SetSettingString(W("a"), W("x"), W("2")));
    EXPECT_EQ(GetSettingString(W("a"), W("x")), W("2"));
    EXPECT_EQ(ReadFile(dir.settingsFile()), "[a]\nx=2\n");
    EXPECT_EQ(smstest::FileNames(dir.path()), SettingsFiles());
}

TEST(Settings, SetSettingThatCannotReplaceTheFileAnswersFalseAndLeavesNoTemporaryFile) {
    smstest::ScopedDataDir dir;
    ASSERT_TRUE(smstest::MakeDir(dir.settingsFile()));  // a folder where the file belongs
    EXPECT_FALSE(SetSettingString(W("a"), W("x"), W("2")));
    EXPECT_EQ(smstest::FileNames(dir.path()), SettingsFiles());
}

TEST(Directories, UserDataDirectoryIsCreatedAndEndsInASeparator) {
    smstest::ScopedDataDir dir;
    // The separator added is the system's: '\\' on Windows, which takes '/' inside a path too.
    std::string nested = dir.path() + "a/b";
    smstest::SetEnv("SMS_PLUGIN_DATA_DIR", nested);
    EXPECT_EQ(WideToMultiByte(GetUserDataPath(), 65001), nested + smstest::kPathSeparator);
    std::ifstream probe(nested + "/");
    // An output stream creates a file but no folders, so this succeeds only if the directory is
    // there.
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
        // The buffer has one unit more than the size passed, which leaves room for a terminator
        // after a directory of exactly 260 units. The fill of 'x' shows that a zero in the first
        // unit was really written.
        const int n = CGlobalFunction::GetUserDataDirectory(buffer.data(), 260);
        // Lengths 259 and 260 fit the size passed; 261 and 400 do not and must answer 0.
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
    // Stops the test here, because the next line would index before the buffer if n were 0.
    ASSERT_GT(n, 0);
    EXPECT_EQ(buf[n - 1], smstest::kPathSeparator);
}

}  // namespace
