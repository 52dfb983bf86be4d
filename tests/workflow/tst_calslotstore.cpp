// The calibration slot store in the test's own data folder: good, damaged,
// older and unsupported files, the single-slot file taken over once, saving,
// recalling and deleting in one family, and the single-file export and import.
// After a failed read the file is never written. The store is built alone
// over a calibration session of its own.
#include "calibration/calslotjson.h"
#include "i18n/uitr.h"
#include "tests/support/calroundtrip.h"
#include "tests/support/modelstandins.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/shownstatus.h"
#include "tests/support/solvableslot.h"
#include "workflow/models/calslotstore.h"
#include "workflow/models/profilemodel.h"
#include "workflow/models/stimulusmodel.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/windowmodels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using cd = std::complex<double>;

// Builds one slot as JSON. The shift is added to the real part of the first open reading, whose
// base is 0.9 + 0.1i, so 0.01 reads back as 0.91 and 0.03 as 0.93. That lets a test tell which
// slot was recalled. The delay goes into the s11 port extension saved with the slot.
QJsonObject slotObject(double shift = 0.0, double delay = 0.0)
{
    PortCorrection pc;
    pc.s11Delay = delay;
    return solvableSlotObject(shift, pc);
}

// A file that cannot be opened reads as empty bytes, so a comparison with non-empty expected
// content fails instead of needing its own check.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder is created first because init() removes the whole data folder before each test. A
// failed QVERIFY here returns from this helper only, so the calling test carries on with the
// failure recorded.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void writeJson(const QString &path, const QJsonObject &object)
{
    writeBytes(path, QJsonDocument(object).toJson());
}

// Searches from the newest prompt back and skips file name prompts and questions, so a warning is
// found even when another prompt followed it. Without any warning the result is an empty string.
QString lastWarningOf(const ScriptedPrompts &prompts)
{
    for (qsizetype i = prompts.asked().size() - 1; i >= 0; --i) {
        if (prompts.asked().at(i).kind == ScriptedPrompts::Kind::Warning)
            return prompts.asked().at(i).text;
    }
    return QString();
}

// The store alone, over a calibration session built alone on a scripted
// device and stand-ins for the sweep loop and the connection.
struct Rig {
    // The order of the members matters: cal takes pointers to the service, stimulus, loop,
    // connection and profiles, and store takes pointers to cal and profiles. Members are built
    // from top to bottom and destroyed in reverse, so each one outlives its users.
    ScriptedService scripted;
    ScriptedPrompts prompts;
    StimulusModel stimulus;
    ProfileModel profiles;
    SweepLoopStandIn loop;
    ConnectionStandIn connection;
    CalibrationSession cal{scripted.service.get(), &stimulus, &loop, &connection, &profiles};
    CalSlotStore store{&cal, &profiles};

    Rig()
    {
        profiles.setParts({&cal, &store});
        cal.setPrompts(&prompts);
        store.setPrompts(&prompts);
    }
    QString lastWarning() const { return lastWarningOf(prompts); }
    // Puts a slot straight into the session under the active family, without going through the
    // store. Tests use it to get an applied calibration that can then be saved or exported.
    void apply(const QJsonObject &slot)
    {
        UiText error;
        QVERIFY2(cal.applySlotObject(slot, profiles.activeFamily(), &error), qPrintable(uiTrText(error)));
    }
};

// The window's models, for a capture staged from real sweeps.
struct WindowRig {
    ScriptedService scripted;
    ScriptedPrompts prompts;
    WindowModels models{scripted.service.get()};
    // These references bind to parts of models and so have to stay below it. They give the tests
    // the same names, store and cal, as in Rig.
    CalSlotStore &store = models.calSlots;
    CalibrationSession &cal = models.calibration;

    WindowRig() { models.setPrompts(&prompts); }
    QString lastWarning() const { return lastWarningOf(prompts); }
    void apply(const QJsonObject &slot)
    {
        UiText error;
        QVERIFY2(cal.applySlotObject(slot, models.profiles.activeFamily(), &error), qPrintable(uiTrText(error)));
    }
};

} // namespace

