// Splitting, counting and measuring of arbitrary 16-bit texts, in every split mode, and the
// recipient split. Input: a head of 5 bytes, then the text as little-endian 16-bit units.
//   byte 0: bits 0-2 the split (see Mode), bit 3 the customised 7-bit alphabet, bit 4 the
//           character map, bits 5-7 the length given to the measuring calls
//   bytes 1-2: "singlesmmaxchars" (signed 16-bit), also the system mode of kPageAnyMode
//   byte 3: how often the text is repeated (1-64), for very long texts
//   byte 4: bit 0 gsm, bit 1 compress
// Invariants: the parts' contents, page numbers aside, concatenate back to the mapped
// text; no part holds more than its coding allows, every part but the last is full, the
// numbering is as the split promises; the count-only call agrees with the filling calls and
// with the part count of the host interface; a part array one short stays unwritten.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzEnv.h"
#include "FuzzInput.h"
#include "TestPlatform.h"
#include "common/StringFunctions.h"
#include "model/DeviceRecords.h"
#include "platform/Encode8x.h"
#include "platform/Gsm7bit.h"
#include "text/CharMapPath.h"
#include "text/ConcatInfo.h"
#include "text/ModuleDirectory.h"
#include "text/MsgCount.h"
#include "text/RecipientSplitter.h"
#include "text/SMSCharMap.h"
#include "text/SMSSplitter.h"
#include "text/SplitDispatch.h"
#include "text/SplitSettings.h"
#include "text/TextLength.h"
#include "text/TextLengthCounter.h"

