// Calibration kit files: export, import of single kits and male/female
// pairs, unit conversion of the load parasitics, refusals.
#include "calibration/calkitjson.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace {

// PELORIX_TEST_DATA has to be a string literal, because it is joined to "/calkit/" at compile
// time. A missing file ends the whole run through qFatal: QVERIFY returns without a value and so
// cannot be used in a function that returns a string.
QString fixture(const char *name)
{
    QFile f(QStringLiteral(PELORIX_TEST_DATA "/calkit/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QString::fromUtf8(f.readAll());
}

// The limit is relative for expected values above 1 and a fixed 1e-12 below that: for b = 1000 a
// difference of 1e-9 passes. The second argument is the expected value, as it sets the scale.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b));
}

// The delays and losses differ between the four standards, so one that is written to or read from
// the wrong standard shows up in the round trip. The load's Cfirst is false because true is the
// default, which a lost field would fall back to.
CalKit sampleKit()
{
    CalKit k;
    k.name = QStringLiteral("Bench kit");
    k.open.C0 = 49.43;
    k.open.C1 = -310.13;
    k.open.C2 = 23.17;
    k.open.C3 = -0.16;
    k.open.delay = 29.24;
    k.open.loss = 2.2;
    k.short_.L0 = 2.08;
    k.short_.L1 = -140.0;
    k.short_.L2 = 42.0;
    k.short_.L3 = -3.3;
    k.short_.delay = 31.79;
    k.short_.loss = 2.36;
    k.load.resistance = 50.1;
    k.load.Lseries = 70.0;
    k.load.Cparallel = 2.2;
    k.load.Cfirst = false;
    k.load.delay = 1.5;
    k.load.loss = 0.4;
    k.through.delay = 55.5;
    k.through.loss = 1.25;
    // Fields the file does not carry: must come back as fresh-kit defaults.
    k.open.L0 = 9.0;
    k.open.resistance = 7.0;
    k.short_.C0 = 9.0;
    k.load.C0 = 9.0;
    k.through.C0 = 9.0;
    k.through.Cfirst = false;
    return k;
}

} // namespace

// The import calls pass their targets in the order single kit, male, female, pair flag, error
// text. A file gives either a single kit or a pair, and the flag tells which.
class TestCalKitJson : public QObject {
    Q_OBJECT
private slots:
    void exportLayout();
    void roundTrip();
    void emptyNameImportsAsImportedKit();
    void unitConversion();
    void pairs_data();
    void pairs();
    void twoThroughsUseTheFirst();
    void noThrough();
    void refusals_data();
    void refusals();
    void nullTargets();
};

void TestCalKitJson::exportLayout()
{
    const QJsonObject root = QJsonDocument::fromJson(exportCalKitJson(sampleKit()).toUtf8()).object();
    QCOMPARE(root.value("Description").toString(), QStringLiteral("Bench kit"));
    QCOMPARE(root.value("Manufacturer").toString(), QStringLiteral("Pelorix"));
    // The type is checked first because toString() also gives an empty string for a key that is
    // absent.
    QVERIFY(root.value("Serialnumber").isString());
    QCOMPARE(root.value("Serialnumber").toString(), QString());
    QCOMPARE(root.value("version").toString(), QStringLiteral("Pelorix"));
    const QJsonArray standards = root.value("standards").toArray();
    QCOMPARE(standards.size(), 4);
    const QStringList types{"Open", "Short", "Load", "Through"};
    // keys() returns the names sorted, capitals before small letters, so a new member has to be
    // put at its sorted place here and not where the exporter writes it. The lists follow the
    // order of types.
    const QList<QStringList> members{{"C0", "C1", "C2", "C3", "Z0", "delay", "loss", "name"},
                                     {"L0", "L1", "L2", "L3", "Z0", "delay", "loss", "name"},
                                     {"Cfirst", "Cparallel", "Lseries", "Z0", "delay", "loss", "name", "resistance"},
                                     {"Z0", "delay", "loss", "name"}};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject entry = standards[i].toObject();
        QCOMPARE(entry.value("type").toString(), types[i]);
        const QJsonObject params = entry.value("params").toObject();
        QCOMPARE(params.keys(), members[i]);
        QCOMPARE(params.value("name").toString(), QStringLiteral("Default"));
        QCOMPARE(params.value("Z0").toVariant().typeId(), QMetaType::LongLong); // the integer 50
        QCOMPARE(params.value("Z0").toInt(), 50);
    }
    const QJsonObject load = standards[2].toObject().value("params").toObject();
    QVERIFY(near(load.value("Cparallel").toDouble(), 2.2e-12));
    QVERIFY(near(load.value("Lseries").toDouble(), 70e-12));
    // The default of true makes an absent Cfirst fail; only a stored false passes.
    QCOMPARE(load.value("Cfirst").toBool(true), false);
    QVERIFY(exportCalKitJson(sampleKit()).contains(QLatin1String("\n    "))); // indented
    // This pins the text itself: 2.2 scaled to farads lands on the double next to 2.2e-12 and has
    // to be written with all its digits. Scaling by another route, such as a division, can round
    // differently and change the text.
    QVERIFY(exportCalKitJson(sampleKit()).contains(QLatin1String("2.2000000000000003e-12")));
}