class TestCalSlotStore : public QObject {
    Q_OBJECT

private slots:
    // Qt derives the settings location and AppDataLocation from these two names. They have to be
    // set before init() clears anything or a store path is asked for, or the tests would work in a
    // different folder.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_calslotstore"));
    }

    // Runs before each test function and before each data row, so no slot file, backup or
    // remembered active calibration carries over from one to the next.
    void init()
    {
        QSettings().clear();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void goodStore()
    {
        // The version 2 layout maps a family number to slot names and each name to a slot. "bench"
        // is the bare slot and "attic" is wrapped in an object under "cal"; both forms must load.
        writeJson(CalSlotStore::storePath(),
                  {{"version", 2},
                   {"profiles",
                    QJsonObject{{"1",
                                 QJsonObject{{"bench", slotObject(0.0, 2e-10)},
                                             {"attic", QJsonObject{{"cal", slotObject(0.01)}}}}},
                                {"2", QJsonObject{{"keldor", slotObject()}}}}}});
        Rig rig;
        // The spy is attached before the load so that the single signal of the load itself is
        // counted.
        QSignalSpy changed(&rig.store, &CalSlotStore::slotsChanged);
        rig.store.loadCalSlots();
        QVERIFY(rig.store.calSlotsError().isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.store.slotNames(), (QStringList{"attic", "bench"}));

        // Recall, wrapped or not; the port extension comes with the slot.
        QSignalSpy replaced(&rig.cal.portExtension(), &PortExtension::portCorrectionReplaced);
        rig.store.loadNamedCalSlot(QStringLiteral("bench"));
        QVERIFY(rig.cal.applied().calApplied());
        QCOMPARE(rig.cal.portExtension().correction().s11Delay, 2e-10);
        QCOMPARE(replaced.count(), 1);
        rig.store.loadNamedCalSlot(QStringLiteral("attic"));
        // 0.91 is the base 0.9 plus the 0.01 shift given to "attic", which proves that the wrapped
        // slot replaced "bench".
        QCOMPARE(rig.cal.capture().calSlot().open.first(), cd(0.91, 0.1));
        // "attic" was stored with a zero delay, so recalling it must also clear the 2e-10 left by
        // "bench". A stale port extension would otherwise be applied to the wrong calibration.
        QCOMPARE(rig.cal.portExtension().correction().s11Delay, 0.0);
        QVERIFY(QSettings().contains(QStringLiteral("profiles/activeCalibration/1")));
        // An unknown name is ignored without a prompt, so the list of prompts is still empty after
        // all three recalls.
        rig.store.loadNamedCalSlot(QStringLiteral("missing"));
        QVERIFY(rig.prompts.asked().isEmpty());

        // The list shows the active family.
        rig.profiles.switchProfile(DeviceKind::Keldor);
        // Keldor reads family "2" of the file, so the two slots of family "1" drop out of the list
        // though they stay in the store.
        QCOMPARE(rig.store.slotNames(), QStringList{"keldor"});
        QVERIFY(changed.count() >= 2);
    }

    void refusedStores_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // An empty expected error means that the exact text is not compared for this row; the test
        // still requires some error to be set.
        QTest::newRow("damaged") << QByteArray("{\"version\": 2, \"profiles\": {") << QString();
        QTest::newRow("not an object") << QByteArray("[1, 2]") << "Calibration slot file must contain a JSON object.";
        QTest::newRow("version 1") << QByteArray("{\"version\": 1, \"profiles\": {}}")
                                   << "Unsupported calibration slot file format.";
        QTest::newRow("profiles not an object")
            << QByteArray("{\"version\": 2, \"profiles\": []}") << "Unsupported calibration slot file format.";
        const QByteArray slot = QJsonDocument(slotObject()).toJson(QJsonDocument::Compact);
        // Family "1" holds a good slot here, yet the unknown family "3" refuses the whole file.
        // Nothing is loaded in part, since a later save would then lose what was left out.
        QTest::newRow("family 3") << (QByteArray("{\"version\": 2, \"profiles\": {\"1\": {\"a\": ") + slot
                                      + "}, \"3\": {}}}")
                                  << "Unsupported device profile in the calibration slot file.";
        // Without a version the top level is read as the older layout, name to slot. Entry "b" has
        // no freqs, so the good entry "a" is refused along with it.
        QTest::newRow("legacy entry without freqs") << (QByteArray("{\"a\": ") + slot + ", \"b\": {\"kit\": {}}}")
                                                    << "Unsupported legacy calibration slot file format.";
    }

    // Each row goes through the same steps: load, check the message and the kept copy, load again,
    // then try both ways of saving. The bytes on disk must be the same at the end as at the start.
    void refusedStores()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        writeBytes(CalSlotStore::storePath(), bytes);
        const QFileInfo store(CalSlotStore::storePath());
        // The count of one kept copy below is only meaningful when the folder starts without
        // copies.
        for (const QString &name : store.dir().entryList({QStringLiteral("cal-slots.json.damaged-*")}))
            QVERIFY(store.dir().remove(name));
        Rig rig;
        QSignalSpy said(&rig.store, &CalSlotStore::statusText);
        rig.store.loadCalSlots();
        QVERIFY(!rig.store.calSlotsError().isEmpty());
        if (!error.isEmpty())
            QCOMPARE(rig.store.calSlotsError(), error);
        // Said once, naming the file, the reason and the copy kept of it.
        QCOMPARE(said.count(), 1);
        const QString text = shownText(said.first().first());
        const QStringList kept = store.dir().entryList({QStringLiteral("cal-slots.json.damaged-*")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readBytes(store.dir().filePath(kept.first())), bytes);
        QVERIFY2(text.contains(CalSlotStore::storePath()) && text.contains(rig.store.calSlotsError())
                     && text.contains(kept.first()),
                 qPrintable(text));
        // Loaded again, the same bytes are not copied twice.
        rig.store.loadCalSlots();
        QCOMPARE(store.dir().entryList({QStringLiteral("cal-slots.json.damaged-*")}), kept);
        for (const CalSlotStore::SlotMap &map : rig.store.calSlots())
            QVERIFY(map.isEmpty());
        // The .legacy.json backup belongs to an older file that was taken over. A refused one,
        // including the legacy row, must not leave it.
        QVERIFY(!QFile::exists(CalSlotStore::storePath() + QStringLiteral(".legacy.json")));

        // Nothing writes the file for the rest of the run.
        rig.apply(slotObject());
        rig.store.saveNamedCalSlot(QStringLiteral("new"));
        QCOMPARE(rig.lastWarning(), rig.store.calSlotsError());
        QVERIFY(rig.store.slotNames().isEmpty());
        QString saveError;
        // The direct save is tried as well, because it must refuse by itself and hand back the
        // same error, not rely on saveNamedCalSlot() to stop earlier.
        QVERIFY(!rig.store.saveCalSlots(&saveError));
        QCOMPARE(saveError, rig.store.calSlotsError());
        QCOMPARE(readBytes(CalSlotStore::storePath()), bytes);
    }

    void legacyStore()
    {
        const QJsonObject legacy{{"first", slotObject()}, {"second", slotObject(0.02)}};
        writeJson(CalSlotStore::storePath(), legacy);
        // The raw bytes are kept for comparison because the backup must match the old file byte
        // for byte, not just hold equal JSON.
        const QByteArray original = readBytes(CalSlotStore::storePath());
        {
            Rig rig;
            rig.store.loadCalSlots();
            QVERIFY(rig.store.calSlotsError().isEmpty());
            QCOMPARE(rig.store.slotNames(), (QStringList{"first", "second"}));
            // Entries of the older layout land in family 1, each wrapped under "cal", so they use
            // the same form as "attic" in goodStore().
            QVERIFY(rig.store.calSlots()[1].value("first").value("cal").isObject());
            QCOMPARE(readBytes(CalSlotStore::storePath() + QStringLiteral(".legacy.json")), original);
            // Loading wrote nothing; the next save writes the new layout.
            QCOMPARE(readBytes(CalSlotStore::storePath()), original);
            // Deleting a slot saves the store, which makes it the first write after the load and
            // the point where the file changes to version 2.
            rig.store.deleteCalSlot(QStringLiteral("second"));
            const QJsonObject saved = QJsonDocument::fromJson(readBytes(CalSlotStore::storePath())).object();
            QCOMPARE(saved.value("version").toInt(), 2);
            // Taken-over entries are written back as they are.
            QCOMPARE(saved.value("profiles").toObject().value("1").toObject().value("first").toObject(),
                     QJsonObject({{"cal", slotObject()}}));
            // Families without slots are left out of the file, so "1" is the only key.
            QCOMPARE(saved.value("profiles").toObject().keys(), QStringList{"1"});
        }
        // The backup is never overwritten.
        writeJson(CalSlotStore::storePath(), QJsonObject{{"other", slotObject(0.05)}});
        Rig again;
        again.store.loadCalSlots();
        QCOMPARE(readBytes(CalSlotStore::storePath() + QStringLiteral(".legacy.json")), original);
    }

    // Unlike the older multi-slot file, the single-slot file is written into the store during the
    // load itself. Only then is it renamed to .imported, so a slot is on disk under one of the two
    // names throughout.
    void singleSlotFileTakenOverOnce()
    {
        QJsonObject single = slotObject();
        single.insert("name", "from the old file");
        writeJson(CalSlotStore::singleSlotPath(), single);
        {
            Rig rig;
            rig.store.loadCalSlots();
            QCOMPARE(rig.store.slotNames(), QStringList{"from the old file"});
            // The store holds it, so the old file goes aside.
            QVERIFY(!QFile::exists(CalSlotStore::singleSlotPath()));
            QVERIFY(QFile::exists(CalSlotStore::singleSlotPath() + QStringLiteral(".imported")));
            const QJsonObject saved = QJsonDocument::fromJson(readBytes(CalSlotStore::storePath())).object();
            QCOMPARE(saved.value("profiles").toObject().value("1").toObject().keys(), QStringList{"from the old file"});
            rig.store.deleteCalSlot(QStringLiteral("from the old file"));
            QVERIFY(rig.store.slotNames().isEmpty());
        }
        // A deleted slot stays deleted.
        Rig next;
        // If the old file had kept its name, this load would bring the deleted slot back. The
        // empty list shows that the rename ended the takeover.
        next.store.loadCalSlots();
        QVERIFY(next.store.slotNames().isEmpty());

        // Another old file without a name is taken as "Imported", and its
        // renamed copy does not overwrite the first one.
        single.remove("name");
        writeJson(CalSlotStore::singleSlotPath(), single);
        Rig third;
        third.store.loadCalSlots();
        QCOMPARE(third.store.slotNames(), QStringList{"Imported"});
        QVERIFY(QFile::exists(CalSlotStore::singleSlotPath() + QStringLiteral(".imported-2")));
    }

    void saveRecallDelete()
    {
        Rig rig;
        rig.store.loadCalSlots();
        QSignalSpy saved(&rig.store, &CalSlotStore::slotSaved);
        // Nothing applied: refused.
        rig.store.saveNamedCalSlot(QStringLiteral("bench"));
        QCOMPARE(rig.lastWarning(), QStringLiteral("Apply the calibration before saving it."));
        QCOMPARE(saved.count(), 0);
        // An empty name is dropped silently: the number of prompts stays at the one warning from
        // the refused save above.
        rig.store.saveNamedCalSlot(QString());
        QCOMPARE(rig.prompts.asked().size(), 1);

        rig.apply(slotObject(0.0, 1e-10));
        rig.store.saveNamedCalSlot(QStringLiteral("bench"));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(rig.store.slotNames(), QStringList{"bench"});
        QJsonObject file = QJsonDocument::fromJson(readBytes(CalSlotStore::storePath())).object();
        // A slot saved from the session is written bare, without the "cal" wrapper that taken-over
        // older entries keep, and its 1e-10 delay goes with it.
        QCOMPARE(file.value("profiles").toObject().value("1").toObject().value("bench").toObject(),
                 slotObject(0.0, 1e-10));
        // The same name is replaced without a question.
        rig.apply(slotObject(0.03));
        rig.store.saveNamedCalSlot(QStringLiteral("bench"));
        QCOMPARE(saved.count(), 2);
        // Recalling "bench" gives 0.93, the base 0.9 plus the new shift of 0.03, so the second
        // save replaced the first one's data.
        rig.store.loadNamedCalSlot(QStringLiteral("bench"));
        QCOMPARE(rig.cal.capture().calSlot().open.first(), cd(0.93, 0.1));

        // Saving, listing and deleting stay in the active family.
        rig.profiles.switchProfile(DeviceKind::Tamsel);
        QVERIFY(rig.store.slotNames().isEmpty());
        // The slot is applied again after the switch so that the save happens with a calibration
        // applied under the family now active.
        rig.apply(slotObject());
        rig.store.saveNamedCalSlot(QStringLiteral("tamsel"));
        QCOMPARE(rig.store.slotNames(), QStringList{"tamsel"});
        rig.store.deleteCalSlot(QStringLiteral("bench")); // not in this family
        QCOMPARE(rig.store.calSlots()[1].keys(), QStringList{"bench"});
        rig.store.deleteCalSlot(QStringLiteral("tamsel"));
        QVERIFY(rig.store.slotNames().isEmpty());
        file = QJsonDocument::fromJson(readBytes(CalSlotStore::storePath())).object();
        // Deleting "tamsel" emptied its family, so that key disappears from the file while "bench"
        // keeps family "1" there.
        QCOMPARE(file.value("profiles").toObject().keys(), QStringList{"1"});

        // A store that cannot be written keeps the slot and shows why.
        rig.profiles.switchProfile(DeviceKind::Orvane);
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QVERIFY(QFile::remove(CalSlotStore::storePath()));
        // A folder with the file's name makes the write fail on any platform, without depending on
        // file permissions.
        QVERIFY(QDir().mkdir(CalSlotStore::storePath())); // a folder where the file belongs
        // The list must match what could be stored, so a failed write undoes the change in memory:
        // "bench" comes back after the delete, and "other" is taken out again after the save
        // below.
        rig.store.deleteCalSlot(QStringLiteral("bench"));
        QCOMPARE(rig.store.slotNames(), QStringList{"bench"});
        QVERIFY(!rig.lastWarning().isEmpty());
        rig.apply(slotObject());
        rig.store.saveNamedCalSlot(QStringLiteral("other"));
        QCOMPARE(rig.store.slotNames(), QStringList{"bench"});
        // rmdir() removes empty folders only, so this also shows that the failed writes left
        // nothing inside.
        QVERIFY(QDir(folder).rmdir(QStringLiteral("cal-slots.json")));
    }

    void exportAndImport()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("slot.json"));
        Rig rig;
        rig.store.loadCalSlots();
        // Without a calibration nothing is written.
        rig.store.exportCalSlotFile();
        QCOMPARE(rig.lastWarning(), QStringLiteral("Apply the calibration before saving it."));
        QCOMPARE(rig.prompts.unanswered(), 0);
        QVERIFY(!QFile::exists(path));

        rig.apply(slotObject(0.0, 3e-10));
        rig.prompts.queueFileName(path);
        rig.store.exportCalSlotFile();
        QCOMPARE(rig.prompts.asked().last().path, QStringLiteral("cal-slot.json"));
        QCOMPARE(QJsonDocument::fromJson(readBytes(path)).object(), slotObject(0.0, 3e-10));

        // Clearing first means that the applied state and the 3e-10 delay checked below can only
        // come from the file. The spy is attached after the clear, so it counts the import alone.
        rig.cal.clearCal();
        QSignalSpy replaced(&rig.cal.portExtension(), &PortExtension::portCorrectionReplaced);
        rig.prompts.queueFileName(path);
        rig.store.loadCalSlotFile();
        QVERIFY(rig.cal.applied().calApplied());
        QCOMPARE(rig.cal.portExtension().correction().s11Delay, 3e-10);
        QCOMPARE(replaced.count(), 1);

        // A file that is not a slot leaves the calibration as it was.
        writeBytes(path, "[]");
        rig.prompts.queueFileName(path);
        rig.store.loadCalSlotFile();
        QCOMPARE(rig.lastWarning(), QStringLiteral("Not a calibration slot file."));
        QVERIFY(rig.cal.applied().calApplied());
    }

    // A refusal of the calibration session reaches the user in the language
    // of the moment, under the store's own title.
    void refusalIsWarnedTranslated()
    {
        setUiLanguageId(uiLanguageFromCode("zh"));
        // A failed QCOMPARE returns from the test at once. The guard still sets the language back,
        // so the later tests that compare English texts are not affected.
        const auto english = qScopeGuard([] { setUiLanguageId(0); });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("two-port.json"));
        CalRoundTrip rt(5, CalRoundTrip::grid(3));
        CalSlot slot;
        slot.freqs = rt.freqs();
        slot.open = slot.short_ = slot.load = CalRoundTrip::constant(3, 0.5);
        // The twelve-term part makes this a two-port slot. The rig starts in family 1 and Keldor
        // is family 2, so the session refuses it.
        writeJson(path, writeCalibrationSlot(slot, {}, TwelveTermCal{rt.forward(), rt.reverse(), rt.freqs()}));
        Rig rig;
        rig.prompts.queueFileName(path);
        rig.store.loadCalSlotFile();
        // The two prompts are the file name request and the warning, in that order.
        QCOMPARE(rig.prompts.asked().size(), 2);
        QCOMPARE(rig.prompts.asked().last().kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(rig.prompts.asked().last().title, QStringLiteral("加载校准槽"));
        QCOMPARE(rig.prompts.asked().last().text, QStringLiteral("此双端口校准需要 Keldor 配置。"));
        QVERIFY(!rig.cal.applied().calApplied());
    }

    void exportDuringStaging()
    {
        QTemporaryDir dir;
        WindowRig rig;
        rig.models.stimulus.setSweepRange(100.0, 300.0);
        rig.models.stimulus.onPointsChanged(3);
        QVERIFY(rig.scripted.connectDevice());
        // The link comes up and sweeps run asynchronously. The test waits until it is connected
        // and no sweep is in flight, so that a sweep from the start does not mix with the
        // calibration and capture that follow.
        QTRY_VERIFY_WITH_TIMEOUT(rig.models.connection.connected() && !rig.models.sweep.sweepInFlight(), 5000);
        rig.apply(slotObject());
        rig.cal.capture().measureStandard(StandardKind::Open);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.cal.capture().capturePending(), 5000);
        // Measuring a standard over an applied calibration stages the new reading and keeps the
        // applied slot as a backup. The next check makes sure that the staged open really differs;
        // otherwise the comparison after the export would prove nothing.
        QVERIFY(rig.cal.capture().calStaged() && rig.cal.capture().calBackedUp());
        QVERIFY(rig.cal.capture().calSlot().open != solvableSlot().open);
        const QString path = dir.filePath(QStringLiteral("staged.json"));
        rig.prompts.queueFileName(path);
        rig.store.exportCalSlotFile();
        CalSlot written;
        PortCorrection pc;
        QVERIFY(readCalibrationSlot(QJsonDocument::fromJson(readBytes(path)).object(), &written, &pc, nullptr));
        // The export writes the backed-up slot, the calibration last applied, and not the
        // half-measured one. Saving under a name is stricter and is refused until the staging
        // ends.
        QCOMPARE(written.open, solvableSlot().open);
        // A named slot needs the staging to end first.
        rig.store.saveNamedCalSlot(QStringLiteral("halfway"));
        QCOMPARE(rig.lastWarning(), QStringLiteral("Apply the calibration before saving it."));
    }
};

// No GUI application is needed, because ScriptedPrompts answers where dialogs would open. Waiting
// with QTRY_VERIFY_WITH_TIMEOUT still works, since a core application runs events too.
QTEST_GUILESS_MAIN(TestCalSlotStore)
#include "tst_calslotstore.moc"
