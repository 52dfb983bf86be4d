#include "core/crc32.h"

#include <array>

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// A table per byte: the same result as the bitwise form, eight times fewer
// steps per byte on the streaming paths.
const std::array<uint32_t, 256> &crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

uint32_t crc32(QByteArrayView bytes, uint32_t seed)
{
    const auto &table = crcTable();
    uint32_t reg = ~seed;
    for (const char c : bytes)
        reg = table[(reg ^ uint8_t(c)) & 0xFFu] ^ (reg >> 8);
    return ~reg;
}
