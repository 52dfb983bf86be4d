// Calibration-slot JSON: round trips of every field, defaults for absent or
// mistyped members, refusals that leave every target as it was.
#include "calibration/calslotjson.h"

#include <QFile>
#include <QJsonDocument>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <functional>

using cd = std::complex<double>;

namespace {

// The parse error is dropped, so text that does not parse reaches the reader as an object without
// members. The refusal rows for broken files rely on this: they expect the same message as the row
// with an empty object.
QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object(); // not JSON: an empty object, as callers pass it
}

// The data directory is a macro that must expand to a string literal, since it is joined to
// "/calslot/" at compile time.
QJsonObject fixture(const char *name)
{
    QFile f(QStringLiteral(PELORIX_TEST_DATA "/calslot/") + QLatin1String(name));
    // qFatal ends the whole test program, so a wrong data path cannot pass for a refusal by the
    // reader.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return parse(f.readAll());
}

CalStandard fullStandard(double base)
{
    CalStandard s;
    double v = base;
    // A number added to CalStandard has to be added to this list and to sameStandard, or the round
    // trip will not notice when it is lost.
    for (double CalStandard::*f :
         {&CalStandard::C0, &CalStandard::C1, &CalStandard::C2, &CalStandard::C3, &CalStandard::L0, &CalStandard::L1,
          &CalStandard::L2, &CalStandard::L3, &CalStandard::resistance, &CalStandard::Lseries, &CalStandard::Cparallel,
          &CalStandard::delay, &CalStandard::loss})
        s.*f = (v += 1.1) / 3.0;
    // The default is true, as the mistyped-member test shows, so false proves that the flag was
    // really stored and read.
    s.Cfirst = false;
    return s;
}

// Returns equal contents on each call. Tests therefore compare a result with a fresh fullSlot()
// instead of keeping the original.
CalSlot fullSlot()
{
    CalSlot s;
    // The accented letter takes the name through UTF-8 encoding and back in the round trip.
    s.name = QStringLiteral("Bench \u00e9 slot");
    // The grid must be positive and rising, and its length of three fixes the length of the lists
    // filled below.
    s.freqs = {1e6, 2.5e6, 1.23456789e9};
    s.enhanced = true;
    s.kit.name = QStringLiteral("Kit 7");
    s.kit.open = fullStandard(0.0);
    s.kit.short_ = fullStandard(10.0);
    s.kit.load = fullStandard(20.0);
    s.kit.through = fullStandard(30.0);
    // The first pair is (0.1 / 7, -0.1 / 3) and the next uses v = 0.47. Thirty different values
    // with unlike real and imaginary parts reveal swapped lists, shifted points and exchanged
    // parts.
    double v = 0.1;
    for (ComplexList *l : {&s.open, &s.short_, &s.load, &s.isolation, &s.thru, &s.thru11, &s.stdOpen, &s.stdShort,
                           &s.stdLoad, &s.stdThru}) {
        for (int i = 0; i < 3; ++i) {
            l->append(cd(v / 7.0, -v / 3.0));
            v += 0.37;
        }
    }
    return s;
}

// No two values are equal and none is zero, so a member stored under another's key, or left at a
// zero default, fails the comparison.
PortCorrection fullCorrection()
{
    PortCorrection p;
    p.s11Delay = 1.5e-11;
    p.s21Delay = -2.25e-10;
    p.s21OffsetDb = 0.3;
    p.s11DcLossDb = 0.05;
    p.s11LossDb = 0.7;
    p.s11LossFreq = 3e9;
    p.s22Delay = 4e-12;
    p.s22DcLossDb = 0.01;
    p.s22LossDb = 1.9;
    p.s22LossFreq = 6e9;
    return p;
}

// Three points match the grid of fullModel. The base tells the forward set from the reverse one,
// and none of the values passed is zero, because the reader refuses a model with a zero in its
// transmission tracking.
TermSet fullTerms(double base)
{
    TermSet t;
    for (int i = 0; i < 3; ++i)
        t.appendPoint(cd(base + i, 0.1), cd(0.2, base), cd(1.0, -0.1 * i), cd(0.05, 0.0), cd(0.9, base * i),
                      cd(1e-4, -2e-4));
    return t;
}

TwelveTermCal fullModel()
{
    TwelveTermCal m;
    // The model's grid has to equal the slot's exactly, so it is taken from there; a last point 1
    // Hz higher is already refused in the rows below.
    m.freqs = fullSlot().freqs;
    m.forward = fullTerms(0.01);
    m.reverse = fullTerms(0.02);
    return m;
}