void TestCalKitJson::roundTrip()
{
    const CalKit in = sampleKit();
    CalKit out;
    // Starts as true so that the check for false shows that the import sets the flag for a single
    // kit.
    bool pair = true;
    QString error = QStringLiteral("stale");
    QVERIFY(importCalKitJson(exportCalKitJson(in), &out, nullptr, nullptr, &pair, &error));
    QVERIFY(!pair);
    QCOMPARE(out.name, in.name);
    // These values are stored in the kit's own units and have to come back unchanged. The load's
    // Lseries and Cparallel are scaled on the way out and in, which is why they are compared with
    // near().
    QCOMPARE(out.open.C0, in.open.C0);
    QCOMPARE(out.open.C1, in.open.C1);
    QCOMPARE(out.open.C2, in.open.C2);
    QCOMPARE(out.open.C3, in.open.C3);
    QCOMPARE(out.short_.L0, in.short_.L0);
    QCOMPARE(out.short_.L1, in.short_.L1);
    QCOMPARE(out.short_.L2, in.short_.L2);
    QCOMPARE(out.short_.L3, in.short_.L3);
    QCOMPARE(out.load.resistance, in.load.resistance);
    QCOMPARE(out.load.Cfirst, in.load.Cfirst);
    QVERIFY(near(out.load.Lseries, in.load.Lseries));     // via H and back
    QVERIFY(near(out.load.Cparallel, in.load.Cparallel)); // 2.2 pF -> 2.2000000000000003e-12 -> 2.2
    for (auto s : {&CalKit::open, &CalKit::short_, &CalKit::load, &CalKit::through}) {
        QCOMPARE((out.*s).delay, (in.*s).delay);
        QCOMPARE((out.*s).loss, (in.*s).loss);
    }
    // sampleKit() sets these fields to values the file has no place for. Finding the defaults of a
    // new standard shows that the import starts from a fresh one: through.Cfirst goes in as false
    // and comes back as true.
    const CalStandard fresh;
    QCOMPARE(out.open.L0, fresh.L0);
    QCOMPARE(out.open.resistance, fresh.resistance);
    QCOMPARE(out.short_.C0, fresh.C0);
    QCOMPARE(out.load.C0, fresh.C0);
    QCOMPARE(out.through.C0, fresh.C0);
    QVERIFY(out.through.Cfirst);
}

