// Saving the displayed sweep without a window: auto-save names, spacing and
// failures on an injected wall clock, the prefix kept inside the folder, and
// the manual S1P, S2P and CSV exports read back through the Touchstone reader
// against what the charts show; every save of the window's models on a full
// and on a read-only disk; then the one-port simulator's S2P.
#include "core/logsink.h"
#include "core/touchstone.h"
#include "devices/deviceservice.h"
#include "tests/support/fakeclock.h"
#include "tests/support/fakewallclock.h"
#include "tests/support/logcapture.h"
#include "tests/support/scratchfilesystem.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/storedprofiles.h"
#include "tests/support/modelstandins.h"
#include "workflow/rules/exportnames.h"
#include "workflow/windowmodels.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A scripted device behind a real service, the window's models over it, a
// wall clock on 5 March 2024 14:03:07 and scripted prompts.
struct Rig {
    // Member order matters: `models` takes the service and the clock by pointer, and `exports` and
    // `saved` refer into `models`. C++ builds members from top to bottom and destroys them in
    // reverse, so the models are gone before the service they use.
    ScriptedService scripted;
    FakeClock clock;
    FakeWallClock wall;
    ScriptedPrompts prompts;
    WindowModels models{scripted.service.get(), &clock};
    TraceExport &exports = models.exports;
    QSignalSpy saved{&models.exports, &TraceExport::saved};
    QTemporaryDir dir;

    // Only the exports get the scripted prompts here. A case that asks through the profile or kit
    // models also has to call `models.setPrompts()`, as fullDiskKeepsTheOldFile() does. The 21
    // points go both into the stored profiles and to the stimulus model before anything connects.
    Rig()
    {
        exports.setPrompts(&prompts);
        exports.setWallClock(&wall);
        storeProfilesWithPoints(21);
        models.stimulus.onPointsChanged(21);
    }

