/*
 * Converts a SettingsProfile to a JSON object and back. The writer groups the fields into
 * sections, and the reader takes the sections apart with small typed helpers that replace a
 * missing or mistyped value by a fallback. Both sides spell the keys separately, so a key renamed
 * on one side alone raises no error: the value just reads as its fallback. Array positions carry
 * meaning, since traces, markers and chart slots are known by their index. The reader checks the
 * object's shape before it writes to the record, and after that check it cannot fail.
 */
#include "workflow/rules/settingsprofilejson.h"

#include "core/chartslots.h"
#include "core/traceformat.h"

#include <QtGlobal>
#include <cmath>
#include <limits>

namespace {

// These three match the array sizes in SettingsProfile and bound the reading loops; a larger
// number here would let a long JSON array write past the record's end.
constexpr int maxSlots = 4;
constexpr int maxTraces = 8;
constexpr int maxMarkers = 8;
constexpr int tamsPowerAutomatic = 255;
// The highest layout number; through chartLayoutSlotLimit it also bounds the chart a trace may
// name.
constexpr int maxLayout = 7;

int readInt(const QJsonObject &object, const char *key, int fallback)
{
    return jsonInt(object.value(QLatin1String(key)), fallback);
}

// A number in quotes is a string in JSON and gives the fallback, as with the other typed readers:
// nothing is converted between types.
double readDouble(const QJsonObject &object, const char *key, double fallback)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

bool readBool(const QJsonObject &object, const char *key, bool fallback)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

QString readString(const QJsonObject &object, const char *key, const QString &fallback)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

// A section that is missing or not an object reads as an empty one.
QJsonObject section(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// A missing key or a value of another type gives an empty array, so the loops over it simply do
// not run.
QJsonArray arrayOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toArray();
}

// The fallbacks are fixed numbers, not what the record held before: a profile prepared with 201
// points reads as 101 when the key is missing.
void readStimulus(const QJsonObject &s, SettingsProfile &p)
{
    p.startMHz = readDouble(s, "startMHz", 0.1);
    p.stopMHz = readDouble(s, "stopMHz", 100.0);
    p.points = readInt(s, "points", 101);
    p.mode = readInt(s, "mode", 0);
    p.avg = readInt(s, "avg", 1);
    p.cwMHz = readDouble(s, "cwMHz", 100.0);
    // The power is a level from 0 to 3 or automatic. An unknown level is not clamped but becomes
    // automatic, so 7 gives 255 and not 3.
    const int tamsPower = readInt(s, "tamsPower", tamsPowerAutomatic);
    p.tamsPower = tamsPower >= 0 && tamsPower <= 3 ? tamsPower : tamsPowerAutomatic;
    // Zero and negative bandwidths share the one value 0, which is also the default.
    const int tamsIf = readInt(s, "tamsIfBandwidthHz", 0);
    p.tamsIfBandwidthHz = tamsIf < 1 ? 0 : tamsIf;
    // These fields are clamped to the nearest end rather than reset: an orvaPowerLf of 9 reads as
    // 3, an orvaIfAverage of 0 as 1.
    p.orvaPowerLf = qBound(0, readInt(s, "orvaPowerLf", 1), 3);
    p.orvaPowerHf = qBound(0, readInt(s, "orvaPowerHf", 3), 3);
    p.orvaChannels = qBound(0, readInt(s, "orvaChannels", 0), 2);
    p.orvaIfAverage = qBound(1, readInt(s, "orvaIfAverage", 1), 80);
    p.keldPowerDbm = readDouble(s, "keldPowerDbm", -10.0);
    p.keldIfBandwidthHz = readInt(s, "keldIfBandwidthHz", 1000);
}

// A value the window cannot show reads as a missing one: a format number no
// format has, a chart no layout builds. A chart beyond the profile's own
// layout stays: the window keeps such a trace for when a larger layout
// comes back.
void readTrace(const QJsonObject &t, ProfileTraceEntry &e)
{
    // Clamped, unlike format and chart below: a channel of 5 reads as 3, whereas a format out of
    // range falls back to 0.
    e.sParam = qBound(0, readInt(t, "ch", 0), 3);
    e.format = readInt(t, "fmt", 0);
    if (e.format < 0 || e.format >= TraceFormat::Count)
        e.format = 0;
    e.chart = readInt(t, "chart", -1);
    if (e.chart < -1 || e.chart >= chartLayoutSlotLimit(maxLayout))
        e.chart = -1;
    e.colour = readString(t, "color", QString());
    e.perDiv = readDouble(t, "perDiv", 10.0);
    e.ref = readDouble(t, "ref", 0.0);
    e.refPos = readDouble(t, "refPos", 11.0);
    e.autoScale = readBool(t, "auto", true);
}

void readDisplay(const QJsonObject &d, SettingsProfile &p)
{
    // Slots beyond the array's length keep what the record held, and entries after the fourth are
    // ignored. With [3, 1] the first two slots change and the last two stay.
    const QJsonArray slotValues = arrayOf(d, "slotArr");
    for (int i = 0; i < qMin(int(slotValues.size()), maxSlots); ++i)
        p.slotArr[i] = jsonInt(slotValues.at(i), 0);
    // A missing layout leaves the record's own in place, whereas one that is present but no
    // integer reads as 1, and 12 is clamped to 7.
    const bool hasLayout = d.contains(QLatin1String("layout"));
    if (hasLayout)
        p.layout = qBound(0, readInt(d, "layout", 1), maxLayout);
    p.logX = readBool(d, "logX", false);
    p.smithReadout = readInt(d, "smithReadout", 0);
    p.smithAdmittance = readBool(d, "smithAdmittance", false);
    // An element that is no object still uses up its index and reads as a default trace, so the
    // traces after it keep their numbers. Traces the array does not reach stay as they were.
    const QJsonArray traces = arrayOf(d, "traces");
    for (int i = 0; i < qMin(int(traces.size()), maxTraces); ++i)
        readTrace(traces.at(i).toObject(), p.traces[i]);
}

// Markers the array does not reach keep their values; an element without usable keys becomes a
// marker that is off, at 0 Hz, on trace 0 and with tracking -1.
void readMarkers(const QJsonArray &markers, SettingsProfile &p)
{
    for (int i = 0; i < qMin(int(markers.size()), maxMarkers); ++i) {
        const QJsonObject m = markers.at(i).toObject();
        p.markerHz[i] = readDouble(m, "hz", 0.0);
        p.markerOn[i] = readBool(m, "on", false);
        p.markerTrace[i] = readInt(m, "trace", 0);
        p.markerTracking[i] = readInt(m, "tracking", -1);
    }
}

} // namespace

