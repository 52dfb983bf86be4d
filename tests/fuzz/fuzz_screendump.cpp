// A screen dump as a serial analyser sends it: the format told from its first
// bytes, and raw RGB565 pixels (big-endian) turned into RGB888.
#include "devices/screendump.h"
#include "tests/fuzz/fuzzinput.h"

FUZZ_TARGET
{
    FuzzInput input(data, size);
    const uint16_t count = input.u16();
    const QByteArray dump = input.rest();
    // -1 up to a few hundred pixels more than the dump holds: the largest
    // screen (480 x 320) takes longer to convert, not other paths.
    const int pixelCount = int(count % (dump.size() / 2 + 258)) - 1;

    const int format = detectScreenshotFormat(dump.left(16));
    FUZZ_CHECK(format == ScreenDumpFormat::Raw || format == ScreenDumpFormat::Bmp || format == ScreenDumpFormat::Tiff
               || format == ScreenDumpFormat::Empty);
    FUZZ_CHECK((format == ScreenDumpFormat::Empty) == dump.isEmpty());
    FUZZ_CHECK((format == ScreenDumpFormat::Bmp) == dump.startsWith("BM"));
    FUZZ_CHECK(detectScreenshotFormat(dump) == format); // the head alone decides

    const QByteArray rgb = rgb565ToRgb888(dump, pixelCount);
    if (pixelCount <= 0) {
        FUZZ_CHECK(rgb.isEmpty());
        return 0;
    }
    FUZZ_CHECK(rgb.size() == qsizetype(pixelCount) * 3);
    // Each pixel comes from its own two bytes; a pixel the dump does not
    // hold whole is black.
    const qsizetype whole = dump.size() / 2;
    for (qsizetype k : {qsizetype(0), qsizetype(pixelCount) / 2, qsizetype(pixelCount) - 1, whole - 1, whole}) {
        if (k < 0 || k >= pixelCount)
            continue;
        const QByteArray own = rgb.mid(3 * k, 3);
        if (k < whole)
            FUZZ_CHECK(rgb565ToRgb888(dump.mid(2 * k, 2), 1) == own);
        else
            FUZZ_CHECK(own == QByteArray(3, '\0'));
    }
    return 0;
}
