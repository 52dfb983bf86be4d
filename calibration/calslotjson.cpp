/*
 * Turns calibration slots into JSON objects and back. Static tables pair each JSON key with a
 * pointer to the member it fills, and the writer and the reader loop over the same tables, so a
 * key listed there is handled in both directions. Complex lists travel as flat number arrays and
 * share a caller-owned success flag that is only ever lowered. The reader fills local objects,
 * checks them in stages and assigns the caller's targets last, which is what keeps a failed read
 * from leaving half a calibration behind.
 */
#include "calibration/calslotjson.h"

#include <cmath>

namespace {

const char *const kMissingTarget = "Missing calibration output target.";
const char *const kNotSlot = "Not a calibration slot file.";
const char *const kBadComplex = "Invalid complex coefficient in calibration slot.";
const char *const kBadTwelveTerm = "Invalid twelve-term calibration data.";

// Qt writes a non-finite double as null; say so explicitly so that the
// object in memory and its text agree.
QJsonValue number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

// Missing keys, nulls and strings all give the fallback. A non-finite value that number() stored
// as null therefore comes back as the fallback, not as NaN.
double numberOr(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

QJsonArray doublesToJson(const QList<double> &values)
{
    QJsonArray a;
    for (double v : values)
        a.append(number(v));
    return a;
}

// Cannot fail: an entry that is not a number becomes 0.0 instead of being dropped, so later
// entries keep their index. [1e6, null, 3e6] reads as 1e6, 0, 3e6.
QList<double> doublesFromJson(const QJsonArray &a)
{
    QList<double> out;
    out.reserve(a.size());
    for (const QJsonValue &v : a)
        out.append(v.isDouble() ? v.toDouble() : 0.0);
    return out;
}

struct CorrectionField {
    const char *key;
    double PortCorrection::*member;
};

// A key missing from the "correction" object reads as 0.0 for the whole table, which is why these
// rows carry no fallback of their own.
const CorrectionField kCorrectionFields[] = {
    {"s11Delay", &PortCorrection::s11Delay},       {"s21Delay", &PortCorrection::s21Delay},
    {"s21OffsetDb", &PortCorrection::s21OffsetDb}, {"s11DcLossDb", &PortCorrection::s11DcLossDb},
    {"s11LossDb", &PortCorrection::s11LossDb},     {"s11LossFreq", &PortCorrection::s11LossFreq},
    {"s22Delay", &PortCorrection::s22Delay},       {"s22DcLossDb", &PortCorrection::s22DcLossDb},
    {"s22LossDb", &PortCorrection::s22LossDb},     {"s22LossFreq", &PortCorrection::s22LossFreq},
};

// The fallback is used for reading only; the writer stores whatever the member holds.
struct StandardField {
    const char *key;
    double CalStandard::*member;
    double fallback;
};

// "cFirst" is the one boolean and is handled apart; it sits after "cParallel".
const StandardField kStandardFields[] = {
    {"c0", &CalStandard::C0, 0.0},
    {"c1", &CalStandard::C1, 0.0},
    {"c2", &CalStandard::C2, 0.0},
    {"c3", &CalStandard::C3, 0.0},
    {"l0", &CalStandard::L0, 0.0},
    {"l1", &CalStandard::L1, 0.0},
    {"l2", &CalStandard::L2, 0.0},
    {"l3", &CalStandard::L3, 0.0},
    {"r", &CalStandard::resistance, 50.0},
    {"lPh", &CalStandard::Lseries, 0.0},
    {"cParallel", &CalStandard::Cparallel, 0.0},
    {"delayPs", &CalStandard::delay, 0.0},
    {"loss", &CalStandard::loss, 0.0},
};

struct SlotList {
    const char *key;
    ComplexList CalSlot::*member;
};

// These keys sit at the top level of the slot object. As an absent list reads as empty without an
// error, renaming a key would make existing data lose that list silently at this stage.
const SlotList kSlotLists[] = {
    {"open", &CalSlot::open},           {"short", &CalSlot::short_},      {"load", &CalSlot::load},
    {"isolation", &CalSlot::isolation}, {"thru", &CalSlot::thru},         {"thru11", &CalSlot::thru11},
    {"stdOpen", &CalSlot::stdOpen},     {"stdShort", &CalSlot::stdShort}, {"stdLoad", &CalSlot::stdLoad},
    {"stdThru", &CalSlot::stdThru},
};

struct TermList {
    const char *key;
    ComplexList TermSet::*member;
};

// Also drives termSetFits, so a list added here becomes mandatory: it must have one entry for each
// frequency or the model is refused.
const TermList kTermLists[] = {
    {"directivity", &TermSet::directivity},
    {"sourceMatch", &TermSet::sourceMatch},
    {"reflectionTracking", &TermSet::reflectionTracking},
    {"loadMatch", &TermSet::loadMatch},
    {"transmissionTracking", &TermSet::transmissionTracking},
    {"isolation", &TermSet::isolation},
};

// Returns false in every case, so a caller can store the text and leave in one statement. A null
// `error` just drops the text.
bool setError(QString *error, const char *text)
{
    if (error)
        *error = QString::fromLatin1(text);
    return false;
}

// Each list must have exactly n entries, and no transmission tracking term may be exactly zero.
// The zero test has no tolerance: 1e-300 passes, 0 and -0.0 do not.
bool termSetFits(const TermSet &s, qsizetype n)
{
    for (const TermList &t : kTermLists) {
        if ((s.*t.member).size() != n)
            return false;
    }
    for (const std::complex<double> &v : s.transmissionTracking) {
        if (v == std::complex<double>())
            return false;
    }
    return true; // finiteness is already enforced by complexListFromJson
}

} // namespace

// Writes two numbers for each coefficient. A non-finite part becomes null, which
// complexListFromJson refuses instead of reading it as zero.
QJsonArray complexListToJson(const ComplexList &values)
{
    QJsonArray a;
    for (const std::complex<double> &v : values) {
        a.append(number(v.real()));
        a.append(number(v.imag()));
    }
    return a;
}

ComplexList complexListFromJson(const QJsonValue &value, bool &ok)
{
    // Undefined is what a lookup of an absent key gives. An explicit null is a different value: it
    // is no array, so it falls through to the next test and fails.
    if (value.isUndefined())
        return {};
    if (!value.isArray()) {
        ok = false;
        return {};
    }
    const QJsonArray a = value.toArray();
    // An odd count leaves a real part without its imaginary one. [1, 2, 3] is refused as a whole,
    // not cut to one coefficient.
    if (a.size() % 2 != 0) {
        ok = false;
        return {};
    }
    ComplexList out;
    out.reserve(a.size() / 2);
    // Steps by pairs, safe because the length is even here: [1, 2, 3, 4] gives 1+2i and 3+4i.
    for (qsizetype i = 0; i < a.size(); i += 2) {
        const QJsonValue re = a.at(i);
        const QJsonValue im = a.at(i + 1);
        // The type test catches nulls and strings. The finiteness test is still needed because a
        // QJsonValue built in memory can hold a NaN or infinite double.
        if (!re.isDouble() || !im.isDouble() || !std::isfinite(re.toDouble()) || !std::isfinite(im.toDouble())) {
            ok = false;
            return {};
        }
        out.append(std::complex<double>(re.toDouble(), im.toDouble()));
    }
    return out;
}

QJsonObject calStandardToJson(const CalStandard &s)
{
    QJsonObject o;
    for (const StandardField &f : kStandardFields) {
        o.insert(QLatin1String(f.key), number(s.*f.member));
        // The flag is a bool and cannot be a row of a table of double members, so it is written
        // along with the Cparallel row. Without that row "cFirst" would no longer be written.
        if (f.member == &CalStandard::Cparallel)
            o.insert(QLatin1String("cFirst"), s.Cfirst);
    }
    return o;
}

// An empty object is valid input: it gives zeros, a resistance of 50 and Cfirst set to true.
CalStandard calStandardFromJson(const QJsonObject &o)
{
    CalStandard s;
    for (const StandardField &f : kStandardFields)
        s.*f.member = numberOr(o, f.key, f.fallback);
    const QJsonValue cFirst = o.value(QLatin1String("cFirst"));
    s.Cfirst = cFirst.isBool() ? cFirst.toBool() : true;
    return s;
}

QJsonObject termSetToJson(const TermSet &terms)
{
    QJsonObject o;
    for (const TermList &t : kTermLists)
        o.insert(QLatin1String(t.key), complexListToJson(terms.*t.member));
    return o;
}

// Reads every list even after a bad one, since `ok` can only drop to false. The caller must set it
// to true beforehand, and may pass the same flag through several sets.
TermSet termSetFromJson(const QJsonObject &o, bool &ok)
{
    TermSet s;
    for (const TermList &t : kTermLists)
        s.*t.member = complexListFromJson(o.value(QLatin1String(t.key)), ok);
    return s;
}

QJsonObject writeCalibrationSlot(const CalSlot &slot, const PortCorrection &correction,
                                 const std::optional<TwelveTermCal> &twelveTerm)
{
    QJsonObject o;
    o.insert(QLatin1String("version"), 1);
    o.insert(QLatin1String("name"), slot.name);
    o.insert(QLatin1String("enhanced"), slot.enhanced);
    o.insert(QLatin1String("freqs"), doublesToJson(slot.freqs));
    QJsonObject kit;
    kit.insert(QLatin1String("name"), slot.kit.name);
    kit.insert(QLatin1String("open"), calStandardToJson(slot.kit.open));
    kit.insert(QLatin1String("short"), calStandardToJson(slot.kit.short_));
    kit.insert(QLatin1String("load"), calStandardToJson(slot.kit.load));
    kit.insert(QLatin1String("thru"), calStandardToJson(slot.kit.through));
    o.insert(QLatin1String("kit"), kit);
    for (const SlotList &l : kSlotLists)
        o.insert(QLatin1String(l.key), complexListToJson(slot.*l.member));
    QJsonObject corr;
    for (const CorrectionField &f : kCorrectionFields)
        corr.insert(QLatin1String(f.key), number(correction.*f.member));
    o.insert(QLatin1String("correction"), corr);
    // Without a model the key is left out, not written as null, because the reader takes the mere
    // presence of the key as a claim that a model follows.
    if (twelveTerm) {
        QJsonObject tt;
        tt.insert(QLatin1String("freqs"), doublesToJson(twelveTerm->freqs));
        // The term sets are nested objects, so their "isolation" list does not collide with the
        // slot's own list of that name.
        tt.insert(QLatin1String("forward"), termSetToJson(twelveTerm->forward));
        tt.insert(QLatin1String("reverse"), termSetToJson(twelveTerm->reverse));
        o.insert(QLatin1String("twelveTerm"), tt);
    }
    return o;
}

bool readCalibrationSlot(const QJsonObject &o, CalSlot *slotOut, PortCorrection *correctionOut, QString *error,
                         std::optional<TwelveTermCal> *twelveTermOut)
{
    if (!slotOut || !correctionOut)
        return setError(error, kMissingTarget);
    const QJsonValue freqs = o.value(QLatin1String("freqs"));
    const QJsonValue kitValue = o.value(QLatin1String("kit"));
    // An array of frequencies and a kit object are the least that marks an object as a slot. The
    // name, the enhanced flag and the correction may be absent.
    if (!freqs.isArray() || !kitValue.isObject())
        return setError(error, kNotSlot);

    CalSlot slot;
    const QJsonValue name = o.value(QLatin1String("name"));
    slot.name = name.isString() ? name.toString() : QString();
    const QJsonValue enhanced = o.value(QLatin1String("enhanced"));
    slot.enhanced = enhanced.isBool() && enhanced.toBool();
    slot.freqs = doublesFromJson(freqs.toArray());
    const QJsonObject kit = kitValue.toObject();
    const QJsonValue kitName = kit.value(QLatin1String("name"));
    slot.kit.name = kitName.isString() ? kitName.toString() : QString();
    // toObject() gives an empty object for a missing or mistyped standard, so such a standard
    // takes the defaults of calStandardFromJson and the read goes on.
    slot.kit.open = calStandardFromJson(kit.value(QLatin1String("open")).toObject());
    slot.kit.short_ = calStandardFromJson(kit.value(QLatin1String("short")).toObject());
    slot.kit.load = calStandardFromJson(kit.value(QLatin1String("load")).toObject());
    slot.kit.through = calStandardFromJson(kit.value(QLatin1String("thru")).toObject());

    // One flag covers all the lists. It has to start as true, and it is checked before validate()
    // sees lists that a failed read left empty.
    bool listsOk = true;
    for (const SlotList &l : kSlotLists)
        slot.*l.member = complexListFromJson(o.value(QLatin1String(l.key)), listsOk);
    if (!listsOk)
        return setError(error, kBadComplex);

    // A local string receives the text, so validate() gets a valid pointer even when the caller
    // passed no `error`.
    QString validateError;
    if (!slot.validate(&validateError)) {
        if (error)
            *error = validateError;
        return false;
    }

    PortCorrection correction;
    const QJsonObject corr = o.value(QLatin1String("correction")).toObject();
    for (const CorrectionField &f : kCorrectionFields)
        correction.*f.member = numberOr(corr, f.key, 0.0);

    std::optional<TwelveTermCal> model;
    // The key decides, not its type: a "twelveTerm" of null becomes an empty object with no
    // frequencies, which then fails against a slot that has some.
    if (twelveTermOut && o.contains(QLatin1String("twelveTerm"))) {
        const QJsonObject tt = o.value(QLatin1String("twelveTerm")).toObject();
        TwelveTermCal cal;
        bool ok = true;
        cal.freqs = doublesFromJson(tt.value(QLatin1String("freqs")).toArray());
        cal.forward = termSetFromJson(tt.value(QLatin1String("forward")).toObject(), ok);
        cal.reverse = termSetFromJson(tt.value(QLatin1String("reverse")).toObject(), ok);
        const qsizetype n = slot.freqs.size();
        // The model's frequencies must equal the slot's exactly, with no tolerance, because its
        // terms are matched to the slot's points by index. `ok` gathers both directions, so one
        // bad list refuses the whole model.
        if (!ok || cal.freqs != slot.freqs || !termSetFits(cal.forward, n) || !termSetFits(cal.reverse, n))
            return setError(error, kBadTwelveTerm);
        model = std::move(cal);
    }

    // All checks are done and no step below reports a failure, so the targets are set together.
    // The error text is cleared so that an earlier message does not outlive a successful read.
    if (error)
        error->clear();
    *slotOut = std::move(slot);
    *correctionOut = correction;
    // Assigned even when no model was found, so a caller that reuses its variable gets an empty
    // optional and not the model of an earlier slot.
    if (twelveTermOut)
        *twelveTermOut = std::move(model);
    return true;
}
