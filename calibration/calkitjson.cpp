/*
 * Converts calibration kits to and from JSON text. Export writes one entry each for open, short,
 * load and through, all built on the same base parameters. Import groups the entries by type,
 * decides from their number whether the text holds one kit or a male and female pair, picks an
 * entry per type and turns the chosen parameter objects into a CalKit. Only the load's parasitics
 * change unit on the way.
 */
#include "calibration/calkitjson.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {

// The file keeps the load's parasitics in henry and farad, the kit in pH and pF.
constexpr double kPicoScale = 1e-12;

// Used for both writing and matching; the match is exact, including case.
const QString kOpen = QStringLiteral("Open");
const QString kShort = QStringLiteral("Short");
const QString kLoad = QStringLiteral("Load");
const QString kThrough = QStringLiteral("Through");

// A missing key, a null or a number stored as text all give the fallback, so an incomplete entry
// still yields a usable standard.
double numberOr(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

void putOffset(QJsonObject &params, const CalStandard &s)
{
    params.insert(QLatin1String("delay"), s.delay);
    params.insert(QLatin1String("loss"), s.loss);
}

void readOffset(const QJsonObject &params, CalStandard &s)
{
    s.delay = numberOr(params, "delay", 0.0);
    s.loss = numberOr(params, "loss", 0.0);
}

// Returns false so that a failing check can report and leave in one statement. The error target
// may be null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Fields shared by every exported standard. The name does not contain "female", so pickKitStandard
// would class such an entry as male.
QJsonObject kitParamsBase()
{
    QJsonObject p;
    p.insert(QLatin1String("name"), QStringLiteral("Default"));
    p.insert(QLatin1String("Z0"), 50);
    return p;
}

void appendKitStandard(QJsonArray &standards, const QString &type, const QJsonObject &params)
{
    QJsonObject entry;
    entry.insert(QLatin1String("type"), type);
    entry.insert(QLatin1String("params"), params);
    standards.append(entry);
}

// Keeps the order of the array, which pickKitStandard falls back on. Elements that are not objects
// are skipped, but an entry without "params" still counts and comes back as an empty object, later
// read as defaults.
QList<QJsonObject> collectKitStandards(const QJsonArray &standards, const QString &type)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : standards) {
        if (!v.isObject())
            continue;
        const QJsonObject entry = v.toObject();
        if (entry.value(QLatin1String("type")).toString() != type)
            continue;
        out.append(entry.value(QLatin1String("params")).toObject());
    }
    return out;
}

// Looks for the word "female" and never for "male", because "female" contains "male". The first
// entry that agrees with the wanted sex is taken.
QJsonObject pickKitStandard(const QList<QJsonObject> &entries, bool female)
{
    if (entries.isEmpty())
        return {};
    for (const QJsonObject &e : entries) {
        const bool isFemale =
            e.value(QLatin1String("name")).toString().contains(QLatin1String("female"), Qt::CaseInsensitive);
        if (isFemale == female)
            return e;
    }
    // No name decided it, so position does: of two entries "A" and "B", male gets A by name and
    // female gets B here. A lone entry serves both sexes.
    if (female && entries.size() > 1)
        return entries[1];
    return entries[0];
}

CalKit readKitStandardParams(const QJsonObject &o, const QJsonObject &s, const QJsonObject &l, const QJsonObject &t,
                             const QString &kitName)
{
    CalKit kit;
    kit.name = kitName;
    readOffset(o, kit.open);
    kit.open.C0 = numberOr(o, "C0", 0.0);
    kit.open.C1 = numberOr(o, "C1", 0.0);
    kit.open.C2 = numberOr(o, "C2", 0.0);
    kit.open.C3 = numberOr(o, "C3", 0.0);
    readOffset(s, kit.short_);
    kit.short_.L0 = numberOr(s, "L0", 0.0);
    kit.short_.L1 = numberOr(s, "L1", 0.0);
    kit.short_.L2 = numberOr(s, "L2", 0.0);
    kit.short_.L3 = numberOr(s, "L3", 0.0);
    readOffset(l, kit.load);
    kit.load.resistance = numberOr(l, "resistance", 50.0);
    // Farad to pF: 5e-14 in the file becomes 0.05 in the kit. The open and short coefficients are
    // stored in the kit's own units and are not scaled.
    kit.load.Cparallel = numberOr(l, "Cparallel", 0.0) / kPicoScale;
    kit.load.Lseries = numberOr(l, "Lseries", 0.0) / kPicoScale;
    // Only a JSON boolean is accepted; anything else gives true, the default of CalStandard.
    const QJsonValue cFirst = l.value(QLatin1String("Cfirst"));
    kit.load.Cfirst = cFirst.isBool() ? cFirst.toBool() : true;
    readOffset(t, kit.through);
    return kit;
}

