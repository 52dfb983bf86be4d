// A typed frequency (parseFrequencyText), as pasted or typed into a field.
#include "core/valuetext.h"
#include "tests/fuzz/fuzzinput.h"

#include <cmath>

FUZZ_TARGET
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    bool ok = true;
    const double hz = parseFrequencyText(text, &ok);
    if (ok)
        FUZZ_CHECK(std::isfinite(hz));
    else
        FUZZ_CHECK(hz == 0.0);

    // ok may be null; surrounding white space and the case of plain letters
    // do not matter.
    const double same = parseFrequencyText(text, nullptr);
    FUZZ_CHECK(same == hz || (std::isnan(same) && std::isnan(hz)));
    bool spacedOk = !ok;
    const double spaced = parseFrequencyText(QStringLiteral(" \t") + text + QStringLiteral(" "), &spacedOk);
    FUZZ_CHECK(spacedOk == ok && spaced == hz);

    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        for (const QString &cased : {text.toUpper(), text.toLower()}) {
            bool casedOk = !ok;
            const double value = parseFrequencyText(cased, &casedOk);
            FUZZ_CHECK(casedOk == ok && value == hz);
        }
    }
    return 0;
}