// JSON knows only doubles, so integers are recognised by value: 101.0 gives 101, while 101.5, 3e9
// and "101" give the fallback.
int jsonInt(const QJsonValue &v, int fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // The range must be tested before the cast, because converting a double that does not fit an
    // int is undefined behaviour in C++.
    if (!std::isfinite(d) || std::floor(d) != d || d < double(std::numeric_limits<int>::min())
        || d > double(std::numeric_limits<int>::max()))
        return fallback;
    return int(d);
}

QJsonArray limitPointsToJson(const LimitLine &line)
{
    QJsonArray out;
    for (const LimitPoint &point : line)
        out.append(QJsonArray{point.frequencyHz, point.value});
    return out;
}

// Order is kept and nothing is sorted. For example [[1e6, -10], [2e6], 5, ["x", -3]] gives two
// points, (1e6, -10) and (0, -3); entries after the second in a pair are ignored.
LimitLine limitPointsFromJson(const QJsonArray &array)
{
    LimitLine out;
    for (const QJsonValue &element : array) {
        const QJsonArray pair = element.toArray();
        if (pair.size() < 2)
            continue;
        LimitPoint point;
        point.frequencyHz = pair.at(0).isDouble() ? pair.at(0).toDouble() : 0.0;
        point.value = pair.at(1).isDouble() ? pair.at(1).toDouble() : 0.0;
        out.append(point);
    }
    return out;
}

