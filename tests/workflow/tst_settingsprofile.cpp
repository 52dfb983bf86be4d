// Settings profiles as JSON and the settings store, without a window: the
// reader's key table with its defaults and bounds, the rejection of what is no
// profile, a round trip through the text, the upgrade of older default trace
// tables, and the store's reading (active family, skipped members, the older
// single-profile form, damaged text), writing and small operations.
#include "core/traceformat.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/settingsprofilejson.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/storage/settingsstore.h"

#include <QJsonDocument>
#include <QtTest>
#include <cmath>

namespace {

// The stored numbers of the families a store holds, in order.
QList<int> familyNumbers(const SettingsStore &store)
{
    QList<int> numbers;
    // The tests compare the result with a literal list, so the order of keys() matters:
    // storeRoundTrip sets family 0 and then 2 in a store that already holds 1, and expects 0, 1,
    // 2.
    for (const DeviceKind family : store.profiles.keys())
        numbers.append(StoredFamily::number(family));
    return numbers;
}

// Malformed JSON ends the whole run instead of returning an empty object. An empty object is
// itself a valid input here (the reader rejects it), so a typo in a row could otherwise pass as
// the expected rejection.
QJsonObject objectOf(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json);
    return doc.object();
}

// The record a reader starts from: Tamsel defaults with values that differ
// from every reader default, so that "kept" and "defaulted" can be told apart.
SettingsProfile startRecord()
{
    // Each value set below has a different counterpart in the reader: a layout of the wrong type
    // reads as 1, a missing lang as "en". If 5 or "ja" comes back, the reader left the record
    // alone.
    SettingsProfile p = settingsProfileDefaults(DeviceKind::Tamsel);
    p.layout = 5;
    p.slotArr = {{3, 3, 3, 3}};
    p.lang = QStringLiteral("ja");
    return p;
}

// Looks a field up by name, so that one table can hold rows for fields of different types. Traces
// and markers are flattened to one string, which lets a row check all the parts of an entry
// together.
QVariant field(const SettingsProfile &p, const QString &name)
{
    const QHash<QString, std::function<QVariant(const SettingsProfile &)>> fields = {
        {"startMHz", [](const SettingsProfile &p) { return QVariant(p.startMHz); }},
        {"stopMHz", [](const SettingsProfile &p) { return QVariant(p.stopMHz); }},
        {"points", [](const SettingsProfile &p) { return QVariant(p.points); }},
        {"cwMHz", [](const SettingsProfile &p) { return QVariant(p.cwMHz); }},
        {"tamsPower", [](const SettingsProfile &p) { return QVariant(p.tamsPower); }},
        {"tamsIfBandwidthHz", [](const SettingsProfile &p) { return QVariant(p.tamsIfBandwidthHz); }},
        {"orvaPowerLf", [](const SettingsProfile &p) { return QVariant(p.orvaPowerLf); }},
        {"orvaChannels", [](const SettingsProfile &p) { return QVariant(p.orvaChannels); }},
        {"orvaIfAverage", [](const SettingsProfile &p) { return QVariant(p.orvaIfAverage); }},
        {"keldIfBandwidthHz", [](const SettingsProfile &p) { return QVariant(p.keldIfBandwidthHz); }},
        {"layout", [](const SettingsProfile &p) { return QVariant(p.layout); }},
        {"slotArr",
         [](const SettingsProfile &p) {
             return QVariant(
                 QStringLiteral("%1,%2,%3,%4").arg(p.slotArr[0]).arg(p.slotArr[1]).arg(p.slotArr[2]).arg(p.slotArr[3]));
         }},
        {"tr1",
         [](const SettingsProfile &p) {
             // The order is parameter, format, chart, colour, per division, reference, reference
             // position, autoscale. An empty colour leaves two spaces in a row, as in "0 0 -1  10
             // 0 11 1", and the flag prints as 1 or 0.
             const ProfileTraceEntry &t = p.traces[0];
             return QVariant(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                                 .arg(t.sParam)
                                 .arg(t.format)
                                 .arg(t.chart)
                                 .arg(t.colour)
                                 .arg(t.perDiv)
                                 .arg(t.ref)
                                 .arg(t.refPos)
                                 .arg(t.autoScale));
         }},
        {"marker1",
         [](const SettingsProfile &p) {
             // The frequency goes through the default number format of arg(), so 1e6 appears as
             // "1e+06" in the expected strings.
             return QVariant(QStringLiteral("%1 %2 %3 %4")
                                 .arg(p.markerHz[0])
                                 .arg(p.markerOn[0])
                                 .arg(p.markerTrace[0])
                                 .arg(p.markerTracking[0]));
         }},
        {"deltaRef", [](const SettingsProfile &p) { return QVariant(p.deltaRef); }},
        {"vf", [](const SettingsProfile &p) { return QVariant(p.vf); }},
        {"prefix", [](const SettingsProfile &p) { return QVariant(p.prefix); }},
        {"calApply", [](const SettingsProfile &p) { return QVariant(p.calApply); }},
        {"lang", [](const SettingsProfile &p) { return QVariant(p.lang); }},
    };
    // A name that is not in the table yields an empty std::function, and calling that throws. A
    // new row for another field therefore needs an entry above first.
    return fields.value(name)(p);
}

