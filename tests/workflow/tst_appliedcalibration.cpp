// The applied calibration on its own: the corrected sweep of each kind of
// calibration as the stored calibration reads it, in and out of the two-port
// family, shown or not, with and without the port correction; and a damaged
// stored calibration file, said once and kept aside.
#include "calibration/calslotjson.h"
#include "tests/support/calroundtrip.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/shownstatus.h"
#include "tests/support/solvableslot.h"
#include "workflow/models/appliedcalibration.h"
#include "workflow/rules/storedfamily.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

// Each row of the first test builds ideal standards with CalRoundTrip, stores them with the port
// correction as JSON under the settings key, reads them back with readStored and hands the result
// to adopt. It then compares correctedSweep with the same terms applied by hand. The second test
// lets saveStored write a file, cuts that file short and checks what readStored reports and keeps.
// Both tests go through QSettings, so the application names are set before the first access and
// the settings are cleared before each row.
class TestAppliedCalibration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A QSettings built without arguments finds its store by these two names. They must be set
        // here because initTestCase runs before the first init, which clears whatever store the
        // names select.
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_appliedcalibration"));
    }

    // Qt Test calls init before each data row too, so a calibration stored by one row cannot be
    // found by the next. Files in the calibration folder are not touched here.
    void init() { QSettings().clear(); }

    void correctedSweep_data()
    {
        QTest::addColumn<QString>("calibration"); // none, response, sol, enhanced, twelve
        QTest::addColumn<int>("profile");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("withCorrection");
        QTest::addColumn<bool>("extension");
        QTest::addColumn<QString>("path"); // raw, port, terms, twelve
        const int orvane = StoredFamily::number(DeviceKind::Orvane);
        const int keldor = StoredFamily::number(DeviceKind::Keldor);
        QTest::newRow("nothing applied") << "none" << orvane << true << true << false << "raw";
        // The port correction counts without a calibration too, but only when the caller passes it
        // in. The next row leaves it out and expects the untouched list.
        QTest::newRow("nothing applied, extension") << "none" << orvane << true << true << true << "port";
        QTest::newRow("nothing applied, extension left out") << "none" << orvane << true << false << true << "raw";
        QTest::newRow("response") << "response" << orvane << true << true << true << "terms";
        QTest::newRow("one-port") << "sol" << orvane << true << true << true << "terms";
        QTest::newRow("one-port, extension left out") << "sol" << orvane << true << false << true << "terms";
        // Switching the calibration off skips its error terms only. The next row shows that a port
        // extension still applies to the raw sweep.
        QTest::newRow("one-port, shown off") << "sol" << orvane << false << true << false << "raw";
        QTest::newRow("one-port, shown off, extension") << "sol" << orvane << false << true << true << "port";
        QTest::newRow("enhanced") << "enhanced" << orvane << true << true << true << "terms";
        QTest::newRow("twelve-term, Keldor") << "twelve" << keldor << true << true << true << "twelve";
        QTest::newRow("twelve-term, Keldor, extension left out")
            << "twelve" << keldor << true << false << true << "twelve";
        // The twelve-term set is stored and adopted here as well, but correctedSweep is told the
        // device is outside the two-port family, so the terms solved from the slot are expected.
        QTest::newRow("twelve-term, Orvane: the one-port terms")
            << "twelve" << orvane << true << true << true << "terms";
    }

    void correctedSweep()
    {
        QFETCH(QString, calibration);
        QFETCH(int, profile);
        QFETCH(bool, shown);
        QFETCH(bool, withCorrection);
        QFETCH(bool, extension);
        QFETCH(QString, path);

        ScriptedService scripted;
        AppliedCalibration applied(scripted.service.get());
        CalRoundTrip rt(3, CalRoundTrip::grid(11));
        // None of the slot lists filled below holds an isolation measurement, so the simulated
        // error has no isolation either.
        rt.zeroTerm(CalRoundTrip::Isolation);
        const qsizetype n = rt.size();
        const QList<SweepPoint> opens = rt.reflections(CalRoundTrip::constant(n, 1.0), CalRoundTrip::constant(n, 1.0));
        const QList<SweepPoint> shorts =
            rt.reflections(CalRoundTrip::constant(n, -1.0), CalRoundTrip::constant(n, -1.0));
        const QList<SweepPoint> loads = rt.reflections(CalRoundTrip::constant(n, 0.0), CalRoundTrip::constant(n, 0.0));
        const QList<SweepPoint> thru = rt.matchedThrough(CalRoundTrip::constant(n, 1.0));
        CalSlot slot;
        slot.freqs = rt.freqs();
        slot.open = CalRoundTrip::column(opens, 0);
        // A response calibration has the open and the through, a one-port calibration has open,
        // short and load, and the others have all four. The "none" row fills the slot too but
        // never stores it.
        if (calibration != QLatin1String("response")) {
            slot.short_ = CalRoundTrip::column(shorts, 0);
            slot.load = CalRoundTrip::column(loads, 0);
        }
        if (calibration != QLatin1String("sol")) {
            slot.thru = CalRoundTrip::column(thru, 1);
            slot.thru11 = CalRoundTrip::column(thru, 0);
        }
        slot.enhanced = calibration == QLatin1String("enhanced");
        std::optional<TwelveTermCal> twelve;
        if (calibration == QLatin1String("twelve"))
            twelve = TwelveTermCal{rt.forward(), rt.reverse(), rt.freqs()};
        PortCorrection pc;
        if (extension) {
            pc.s11Delay = 2e-10;
            pc.s21OffsetDb = 1.5;
            pc.s22Delay = -1e-10;
            pc.s11LossDb = 0.3;
            pc.s11LossFreq = 1e9;
        }

        // The JSON text goes straight into the setting here, whereas saveStored in the test below
        // leaves a file name under the same key. readStored has to accept this form too.
        if (calibration != QLatin1String("none")) {
            QSettings().setValue(ActiveCalibrationStore::settingsKey(StoredFamily::fromNumber(profile)),
                                 QJsonDocument(writeCalibrationSlot(slot, pc, twelve)).toJson(QJsonDocument::Compact));
        }
        // The stored calibration as a load reads it; with none, the port
        // correction alone.
        const std::optional<StoredCalibration> stored = applied.readStored(StoredFamily::fromNumber(profile));
        QCOMPARE(stored.has_value(), calibration != QLatin1String("none"));
        if (stored)
            applied.adopt(stored->twelveTerm, stored->slot.solve());
        // This is the correction as it came back from the JSON, while the expected sweep uses the
        // original pc. A field lost in storage would therefore show up as a deviation.
        const PortCorrection loaded = stored ? stored->correction : pc;
        QCOMPARE(applied.calApplied(), calibration != QLatin1String("none"));
        applied.setShowCalibrated(shown);

        const QList<SweepPoint> raw = rt.measure(rt.randomDevice());
        // A null correction means that the port extension is left out. The last argument decides
        // whether an adopted twelve-term set may be used.
        const QList<SweepPoint> out = applied.correctedSweep(raw, withCorrection ? &loaded : nullptr,
                                                             profile == StoredFamily::number(DeviceKind::Keldor));
        const PortCorrection &used = withCorrection ? pc : PortCorrection::none();
        QList<SweepPoint> expected;
        if (path == QLatin1String("raw")) {
            // Comparing the data pointers is stricter than comparing values: the unchanged sweep
            // must share its buffer with raw, so a copy with equal points would fail.
            QCOMPARE(out.constData(), raw.constData()); // the list itself
            return;
        }
        // Default ErrorTerms serve here to apply the port correction by itself. In the last branch
        // they come after the twelve-term correction, because the extension is taken off the
        // already corrected sweep.
        if (path == QLatin1String("port"))
            expected = ErrorTerms().apply(raw, used);
        else if (path == QLatin1String("terms"))
            expected = slot.solve().apply(raw, used);
        else
            expected = ErrorTerms().apply(twelve->apply(raw), used);
        QCOMPARE(out.size(), raw.size());
        QVERIFY(CalRoundTrip::maxDeviation(out, expected) < 1e-12);
        // Agreement with the expected sweep would prove little if the correction did nothing, so
        // the result must also have moved away from raw.
        QVERIFY(CalRoundTrip::maxDeviation(out, raw) > 1e-6);
        // Both sides of the comparison come from the same solver, so a lost enhanced flag could go
        // unnoticed. A load match other than zero shows that the enhanced terms were really
        // solved.
        if (calibration == QLatin1String("enhanced"))
            QVERIFY(std::abs(applied.errorTerms().loadMatch.first()) > 0.0);
    }

    void aDamagedCalibrationFileIsKeptAside()
    {
        // init clears the settings only. A damaged copy left in the folder by an earlier run could
        // match the pattern below and upset the count of one.
        QDir(ActiveCalibrationStore::folder()).removeRecursively();
        ScriptedService scripted;
        AppliedCalibration applied(scripted.service.get());
        applied.saveStored(StoredFamily::fromNumber(1),
                           StoredCalibration{solvableSlot(), PortCorrection(), std::nullopt});
        const QString name =
            QSettings().value(ActiveCalibrationStore::settingsKey(StoredFamily::fromNumber(1))).toString();
        const QString path = QDir(ActiveCalibrationStore::folder()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The array and the object are both left open, so this is not valid JSON. The file is
        // closed before the read so that the text is on disk.
        file.write("{\"freqs\": [1e8, 2e8");
        file.close();

        // Log and spy start after the save, so they count only what the read itself reports.
        LogCapture log;
        QSignalSpy status(&applied, &AppliedCalibration::statusText);
        QVERIFY(!applied.readStored(StoredFamily::fromNumber(1)).has_value());
        // Said once, where the user sees it, naming the file.
        QCOMPARE(status.count(), 1);
        QVERIFY2(shownText(status.at(0).at(0)).contains(path), qPrintable(shownText(status.at(0).at(0))));
        int warnings = 0;
        for (const QString &line : log.lines())
            warnings += line.startsWith(QStringLiteral("1 Saved calibration ignored: ") + path);
        QCOMPARE(warnings, 1);
        // Kept under another name before the next save clears the key.
        const QStringList aside =
            QDir(ActiveCalibrationStore::folder()).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        // Saving no calibration removes the key. The name of the copy was collected beforehand, so
        // the last check can prove that this save leaves the copy alone.
        applied.saveStored(StoredFamily::fromNumber(1), std::nullopt);
        QVERIFY(!QSettings().contains(ActiveCalibrationStore::settingsKey(StoredFamily::fromNumber(1))));
        QVERIFY(QFile::exists(QDir(ActiveCalibrationStore::folder()).filePath(aside.first())));
    }
};

QTEST_GUILESS_MAIN(TestAppliedCalibration)
#include "tst_appliedcalibration.moc"