// Compares with == and no tolerance: a double written to JSON text must come back as the same
// double.
bool sameStandard(const CalStandard &a, const CalStandard &b)
{
    return a.C0 == b.C0 && a.C1 == b.C1 && a.C2 == b.C2 && a.C3 == b.C3 && a.L0 == b.L0 && a.L1 == b.L1 && a.L2 == b.L2
        && a.L3 == b.L3 && a.resistance == b.resistance && a.Lseries == b.Lseries && a.Cparallel == b.Cparallel
        && a.Cfirst == b.Cfirst && a.delay == b.delay && a.loss == b.loss;
}

bool sameSlot(const CalSlot &a, const CalSlot &b)
{
    return a.name == b.name && a.freqs == b.freqs && a.enhanced == b.enhanced && a.kit.name == b.kit.name
        && sameStandard(a.kit.open, b.kit.open) && sameStandard(a.kit.short_, b.kit.short_)
        && sameStandard(a.kit.load, b.kit.load) && sameStandard(a.kit.through, b.kit.through) && a.open == b.open
        && a.short_ == b.short_ && a.load == b.load && a.isolation == b.isolation && a.thru == b.thru
        && a.thru11 == b.thru11 && a.stdOpen == b.stdOpen && a.stdShort == b.stdShort && a.stdLoad == b.stdLoad
        && a.stdThru == b.stdThru;
}

bool sameCorrection(const PortCorrection &a, const PortCorrection &b)
{
    // Compares bytes, so 0.0 and -0.0 count as different. This works as long as the struct holds
    // plain numbers without padding; a string or other owning member would need a comparison field
    // by field.
    return std::memcmp(&a, &b, sizeof(PortCorrection)) == 0;
}

bool sameTerms(const TermSet &a, const TermSet &b)
{
    return a.directivity == b.directivity && a.sourceMatch == b.sourceMatch
        && a.reflectionTracking == b.reflectionTracking && a.loadMatch == b.loadMatch
        && a.transmissionTracking == b.transmissionTracking && a.isolation == b.isolation;
}

bool sameModel(const std::optional<TwelveTermCal> &a, const std::optional<TwelveTermCal> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are known to agree on having a value here, so testing a alone is enough; two
    // empty models are equal.
    return !a || (a->freqs == b->freqs && sameTerms(a->forward, b->forward) && sameTerms(a->reverse, b->reverse));
}

// The object comes in by value, so a row can change one member while the object shared by the
// other rows stays as it was.
QJsonObject withMember(QJsonObject o, const QString &key, const QJsonValue &v)
{
    o.insert(key, v);
    return o;
}

// Takes the twelveTerm member of a valid written slot, lets the caller spoil it and puts it into
// the given slot. The rest of the model stays valid, so a refusal can be traced to the edit.
QJsonObject withTwelveTerm(const QJsonObject &slot, const std::function<void(QJsonObject &)> &edit)
{
    QJsonObject tt = writeCalibrationSlot(fullSlot(), {}, fullModel()).value("twelveTerm").toObject();
    edit(tt);
    return withMember(slot, QStringLiteral("twelveTerm"), tt);
}

} // namespace

class TestCalSlotJson : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void absentTwelveTermEmptiesTarget();
    void minimalSlotDefaults();
    void mistypedMembersReadAsDefaults();
    void versionIsNotRead_data();
    void versionIsNotRead();
    void nonFiniteValuesOnWrite();
    void refusals_data();
    void refusals();
    void missingTargets();
    void twelveTermIgnoredWithoutTarget();
};

void TestCalSlotJson::roundTrip_data()
{
    QTest::addColumn<bool>("withModel");
    QTest::addColumn<int>("format");
    // The format travels as an int, which needs no metatype of its own, and is cast back in
    // roundTrip.
    QTest::addRow("indented with model") << true << int(QJsonDocument::Indented);
    QTest::addRow("compact with model") << true << int(QJsonDocument::Compact);
    QTest::addRow("indented without model") << false << int(QJsonDocument::Indented);
}