// A profile far from every default.
SettingsProfile unusualProfile()
{
    // The bounded values stay inside the reader's limits (orvaIfAverage is 40 with a limit of 80,
    // layout 6 with a limit of 7), because roundTrip expects them back unchanged. Keep a new field
    // within its bounds and away from its default, or a lost key would go unnoticed.
    SettingsProfile p = settingsProfileDefaults(DeviceKind::Keldor);
    p.startMHz = 12.5;
    p.stopMHz = 1234.25;
    p.points = 1601;
    p.mode = 1;
    p.avg = 4;
    p.cwMHz = 145.5;
    p.tamsPower = 2;
    p.tamsIfBandwidthHz = 500;
    p.orvaPowerLf = 0;
    p.orvaPowerHf = 2;
    p.orvaChannels = 1;
    p.orvaIfAverage = 40;
    p.keldPowerDbm = -22.5;
    p.keldIfBandwidthHz = 10000;
    p.slotArr = {{2, 1, 3, 0}};
    p.layout = 6;
    p.smithReadout = 3;
    p.smithAdmittance = true;
    p.traces[3] = {3, TraceFormat::Phase, 2, QStringLiteral("#123456"), 22.5, -3.25, 4.5, false};
    p.logX = true;
    p.markerHz[2] = 433.92e6;
    p.markerOn[2] = true;
    p.markerTrace[2] = 5;
    p.markerTracking[2] = 4;
    p.deltaRef = 2;
    p.measureMode = 6;
    p.vf = 0.82;
    p.tsFormat = 2;
    p.prefix = QStringLiteral("Antenne Süd");
    p.limitEnabled = true;
    p.limitTrace = 3;
    p.limitUpper = {{1e6, -3.0}, {2e6, -6.5}};
    p.limitLower = {{5e5, -40.0}};
    p.autoSaveOn = true;
    p.autoSaveDir = QStringLiteral("/tmp/Messungen");
    p.calApply = false;
    p.calEnhanced = true;
    p.calDevice = true;
    p.lang = QStringLiteral("de");
    return p;
}

// Two records count as equal when the writer produces the same JSON for both. A field added to the
// record takes part in these comparisons only once settingsProfileToJson writes it.
bool sameProfile(const SettingsProfile &a, const SettingsProfile &b)
{
    return settingsProfileToJson(a) == settingsProfileToJson(b);
}

// Reading starts from a default-built record and not from the original, so a key that the writer
// or the reader drops shows up as a difference.
SettingsProfile readBack(const QByteArray &text)
{
    SettingsProfile p;
    settingsProfileFromJson(QJsonDocument::fromJson(text).object(), p);
    return p;
}

} // namespace