QString exportCalKitJson(const CalKit &kit)
{
    QJsonArray standards;

    QJsonObject open = kitParamsBase();
    putOffset(open, kit.open);
    open.insert(QLatin1String("C0"), kit.open.C0);
    open.insert(QLatin1String("C1"), kit.open.C1);
    open.insert(QLatin1String("C2"), kit.open.C2);
    open.insert(QLatin1String("C3"), kit.open.C3);
    appendKitStandard(standards, kOpen, open);

    QJsonObject shrt = kitParamsBase();
    putOffset(shrt, kit.short_);
    shrt.insert(QLatin1String("L0"), kit.short_.L0);
    shrt.insert(QLatin1String("L1"), kit.short_.L1);
    shrt.insert(QLatin1String("L2"), kit.short_.L2);
    shrt.insert(QLatin1String("L3"), kit.short_.L3);
    appendKitStandard(standards, kShort, shrt);

    QJsonObject load = kitParamsBase();
    putOffset(load, kit.load);
    load.insert(QLatin1String("resistance"), kit.load.resistance);
    // The inverse of the scaling in readKitStandardParams; both must change together or a kit
    // would not survive export and import.
    load.insert(QLatin1String("Cparallel"), kit.load.Cparallel * kPicoScale);
    load.insert(QLatin1String("Lseries"), kit.load.Lseries * kPicoScale);
    load.insert(QLatin1String("Cfirst"), kit.load.Cfirst);
    appendKitStandard(standards, kLoad, load);

    QJsonObject through = kitParamsBase();
    putOffset(through, kit.through);
    appendKitStandard(standards, kThrough, through);

    QJsonObject root;
    // The kit name travels as the description, which is where importCalKitJson looks for the name
    // of a single kit.
    root.insert(QLatin1String("Description"), kit.name);
    root.insert(QLatin1String("Manufacturer"), QStringLiteral("Pelorix"));
    root.insert(QLatin1String("Serialnumber"), QString());
    root.insert(QLatin1String("standards"), standards);
    root.insert(QLatin1String("version"), QStringLiteral("Pelorix"));
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// Runs every check before touching a kit, so a failure leaves the targets as they were. A pair
// fills male and female and leaves single alone, so the caller has to look at hasPair to know
// which targets hold the result.
bool importCalKitJson(const QString &text, CalKit *single, CalKit *male, CalKit *female, bool *hasPair, QString *error)
{
    if (hasPair)
        *hasPair = false;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError)
        return fail(error, QStringLiteral("Not valid JSON."));
    // A root that is not an object, a missing key and a value of another type all end up as an
    // empty array here, so one test covers them.
    const QJsonArray standards = doc.object().value(QLatin1String("standards")).toArray();
    if (standards.isEmpty())
        return fail(error, QStringLiteral("Not a Keldor calibration kit (missing \"standards\")."));

    const QList<QJsonObject> opens = collectKitStandards(standards, kOpen);
    const QList<QJsonObject> shorts = collectKitStandards(standards, kShort);
    const QList<QJsonObject> loads = collectKitStandards(standards, kLoad);
    const QList<QJsonObject> throughs = collectKitStandards(standards, kThrough);
    // The through is not required.
    if (opens.isEmpty() || shorts.isEmpty() || loads.isEmpty())
        return fail(error, QStringLiteral("Calibration kit is missing OPEN / SHORT / LOAD standards."));

    // One doubled type is enough to make a pair; the types with a single entry are then shared by
    // both kits. Several throughs do not make a pair.
    const bool pair = opens.size() > 1 || shorts.size() > 1 || loads.size() > 1;
    // Only the first through is used, for both kits of a pair. Without one the empty object reads
    // as zero delay and zero loss.
    const QJsonObject through = throughs.isEmpty() ? QJsonObject() : throughs.first();
    if (pair) {
        if (male)
            *male = readKitStandardParams(pickKitStandard(opens, false), pickKitStandard(shorts, false),
                                          pickKitStandard(loads, false), through, QStringLiteral("Male"));
        if (female)
            *female = readKitStandardParams(pickKitStandard(opens, true), pickKitStandard(shorts, true),
                                            pickKitStandard(loads, true), through, QStringLiteral("Female"));
    } else if (single) {
        const QJsonValue d = doc.object().value(QLatin1String("Description"));
        // A missing or empty description gets a substitute name, so a kit exported without a name
        // comes back as "Imported kit".
        const QString name = d.isString() && !d.toString().isEmpty() ? d.toString() : QStringLiteral("Imported kit");
        *single = readKitStandardParams(opens.first(), shorts.first(), loads.first(), through, name);
    }
    if (hasPair)
        *hasPair = pair;
    // Clears a message left from an earlier attempt.
    if (error)
        error->clear();
    return true;
}