// The import does not leave the name empty: it puts its own in place of an empty description.
void TestCalKitJson::emptyNameImportsAsImportedKit()
{
    CalKit k = sampleKit();
    k.name.clear();
    CalKit out;
    QVERIFY(importCalKitJson(exportCalKitJson(k), &out, nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(out.name, QStringLiteral("Imported kit"));
}

void TestCalKitJson::unitConversion()
{
    CalKit out;
    bool pair = true;
    // Changing the type of the female open leaves one open in the file, so the pair file is read
    // as a single kit. It also shows that an entry of unknown type is passed over and not refused.
    // The replacement depends on the exact spacing in the fixture; if it finds nothing, the file
    // stays a pair and the next check fails.
    QVERIFY(importCalKitJson(fixture("male_female_pair.calkit")
                                 .replace("\"Open\", \"params\": {\"name\": \"Open Female\"",
                                          "\"Ignored\", \"params\": {\"name\": \"Open Female\""),
                             &out, nullptr, nullptr, &pair, nullptr));
    QVERIFY(!pair);
    QCOMPARE(out.name, QStringLiteral("Pair kit"));
    QVERIFY(near(out.load.Lseries, 1000.0)); // 1e-9 H is 1000 pH
    QCOMPARE(out.load.resistance, 49.5);
    QCOMPARE(out.through.delay, 60.0);
    CalKit half;
    half.load.Cparallel = 0.5;
    const QJsonObject root = QJsonDocument::fromJson(exportCalKitJson(half).toUtf8()).object();
    const double written =
        root.value("standards").toArray()[2].toObject().value("params").toObject().value("Cparallel").toDouble();
    QVERIFY(near(written, 5e-13));
}

// C0 and L0 serve as markers that tell which standard ended up in which kit. The male open has 10
// and the female one 20 whichever comes first in the file, and the word "female" counts in any
// case. With neither open named female, the kits are still told apart: 1 goes to male and 2 to
// female.
void TestCalKitJson::pairs_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("maleOpenC0");
    QTest::addColumn<double>("femaleOpenC0");
    QTest::addColumn<double>("maleShortL0");
    QTest::addColumn<double>("femaleShortL0");
    QTest::addRow("named female second") << "male_female_pair.calkit" << 10.0 << 20.0 << 5.0 << 5.0;
    QTest::addRow("FEMALE in capitals first") << "female_in_capitals_first.calkit" << 10.0 << 20.0 << 1.0 << 2.0;
    QTest::addRow("neither named female") << "two_unnamed_opens.calkit" << 1.0 << 2.0 << 0.0 << 0.0;
}

void TestCalKitJson::pairs()
{
    QFETCH(QString, file);
    QFETCH(double, maleOpenC0);
    QFETCH(double, femaleOpenC0);
    QFETCH(double, maleShortL0);
    QFETCH(double, femaleShortL0);
    // The single kit is filled beforehand so that its unchanged name shows that a pair leaves it
    // alone.
    CalKit single = sampleKit(), male, female;
    bool pair = false;
    QString error;
    QVERIFY(importCalKitJson(fixture(file.toLatin1().constData()), &single, &male, &female, &pair, &error));
    QVERIFY(pair);
    QCOMPARE(error, QString());
    QCOMPARE(single.name, sampleKit().name); // not written for a pair
    QCOMPARE(male.name, QStringLiteral("Male"));
    QCOMPARE(female.name, QStringLiteral("Female"));
    QCOMPARE(male.open.C0, maleOpenC0);
    QCOMPARE(female.open.C0, femaleOpenC0);
    QCOMPARE(male.short_.L0, maleShortL0);
    QCOMPARE(female.short_.L0, femaleShortL0);
    // Both halves of a pair must agree on the load and the through.
    QCOMPARE(male.load.resistance, female.load.resistance);
    QCOMPARE(male.through.delay, female.through.delay);
}

void TestCalKitJson::twoThroughsUseTheFirst()
{
    CalKit out;
    bool pair = true;
    QVERIFY(importCalKitJson(fixture("two_throughs.calkit"), &out, nullptr, nullptr, &pair, nullptr));
    QVERIFY(!pair);
    QCOMPARE(out.through.delay, 11.0);
    QCOMPARE(out.through.loss, 0.5);
    QVERIFY(!out.load.Cfirst);
    QVERIFY(near(out.load.Cparallel, 0.5));
}

void TestCalKitJson::noThrough()
{
    // The target starts with a through delay of 55.5, a load of 50.1 ohm and Cfirst false. Getting
    // 0, 50 and true back shows that an import replaces the whole kit and does not merge into it.
    CalKit out = sampleKit();
    QVERIFY(importCalKitJson(fixture("no_through.calkit"), &out, nullptr, nullptr, nullptr, nullptr));
    QCOMPARE(out.name, QStringLiteral("Imported kit"));
    QCOMPARE(out.through.delay, 0.0);
    QCOMPARE(out.through.loss, 0.0);
    QCOMPARE(out.load.resistance, 50.0);
    QVERIFY(out.load.Cfirst);
}

// The rows follow three stages: text that does not parse, JSON without a filled "standards" array,
// and a list that lacks a required standard. The messages are compared in full, so a change of
// wording in the importer has to be made here too.
void TestCalKitJson::refusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString notKit = QStringLiteral("Not a Keldor calibration kit (missing \"standards\").");
    const QString incomplete = QStringLiteral("Calibration kit is missing OPEN / SHORT / LOAD standards.");
    QTest::addRow("trailing comma") << fixture("trailing_comma.calkit") << "Not valid JSON.";
    // The first 80 characters end before the outer object is closed, so the parser refuses them.
    QTest::addRow("truncated") << exportCalKitJson(sampleKit()).left(80) << "Not valid JSON.";
    QTest::addRow("not JSON") << "Open 1 2 3"
                              << "Not valid JSON.";
    // This text is valid JSON, so the refusal has to be about the missing kit and not about the
    // syntax.
    QTest::addRow("top-level array") << "[{\"standards\": []}]" << notKit;
    QTest::addRow("empty standards") << "{\"standards\": []}" << notKit;
    QTest::addRow("no standards") << "{\"Description\": \"x\"}" << notKit;
    QTest::addRow("standards an object") << "{\"standards\": {\"type\": \"Open\"}}" << notKit;
    // Type names are matched with their capitals, unlike the word "female" in a standard's name.
    QTest::addRow("lower-case types") << fixture("lowercase_types.calkit") << incomplete;
    // A through does not make up for the absent load. The reverse is allowed: noThrough() imports
    // a kit that has no through.
    QTest::addRow("no load")
        << "{\"standards\": [{\"type\": \"Open\"}, {\"type\": \"Short\"}, {\"type\": \"Through\"}]}" << incomplete;
}