// Most tests come in pairs: Qt Test calls the slot once for each row of the function with the same
// name plus _data, and QFETCH picks the columns by name. Both names have to be changed together.
class TestSettingsProfile : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a JSON text, one field and the value that field must have after the text was
    // read over startRecord().
    void readerKeyTable_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected");
        // Qt Test checks that what is streamed into a row has the type of its column, so the
        // lambda converts the plain literals to the column types in one place.
        auto row = [](const char *tag, const char *json, const char *name, const QVariant &expected) {
            QTest::newRow(tag) << QByteArray(json) << QString::fromLatin1(name) << expected;
        };
        // Empty sections: every key takes its missing-key value, whatever the record held.
        row("stimulus {} start", R"({"stimulus":{},"display":{}})", "startMHz", 0.1);
        row("stimulus {} stop", R"({"stimulus":{},"display":{}})", "stopMHz", 100.0);
        row("stimulus {} points", R"({"stimulus":{},"display":{}})", "points", 101);
        row("stimulus {} cw", R"({"stimulus":{},"display":{}})", "cwMHz", 100.0);
        // Layout and slotArr differ from the keys above: when they are absent the record's value
        // stays, here 5. A layout that is present with the wrong type does not stay but becomes 1,
        // as the "layout text" row shows.
        row("missing layout kept", R"({"stimulus":{},"display":{}})", "layout", 5);
        row("missing slotArr kept", R"({"stimulus":{},"display":{}})", "slotArr", QStringLiteral("3,3,3,3"));
        row("missing lang is en", R"({"stimulus":{},"display":{}})", "lang", QStringLiteral("en"));
        row("missing prefix", R"({"stimulus":{},"display":{}})", "prefix", QStringLiteral("Pelorix"));
        // Integers must be integral numbers that fit 32 bits.
        row("points 201.5", R"({"stimulus":{"points":201.5},"display":{}})", "points", 101);
        row("points text", R"({"stimulus":{"points":"201"},"display":{}})", "points", 101);
        // 4294967297 is 2^32 + 1. Cut down to 32 bits it would read as 1, so the expected 101
        // shows that the number is refused and not truncated.
        row("points beyond 32 bits", R"({"stimulus":{"points":4294967297},"display":{}})", "points", 101);
        row("points 401", R"({"stimulus":{"points":401},"display":{}})", "points", 401);
        // The reader puts no lower bound on the point count: any code that uses the count has to
        // allow for a negative one.
        row("points negative stored", R"({"stimulus":{"points":-4},"display":{}})", "points", -4);
        // Bounds.
        row("tamsPower 3", R"({"stimulus":{"tamsPower":3},"display":{}})", "tamsPower", 3);
        // Out of range on either side gives 255, not the nearest bound. This differs from
        // orvaPowerLf below, where 9 is pulled back to 3.
        row("tamsPower 4", R"({"stimulus":{"tamsPower":4},"display":{}})", "tamsPower", 255);
        row("tamsPower -1", R"({"stimulus":{"tamsPower":-1},"display":{}})", "tamsPower", 255);
        // The value in the text is -7; 0 in the row's name is the result, since a negative
        // bandwidth is raised to 0.
        row("tamsIf 0", R"({"stimulus":{"tamsIfBandwidthHz":-7},"display":{}})", "tamsIfBandwidthHz", 0);
        row("tamsIf 500", R"({"stimulus":{"tamsIfBandwidthHz":500},"display":{}})", "tamsIfBandwidthHz", 500);
        row("orvaPowerLf 9", R"({"stimulus":{"orvaPowerLf":9},"display":{}})", "orvaPowerLf", 3);
        row("orvaChannels 5", R"({"stimulus":{"orvaChannels":5},"display":{}})", "orvaChannels", 2);
        // This one is clamped at both ends: 0 becomes 1 and 200 becomes 80.
        row("orvaIfAverage 0", R"({"stimulus":{"orvaIfAverage":0},"display":{}})", "orvaIfAverage", 1);
        row("orvaIfAverage 200", R"({"stimulus":{"orvaIfAverage":200},"display":{}})", "orvaIfAverage", 80);
        // A fraction is not rounded; 1.5 gives 1000 and neither 1 nor 2.
        row("keldIf float", R"({"stimulus":{"keldIfBandwidthHz":1.5},"display":{}})", "keldIfBandwidthHz", 1000);
        row("layout 9", R"({"stimulus":{},"display":{"layout":9}})", "layout", 7);
        row("layout -2", R"({"stimulus":{},"display":{"layout":-2}})", "layout", 0);
        row("layout text", R"({"stimulus":{},"display":{"layout":"x"}})", "layout", 1);
        // Three rules in one row: entry 0 is read as 2, entry 1 is no integer and becomes 0, and
        // entries 2 and 3 are not reached by the array, so they keep the 3 of startRecord().
        row("slotArr short, non-integer", R"({"stimulus":{},"display":{"slotArr":[2,"a"]}})", "slotArr",
            QStringLiteral("2,0,3,3"));
        // Entries past the fourth are ignored; the array does not have to have the exact length.
        row("slotArr long", R"({"stimulus":{},"display":{"slotArr":[1,2,3,4,5,6]}})", "slotArr",
            QStringLiteral("1,2,3,4"));
        // Traces and markers.
        // A format or chart the window cannot show reads as a missing key.
        row("trace ch 7, fmt 99", R"({"stimulus":{},"display":{"traces":[{"ch":7,"fmt":99}]}})", "tr1",
            QStringLiteral("3 0 -1  10 0 11 1"));
        // 26 is still accepted, in contrast to the 99 above. When formats are added or removed,
        // this row and the one above guard the limit.
        row("trace fmt 26", R"({"stimulus":{},"display":{"traces":[{"fmt":26}]}})", "tr1",
            QStringLiteral("0 26 -1  10 0 11 1"));
        row("trace fmt -1", R"({"stimulus":{},"display":{"traces":[{"fmt":-1}]}})", "tr1",
            QStringLiteral("0 0 -1  10 0 11 1"));
        // The window keeps a trace beyond a smaller layout for a larger one.
        row("trace chart past a one-chart layout", R"({"stimulus":{},"display":{"layout":0,"traces":[{"chart":1}]}})",
            "tr1", QStringLiteral("0 0 1  10 0 11 1"));
        row("trace chart in a two-chart layout", R"({"stimulus":{},"display":{"layout":2,"traces":[{"chart":1}]}})",
            "tr1", QStringLiteral("0 0 1  10 0 11 1"));
        // Layout 7 is the highest the reader accepts, and chart 4 is refused even there. Together
        // with the next row this sets the accepted charts at 0 to 3, whatever the layout is.
        row("trace chart 4", R"({"stimulus":{},"display":{"layout":7,"traces":[{"chart":4}]}})", "tr1",
            QStringLiteral("0 0 -1  10 0 11 1"));
        row("trace chart 3 without a layout", R"({"stimulus":{},"display":{"traces":[{"chart":3}]}})", "tr1",
            QStringLiteral("0 0 3  10 0 11 1"));
        row("trace chart -2", R"({"stimulus":{},"display":{"layout":7,"traces":[{"chart":-2}]}})", "tr1",
            QStringLiteral("0 0 -1  10 0 11 1"));
        // An entry that is no object reads like an empty object: the trace takes the missing-key
        // values instead of keeping what the record held.
        row("trace not an object", R"({"stimulus":{},"display":{"traces":[5]}})", "tr1",
            QStringLiteral("0 0 -1  10 0 11 1"));
        // The two raw strings join into one JSON text. Every key differs from its missing-key
        // value, so a key read under the wrong name would show.
        row("trace read",
            R"({"stimulus":{},"display":{"traces":[{"ch":1,"fmt":1,"chart":2,"color":"#010203",)"
            R"("perDiv":2.5,"ref":-1,"refPos":3,"auto":false}]}})",
            "tr1", QStringLiteral("1 1 2 #010203 2.5 -1 3 0"));
        row("marker read", R"({"stimulus":{},"display":{},"markers":[{"hz":1e6,"on":true,"trace":2,"tracking":3}]})",
            "marker1", QStringLiteral("1e+06 1 2 3"));
        // Nothing is converted between types: the text "x" gives 0 Hz, the number 1 does not count
        // as true, and 1.5 is no trace number and gives 0. The absent tracking key gives -1.
        row("marker wrong types", R"({"stimulus":{},"display":{},"markers":[{"hz":"x","on":1,"trace":1.5}]})",
            "marker1", QStringLiteral("0 0 0 -1"));
        // Top level and the small sections.
        row("deltaRef", R"({"stimulus":{},"display":{},"deltaRef":3})", "deltaRef", 3);
        // A section of the wrong type counts as empty, so the file is still accepted and vf takes
        // its missing-key value. Only stimulus and display are required to be objects.
        row("measure not an object", R"({"stimulus":{},"display":{},"measure":5})", "vf", 0.66);
        row("prefix read", R"({"stimulus":{},"display":{},"files":{"prefix":"../p"}})", "prefix",
            QStringLiteral("../p"));
        // The text "no" is not interpreted; anything but a boolean gives the missing-key value,
        // which is true.
        row("calibration apply text", R"({"stimulus":{},"display":{},"calibration":{"apply":"no"}})", "calApply", true);
        row("lang read", R"({"stimulus":{},"display":{},"lang":"fr"})", "lang", QStringLiteral("fr"));
    }

    void readerKeyTable()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        SettingsProfile p = startRecord();
        // The marker text shows that a successful read does not write to the error argument, not
        // even to clear it. A caller therefore has to go by the return value.
        QString error = QStringLiteral("untouched");
        QVERIFY(settingsProfileFromJson(objectOf(json.constData()), p, &error));
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(field(p, name), expected);
    }

    // An array entry that is present replaces the whole trace or marker, with missing-key values
    // where it says nothing; places past the end of the array keep the record's values. Three
    // empty traces thus reset traces 0 to 2 and leave 3, and one empty marker leaves marker 1 at
    // 7e6.
    void readerKeepsWhatArraysDoNotReach()
    {
        SettingsProfile p = startRecord();
        p.traces[3].colour = QStringLiteral("#abcdef");
        p.markerHz[1] = 7e6;
        QVERIFY(
            settingsProfileFromJson(objectOf(R"({"stimulus":{},"display":{"traces":[{},{},{}]},"markers":[{}]})"), p));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(p.traces[i].chart, -1);
        QCOMPARE(p.traces[3].colour, QStringLiteral("#abcdef"));
        // The start record takes its traces from the Tamsel defaults, so an untouched trace must
        // still have the chart from there.
        QCOMPARE(p.traces[3].chart, settingsProfileDefaults(DeviceKind::Tamsel).traces[3].chart);
        QCOMPARE(p.markerOn[0], false);
        QCOMPARE(p.markerHz[1], 7e6);
    }

    // Six items go in and four points come out: [2e6] is too short and "x" is no array, so both
    // are dropped. [3e6,-6,0] keeps its first two numbers, and ["y",2] stays as a point at 0 Hz,
    // because a wrong type inside a pair reads as 0.
    void limitPointRule()
    {
        const LimitLine line = limitPointsFromJson(
            objectOf(R"({"a":[[1e6,-3],[2e6],[3e6,-6,0],"x",["y",2],[4e6,-1]]})").value(QStringLiteral("a")).toArray());
        QCOMPARE(line.size(), 4);
        QCOMPARE(line[0].frequencyHz, 1e6);
        QCOMPARE(line[0].value, -3.0);
        QCOMPARE(line[1].frequencyHz, 3e6);
        QCOMPARE(line[1].value, -6.0);
        QCOMPARE(line[2].frequencyHz, 0.0);
        QCOMPARE(line[2].value, 2.0);
        QCOMPARE(line[3].frequencyHz, 4e6); // order kept, not sorted
        QCOMPARE(limitPointsToJson(line).at(0).toArray(), (QJsonArray{1e6, -3.0}));
    }

    // A profile needs both stimulus and display, and both must be objects. A whole store is
    // refused as well, since its sections lie one level deeper, under the family numbers.
    void notASettingsFile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("stimulus only") << QByteArray(R"({"version":1,"stimulus":{}})");
        QTest::newRow("display only") << QByteArray(R"({"display":{}})");
        QTest::newRow("empty") << QByteArray("{}");
        QTest::newRow("a store") << QByteArray(R"({"version":2,"active":1,"profiles":{}})");
        QTest::newRow("stimulus a number, display text") << QByteArray(R"({"stimulus":5,"display":"x"})");
        QTest::newRow("stimulus an array") << QByteArray(R"({"stimulus":[],"display":{}})");
        QTest::newRow("display null") << QByteArray(R"({"stimulus":{},"display":null})");
    }

    void notASettingsFile()
    {
        QFETCH(QByteArray, json);
        // The record starts with unusual values, so that a reader which wrote some fields before
        // it noticed the problem would be caught. Callers can pass their live profile and rely on
        // it being unchanged after a false return.
        const SettingsProfile before = unusualProfile();
        SettingsProfile p = before;
        QString error;
        QVERIFY(!settingsProfileFromJson(objectOf(json.constData()), p, &error));
        QCOMPARE(error, QStringLiteral("Not a Pelorix settings file."));
        QVERIFY(sameProfile(p, before));
        // The error argument is optional on the failing path too.
        QVERIFY(!settingsProfileFromJson(objectOf(json.constData()), p, nullptr));
        QVERIFY(sameProfile(p, before));
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("compact") << int(QJsonDocument::Compact);
        QTest::newRow("indented") << int(QJsonDocument::Indented);
    }

    void roundTrip()
    {
        QFETCH(int, format);
        const SettingsProfile original = unusualProfile();
        const QByteArray text =
            QJsonDocument(settingsProfileToJson(original)).toJson(QJsonDocument::JsonFormat(format));
        const SettingsProfile back = readBack(text);
        QVERIFY2(sameProfile(back, original), text.constData());
        // sameProfile sends both sides through the writer, so a few fields are also checked
        // directly. The prefix has a letter outside ASCII and covers the text encoding.
        QCOMPARE(back.prefix, QStringLiteral("Antenne Süd"));
        QCOMPARE(back.limitUpper.size(), 2);
        QCOMPARE(back.limitUpper[1].value, -6.5);
    }

    // The writer does not correct values; bounds are applied on reading. JSON has no NaN or
    // infinity, and Qt writes null for them, so vf and startMHz come back with their missing-key
    // values, 0.66 and 0.1.
    void roundTripBoundsAndNonFinite()
    {
        SettingsProfile p = unusualProfile();
        p.orvaIfAverage = 500; // written as held, read back bounded
        p.vf = std::nan("");
        p.startMHz = HUGE_VAL;
        const QJsonObject written = settingsProfileToJson(p);
        QCOMPARE(written.value(QStringLiteral("stimulus")).toObject().value(QStringLiteral("orvaIfAverage")).toInt(),
                 500);
        const SettingsProfile back = readBack(QJsonDocument(written).toJson(QJsonDocument::Compact));
        QCOMPARE(back.orvaIfAverage, 80);
        QCOMPARE(back.vf, 0.66);
        QCOMPARE(back.startMHz, 0.1);
    }

    // Pins the shape of the written text. QJsonObject returns its keys sorted, hence the
    // alphabetical lists, and a new key means changing the matching list or count here.
    void writerWritesEveryKey()
    {
        const QJsonObject o = settingsProfileToJson(SettingsProfile());
        QCOMPARE(o.keys(),
                 (QStringList{"autoSave", "calibration", "deltaRef", "display", "files", "lang", "limit", "markers",
                              "measure", "stimulus", "version"}));
        QCOMPARE(o.value(QStringLiteral("version")).toInt(), 1);
        QCOMPARE(o.value(QStringLiteral("stimulus")).toObject().size(), 14);
        const QJsonObject display = o.value(QStringLiteral("display")).toObject();
        QCOMPARE(display.value(QStringLiteral("slotArr")).toArray().size(), 4);
        QCOMPARE(display.value(QStringLiteral("traces")).toArray().size(), 8);
        QCOMPARE(display.value(QStringLiteral("traces")).toArray().at(0).toObject().keys(),
                 (QStringList{"auto", "ch", "chart", "color", "fmt", "perDiv", "ref", "refPos"}));
        QCOMPARE(o.value(QStringLiteral("markers")).toArray().size(), 8);
        // A default-built record writes "auto", whereas a file without the key reads as "en". The
        // writer must therefore always write lang, or the choice would change on the next read.
        QCOMPARE(o.value(QStringLiteral("lang")).toString(), QStringLiteral("auto"));
    }

    // The upgrade replaces a trace table only if it matches another family's default table or the
    // old mixed one. Colours do not count in that match, but a single trace on another chart does,
    // since the table is then the user's own.
    void legacyTraceUpgrade_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("startTable"); // family whose defaults start the traces; 9: the old mixed table
        QTest::addColumn<bool>("recolour");
        QTest::addColumn<bool>("moveOne");
        QTest::addColumn<bool>("changed");
        QTest::newRow("Orvane showing Keldor's") << 1 << 2 << false << false << true;
        QTest::newRow("Orvane showing Keldor's, other colours") << 1 << 2 << true << false << true;
        QTest::newRow("Keldor showing Tamsel's") << 2 << 0 << false << false << true;
        QTest::newRow("Tamsel showing the mixed table") << 0 << 9 << false << false << true;
        QTest::newRow("Keldor showing the mixed table") << 2 << 9 << false << false << true;
        // A table that already matches the family's own stays as it is, colours included.
        // Replacing it would lose the colours the user chose.
        QTest::newRow("Orvane's own, other colours") << 1 << 1 << true << false << false;
        // Tamsel and Orvane have the same default traces, so this is the family's own table again
        // and nothing changes.
        QTest::newRow("Tamsel showing Orvane's (same table)") << 0 << 1 << true << false << false;
        QTest::newRow("one trace moved") << 1 << 2 << false << true << false;
    }

    void legacyTraceUpgrade()
    {
        QFETCH(int, family);
        QFETCH(int, startTable);
        QFETCH(bool, recolour);
        QFETCH(bool, moveOne);
        QFETCH(bool, changed);
        SettingsProfile p = unusualProfile();
        // Number 9 is no family. The mixed table is built from the Tamsel defaults, with the last
        // two of the eight traces overwritten below.
        p.traces = settingsProfileDefaults(StoredFamily::fromNumber(startTable == 9 ? 0 : startTable)).traces;
        if (startTable == 9) {
            p.traces[6].sParam = 2;
            p.traces[6].format = TraceFormat::LogMag;
            p.traces[6].chart = 0;
            p.traces[7].sParam = 3;
            p.traces[7].format = TraceFormat::Smith;
            p.traces[7].chart = 1;
        }
        if (recolour) {
            for (ProfileTraceEntry &t : p.traces)
                t.colour = QStringLiteral("#010101");
        }
        // One trace on another chart is enough to make the table the user's own, so no upgrade may
        // follow.
        if (moveOne)
            p.traces[1].chart = 3;
        // The copy has to be taken after the edits above and before the upgrade; it stands for the
        // record as it was loaded.
        const SettingsProfile before = p;
        QCOMPARE(upgradeLegacyTracePalette(&p, StoredFamily::fromNumber(family)), changed);
        // Only the traces may change, and they change to the full default table with its colours.
        // The unusual values in all other fields must survive the upgrade.
        SettingsProfile expected = before;
        if (changed)
            expected.traces = settingsProfileDefaults(StoredFamily::fromNumber(family)).traces;
        QVERIFY(sameProfile(p, expected));
    }

    void legacyTraceUpgradeOfNothing() { QVERIFY(!upgradeLegacyTracePalette(nullptr, StoredFamily::fromNumber(1))); }

    // Defaults for no known family are Orvane's, although StoredFamily::number gives such a kind
    // the Tamsel's 0. The two rules are separate, so do not derive one from the other.
    void defaultsOfAnUnknownFamily()
    {
        const SettingsProfile p = settingsProfileDefaults(DeviceKind::None);
        QCOMPARE(p.startMHz, 10.0);
        QCOMPARE(p.stopMHz, 6300.0);
        QVERIFY(sameProfile(p, settingsProfileDefaults(DeviceKind::Orvane)));
    }

    // The stored numbers of the families: what every file and key holds.
    void storedFamilyNumbers_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("family"); // DeviceKind read back
        QTest::addColumn<bool>("valid");
        QTest::newRow("-1 clamps to Tamsel") << -1 << int(DeviceKind::Tamsel) << false;
        QTest::newRow("0 Tamsel") << 0 << int(DeviceKind::Tamsel) << true;
        QTest::newRow("1 Orvane") << 1 << int(DeviceKind::Orvane) << true;
        QTest::newRow("2 Keldor") << 2 << int(DeviceKind::Keldor) << true;
        QTest::newRow("3 clamps to Keldor") << 3 << int(DeviceKind::Keldor) << false;
    }

    // fromNumber returns a family for numbers out of range too, by clamping; only isNumber tells
    // whether the number was a real one. The way back is checked for valid rows only, because 3
    // becomes Keldor and Keldor is stored as 2.
    void storedFamilyNumbers()
    {
        QFETCH(int, number);
        QFETCH(int, family);
        QFETCH(bool, valid);
        QCOMPARE(int(StoredFamily::fromNumber(number)), family);
        QCOMPARE(StoredFamily::isNumber(number), valid);
        if (valid)
            QCOMPARE(StoredFamily::number(DeviceKind(family)), number);
    }

    // Kinds without a profile of their own are stored as the Tamsel, as a
    // device of no known family always was.
    void kindsWithoutAProfile()
    {
        for (const DeviceKind kind : {DeviceKind::None, DeviceKind::Simulator}) {
            QCOMPARE(StoredFamily::number(kind), 0);
            QCOMPARE(int(StoredFamily::owning(kind)), int(DeviceKind::Tamsel));
        }
    }

    // The store.

    void storeFromEmptyText()
    {
        // Empty text means a first start: the result is the Orvane defaults, and the fallback
        // profile is not used even though it has points. Text that is present but unreadable does
        // use the fallback, see storeOlderForms.
        const SettingsStore store = readSettingsStore(QByteArray(), unusualProfile());
        QCOMPARE(store.version, 2);
        QCOMPARE(StoredFamily::number(store.active), 1);
        QCOMPARE(familyNumbers(store), QList<int>{1});
        QVERIFY(sameProfile(store.profiles.value(StoredFamily::fromNumber(1)),
                            settingsProfileDefaults(StoredFamily::fromNumber(1))));
    }

    void storeActiveFixUps_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("active");
        QTest::addColumn<QList<int>>("families");
        const QByteArray p = R"({"stimulus":{"points":301},"display":{}})";
        // The active family has no profile in the store, so the choice moves to the one that is
        // there. After reading, active always has to name a stored profile.
        QTest::newRow("active family missing")
            << (R"({"version":2,"active":2,"profiles":{"0":)" + p + "}}") << 0 << QList<int>{0};
        // An active number out of range is clamped before it is looked up: 7 becomes 2 and, in the
        // next row, -1 becomes 0.
        QTest::newRow("active 7") << (R"({"version":2,"active":7,"profiles":{"0":)" + p + R"(,"2":)" + p + "}}") << 2
                                  << QList<int>{0, 2};
        QTest::newRow("active -1") << (R"({"version":2,"active":-1,"profiles":{"0":)" + p + R"(,"2":)" + p + "}}") << 0
                                   << QList<int>{0, 2};
        // Without the key the active family is 1. The row also has version 3, which is read like
        // version 2 and reported as 2.
        QTest::newRow("active missing") << (R"({"version":3,"profiles":{"1":)" + p + R"(,"2":)" + p + "}}") << 1
                                        << QList<int>{1, 2};
        // The text "2" is no integer, so it counts as missing and gives 1; family 1 is not stored,
        // and the choice moves on to 2.
        QTest::newRow("active not an integer")
            << (R"({"version":2,"active":"2","profiles":{"2":)" + p + "}}") << 2 << QList<int>{2};
        // Member names are not clamped as active is: "3", "x" and "-1" are skipped. "0" is a valid
        // name, but its profile has no display and is refused, so only 2 remains and becomes
        // active.
        QTest::newRow("bad members skipped") << (R"({"version":2,"active":0,"profiles":{"3":)" + p + R"(,"x":)" + p
                                                 + R"(,"-1":)" + p + R"(,"0":{"stimulus":{}},"2":)" + p + "}}")
                                             << 2 << QList<int>{2};
    }

    void storeActiveFixUps()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, active);
        QFETCH(QList<int>, families);
        const SettingsStore store = readSettingsStore(json, SettingsProfile());
        QCOMPARE(store.version, 2);
        QCOMPARE(StoredFamily::number(store.active), active);
        QCOMPARE(familyNumbers(store), families);
        for (int f : families) {
            // 301 is in none of the reader's missing-key values, so it shows that the member's own
            // text was read.
            QCOMPARE(store.profiles.value(StoredFamily::fromNumber(f)).points, 301);
            // Unread keys come from that family's defaults.
            QCOMPARE(store.profiles.value(StoredFamily::fromNumber(f)).traces[1].sParam,
                     settingsProfileDefaults(StoredFamily::fromNumber(f)).traces[1].sParam);
        }
    }

    // Neither member can be used: 5 is no family number, and the profile under 0 has no stimulus.
    // The store then starts as for empty text, with the Orvane defaults and not with the fallback
    // passed in.
    void storeWithNoReadableMemberIsInitial()
    {
        const SettingsStore store = readSettingsStore(
            R"({"version":2,"active":0,"profiles":{"5":{"stimulus":{},"display":{}},"0":{"display":{}}}})",
            unusualProfile());
        QCOMPARE(StoredFamily::number(store.active), 1);
        QCOMPARE(familyNumbers(store), QList<int>{1});
        QVERIFY(sameProfile(store.profiles.value(StoredFamily::fromNumber(1)),
                            settingsProfileDefaults(StoredFamily::fromNumber(1))));
    }

    void storeOlderForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fallbackHasPoints");
        QTest::addColumn<QString>("expect"); // "read", "fallback" or "defaults"
        // Serves both as a complete text and as a member under "profiles", so the rows differ only
        // in where the profile stands.
        const QByteArray bare = R"({"version":1,"stimulus":{"points":777},"display":{},"lang":"pl"})";
        QTest::newRow("single profile") << bare << true << "read";
        // With version 1 the profiles member is not read, and at the top level there is no
        // stimulus or display. The text is thus neither a store nor a single profile, and the
        // fallback is used.
        QTest::newRow("version 1 with profiles")
            << QByteArray(R"({"version":1,"profiles":{"1":)" + bare + "}}") << true << "fallback";
        QTest::newRow("version 1, fallback without points")
            << QByteArray(R"({"version":1,"profiles":{"1":)" + bare + "}}") << false << "defaults";
        QTest::newRow("no JSON, fallback without points") << QByteArray("settings!") << false << "defaults";
        QTest::newRow("no JSON") << QByteArray("settings!") << true << "fallback";
        QTest::newRow("top level array") << QByteArray("[1,2]") << true << "fallback";
    }

    void storeOlderForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fallbackHasPoints);
        QFETCH(QString, expect);
        // A point count of 0 marks a fallback that holds nothing useful; the family defaults are
        // then taken in its place.
        SettingsProfile fallback = unusualProfile();
        if (!fallbackHasPoints)
            fallback.points = 0;
        const SettingsStore store = readSettingsStore(text, fallback);
        QCOMPARE(store.version, 2);
        // Whichever way the profile was found, it ends up as family 1 and as the only one in the
        // store.
        QCOMPARE(StoredFamily::number(store.active), 1);
        QCOMPARE(familyNumbers(store), QList<int>{1});
        const SettingsProfile &p = store.profiles.value(StoredFamily::fromNumber(1));
        if (expect == QLatin1String("read")) {
            QCOMPARE(p.points, 777);
            QCOMPARE(p.lang, QStringLiteral("pl"));
            // 100 is the reader's missing-key value; the Orvane defaults have 6300. The traces on
            // the next line do come from those defaults, because the text has no traces array.
            QCOMPARE(p.stopMHz, 100.0);                          // read by the profile rules
            QCOMPARE(p.traces[1].format, int(TraceFormat::Swr)); // from the Orvane defaults
        } else if (expect == QLatin1String("fallback")) {
            QVERIFY(sameProfile(p, fallback));
        } else {
            QVERIFY(sameProfile(p, settingsProfileDefaults(StoredFamily::fromNumber(1))));
        }
    }

    void storeRoundTrip()
    {
        SettingsStore store;
        store.setActive(StoredFamily::fromNumber(0), unusualProfile());
        SettingsProfile keldor = settingsProfileDefaults(StoredFamily::fromNumber(2));
        keldor.points = 11;
        store.setActive(StoredFamily::fromNumber(2), keldor);
        // Assigning active directly only moves the choice. setActive would also store a profile
        // for the family and overwrite the one set above.
        store.active = DeviceKind::Tamsel;
        const QByteArray text = store.toJson();
        // The text must be compact: no line breaks and no space after a key's colon. The sorted
        // keys put active first and version last, which the next two checks rely on.
        QVERIFY(!text.contains('\n') && !text.contains("\": "));
        QVERIFY(text.startsWith(R"({"active":0,"profiles":{"0":)"));
        QVERIFY(text.endsWith(R"("version":2})"));
        const SettingsStore back = readSettingsStore(text, SettingsProfile());
        QCOMPARE(StoredFamily::number(back.active), 0);
        // Family 1 was not set in this test; it is there because a new store already holds it.
        QCOMPARE(familyNumbers(back), (QList<int>{0, 1, 2}));
        for (int f : {0, 1, 2})
            QVERIFY(sameProfile(back.profiles.value(StoredFamily::fromNumber(f)),
                                store.profiles.value(StoredFamily::fromNumber(f))));
    }

    // The numbers out of range go through fromNumber, so 5 and 9 act as Keldor and -1 as Tamsel.
    // setActive both stores the profile and makes its family the active one.
    void storeOperations()
    {
        SettingsStore store;
        store.setActive(StoredFamily::fromNumber(5), unusualProfile());
        QCOMPARE(StoredFamily::number(store.active), 2);
        QVERIFY(store.profiles.contains(StoredFamily::fromNumber(2)));
        store.setActive(StoredFamily::fromNumber(-1), SettingsProfile());
        QCOMPARE(StoredFamily::number(store.active), 0);
        QVERIFY(store.profiles.contains(StoredFamily::fromNumber(0)));
        store.active = StoredFamily::fromNumber(9);
        QVERIFY(store.toJson().contains(R"("active":2)"));

        SettingsStore empty;
        empty.profiles.clear();
        const SettingsProfile current = unusualProfile();
        // A family without a stored profile gets its defaults, but language, file prefix and
        // autosave folder are carried over from the current profile, as they belong to the user
        // and not to the device.
        const SettingsProfile reset = empty.profileFor(StoredFamily::fromNumber(1), current);
        SettingsProfile expected = settingsProfileDefaults(StoredFamily::fromNumber(1));
        expected.lang = current.lang;
        expected.prefix = current.prefix;
        expected.autoSaveDir = current.autoSaveDir;
        QVERIFY(sameProfile(reset, expected));
        // Asking for a profile must not add one to the store.
        QVERIFY(empty.profiles.isEmpty());
        // 7 clamps to family 2, which is stored, so that profile comes back as it is and the
        // current one passed in plays no part.
        QCOMPARE(store.profileFor(StoredFamily::fromNumber(7), SettingsProfile()).points, unusualProfile().points);

        // Back to the initial state: families 0 and 2 are dropped, and only family 1 remains, as
        // the active one.
        store.reset();
        QCOMPARE(StoredFamily::number(store.active), 1);
        QCOMPARE(familyNumbers(store), QList<int>{1});
    }
};

// Runs on a QCoreApplication, so no display is needed; code under test that used fonts or widgets
// would not work here.
QTEST_GUILESS_MAIN(TestSettingsProfile)
#include "tst_settingsprofile.moc"
