// The 5-byte header an Orvane sends before its screen pixels (width, height,
// bits per pixel), the pixels after it, and the other short register replies
// read as numbers (battery, serial number words).
#include "devices/orvane/orvaneprotocol.h"
#include "devices/screendump.h"
#include "tests/fuzz/fuzzinput.h"

#include <cmath>

using namespace orvane;

namespace {

// Larger screens are read the same way; their pixel arrays only slow the
// campaign.
constexpr int kMaxConvertedPixels = 1 << 16;

} // namespace

FUZZ_TARGET
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray header = bytes.left(kScreenHeaderBytes);

    int width = -1;
    int height = -1;
    QString error;
    const bool ok = parseScreenHeader(header, &width, &height, &error);
    if (!ok) {
        FUZZ_CHECK(width == -1 && height == -1);
        // A short header is the reader's time-out, which names itself.
        if (header.size() >= kScreenHeaderBytes)
            FUZZ_CHECK(!error.isEmpty());
    } else {
        FUZZ_CHECK(error.isEmpty());
        FUZZ_CHECK(width >= 1 && width <= kMaxScreenSide && height >= 1 && height <= kMaxScreenSide);
        FUZZ_CHECK(width == int(littleEndian(header.left(2))) && height == int(littleEndian(header.mid(2, 2))));
        FUZZ_CHECK(uint8_t(header.at(4)) == 16);
        const int pixels = width * height; // as the device reader computes it
        FUZZ_CHECK(pixels > 0 && pixels * 2 > 0);
        if (pixels <= kMaxConvertedPixels) {
            const QByteArray body = bytes.mid(kScreenHeaderBytes);
            FUZZ_CHECK(rgb565ToRgb888(body, pixels).size() == qsizetype(pixels) * 3);
        }
    }
    FUZZ_CHECK(!parseScreenHeader(header, &width, &height, nullptr) == !ok);

    const double volts = batteryVolts(bytes);
    FUZZ_CHECK(volts >= 0.0 && volts <= 65.535);
    FUZZ_CHECK((volts == 0.0) == (bytes.size() < 2 || littleEndian(bytes.left(2)) == 0));
    const uint32_t w0 = littleEndian(bytes);
    const uint32_t w1 = littleEndian(bytes.mid(4));
    const uint32_t w2 = littleEndian(bytes.mid(8));
    const QString serial = serialNumberText(w0, w1, w2);
    FUZZ_CHECK(serial.isEmpty() == (w0 == 0 && w1 == 0 && w2 == 0));
    if (!serial.isEmpty())
        FUZZ_CHECK(serial.size() == 26);
    return 0;
}