    // Returns once the models are connected and no sweep is in flight. manualExportsReadBack()
    // exports straight after this without calling sweep(), so it relies on a finished sweep being
    // there by then.
    bool open()
    {
        // The service records the open before the models hear of it.
        return scripted.connectDevice()
            && QTest::qWaitFor([this] { return models.connection.connected() && !models.sweep.sweepInFlight(); }, 5000);
    }
    bool sweep()
    {
        // Read before the sweep is asked for: the wait looks for a higher serial, so a serial read
        // afterwards could already include the new sweep and the wait would run into its 5 s
        // limit.
        const qint64 serial = models.sweep.sweepSerial();
        models.sweep.sweepOnce();
        return QTest::qWaitFor([&] { return models.sweep.sweepSerial() > serial && !models.sweep.sweepInFlight(); },
                               5000);
    }
    // Auto-save on into `folder` (the folder dialog answered).
    void autoSaveInto(const QString &folder)
    {
        // The answer has to be queued first, because the folder dialog is answered inside
        // setAutoSave(). With a folder already set and still there no question is asked, so use
        // this on exports that have no usable folder yet.
        prompts.queueFileName(folder);
        exports.setAutoSave(true);
    }
    QStringList files(const QString &folder) const
    {
        // Hidden and system entries are listed too, so a leftover temporary file would show up in
        // the comparisons. Subfolders are left out, and sorting by name gives a fixed order to
        // compare against.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// Reports no failure of its own: an unreadable file gives an empty list and leaves `twoPort`
// untouched, and the parser's result and error text are dropped. Callers therefore compare the
// number of points as well.
QList<SweepPoint> readFile(const QString &path, bool *twoPort = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<SweepPoint> points;
    QString error;
    // CSV exports go through this same parser, which is how one helper serves all three kinds of
    // file.
    parseTouchstone(QString::fromUtf8(file.readAll()), &points, &error, twoPort);
    return points;
}

bool near(std::complex<double> a, std::complex<double> b, double tolerance)
{
    // Absolute up to magnitude 1 and relative above it: with a tolerance of 1e-8, a value of 0.5
    // may be off by 1e-8 and one of 20 by 2e-7. A NaN on either side makes the comparison false,
    // so it fails the test.
    return std::abs(a - b) <= tolerance * std::max(1.0, std::abs(b));
}

// 11 points from 100 to 200 MHz with S11 = s11 and the other three a tenth of it.
QList<SweepPoint> constantSweep(std::complex<double> s11)
{
    QList<SweepPoint> out;
    for (int i = 0; i < 11; ++i) {
        SweepPoint p;
        // Exact in a double: i = 0 gives 100 MHz and i = 10 gives 200 MHz. The S-parameters are
        // flat, so a test can judge the whole sweep by its first point.
        p.frequency = 100e6 + i * 10e6;
        p.s11 = s11;
        p.s21 = p.s12 = p.s22 = s11 / 10.0;
        out.append(p);
    }
    return out;
}

// The exports alone, over a stand-in for the measured sweep.
struct AloneRig {
    // Declared before `exports`, which keeps a pointer to it, so the source is built first and
    // destroyed last.
    MeasuredSweepStandIn source;
    ScriptedPrompts prompts;
    FakeWallClock wall;
    TraceExport exports{&source};
    QSignalSpy saved{&exports, &TraceExport::saved};
    QTemporaryDir dir;

    AloneRig()
    {
        exports.setPrompts(&prompts);
        exports.setWallClock(&wall);
    }
    // A raw sweep and its corrected form, as a two-port device or not measured it.
    void measure(bool twoPort)
    {
        // Raw and corrected differ on purpose (0.5+0.1i against 0.25-0.2i), so a file written from
        // the raw sweep cannot pass for the corrected one.
        source.publish(constantSweep({0.5, 0.1}), constantSweep({0.25, -0.2}));
        source.value.twoPort = twoPort;
        source.value.deviceLines =
            QStringList{QStringLiteral("Hardware: Stand-in"), QStringLiteral("Firmware: 1.2  Protocol: 3")};
    }
    // Any kind other than "s1p" and "s2p" ends up as CSV, so a mistyped data row would run the CSV
    // export instead of failing here.
    void save(const QString &kind)
    {
        if (kind == QLatin1String("s1p"))
            exports.saveS1P();
        else if (kind == QLatin1String("s2p"))
            exports.saveS2P();
        else
            exports.saveCsv();
    }
};

// A captured line is a level digit, a blank and the text; "2 " marks an error and "0 " an ordinary
// message. The two leading characters are cut off so that the text can be compared directly with a
// warning shown to the user.
QStringList errorLines(const LogCapture &log)
{
    QStringList out;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QLatin1String("2 ")))
            out << line.mid(2);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in turn and feeds each from the slot of the same name ending in
// `_data`, if there is one. Cases on `Rig` drive a scripted device through the real models; those
// on `AloneRig` hand the exports a ready-made sweep. Each builds its own rig, so folder, prompts
// and wall clock start fresh.
class TestTraceExport : public QObject {
    Q_OBJECT

private slots:
    void prefixIsOneNameComponent_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("plain") << "Antenna"
                               << "Antenna";
        QTest::newRow("blanks around") << "  Antenna 2 "
                                       << "Antenna 2";
        // With nothing usable typed, the prefix falls back to a fixed name, so a file name cannot
        // start with the bare dash before the date.
        QTest::newRow("empty") << ""
                               << "Pelorix";
        QTest::newRow("blank") << "   "
                               << "Pelorix";
        QTest::newRow("parent folder") << "../p"
                                       << "p";
        QTest::newRow("backslashes") << "..\\..\\x"
                                     << "x";
        // Separators are dropped, not replaced: "/etc/passwd" becomes "etcpasswd", a single name
        // that cannot point outside the chosen folder.
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "etcpasswd";
        QTest::newRow("hidden") << ".hidden"
                                << "hidden";
        // The fallback has to be decided after stripping: this input is not empty, but nothing is
        // left of it.
        QTest::newRow("dots only") << "..."
                                   << "Pelorix";
        // Only dots at the front go, since those would make a hidden file or a parent reference.
        QTest::newRow("dots inside kept") << "a.b"
                                          << "a.b";
        // Dots and blanks have to be stripped together. Taking the first dot leaves " .x" and
        // trimming that leaves ".x", which still begins with a dot, so one pass for each would not
        // be enough.
        QTest::newRow("dot, blank, dot") << ". .x"
                                         << "x";
    }

