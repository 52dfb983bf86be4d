// A calibration-kit file ("Keldor calkit" JSON): one kit or a male/female pair.
#include "calibration/calkitjson.h"
#include "tests/fuzz/fuzzinput.h"

#include <cmath>

namespace {

CalKit sentinelKit()
{
    CalKit kit;
    kit.name = QStringLiteral("unchanged");
    kit.load.resistance = 42.0;
    return kit;
}

bool untouched(const CalKit &kit)
{
    return kit.name == QLatin1String("unchanged") && kit.load.resistance == 42.0;
}

// Equal to the digits a file keeps. The load's parasitics are scaled on the
// way, so values near the ends of the double range, which overflow or lose
// digits there, are not compared.
bool sameValue(double a, double b)
{
    const double m = std::fabs(a);
    if (!std::isfinite(a) || !std::isfinite(b) || m > 1e280 || (m != 0.0 && m < 1e-280))
        return true;
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool sameStandard(const CalStandard &a, const CalStandard &b)
{
    return sameValue(a.C0, b.C0) && sameValue(a.C1, b.C1) && sameValue(a.C2, b.C2) && sameValue(a.C3, b.C3)
        && sameValue(a.L0, b.L0) && sameValue(a.L1, b.L1) && sameValue(a.L2, b.L2) && sameValue(a.L3, b.L3)
        && sameValue(a.resistance, b.resistance) && sameValue(a.Lseries, b.Lseries)
        && sameValue(a.Cparallel, b.Cparallel) && a.Cfirst == b.Cfirst && sameValue(a.delay, b.delay)
        && sameValue(a.loss, b.loss);
}

} // namespace

FUZZ_TARGET
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    CalKit single = sentinelKit();
    CalKit male = sentinelKit();
    CalKit female = sentinelKit();
    bool hasPair = true;
    QString error = QStringLiteral("unchanged");
    const bool ok = importCalKitJson(text, &single, &male, &female, &hasPair, &error);

    if (!ok) {
        FUZZ_CHECK(!error.isEmpty() && error != QLatin1String("unchanged"));
        FUZZ_CHECK(!hasPair);
        FUZZ_CHECK(untouched(single) && untouched(male) && untouched(female));
        return 0;
    }
    FUZZ_CHECK(error.isEmpty());
    if (hasPair) {
        FUZZ_CHECK(untouched(single));
        FUZZ_CHECK(male.name == QLatin1String("Male") && female.name == QLatin1String("Female"));
    } else {
        FUZZ_CHECK(untouched(male) && untouched(female));
        FUZZ_CHECK(!single.name.isEmpty() && !untouched(single));
    }

    // Every target may be null.
    bool pairAgain = !hasPair;
    FUZZ_CHECK(importCalKitJson(text, nullptr, nullptr, nullptr, &pairAgain, nullptr));
    FUZZ_CHECK(pairAgain == hasPair);
    FUZZ_CHECK(importCalKitJson(text, nullptr, nullptr, nullptr, nullptr, nullptr));

    // An exported kit imports as the same single kit.
    const CalKit &kit = hasPair ? female : single;
    CalKit back;
    bool backPair = true;
    QString backError;
    FUZZ_CHECK(importCalKitJson(exportCalKitJson(kit), &back, nullptr, nullptr, &backPair, &backError));
    FUZZ_CHECK(!backPair);
    FUZZ_CHECK(back.name == kit.name);
    FUZZ_CHECK(sameStandard(back.open, kit.open) && sameStandard(back.short_, kit.short_)
               && sameStandard(back.load, kit.load) && sameStandard(back.through, kit.through));
    return 0;
}
