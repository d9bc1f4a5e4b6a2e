#include "SMSCharMap.h"

#include <stdio.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum : int { kMaxEntries = 128 };

struct CharMapState {
    std::mutex mutex;             // held while loading
    std::atomic<bool> loaded{false};
    unsigned short codes[kMaxEntries] = {};
    unsigned char replacements[kMaxEntries] = {};
    unsigned short count = 0;     // written before loaded is published
};

CharMapState& State() {
    static CharMapState state;
    return state;
}

bool ReadFile(const char* path, std::vector<char>* data) {
    if (path == nullptr) return false;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) return false;
    bool ok = fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? ftell(file) : -1;
    ok = size >= 0 && fseek(file, 0, SEEK_SET) == 0;
    // Grown as the bytes arrive, never by the size alone: a folder opens and seeks to a
    // huge size but gives no bytes. A file too big for memory counts as unreadable.
    try {
        char chunk[4096];
        while (ok && data->size() < static_cast<size_t>(size)) {
            const size_t got = fread(chunk, 1, sizeof chunk, file);
            if (got == 0) break;
            data->insert(data->end(), chunk, chunk + got);
        }
        ok = ok && ferror(file) == 0;
    } catch (const std::exception&) {
        ok = false;
    }
    fclose(file);
    return ok;
}

// Collects a field from pos up to the stop byte (or the end), spaces left out; pos ends on
// the stop byte or at the end.
std::string CollectField(const std::vector<char>& data, size_t* pos, char stop) {
    std::string field;
    while (*pos < data.size() && data[*pos] != stop) {
        if (data[*pos] != ' ') field += data[*pos];
        ++*pos;
    }
    return field;
}

void Parse(const std::vector<char>& data, CharMapState* state) {
    size_t pos = 0;
    unsigned short count = 0;
    while (count < kMaxEntries && pos < data.size()) {
        while (pos < data.size() && data[pos] != '{') ++pos;
        if (pos >= data.size()) break;
        ++pos;
        const std::string first = CollectField(data, &pos, ',');
        std::string second;
        if (pos < data.size()) {
            ++pos;  // the ','
            second = CollectField(data, &pos, '}');
        }
        unsigned short code = 0;
        unsigned char replacement = 0;
        if (sscanf(first.c_str(), "%hx", &code) != 1) code = 0;
        if (sscanf(second.c_str(), "%hhx", &replacement) != 1) replacement = 0;
        // A zero would cut every text at that character.
        if (replacement != 0) {
            state->codes[count] = code;
            state->replacements[count] = replacement;
            ++count;
        }
        ++pos;  // past the '}'
    }
    state->count = count;
}

}  // namespace

CSMSCharMap::CSMSCharMap(const char* path) {
    CharMapState& state = State();
    if (state.loaded.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.loaded.load(std::memory_order_relaxed)) return;
    std::vector<char> data;
    state.count = 0;
    if (ReadFile(path, &data)) Parse(data, &state);
    state.loaded.store(true, std::memory_order_release);
}

void CSMSCharMap::MapChars(unsigned short* text, int length) {
    CharMapState& state = State();
    if (text == nullptr || !state.loaded.load(std::memory_order_acquire)) return;
    const unsigned short count = state.count;
    if (count == 0) return;
    for (int i = 0; i < length; ++i) {
        for (unsigned short e = 0; e < count; ++e) {
            if (text[i] == state.codes[e]) {
                text[i] = state.replacements[e];
                break;
            }
        }
    }
}

void CSMSCharMap::ResetForTest() {
    CharMapState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.count = 0;
    state.loaded.store(false, std::memory_order_release);
}