    void prefixIsOneNameComponent()
    {
        QFETCH(QString, typed);
        QFETCH(QString, prefix);
        QCOMPARE(exportFilePrefix(typed), prefix);
        // The typed text is passed in, not the reduced one, so autoSaveFileName() has to reduce
        // the prefix itself. Time fields are padded to two digits, and `false` for two-port gives
        // the .s1p ending.
        QCOMPARE(autoSaveFileName(typed, QDateTime(QDate(2024, 3, 5), QTime(14, 3, 7)), 3, false),
                 prefix + QStringLiteral("-20240305-140307-3.s1p"));
    }

    void autoSaveNames_data()
    {
        QTest::addColumn<bool>("twoPort");
        QTest::addColumn<QString>("third");
        QTest::newRow("one-port") << false << "Pelorix-20240305-140307-3.s1p";
        QTest::newRow("two-port") << true << "Pelorix-20240305-140307-3.s2p";
    }

    void autoSaveNames()
    {
        QFETCH(bool, twoPort);
        QFETCH(QString, third);
        Rig rig;
        rig.scripted.script->twoPort = twoPort;
        QVERIFY(rig.open());
        rig.exports.setFilePrefix(QString());
        rig.autoSaveInto(rig.dir.path());
        QVERIFY(rig.exports.autoSaveEnabled());
        // The third sweep comes 600 ms after the first and still carries the time 14:03:07, so
        // only the counter keeps the three names apart. The 300 ms steps exceed the 250 ms that
        // autoSaveSpacing() shows to be enough, so no sweep is skipped.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rig.sweep());
            rig.wall.advanceMs(300);
        }
        const QStringList files = rig.files(rig.dir.path());
        QCOMPARE(files.size(), 3);
        QVERIFY2(files.contains(third), qPrintable(files.join(QLatin1Char(' '))));
        QCOMPARE(rig.saved.count(), 3);
        QCOMPARE(rig.saved.last().at(0).toString(), QDir(rig.dir.path()).filePath(third));
        // Starts as the opposite of what is expected, so the comparison below fails if the reader
        // does not set it.
        bool fileTwoPort = !twoPort;
        QCOMPARE(readFile(QDir(rig.dir.path()).filePath(third), &fileTwoPort).size(), 21);
        QCOMPARE(fileTwoPort, twoPort);
    }

    void autoSaveSpacing()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.autoSaveInto(rig.dir.path());
        QVERIFY(rig.sweep());
        rig.wall.advanceMs(100);
        QVERIFY(rig.sweep()); // 100 ms later: skipped, never written
        QCOMPARE(rig.files(rig.dir.path()).size(), 1);
        // The spacing counts from the last written file, not from the last sweep. This sweep is
        // only 150 ms after the skipped one but 250 ms after the first, and it is written.
        rig.wall.advanceMs(150); // 250 ms after the first
        QVERIFY(rig.sweep());
        QCOMPARE(rig.files(rig.dir.path()).size(), 2);
        // The clock set back an hour: due at once, not an hour later.
        rig.wall.advanceMs(-3600 * 1000);
        QVERIFY(rig.sweep());
        QCOMPARE(rig.files(rig.dir.path()).size(), 3);
        // Four sweeps, three files: the skipped sweep used up no number, so the numbering has no
        // gap.
        QCOMPARE(rig.exports.autoSaveCounter(), 3);
    }

    void autoSavePrefixStaysInFolder()
    {
        Rig rig;
        QVERIFY(rig.open());
        const QString folder = QDir(rig.dir.path()).filePath(QStringLiteral("inner"));
        QVERIFY(QDir().mkpath(folder));
        rig.exports.setFilePrefix(QStringLiteral("../p"));
        rig.autoSaveInto(folder);
        QVERIFY(rig.sweep());
        QCOMPARE(rig.files(folder), QStringList{QStringLiteral("p-20240305-140307-1.s1p")});
        // Taken as a path, "../p" would have put the file here, one level above `inner`. files()
        // lists no folders, so `inner` itself does not count.
        QCOMPARE(rig.files(rig.dir.path()), QStringList());

        // A manual save offers the reduced prefix as a bare name.
        rig.exports.saveS2P();
        // No answer is queued, so the dialog counts as cancelled. Only the name it offered
        // matters.
        QCOMPARE(rig.prompts.asked().last().path, QStringLiteral("p.s2p"));
    }

    void autoSaveFolderGone()
    {
        Rig rig;
        QVERIFY(rig.open());
        const QString folder = QDir(rig.dir.path()).filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(folder));
        rig.autoSaveInto(folder);
        // Removed after switching on, because the folder is checked at that moment. The failure
        // then has to come from the write during a sweep.
        QVERIFY(QDir(folder).removeRecursively());
        QSignalSpy changed(&rig.exports, &TraceExport::autoSaveChanged);
        LogCapture log;
        QVERIFY(rig.sweep());
        // Far enough on for another save to be due, so the single error below comes from auto-save
        // being off and not from the spacing.
        rig.wall.advanceMs(300);
        QVERIFY(rig.sweep());
        // The first failure is said once, where the user sees it, and turns
        // auto-save off: the second sweep tries nothing.
        const QString first =
            QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("Pelorix-20240305-140307-1.s1p")));
        const QStringList errors = errorLines(log);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Auto-save failed and is now off: ") + first),
                 qPrintable(errors.first()));
        QCOMPARE(rig.saved.count(), 0);
        QCOMPARE(rig.prompts.asked().size(), 2); // the folder choice, then one warning
        QCOMPARE(rig.prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        // The log and the warning carry the same text, level digit aside.
        QCOMPARE(rig.prompts.asked().last().text, errors.first());
        QVERIFY(!rig.exports.autoSaveEnabled());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toBool(), false);
        // The number is taken before the write is tried, so a failed save counts as well.
        QCOMPARE(rig.exports.autoSaveCounter(), 1);
        // The failed save must not bring the deleted folder back.
        QVERIFY(!QDir(folder).exists());
    }

    void autoSaveSwitch()
    {
        Rig rig;
        QSignalSpy changed(&rig.exports, &TraceExport::autoSaveChanged);
        QSignalSpy folder(&rig.exports, &TraceExport::autoSaveDirChanged);
        // No folder and the dialog cancelled: refused.
        rig.exports.setAutoSave(true);
        QVERIFY(!rig.exports.autoSaveEnabled());
        // A refusal is announced with `false` although auto-save was off all along, so a listener
        // that already shows it as on gets told.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toBool(), false);
        QCOMPARE(rig.prompts.asked().last().kind, ScriptedPrompts::Kind::Directory);
        QCOMPARE(rig.prompts.asked().last().title, QStringLiteral("Auto-save folder"));

        LogCapture log;
        rig.autoSaveInto(rig.dir.path());
        QVERIFY(rig.exports.autoSaveEnabled());
        // The spy has been listening since before the cancelled dialog, so a count of one also
        // shows that cancelling announced no folder.
        QCOMPARE(folder.count(), 1);
        QCOMPARE(rig.exports.autoSaveDir(), rig.dir.path());
        QVERIFY(log.lines().contains(QStringLiteral("0 Auto-save folder: ") + rig.dir.path()));
        QVERIFY(log.lines().contains(QStringLiteral("0 Auto-save on: every sweep is written as Touchstone")));

        // Off and on again with the folder still there: no question.
        rig.exports.setAutoSave(false);
        QVERIFY(!rig.exports.autoSaveEnabled());
        const int asked = rig.prompts.asked().size();
        rig.exports.setAutoSave(true);
        QVERIFY(rig.exports.autoSaveEnabled());
        QCOMPARE(rig.prompts.asked().size(), asked);

        // A folder that vanished is asked for again when switching on.
        rig.exports.setAutoSave(false);
        QVERIFY(rig.dir.remove());
        // The answer queued earlier was used up by the first choice, so this dialog counts as
        // cancelled and auto-save stays off. The count below rises by exactly one: the folder
        // question, with no warning after it.
        rig.exports.setAutoSave(true);
        QVERIFY(!rig.exports.autoSaveEnabled());
        QCOMPARE(rig.prompts.asked().size(), asked + 1);
    }

    void manualExportsReadBack_data()
    {
        QTest::addColumn<QString>("kind");
        // Touchstone formats by number: 0 is real and imaginary, 1 magnitude and angle, 2 dB and
        // angle, as the row names say.
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("twoPort");
        QTest::newRow("S1P RI") << "s1p" << 0 << false;
        QTest::newRow("S1P MA") << "s1p" << 1 << false;
        QTest::newRow("S1P dB") << "s1p" << 2 << false;
        QTest::newRow("S2P RI two-port") << "s2p" << 0 << true;
        QTest::newRow("S2P dB one-port") << "s2p" << 2 << false;
        QTest::newRow("CSV one-port") << "csv" << 0 << false;
        QTest::newRow("CSV two-port") << "csv" << 0 << true;
    }

    void manualExportsReadBack()
    {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(bool, twoPort);
        Rig rig;
        rig.scripted.script->twoPort = twoPort;
        // Nothing swept yet: no dialog.
        rig.exports.saveS1P();
        rig.exports.saveS2P();
        rig.exports.saveCsv();
        QCOMPARE(rig.prompts.asked().size(), 0);

        QVERIFY(rig.open());
        PortCorrection correction;
        correction.s11Delay = 1e-9;
        correction.s21OffsetDb = -3.0;
        correction.s22Delay = 2e-10;
        // Set after open() has waited out its sweep, so the export has to use the correction in
        // force when saving, not the one in force when the sweep was measured.
        rig.models.calibration.portExtension().setCorrection(correction);
        rig.exports.setTouchstoneFormat(format);
        rig.exports.setFilePrefix(QStringLiteral("  dut  "));
        const QString path = QDir(rig.dir.path()).filePath(QStringLiteral("out.") + kind);
        rig.prompts.queueFileName(path);
        if (kind == QLatin1String("s1p"))
            rig.exports.saveS1P();
        else if (kind == QLatin1String("s2p"))
            rig.exports.saveS2P();
        else
            rig.exports.saveCsv();

        const ScriptedPrompts::Prompt &asked = rig.prompts.asked().last();
        QCOMPARE(asked.kind, ScriptedPrompts::Kind::SaveFile);
        if (kind == QLatin1String("csv")) {
            QCOMPARE(asked.title, QStringLiteral("Save CSV"));
            // CSV offers a fixed name and ignores the prefix, while the Touchstone kinds offer the
            // prefix with its blanks trimmed ("  dut  " becomes "dut").
            QCOMPARE(asked.path, QStringLiteral("trace.csv"));
            QCOMPARE(asked.filter, QStringLiteral("CSV (*.csv)"));
        } else {
            QCOMPARE(asked.title, QStringLiteral("Save ") + kind.toUpper());
            QCOMPARE(asked.path, QStringLiteral("dut.") + kind);
            QCOMPARE(asked.filter, QStringLiteral("Touchstone (*.%1)").arg(kind));
        }
        QCOMPARE(rig.saved.count(), 1);
        QCOMPARE(rig.saved.last().at(0).toString(), path);

        // The expected values come from the calibration model itself, not from the exporter. The
        // check below makes sure the correction moved S11; otherwise a file holding raw data would
        // pass too.
        const QList<SweepPoint> shown = rig.models.calibration.correctedSweep(rig.models.sweep.lastRawSweep(), true);
        QVERIFY(shown.first().s11 != rig.models.sweep.lastRawSweep().first().s11);
        bool fileTwoPort = false;
        const QList<SweepPoint> back = readFile(path, &fileTwoPort);
        QCOMPARE(back.size(), shown.size());
        // S2P reads back as two-port even from a one-port device, because the format has room for
        // all four parameters. CSV follows the device, and S1P is one-port.
        QCOMPARE(fileTwoPort, kind == QLatin1String("s2p") || (kind == QLatin1String("csv") && twoPort));
        const double tolerance = 1e-8;
        for (int i = 0; i < shown.size(); ++i) {
            // Relative, so at 100 MHz a frequency may be off by 100 Hz.
            QVERIFY(qAbs(back[i].frequency - shown[i].frequency) <= 1e-6 * shown[i].frequency);
            QVERIFY2(near(back[i].s11, shown[i].s11, tolerance), qPrintable(QString::number(i)));
            // An S1P file holds S11 alone, so there is nothing more to compare.
            if (kind == QLatin1String("s1p"))
                continue;
            QVERIFY(near(back[i].s21, shown[i].s21, tolerance));
            // A one-port device measures only S11 and S21. Its S2P fills the other two columns
            // with S21 again for S12 and with zero for S22.
            if (kind == QLatin1String("s2p") && !twoPort) {
                QVERIFY(near(back[i].s12, shown[i].s21, tolerance));
                // Zero has no finite logarithm, so in the dB row whatever is written must read
                // back with a magnitude of at most 1e-8, which is -160 dB or lower.
                QVERIFY(near(back[i].s22, 0.0, tolerance));
            } else if (fileTwoPort) {
                QVERIFY(near(back[i].s12, shown[i].s12, tolerance));
                QVERIFY(near(back[i].s22, shown[i].s22, tolerance));
            }
        }
        if (kind != QLatin1String("csv")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("! Hardware: "));
        }
    }

    void manualExportFolderNotWritable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("s1p") << "s1p";
        QTest::newRow("s2p") << "s2p";
        QTest::newRow("csv") << "csv";
    }

    void manualExportFolderNotWritable()
    {
        QFETCH(QString, kind);
        Rig rig;
        QVERIFY(rig.open());
        // A folder below a plain file cannot be made, so nothing can be
        // written there, whoever runs the test.
        const QString blocker = QDir(rig.dir.path()).filePath(QStringLiteral("plain"));
        {
            // The inner block closes the file, so it is in place before the export tries to make a
            // folder below it.
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        rig.prompts.queueFileName(blocker + QStringLiteral("/sub/out.") + kind);
        if (kind == QLatin1String("s1p"))
            rig.exports.saveS1P();
        else if (kind == QLatin1String("s2p"))
            rig.exports.saveS2P();
        else
            rig.exports.saveCsv();
        // First the save dialog, then one warning under the same title.
        QCOMPARE(rig.prompts.asked().size(), 2);
        const ScriptedPrompts::Prompt &warning = rig.prompts.asked().last();
        QCOMPARE(warning.kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(warning.title,
                 kind == QLatin1String("csv") ? QStringLiteral("Save CSV") : QStringLiteral("Save ") + kind.toUpper());
        QVERIFY(!warning.text.isEmpty());
        QCOMPARE(rig.saved.count(), 0);
        // Neither a partial file nor a temporary one may be left beside the blocker.
        QCOMPARE(rig.files(rig.dir.path()), QStringList{QStringLiteral("plain")});
    }

    // Each save of the models into a file the user named, and auto-save, on
    // a disk with no block left: the old file stays as it was and the
    // warning gives the system's reason, for a text that stays in the
    // device's buffer (21 points) and for one that does not.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("points");
        // Six kinds at two sizes give twelve rows. The last kind, "auto", calls no save function:
        // a sweep sets it off.
        for (const char *kind : {"s1p", "s2p", "csv", "settings", "kit", "auto"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, 21 points").arg(QLatin1String(kind)))) << kind << 21;
            QTest::newRow(qPrintable(QStringLiteral("%1, 1001 points").arg(QLatin1String(kind)))) << kind << 1001;
        }
    }

    // Built alone: a manual export writes the corrected sweep of the value
    // in force with its device lines and two-port flag; without a sweep it
    // asks nothing and writes nothing.
    void aloneExportsTheValueInForce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("twoPort");
        QTest::newRow("S1P") << "s1p" << false;
        QTest::newRow("S2P of a one-way device") << "s2p" << false;
        QTest::newRow("S2P of a two-port device") << "s2p" << true;
        QTest::newRow("CSV of a one-way device") << "csv" << false;
        QTest::newRow("CSV of a two-port device") << "csv" << true;
    }
    void aloneExportsTheValueInForce()
    {
        QFETCH(QString, kind);
        QFETCH(bool, twoPort);
        AloneRig rig;
        const QString path = rig.dir.filePath(QStringLiteral("dut.") + kind);
        // Queued once for two saves: the first has no sweep and asks nothing, so the answer is
        // still waiting for the second.
        rig.prompts.queueFileName(path);
        rig.save(kind);
        QVERIFY(rig.prompts.asked().isEmpty());
        QCOMPARE(rig.saved.count(), 0);
        QVERIFY(!QFile::exists(path));

        rig.measure(twoPort);
        rig.save(kind);
        QCOMPARE(rig.saved.count(), 1);
        bool fileTwoPort = false;
        const QList<SweepPoint> back = readFile(path, &fileTwoPort);
        const QList<SweepPoint> &shown = rig.source.value.corrected;
        QCOMPARE(back.size(), shown.size());
        QCOMPARE(fileTwoPort, kind == QLatin1String("s2p") || (kind == QLatin1String("csv") && twoPort));
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(back[i].frequency, shown[i].frequency);
            QVERIFY(near(back[i].s11, shown[i].s11, 1e-8));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Both ways are checked: the device lines must be in the Touchstone files and must not be
        // in the CSV.
        QCOMPARE(file.readAll().contains("! Hardware: Stand-in"), kind != QLatin1String("csv"));
    }

    // Built alone: the auto-save writes the corrected sweep of the value in
    // force, named for its two-port flag, and nothing without a sweep.
    void aloneAutoSavesTheValueInForce()
    {
        AloneRig rig;
        // Sets switch and folder together, the way a stored profile does, without a folder dialog.
        rig.exports.setAutoSaveState(true, rig.dir.path());
        QVERIFY(rig.exports.autoSaveEnabled());
        rig.exports.autoSaveSweep();
        QCOMPARE(rig.saved.count(), 0);
        rig.measure(true);
        // The wall clock has not moved since the call without a sweep. If that call had started
        // the spacing, this one would be skipped.
        rig.exports.autoSaveSweep();
        QCOMPARE(rig.saved.count(), 1);
        const QString path = rig.saved.last().at(0).toString();
        QVERIFY(path.endsWith(QLatin1String(".s2p")));
        const QList<SweepPoint> back = readFile(path);
        QCOMPARE(back.size(), 11);
        // The corrected value; the raw sweep would give 0.5+0.1i here.
        QVERIFY(near(back.first().s11, std::complex<double>(0.25, -0.2), 1e-8));
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, points);
        ScratchFileSystem fs;
        SKIP_WITHOUT_SCRATCH(fs);
        Rig rig;
        // The rig gave the prompts to the exports only. The settings and kit saves ask through the
        // other models, so they need them as well.
        rig.models.setPrompts(&rig.prompts);
        // Replaces the 21 points stored by the rig. It has to come before open(), and the size
        // check below confirms that the sweep really has the wanted length.
        storeProfilesWithPoints(points);
        rig.models.stimulus.onPointsChanged(points);
        QVERIFY(rig.open());
        QVERIFY(rig.sweep());
        QCOMPARE(rig.models.sweep.lastRawSweep().size(), points);

        const bool autoSave = kind == QLatin1String("auto");
        // For auto-save the old file must have exactly the name the first save will pick: default
        // prefix, unmoved wall clock, counter 1. Otherwise nothing would be there to overwrite.
        const QString path = autoSave ? fs.filePath(QStringLiteral("Pelorix-20240305-140307-1.s1p"))
                                      : fs.filePath(QStringLiteral("old.") + kind);
        const QByteArray old = "the user's old file\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
        }
        // Switched on while the disk still has room, because a folder that cannot be written is
        // refused at this point and the sweep would then try nothing.
        if (autoSave)
            rig.autoSaveInto(fs.path());
        QVERIFY(fs.fill());
        LogCapture log;
        // Drops the folder question, so whatever is asked from here on belongs to the save under
        // test.
        rig.prompts.clearAsked();
        QSignalSpy exported(&rig.models.profiles, &ProfileModel::settingsExported);
        if (!autoSave)
            rig.prompts.queueFileName(path);
        if (kind == QLatin1String("s1p"))
            rig.exports.saveS1P();
        else if (kind == QLatin1String("s2p"))
            rig.exports.saveS2P();
        else if (kind == QLatin1String("csv"))
            rig.exports.saveCsv();
        else if (kind == QLatin1String("settings"))
            rig.models.profiles.exportSettingsFile();
        else if (kind == QLatin1String("kit"))
            rig.models.calibration.kit().exportKit();
        else
            QVERIFY(rig.sweep());

        QCOMPARE(rig.saved.count(), 0);
        QCOMPARE(exported.count(), 0);
        QVERIFY(!rig.prompts.asked().isEmpty());
        const ScriptedPrompts::Prompt &warning = rig.prompts.asked().last();
        QCOMPARE(warning.kind, ScriptedPrompts::Kind::Warning);
        // The reason is the system's own message for a full disk, not just a general failure text.
        QVERIFY2(warning.text.contains(QLatin1String("No space left on device")), qPrintable(warning.text));
        QVERIFY(!log.lines().filter(QStringLiteral("Saved to")).size());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        // For the "auto" rows the failed write switched it off; in the others it was not on.
        QVERIFY(!rig.exports.autoSaveEnabled());
    }

    // Auto-save into a folder that cannot be written: refused when switched
    // on, with a warning, and not taken from a stored profile either.
    void autoSaveReadOnlyFolder()
    {
        ScratchFileSystem fs;
        SKIP_WITHOUT_SCRATCH(fs);
        QVERIFY(fs.makeReadOnly());
        Rig rig;
        QVERIFY(rig.open());
        QSignalSpy changed(&rig.exports, &TraceExport::autoSaveChanged);
        rig.autoSaveInto(fs.path());
        // Here the check on switching on fails, so the refusal comes before any sweep has run.
        QVERIFY(!rig.exports.autoSaveEnabled());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toBool(), false);
        const ScriptedPrompts::Prompt &warning = rig.prompts.asked().last();
        QCOMPARE(warning.kind, ScriptedPrompts::Kind::Warning);
        QVERIFY2(warning.text.contains(QLatin1String("Read-only file system")), qPrintable(warning.text));

        LogCapture log;
        // The path a stored profile takes. It refuses the folder as well, but the reason is looked
        // for in the log.
        rig.exports.setAutoSaveState(true, fs.path());
        QVERIFY(!rig.exports.autoSaveEnabled());
        QVERIFY(log.lines().filter(QStringLiteral("cannot be written")).size() == 1);
        // A completed sweep must leave the folder empty, which shows that the refusal holds beyond
        // the flag.
        QVERIFY(rig.sweep());
        QCOMPARE(rig.files(fs.path()), QStringList());
    }

    void manualExportKeepsOldFileOnCancel()
    {
        Rig rig;
        QVERIFY(rig.open());
        rig.exports.saveS1P(); // cancelled dialog
        // One prompt, the dialog itself: cancelling is not a failure, so no warning follows.
        QCOMPARE(rig.prompts.asked().size(), 1);
        QCOMPARE(rig.saved.count(), 0);
        QCOMPARE(rig.files(rig.dir.path()), QStringList());
    }

    void oneWaySimulatorS2p()
    {
        // A real service with its standard setup instead of the scripted one. The inner block
        // destroys the models before the service they point to.
        DeviceService service(DeviceServiceSetup::standard());
        {
            WindowModels models(&service);
            ScriptedPrompts prompts;
            models.exports.setPrompts(&prompts);
            QTemporaryDir dir;
            models.connection.connectSimulator();
            // Connecting leads to a sweep without sweepOnce() being called, so a serial above zero
            // means that there is data to save.
            QTRY_VERIFY_WITH_TIMEOUT(models.connection.connected() && models.sweep.sweepSerial() > 0, 10000);
            QTRY_VERIFY(!models.sweep.sweepInFlight());
            // The precondition for the rest: only a one-way sweep has its S12 and S22 columns
            // filled in by the export.
            QVERIFY(!models.sweep.lastSweepTwoPort());
            const QString path = QDir(dir.path()).filePath(QStringLiteral("sim.s2p"));
            prompts.queueFileName(path);
            models.exports.saveS2P();
            bool twoPort = false;
            const QList<SweepPoint> back = readFile(path, &twoPort);
            QVERIFY(twoPort);
            const QList<SweepPoint> &raw = models.sweep.lastRawSweep();
            QCOMPARE(back.size(), raw.size());
            for (int i = 0; i < back.size(); ++i) {
                // Compared exactly, with no tolerance: the filled-in S22 must read back as a true
                // zero. S12 below repeats S21, and the raw sweep serves as reference because no
                // correction is set here.
                QCOMPARE(back[i].s22, std::complex<double>(0.0, 0.0));
                QVERIFY(near(back[i].s12, raw[i].s21, 1e-8));
            }
            service.shutdown();
        }
    }
};

// Creates a QCoreApplication only, so the tests need no display, and the models have to work
// without widgets.
QTEST_GUILESS_MAIN(TestTraceExport)
#include "tst_traceexport.moc"