void TestCalSlotJson::roundTrip()
{
    QFETCH(bool, withModel);
    QFETCH(int, format);
    const CalSlot slot = fullSlot();
    const PortCorrection pc = fullCorrection();
    const std::optional<TwelveTermCal> model = withModel ? std::optional<TwelveTermCal>(fullModel()) : std::nullopt;
    const QJsonObject written = writeCalibrationSlot(slot, pc, model);
    QCOMPARE(written.value("version").toInt(), 1);
    // Without a model the key is left out altogether, not written as null.
    QCOMPARE(written.contains("twelveTerm"), withModel);
    // Thirteen numbers plus Cfirst. A member added to the writer changes this count and points to
    // the helpers above, which must learn it too.
    QCOMPARE(written.value("kit").toObject().value("open").toObject().keys().size(), 14);
    const QByteArray text = QJsonDocument(written).toJson(QJsonDocument::JsonFormat(format));

    CalSlot readSlot;
    PortCorrection readPc;
    std::optional<TwelveTermCal> readModel;
    // Starting with old text shows that a successful read clears the error.
    QString error = QStringLiteral("stale");
    // The object is read back from text, not passed on directly, so number formatting and
    // character encoding are part of the check.
    QVERIFY(readCalibrationSlot(parse(text), &readSlot, &readPc, &error, &readModel));
    QCOMPARE(error, QString());
    QVERIFY(sameSlot(readSlot, slot));
    QVERIFY(sameCorrection(readPc, pc));
    QVERIFY(sameModel(readModel, model));
}

void TestCalSlotJson::absentTwelveTermEmptiesTarget()
{
    CalSlot s;
    PortCorrection p;
    // The target starts with a model. A caller that reuses it for a second slot must not keep the
    // model of the first.
    std::optional<TwelveTermCal> m = fullModel();
    QVERIFY(readCalibrationSlot(writeCalibrationSlot(fullSlot(), {}, std::nullopt), &s, &p, nullptr, &m));
    QVERIFY(!m.has_value());
}

void TestCalSlotJson::minimalSlotDefaults()
{
    // Both targets start full, so a default counts just when the reader has written it; a member
    // it skipped would still hold the old value.
    CalSlot s = fullSlot();
    PortCorrection p = fullCorrection();
    QString error;
    QVERIFY(readCalibrationSlot(fixture("minimal.json"), &s, &p, &error));
    // The expected slot is a default one with two frequencies: a grid is enough, and the
    // measurement lists may stay empty.
    QVERIFY(sameSlot(s, [] {
        CalSlot d;
        d.freqs = {1e6, 2e6};
        return d;
    }()));
    QVERIFY(sameCorrection(p, PortCorrection()));
}

void TestCalSlotJson::mistypedMembersReadAsDefaults()
{
    QJsonObject o = writeCalibrationSlot(fullSlot(), fullCorrection(), std::nullopt);
    o.insert("name", 12);
    o.insert("enhanced", "yes");
    // value() returns a copy, so the changed inner objects must be inserted again, load into kit
    // first and then kit into the slot.
    QJsonObject kit = o.value("kit").toObject();
    kit.insert("name", QJsonArray{1});
    kit.insert("open", "not an object");
    QJsonObject load = kit.value("load").toObject();
    // A missing resistance falls back to 50, not to zero.
    load.remove("r");
    // The number 0 is not a JSON boolean, so the flag takes its default of true instead of turning
    // false.
    load.insert("cFirst", 0);
    load.insert("lPh", "12");
    kit.insert("load", load);
    kit.remove("thru");
    o.insert("kit", kit);
    QJsonObject corr = o.value("correction").toObject();
    corr.insert("s11Delay", "1e-12");
    corr.remove("s22LossFreq");
    o.insert("correction", corr);
    CalSlot s;
    PortCorrection p;
    QVERIFY(readCalibrationSlot(o, &s, &p, nullptr));
    QCOMPARE(s.name, QString());
    QVERIFY(!s.enhanced);
    QCOMPARE(s.kit.name, QString());
    QVERIFY(sameStandard(s.kit.open, CalStandard()));
    QVERIFY(sameStandard(s.kit.through, CalStandard()));
    QCOMPARE(s.kit.load.resistance, 50.0);
    QVERIFY(s.kit.load.Cfirst);
    QCOMPARE(s.kit.load.Lseries, 0.0);
    // One bad member does not reset its neighbours: C0 of the same standard keeps the value that
    // was written.
    QCOMPARE(s.kit.load.C0, fullSlot().kit.load.C0);
    QCOMPARE(p.s11Delay, 0.0);
    QCOMPARE(p.s22LossFreq, 0.0);
    QCOMPARE(p.s22LossDb, fullCorrection().s22LossDb);

    // A correction that is not an object resets the whole struct. After the first read p still
    // holds values such as s22LossDb, so leftovers would be seen.
    o.insert("correction", QJsonArray{1, 2});
    QVERIFY(readCalibrationSlot(o, &s, &p, nullptr));
    QVERIFY(sameCorrection(p, PortCorrection()));
}

