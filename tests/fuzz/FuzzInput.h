#pragma once
// Reads the fuzzer's bytes as typed fields; past the end every field reads as zero.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace smsfuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() {
        const uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    int32_t I32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(v);
    }
    // count bytes into target, zeros past the end.
    void Bytes(void* target, size_t count) {
        const size_t n = count < Remaining() ? count : Remaining();
        if (n > 0) std::memcpy(target, m_data + m_pos, n);
        std::memset(static_cast<uint8_t*>(target) + n, 0, count - n);
        m_pos += n;
    }
    // Up to max bytes, fewer when the input ends.
    std::vector<uint8_t> Take(size_t max) {
        const size_t n = max < Remaining() ? max : Remaining();
        std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }
    // The rest as little-endian 16-bit units (an odd last byte is dropped).
    std::vector<unsigned short> RestUnits() {
        std::vector<unsigned short> out;
        while (Remaining() >= 2) out.push_back(U16());
        m_pos = m_size;
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

}  // namespace smsfuzz
