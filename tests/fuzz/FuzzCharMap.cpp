// The character-map file parser and MapChars. Input: one byte (bit 7: load from a missing
// file; bits 0-6: k), k 16-bit text units, then the bytes of the map file. The map must
// equal the one read off the file format by a separate reading, and mapping must replace
// exactly the units that have an entry, by the first entry's code.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzEnv.h"
#include "FuzzInput.h"
#include "text/SMSCharMap.h"

namespace {

struct Entry {
    unsigned short code;
    unsigned char replacement;
};

std::string WithoutSpaces(const std::string& field) {
    std::string out;
    for (char c : field)
        if (c != ' ') out += c;
    return out;
}

// Entries "{" code "," replacement "}"; without "," the code runs to the end of the file,
// without "}" the replacement does. Fields that do not parse give 0; an entry mapping to 0
// is left out. At most 128 entries.
std::vector<Entry> ReadMap(const std::string& file) {
    std::vector<Entry> map;
    size_t pos = 0;
    while (map.size() < 128) {
        const size_t open = file.find('{', pos);
        if (open == std::string::npos) break;
        const size_t comma = file.find(',', open + 1);
        std::string first, second;
        size_t next = file.size();
        if (comma == std::string::npos) {
            first = file.substr(open + 1);
        } else {
            first = file.substr(open + 1, comma - open - 1);
            const size_t close = file.find('}', comma + 1);
            second = file.substr(comma + 1, close == std::string::npos ? std::string::npos
                                                                       : close - comma - 1);
            if (close != std::string::npos) next = close + 1;
        }
        unsigned short code = 0;
        unsigned char replacement = 0;
        if (sscanf(WithoutSpaces(first).c_str(), "%hx", &code) != 1) code = 0;
        if (sscanf(WithoutSpaces(second).c_str(), "%hhx", &replacement) != 1) replacement = 0;
        if (replacement != 0) map.push_back({code, replacement});
        pos = next;
    }
    return map;
}

std::vector<unsigned short> Expected(const std::vector<Entry>& map,
                                     std::vector<unsigned short> text) {
    for (unsigned short& unit : text) {
        for (const Entry& e : map) {
            if (e.code == unit) {
                unit = e.replacement;
                break;
            }
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    smsfuzz::FuzzInput in(data, size);
    const uint8_t head = in.Byte();
    const bool missing = (head & 0x80) != 0;
    std::vector<unsigned short> text;
    for (int i = 0; i < (head & 0x7F); ++i) text.push_back(in.U16());
    const std::vector<uint8_t> bytes = in.Take(in.Remaining());
    const std::string file(bytes.begin(), bytes.end());

    const std::string path = smsfuzz::WorkDir() + "charmap.txt";
    const std::string absent = smsfuzz::WorkDir() + "no-such-map.txt";
    smsfuzz::WriteFile(path, file);
    const std::vector<Entry> map = missing ? std::vector<Entry>() : ReadMap(file);

    CSMSCharMap::ResetForTest();
    CSMSCharMap loaded(missing ? absent.c_str() : path.c_str());
    // Every code of the map, and its neighbours, besides the fuzzed text.
    for (const Entry& e : map) {
        text.push_back(e.code);
        text.push_back(static_cast<unsigned short>(e.code + 1));
    }
    std::vector<unsigned short> mapped = text;
    loaded.MapChars(mapped.data(), static_cast<int>(mapped.size()));
    FUZZ_CHECK(mapped == Expected(map, text));

    // Later constructions keep the first load, whatever their path.
    CSMSCharMap later(missing ? path.c_str() : absent.c_str());
    std::vector<unsigned short> again = text;
    later.MapChars(again.data(), static_cast<int>(again.size()));
    FUZZ_CHECK(again == mapped);

    // Nothing to map: nothing happens.
    later.MapChars(nullptr, 5);
    if (!text.empty()) {
        std::vector<unsigned short> untouched = text;
        later.MapChars(untouched.data(), 0);
        FUZZ_CHECK(untouched == text);
    }
    return 0;
}