void TestCalSlotJson::versionIsNotRead_data()
{
    QTest::addColumn<QJsonValue>("version");
    QTest::addRow("7") << QJsonValue(7);
    QTest::addRow("text") << QJsonValue("x");
    // Undefined marks the row in which the key is removed.
    QTest::addRow("absent") << QJsonValue(QJsonValue::Undefined);
}

void TestCalSlotJson::versionIsNotRead()
{
    QFETCH(QJsonValue, version);
    QJsonObject o = writeCalibrationSlot(fullSlot(), fullCorrection(), fullModel());
    if (version.isUndefined())
        o.remove("version");
    else
        o.insert("version", version);
    CalSlot s;
    PortCorrection p;
    std::optional<TwelveTermCal> m;
    QVERIFY(readCalibrationSlot(o, &s, &p, nullptr, &m));
    QVERIFY(sameSlot(s, fullSlot()));
    QVERIFY(m.has_value());
}

// JSON has no NaN or infinity, so such numbers turn into null. A single member then reads as its
// default, but a coefficient list with a null in it is refused as a whole.
void TestCalSlotJson::nonFiniteValuesOnWrite()
{
    CalSlot slot = fullSlot();
    PortCorrection pc = fullCorrection();
    pc.s21OffsetDb = NAN;
    slot.kit.short_.L1 = INFINITY;
    const QByteArray clean = QJsonDocument(writeCalibrationSlot(slot, pc, std::nullopt)).toJson();
    CalSlot s;
    PortCorrection p;
    QVERIFY(readCalibrationSlot(parse(clean), &s, &p, nullptr));
    QCOMPARE(p.s21OffsetDb, 0.0);
    QCOMPARE(s.kit.short_.L1, 0.0);

    slot.thru[1] = cd(NAN, 0.0);
    const QJsonObject written = writeCalibrationSlot(slot, pc, std::nullopt);
    // Lists are stored flat as real, imaginary, real and so on, so the real part of point 1 stands
    // at index 2.
    QVERIFY(written.value("thru").toArray().at(2).isNull());
    QString error;
    QVERIFY(!readCalibrationSlot(parse(QJsonDocument(written).toJson()), &s, &p, &error));
    QCOMPARE(error, QStringLiteral("Invalid complex coefficient in calibration slot."));
}

// Nearly all rows start from a valid slot and break one thing, so the message shows which check
// refused it. The messages also fix the difference between a file of another kind, a bad
// coefficient and a bad model.
void TestCalSlotJson::refusals_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("message");
    const QString notSlot = QStringLiteral("Not a calibration slot file.");
    const QString badComplex = QStringLiteral("Invalid complex coefficient in calibration slot.");
    const QString badModel = QStringLiteral("Invalid twelve-term calibration data.");
    const QJsonObject good = writeCalibrationSlot(fullSlot(), fullCorrection(), std::nullopt);
    QJsonObject noKit = good;
    noKit.remove("kit");

    QTest::addRow("empty object") << QJsonObject() << notSlot;
    QTest::addRow("truncated file") << fixture("truncated.json") << notSlot;
    QTest::addRow("NaN in a list") << fixture("nan_in_list.json") << notSlot;
    QTest::addRow("no kit") << noKit << notSlot;
    QTest::addRow("kit is an array") << withMember(good, "kit", QJsonArray()) << notSlot;
    QTest::addRow("freqs as text") << withMember(good, "freqs", "1e6") << notSlot;
    // An empty array is still an array, so it passes the check that the text in the row above
    // fails, and gets a message of its own.
    QTest::addRow("empty grid") << parse(R"({"freqs": [], "kit": {}})")
                                << QStringLiteral("Calibration has no frequency points.");
    QTest::addRow("text in the grid") << withMember(good, "freqs", QJsonArray{1e6, "x", 3e9})
                                      << QStringLiteral(
                                             "Calibration frequencies must be finite, positive, and increasing.");
    QTest::addRow("text in a list") << fixture("text_in_list.json") << badComplex;
    QTest::addRow("odd length") << withMember(good, "load", QJsonArray{1, 0, 1}) << badComplex;
    // Six elements are the right length for three points; just the null is at fault.
    QTest::addRow("null element") << withMember(good, "stdThru", QJsonArray{1, QJsonValue(), 1, 0, 1, 0}) << badComplex;
    // A list that is present must be an array. Null does not count as absent here, although it
    // reads as a default in single members.
    QTest::addRow("member null") << withMember(good, "isolation", QJsonValue()) << badComplex;
    QTest::addRow("member a number") << withMember(good, "thru11", 1) << badComplex;
    // One well-formed pair against three frequencies: the values can be read, but the length is
    // wrong.
    QTest::addRow("list length differs") << withMember(good, "open", QJsonArray{1, 0})
                                         << QStringLiteral(
                                                "Calibration data vector length does not match the frequency grid.");
    // The other electronic standards stay filled, so the empty list leaves the set incomplete.
    QJsonObject ecal = good;
    ecal.insert("stdLoad", QJsonArray());
    QTest::addRow("electronic incomplete")
        << ecal << QStringLiteral("Electronic calibration requires Open, Short, and Load standards.");

    QTest::addRow("model grid value") << withTwelveTerm(good, [](QJsonObject &tt) {
        tt.insert("freqs", QJsonArray{1e6, 2.5e6, 1.23456789e9 + 1});
    }) << badModel;
    QTest::addRow("model grid length") << withTwelveTerm(good, [](QJsonObject &tt) {
        tt.insert("freqs", QJsonArray{1e6, 2.5e6});
    }) << badModel;
    QTest::addRow("model tracking zero") << withTwelveTerm(good, [](QJsonObject &tt) {
        QJsonObject rev = tt.value("reverse").toObject();
        // The pairs are (1, 0), (0, 0) and (1, 1): a zero at the middle point is enough to refuse
        // the model.
        rev.insert("transmissionTracking", QJsonArray{1, 0, 0, 0, 1, 1});
        tt.insert("reverse", rev);
    }) << badModel;
    QTest::addRow("model list missing") << withTwelveTerm(good, [](QJsonObject &tt) {
        QJsonObject fwd = tt.value("forward").toObject();
        fwd.remove("loadMatch");
        tt.insert("forward", fwd);
    }) << badModel;
    QTest::addRow("model list too long") << withTwelveTerm(good, [](QJsonObject &tt) {
        QJsonObject fwd = tt.value("forward").toObject();
        // Eight numbers make four pairs, one more than the grid has points.
        fwd.insert("isolation", QJsonArray{0, 0, 0, 0, 0, 0, 0, 0});
        tt.insert("forward", fwd);
    }) << badModel;
    QTest::addRow("model text value") << withTwelveTerm(good, [](QJsonObject &tt) {
        QJsonObject fwd = tt.value("forward").toObject();
        fwd.insert("directivity", QJsonArray{0, 0, 0, "0", 0, 0});
        tt.insert("forward", fwd);
    }) << badModel;
    QTest::addRow("model not an object") << withMember(good, "twelveTerm", QJsonArray{1}) << badModel;
}

