// Shared by the fuzz targets: the check that aborts when a reader breaks what
// it promises (libFuzzer keeps the input, the corpus test fails), and a reader
// of the parameters a target takes from the front of its input.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_TARGET extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)

[[noreturn]] inline void fuzzContractBroken(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? void(0) : fuzzContractBroken(#condition, __FILE__, __LINE__))

// Takes fixed-size parameters from the front of the input; past its end every
// value is 0, so any input is a valid one.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : next(data), left(size) {}

    uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *next++;
    }
    uint16_t u16()
    {
        const uint16_t low = byte();
        return uint16_t(low | uint16_t(byte()) << 8);
    }
    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | uint32_t(u16()) << 16;
    }
    // Up to n bytes.
    QByteArray bytes(size_t n)
    {
        n = n < left ? n : left;
        const QByteArray out(reinterpret_cast<const char *>(next), qsizetype(n));
        next += n;
        left -= n;
        return out;
    }
    QByteArray rest() { return bytes(left); }
    size_t remaining() const { return left; }

private:
    const uint8_t *next;
    size_t left;
};