QJsonObject settingsProfileToJson(const SettingsProfile &p)
{
    QJsonObject root;
    // settingsProfileFromJson does not look at this number; it knows a profile by its sections.
    root.insert(QStringLiteral("version"), 1);

    // Values are written as they stand, without clamping; the bounds are applied on reading.
    QJsonObject stimulus;
    stimulus.insert(QStringLiteral("startMHz"), p.startMHz);
    stimulus.insert(QStringLiteral("stopMHz"), p.stopMHz);
    stimulus.insert(QStringLiteral("points"), p.points);
    stimulus.insert(QStringLiteral("mode"), p.mode);
    stimulus.insert(QStringLiteral("avg"), p.avg);
    stimulus.insert(QStringLiteral("cwMHz"), p.cwMHz);
    stimulus.insert(QStringLiteral("tamsPower"), p.tamsPower);
    stimulus.insert(QStringLiteral("tamsIfBandwidthHz"), p.tamsIfBandwidthHz);
    stimulus.insert(QStringLiteral("orvaPowerLf"), p.orvaPowerLf);
    stimulus.insert(QStringLiteral("orvaPowerHf"), p.orvaPowerHf);
    stimulus.insert(QStringLiteral("orvaChannels"), p.orvaChannels);
    stimulus.insert(QStringLiteral("orvaIfAverage"), p.orvaIfAverage);
    stimulus.insert(QStringLiteral("keldPowerDbm"), p.keldPowerDbm);
    stimulus.insert(QStringLiteral("keldIfBandwidthHz"), p.keldIfBandwidthHz);
    root.insert(QStringLiteral("stimulus"), stimulus);

    QJsonObject display;
    QJsonArray slotValues;
    for (int v : p.slotArr)
        slotValues.append(v);
    display.insert(QStringLiteral("slotArr"), slotValues);
    display.insert(QStringLiteral("layout"), p.layout);
    display.insert(QStringLiteral("logX"), p.logX);
    display.insert(QStringLiteral("smithReadout"), p.smithReadout);
    display.insert(QStringLiteral("smithAdmittance"), p.smithAdmittance);
    QJsonArray traces;
    // Some keys differ from the field names: "ch" holds sParam, "fmt" the format, "color" the
    // colour and "auto" autoScale. readTrace relies on the same short names.
    for (const ProfileTraceEntry &t : p.traces) {
        QJsonObject trace;
        trace.insert(QStringLiteral("ch"), t.sParam);
        trace.insert(QStringLiteral("fmt"), t.format);
        trace.insert(QStringLiteral("chart"), t.chart);
        trace.insert(QStringLiteral("color"), t.colour);
        trace.insert(QStringLiteral("perDiv"), t.perDiv);
        trace.insert(QStringLiteral("ref"), t.ref);
        trace.insert(QStringLiteral("refPos"), t.refPos);
        trace.insert(QStringLiteral("auto"), t.autoScale);
        traces.append(trace);
    }
    display.insert(QStringLiteral("traces"), traces);
    root.insert(QStringLiteral("display"), display);

    QJsonArray markers;
    // Markers that are off are written as well, so that each keeps its index and its frequency.
    for (int i = 0; i < maxMarkers; ++i) {
        QJsonObject marker;
        marker.insert(QStringLiteral("hz"), p.markerHz[i]);
        marker.insert(QStringLiteral("on"), p.markerOn[i]);
        marker.insert(QStringLiteral("trace"), p.markerTrace[i]);
        marker.insert(QStringLiteral("tracking"), p.markerTracking[i]);
        markers.append(marker);
    }
    root.insert(QStringLiteral("markers"), markers);
    root.insert(QStringLiteral("deltaRef"), p.deltaRef);

    root.insert(QStringLiteral("measure"),
                QJsonObject{{QStringLiteral("mode"), p.measureMode}, {QStringLiteral("vf"), p.vf}});
    root.insert(QStringLiteral("files"),
                QJsonObject{{QStringLiteral("tsFormat"), p.tsFormat}, {QStringLiteral("prefix"), p.prefix}});
    root.insert(QStringLiteral("limit"),
                QJsonObject{{QStringLiteral("enabled"), p.limitEnabled},
                            {QStringLiteral("trace"), p.limitTrace},
                            {QStringLiteral("upper"), limitPointsToJson(p.limitUpper)},
                            {QStringLiteral("lower"), limitPointsToJson(p.limitLower)},
                            {QStringLiteral("unit"), p.limitUnit}});
    root.insert(QStringLiteral("autoSave"),
                QJsonObject{{QStringLiteral("on"), p.autoSaveOn}, {QStringLiteral("dir"), p.autoSaveDir}});
    root.insert(QStringLiteral("calibration"),
                QJsonObject{{QStringLiteral("apply"), p.calApply},
                            {QStringLiteral("enhanced"), p.calEnhanced},
                            {QStringLiteral("device"), p.calDevice}});
    root.insert(QStringLiteral("lang"), p.lang);
    return root;
}

// Pass a record already filled with suitable defaults: slots, layout, traces and markers absent
// from the object keep its values, while the other fields are overwritten.
bool settingsProfileFromJson(const QJsonObject &object, SettingsProfile &p, QString *error)
{
    // Both sections must be there as objects: a file of another shape would
    // read as all defaults and wipe the window.
    if (!object.value(QLatin1String("stimulus")).isObject() || !object.value(QLatin1String("display")).isObject()) {
        if (error)
            *error = QStringLiteral("Not a Pelorix settings file.");
        return false;
    }
    // From here on the record is written, so no failing check may be added below without breaking
    // the promise that a refused object leaves it untouched.
    readStimulus(section(object, "stimulus"), p);
    readDisplay(section(object, "display"), p);
    readMarkers(arrayOf(object, "markers"), p);
    p.deltaRef = readInt(object, "deltaRef", -1);

    const QJsonObject measure = section(object, "measure");
    p.measureMode = readInt(measure, "mode", 0);
    p.vf = readDouble(measure, "vf", 0.66);

    const QJsonObject files = section(object, "files");
    p.tsFormat = readInt(files, "tsFormat", 0);
    p.prefix = readString(files, "prefix", QStringLiteral("Pelorix"));

    const QJsonObject limit = section(object, "limit");
    p.limitEnabled = readBool(limit, "enabled", false);
    p.limitTrace = readInt(limit, "trace", 0);
    // The record's old lines are replaced, not extended; a missing list gives an empty line.
    p.limitUpper = limitPointsFromJson(arrayOf(limit, "upper"));
    p.limitLower = limitPointsFromJson(arrayOf(limit, "lower"));
    p.limitUnit = readString(limit, "unit", QString());

    const QJsonObject autoSave = section(object, "autoSave");
    p.autoSaveOn = readBool(autoSave, "on", false);
    p.autoSaveDir = readString(autoSave, "dir", QString());

    const QJsonObject calibration = section(object, "calibration");
    p.calApply = readBool(calibration, "apply", true);
    p.calEnhanced = readBool(calibration, "enhanced", false);
    p.calDevice = readBool(calibration, "device", false);

    // A profile without a language reads as English, whereas a new profile starts with "auto".
    p.lang = readString(object, "lang", QStringLiteral("en"));
    return true;
}