namespace {

using Units = std::vector<unsigned short>;

enum Mode {
    kStandardMode0 = 0,   // system mode 0: standard split
    kStandardMode2 = 1,   // system mode 2: standard split
    kNoDeviceInfo = 2,    // no device-information service
    kOperator = 3,        // the operator build, system mode 0
    kPageMode1 = 4,       // system mode 1: page-numbered split
    kPageAnyMode = 5,     // any system mode but 0 and 2: page-numbered split
    kOperatorMode2 = 6,   // the operator build, system mode 2
    kStandardSingle = 7,  // the standard split without concatenation, called directly
};

enum class Kind { Standard, Operator, Page };

enum : int { kPartUnits = 160 };

const char kMapFile[] =
    "{4E2D,41} {FF0C , 2C}\n{D800,3F}{FFFF,7E}{0041,60}{20AC,1B}{7B,E9}{00E9,80}";

// The map file in the module's "config/" folder, named by the "smscharmap" setting.
class MapFile {
public:
    MapFile() {
        const std::string config = WideToMultiByte(GetModuleDirectoryString(), 0) + "config/";
        smstest::MakeDir(config);
        m_name = "smsfuzz-" + std::to_string(smstest::ProcessId()) + ".map";
        m_path = config + m_name;
        smsfuzz::WriteFile(m_path, kMapFile);
    }
    ~MapFile() { std::remove(m_path.c_str()); }
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_name, m_path;
};

const MapFile& TheMap() {
    static MapFile file;
    return file;
}

// Septets of a character in GSM 7-bit coding; 0 outside both tables.
int Septets(unsigned short ch) {
    static const CGsm7bit gsm;
    if (CGsm7bit::GSM_7DefaultAlphabet(ch)) return 1;
    return gsm.GSM_7ExtAlphabet(ch) ? 2 : 0;
}

int Septets(const unsigned short* text, size_t length) {
    int total = 0;
    for (size_t i = 0; i < length; ++i) total += Septets(text[i]);
    return total;
}

bool AllGsm(const Units& text) {
    for (unsigned short ch : text)
        if (Septets(ch) == 0) return false;
    return true;
}

// The coding of the page-numbered split: by code ranges, 8-bit turning UCS2 above 0xFF.
unsigned char PageCoding(const Units& text) {
    int cls = 0;
    for (unsigned short ch : text) {
        if (cls == 3) break;
        if (cls == 2)
            cls = ch > 0xFF ? 3 : 2;
        else
            cls = ch <= 0x7F ? 0 : (ch >= 0x81 && ch <= 0xFE) ? 2 : 3;
    }
    return cls == 3 ? 8 : cls == 2 ? 4 : 0;
}

// Units one message of the coding holds: 160 septets, 140 octets or 70 UCS2 characters.
unsigned Capacity(unsigned char coding) { return coding == 8 ? 70 : coding == 4 ? 140 : 160; }

Units PartUnits(const SMS_PARAM& part) {
    return Units(part.content, part.content + part.unitCount);
}

// A page-number prefix "[" i "/" n "]" of equal digit counts; its width, or 0.
int PrefixWidth(const Units& units, int page, int pages) {
    if (units.empty() || units[0] != '[') return 0;
    size_t slash = 1;
    long number = 0;
    while (slash < units.size() && units[slash] >= '0' && units[slash] <= '9')
        number = number * 10 + (units[slash++] - '0');
    const size_t digits = slash - 1;
    if (digits == 0 || slash >= units.size() || units[slash] != '/') return 0;
    long total = 0;
    size_t i = slash + 1;
    while (i < units.size() && units[i] >= '0' && units[i] <= '9') total = total * 10 + (units[i++] - '0');
    if (i - slash - 1 != digits || i >= units.size() || units[i] != ']') return 0;
    if (number != page || total != pages) return 0;
    return static_cast<int>(i + 1);
}

struct Split {
    Kind kind;
    bool concatenated;
    bool customize;
};

// The rules every handed-out list of parts of text must keep.
void CheckParts(const Split& split, const Units& text, const std::vector<SMS_PARAM>& parts) {
    const size_t n = text.size();
    const size_t count = parts.size();
    for (const SMS_PARAM& part : parts) {
        FUZZ_CHECK(part.unitCount <= kPartUnits);
        for (size_t i = part.unitCount; i < SMS_CONTENT_UNITS; ++i) FUZZ_CHECK(part.content[i] == 0);
    }
    if (count == 0) return;

    // The contents concatenate back to the text, the page prefixes taken off.
    Units joined;
    int width = 0;
    for (size_t p = 0; p < count; ++p) {
        Units units = PartUnits(parts[p]);
        if (split.kind == Kind::Page && count > 1) {
            const int w = PrefixWidth(units, static_cast<int>(p + 1), static_cast<int>(count));
            FUZZ_CHECK(w == 5 || w == 7 || w == 9);
            FUZZ_CHECK(p == 0 || w == width);
            width = w;
            units.erase(units.begin(), units.begin() + w);
            FUZZ_CHECK(!units.empty());
        }
        joined.insert(joined.end(), units.begin(), units.end());
    }
    FUZZ_CHECK(joined == text);

    const bool gsm = AllGsm(text);
    if (split.kind == Kind::Standard) {
        for (size_t p = 0; p < count; ++p) {
            FUZZ_CHECK(parts[p].dataCoding == (gsm ? 0 : 8));
            if (split.concatenated) {
                FUZZ_CHECK(parts[p].TotalPack == count);
                FUZZ_CHECK(parts[p].Pack == p + 1);
                FUZZ_CHECK(parts[p].concatenated == (count > 1 ? 1 : 0));
                FUZZ_CHECK(parts[p].MR == CurrentConcatReference());
            } else {
                FUZZ_CHECK(parts[p].TotalPack == 1 && parts[p].Pack == 1);
                FUZZ_CHECK(parts[p].concatenated == 0 && parts[p].MR == 0);
            }
        }
        FUZZ_CHECK(count <= 255);
        if (!gsm) {
            FUZZ_CHECK((count == 1) == (n <= 70));
            for (size_t p = 0; p + 1 < count; ++p) FUZZ_CHECK(parts[p].unitCount == 67);
            FUZZ_CHECK(parts[count - 1].unitCount <= (count == 1 ? 70u : 67u));
            return;
        }
        const bool ext = Septets(text.data(), n) > static_cast<int>(n);
        const bool custom = split.customize && ext;
        const int single = custom ? 155 : 160;
        const int per = !split.concatenated ? single : custom ? 149 : 153;
        FUZZ_CHECK((count == 1) == (Septets(text.data(), n) <= single));
        if (count == 1) return;
        size_t start = 0;
        for (size_t p = 0; p < count; ++p) {
            const int septets = Septets(parts[p].content, parts[p].unitCount);
            FUZZ_CHECK(septets <= per);
            start += parts[p].unitCount;
            // Full: the next character did not fit.
            if (p + 1 < count) FUZZ_CHECK(septets + Septets(text[start]) > per);
        }
        return;
    }

    if (split.kind == Kind::Operator) {
        const int septets = Septets(text.data(), n);
        const bool seven = gsm && septets - static_cast<int>(n) <= 64;
        for (size_t p = 0; p < count; ++p) {
            FUZZ_CHECK(parts[p].dataCoding == (seven ? 0 : 12));
            FUZZ_CHECK(parts[p].TotalPack == (count <= 255 ? 1 : 0));
            FUZZ_CHECK(parts[p].Pack == (count <= 255 ? 1 : 0));
            FUZZ_CHECK(parts[p].concatenated == 0 && parts[p].MR == 0);
        }
        if (!seven) {
            for (size_t p = 0; p + 1 < count; ++p) FUZZ_CHECK(parts[p].unitCount == 45);
            FUZZ_CHECK(parts[count - 1].unitCount <= 45);
            return;
        }
        FUZZ_CHECK((count == 1) == (septets <= 102));
        size_t start = 0;
        for (size_t p = 0; p < count; ++p) {
            const int s = Septets(parts[p].content, parts[p].unitCount);
            FUZZ_CHECK(s <= 102);
            start += parts[p].unitCount;
            if (p + 1 < count) FUZZ_CHECK(s + Septets(text[start]) > 102);
        }
        return;
    }

    // Page-numbered: independent parts in the coding of the code ranges, all full but the
    // last, none beyond what one message of that coding holds.
    const unsigned char coding = PageCoding(text);
    FUZZ_CHECK(count <= 999);
    for (size_t p = 0; p < count; ++p) {
        FUZZ_CHECK(parts[p].dataCoding == coding);
        FUZZ_CHECK(parts[p].unitCount <= Capacity(coding));
        FUZZ_CHECK(parts[p].TotalPack == 0 && parts[p].Pack == 0);
        FUZZ_CHECK(parts[p].concatenated == 0 && parts[p].MR == 0);
        if (p + 1 < count) FUZZ_CHECK(parts[p].unitCount == parts[0].unitCount);
    }
    FUZZ_CHECK(parts[count - 1].unitCount <= parts[0].unitCount);
}

bool SameButReference(SMS_PARAM a, SMS_PARAM b) {
    a.MR = 0;
    b.MR = 0;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

SMS_PARAM Sentinel() {
    SMS_PARAM part;
    std::memset(&part, 0xA5, sizeof part);
    return part;
}

bool IsSentinel(const SMS_PARAM& part) {
    const SMS_PARAM s = Sentinel();
    return std::memcmp(&part, &s, sizeof part) == 0;
}

// The count-only call, the fill, and the array one short, against the parts.
void CheckHandOut(const Split& split, const Units& text, const std::vector<SMS_PARAM>& parts,
                  int count) {
    const int n = static_cast<int>(text.size());
    auto call = [&](SMS_PARAM* out, int max) {
        if (split.kind == Kind::Standard && !split.concatenated)
            return CSMSSplitter().SplitStandard(text.data(), n, out, static_cast<unsigned>(max),
                                                false);
        return SplitDispatch(text.data(), n, out, max);
    };
    std::vector<SMS_PARAM> filled(static_cast<size_t>(count) + 1, Sentinel());
    FUZZ_CHECK(call(filled.data(), count) == count);
    for (int i = 0; i < count; ++i) FUZZ_CHECK(SameButReference(filled[i], parts[i]));
    FUZZ_CHECK(IsSentinel(filled[count]));
    if (count > 1) {
        std::vector<SMS_PARAM> shortArray(static_cast<size_t>(count), Sentinel());
        FUZZ_CHECK(call(shortArray.data(), count - 1) == 0);
        for (const SMS_PARAM& part : shortArray) FUZZ_CHECK(IsSentinel(part));
    }
    SMS_PARAM one = Sentinel();
    FUZZ_CHECK(SplitDispatch(text.data(), n, &one, -1) == 0);
    FUZZ_CHECK(IsSentinel(one));
}

void CheckLengths(const Units& raw, int length, bool gsm, bool compress) {
    bool isUcs2 = true;
    const int n = GetTextLength(raw.data(), length, gsm, &isUcs2);
    if (length < 1) {
        FUZZ_CHECK(n == 0 && isUcs2);  // untouched
        FUZZ_CHECK(CTextLengthCounter().GetEncodedLength(raw.data(), length, gsm, compress) == 0);
        return;
    }
    bool ucs2 = false;
    int expected = length;
    for (int i = 0; i < length && !ucs2; ++i) {
        if (gsm) {
            const int s = Septets(raw[static_cast<size_t>(i)]);
            if (s == 0) ucs2 = true;
            expected += s - 1;
        } else if (raw[static_cast<size_t>(i)] > 0xFF) {
            ucs2 = true;
        }
    }
    if (ucs2) expected = length;
    FUZZ_CHECK(isUcs2 == ucs2);
    FUZZ_CHECK(n == expected);

    const int octets = CTextLengthCounter().GetEncodedLength(raw.data(), length, gsm, compress);
    if (!ucs2) {
        FUZZ_CHECK(octets == n);
    } else if (!(gsm && compress)) {
        FUZZ_CHECK(octets == 2 * n + 1);
    } else {
        unsigned short base = 0;
        const bool f81 = CEncode81().is_encode81(raw.data(), length, base);
        base = 0;
        const bool f82 = CEncode82().is_encode82(raw.data(), length, base);
        FUZZ_CHECK(octets == (f81 ? n + 3 : f82 ? n + 4 : 2 * n + 1));
    }
}

void CheckRecipients(const Units& text) {
    std::vector<WString> out;
    SplitRecipients(text.data(), out);
    Units joined, expected;
    size_t runs = 0;
    bool inRun = false;
    for (unsigned short ch : text) {
        if (ch == 0) break;
        const bool separator = ch == ',' || ch == ';';
        if (!separator) expected.push_back(ch);
        if (!separator && !inRun) ++runs;
        inRun = !separator;
    }
    for (const WString& token : out) {
        FUZZ_CHECK(!token.empty());
        for (unsigned short ch : token) FUZZ_CHECK(ch != ',' && ch != ';' && ch != 0);
        joined.insert(joined.end(), token.begin(), token.end());
    }
    FUZZ_CHECK(out.size() == runs);
    FUZZ_CHECK(joined == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        smsfuzz::WorkDir();
        TheMap();
        CSMSCharMap::ResetForTest();
        CSMSCharMap load(TheMap().path().c_str());
        return true;
    }();
    (void)ready;

    smsfuzz::FuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const int16_t setting = static_cast<int16_t>(in.U16());
    const int repeat = 1 + in.Byte() % 64;
    const uint8_t lengthFlags = in.Byte();
    const Units unit = in.RestUnits();

    const Mode mode = static_cast<Mode>(flags & 7);
    const bool customize = (flags & 8) != 0;
    const bool useMap = (flags & 16) != 0;

    Units raw;
    raw.reserve(unit.size() * static_cast<size_t>(repeat) + 1);
    for (int r = 0; r < repeat; ++r) raw.insert(raw.end(), unit.begin(), unit.end());

    // Settings, host and the process-wide values of the splitting, for this input alone.
    std::string ini = "[customize]\nsinglesmmaxchars=" + std::to_string(setting) + "\n";
    if (mode == kOperator || mode == kOperatorMode2) ini += "operator=ZRN_Q527\n";
    if (useMap) ini += "smscharmap=" + TheMap().name() + "\n";
    smsfuzz::WriteSettings(ini);
    ResetPageSplitLimitForTest();
    CountCharMapPath().ResetForTest();
    CGsm7bit::m_bHaveCustomize = customize;
    switch (mode) {
        case kNoDeviceInfo: smsfuzz::UseNoDeviceInfo(); break;
        case kStandardMode2:
        case kOperatorMode2: smsfuzz::UseDeviceInfo(2); break;
        case kPageMode1: smsfuzz::UseDeviceInfo(1); break;
        case kPageAnyMode: smsfuzz::UseDeviceInfo(setting == 0 || setting == 2 ? 3 : setting); break;
        default: smsfuzz::UseDeviceInfo(0); break;
    }
    const Split split = {mode == kOperator || mode == kOperatorMode2 ? Kind::Operator
                         : mode == kPageMode1 || mode == kPageAnyMode ? Kind::Page
                                                                     : Kind::Standard,
                         mode != kStandardSingle, customize};

    // The text the split sees: mapped as the send path maps it, up to its first zero.
    Units mapped = raw;
    if (useMap) CSMSCharMap(TheMap().path().c_str()).MapChars(mapped.data(), static_cast<int>(mapped.size()));
    Units text;
    for (unsigned short ch : mapped) {
        if (ch == 0) break;
        text.push_back(ch);
    }
    Units terminated = text;
    terminated.push_back(0);
    Units rawTerminated = raw;
    rawTerminated.push_back(0);

    // The host's part count agrees with the count-only split of the mapped text.
    int hostCount = -7;
    FUZZ_CHECK(GetMsgCount(rawTerminated.data(), &hostCount) == 0);

    std::vector<SMS_PARAM> parts;
    if (text.empty()) {
        FUZZ_CHECK(hostCount == -7);
        SplitContent(terminated.data(), parts);
        FUZZ_CHECK(parts.size() == 1);
        const SMS_PARAM fresh = MakeFreshSmsParam();
        FUZZ_CHECK(std::memcmp(&parts[0], &fresh, sizeof fresh) == 0);
    } else {
        const int n = static_cast<int>(text.size());
        SMS_PARAM probe = Sentinel();
        int count = 0;
        if (split.kind == Kind::Standard && !split.concatenated) {
            count = CSMSSplitter().SplitStandard(text.data(), n, &probe, 0, false);
            if (count > 0) {
                parts.assign(static_cast<size_t>(count), SMS_PARAM());
                FUZZ_CHECK(CSMSSplitter().SplitStandard(text.data(), n, parts.data(),
                                                        static_cast<unsigned>(count), false) == count);
            }
        } else {
            count = SplitDispatch(text.data(), n, &probe, 0);
            FUZZ_CHECK(hostCount == count);
            SplitContent(terminated.data(), parts);
        }
        FUZZ_CHECK(IsSentinel(probe));
        FUZZ_CHECK(count >= 0);
        FUZZ_CHECK(parts.size() == static_cast<size_t>(count));
        // Only a text that needs more than 255 concatenated parts or 999 pages yields none.
        if (count == 0) FUZZ_CHECK(split.kind == Kind::Page ? n > 999 : split.kind == Kind::Standard && n > 255 * 67);
        CheckParts(split, text, parts);
        if (count > 0) CheckHandOut(split, text, parts, count);
    }

    const int lengths[8] = {static_cast<int>(raw.size()), 0, -1, 1, 2,
                            static_cast<int>(raw.size() / 2), static_cast<int>(text.size()),
                            static_cast<int>(raw.size()) - 1};
    const int length = lengths[flags >> 5];
    if (length <= static_cast<int>(raw.size()))
        CheckLengths(raw, length, (lengthFlags & 1) != 0, (lengthFlags & 2) != 0);
    CheckRecipients(rawTerminated);
    return 0;
}