void TestCalKitJson::refusals()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    const CalKit before = sampleKit();
    // All three targets hold known values, and samples of them are compared afterwards: a refused
    // file must not leave a half-written kit. The flag starts as true because a refusal has to
    // reset it as well.
    CalKit single = before, male = before, female = before;
    bool pair = true;
    QString error;
    QVERIFY(!importCalKitJson(text, &single, &male, &female, &pair, &error));
    QCOMPARE(error, message);
    QVERIFY(!pair);
    for (const CalKit *k : {&single, &male, &female}) {
        QCOMPARE(k->name, before.name);
        QCOMPARE(k->open.C0, before.open.C0);
        QCOMPARE(k->load.Lseries, before.load.Lseries);
    }
}

// Every output may be null, and the return value still tells success from refusal. The last call
// asks for the female kit alone, which must be filled although there is nowhere to put the male
// one.
void TestCalKitJson::nullTargets()
{
    QVERIFY(importCalKitJson(fixture("male_female_pair.calkit"), nullptr, nullptr, nullptr, nullptr, nullptr));
    QVERIFY(!importCalKitJson(QStringLiteral("{"), nullptr, nullptr, nullptr, nullptr, nullptr));
    CalKit female;
    bool pair = false;
    QVERIFY(importCalKitJson(fixture("male_female_pair.calkit"), nullptr, nullptr, &female, &pair, nullptr));
    QVERIFY(pair);
    QCOMPARE(female.open.delay, 31.0);
}

QTEST_GUILESS_MAIN(TestCalKitJson)
#include "tst_calkitjson.moc"