// The targets start with known contents, and a refused read must leave them so. A reader that
// filled them while still checking would fail on the later checks, such as those of the model.
void TestCalSlotJson::refusals()
{
    QFETCH(QJsonObject, object);
    QFETCH(QString, message);
    const CalSlot slotBefore = fullSlot();
    const PortCorrection pcBefore = fullCorrection();
    const std::optional<TwelveTermCal> modelBefore = fullModel();
    CalSlot slot = slotBefore;
    PortCorrection pc = pcBefore;
    std::optional<TwelveTermCal> model = modelBefore;
    QString error;
    QVERIFY(!readCalibrationSlot(object, &slot, &pc, &error, &model));
    QCOMPARE(error, message);
    QVERIFY(sameSlot(slot, slotBefore));
    QVERIFY(sameCorrection(pc, pcBefore));
    QVERIFY(sameModel(model, modelBefore));
    QVERIFY(!readCalibrationSlot(object, &slot, &pc, nullptr, &model)); // no error target
}

void TestCalSlotJson::missingTargets()
{
    // The object itself is valid, so the null target is the sole reason for refusal.
    const QJsonObject good = writeCalibrationSlot(fullSlot(), {}, std::nullopt);
    CalSlot s;
    PortCorrection p;
    QString error;
    QVERIFY(!readCalibrationSlot(good, nullptr, &p, &error));
    QCOMPARE(error, QStringLiteral("Missing calibration output target."));
    QVERIFY(!readCalibrationSlot(good, &s, nullptr, &error));
    QCOMPARE(error, QStringLiteral("Missing calibration output target."));
}

// A caller that passes no model target can still load the slot when its model is unusable. With a
// target, a twelveTerm that is not an object is refused.
void TestCalSlotJson::twelveTermIgnoredWithoutTarget()
{
    QJsonObject o = writeCalibrationSlot(fullSlot(), {}, std::nullopt);
    o.insert("twelveTerm", "garbage");
    CalSlot s;
    PortCorrection p;
    QVERIFY(readCalibrationSlot(o, &s, &p, nullptr));
    QVERIFY(sameSlot(s, fullSlot()));
}

QTEST_GUILESS_MAIN(TestCalSlotJson)
#include "tst_calslotjson.moc"
