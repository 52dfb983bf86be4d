/*
 * Tells a dump's format by its leading bytes and unpacks 16-bit pixels to three bytes each.
 */
#include "devices/screendump.h"

int detectScreenshotFormat(const QByteArray &head)
{
    if (head.isEmpty())
        return ScreenDumpFormat::Empty;
    if (head.startsWith("BM"))
        return ScreenDumpFormat::Bmp;
    // The lengths are given because both signatures contain a zero byte, which would end a plain C
    // string.
    if (head.size() >= 4 && (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))))
        return ScreenDumpFormat::Tiff;
    return ScreenDumpFormat::Raw;
}

QByteArray rgb565ToRgb888(const QByteArray &data, int pixelCount)
{
    if (pixelCount <= 0)
        return {};
    QByteArray out(qsizetype(pixelCount) * 3, '\0');
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    const qsizetype inSize = data.size();
    char *o = out.data();
    for (qsizetype k = 0; k < pixelCount; ++k) {
        const qsizetype hi = 2 * k;
        const unsigned v = hi + 1 < inSize ? (unsigned(in[hi]) << 8) | in[hi + 1] : 0u;
        const unsigned r = (v >> 11) & 0x1f;
        const unsigned g = (v >> 5) & 0x3f;
        const unsigned b = v & 0x1f;
        // Full scale maps to 255 in each channel: 0xF800 has r = 31 and becomes 255, 0, 0.
        o[3 * k] = char(r * 255 / 31);
        o[3 * k + 1] = char(g * 255 / 63);
        o[3 * k + 2] = char(b * 255 / 31);
    }
    return out;
}
