// Where each family's applied calibration is kept between runs: in a file of
// its own named by the settings key, written only when it changed, moved out
// of the settings where an older store kept it inline, and never followed
// outside its folder.
#include "calibration/calslotjson.h"
#include "tests/support/solvableslot.h"
#include "workflow/storage/activecalibrationstore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {

StoredCalibration calibration(double shift = 0.0)
{
    return StoredCalibration{solvableSlot(shift), PortCorrection(), std::nullopt};
}

QStringList calibrationFiles()
{
    return QDir(ActiveCalibrationStore::folder())
        .entryList({QStringLiteral("active-calibration-*")}, QDir::Files, QDir::Name);
}

QString storedName(DeviceKind family)
{
    return QSettings().value(ActiveCalibrationStore::settingsKey(family)).toString();
}

// The slot the stored bytes read as.
CalSlot readBack(const ActiveCalibrationStore &store, DeviceKind family)
{
    QString error;
    const QByteArray bytes = store.read(family, &error);
    CalSlot slot;
    PortCorrection correction;
    std::optional<TwelveTermCal> twelve;
    if (!error.isEmpty()
        || !readCalibrationSlot(QJsonDocument::fromJson(bytes).object(), &slot, &correction, &error, &twelve))
        qWarning("stored calibration unreadable: %s", qPrintable(error));
    return slot;
}

} // namespace

class TestActiveCalibrationStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_activecalibrationstore"));
    }

    void init()
    {
        QSettings().clear();
        QDir(ActiveCalibrationStore::folder()).removeRecursively();
    }

    void theSettingsHoldOnlyAFileName()
    {
        ActiveCalibrationStore store;
        QString error;
        QVERIFY(store.save(DeviceKind::Orvane, calibration(), &error));
        QVERIFY(error.isEmpty());
        const QString name = storedName(DeviceKind::Orvane);
        QCOMPARE(calibrationFiles(), QStringList{name});
        QVERIFY(name.startsWith(QStringLiteral("active-calibration-1-")));
        QCOMPARE(readBack(store, DeviceKind::Orvane).open, solvableSlot().open);
        // The families keep theirs apart.
        QVERIFY(store.save(DeviceKind::Keldor, calibration(0.01), &error));
        QCOMPARE(readBack(store, DeviceKind::Orvane).open, solvableSlot().open);
        QCOMPARE(readBack(store, DeviceKind::Keldor).open, solvableSlot(0.01).open);
        // Nothing stored: the key and the file go.
        QVERIFY(store.save(DeviceKind::Orvane, std::nullopt, &error));
        QVERIFY(!QSettings().contains(ActiveCalibrationStore::settingsKey(DeviceKind::Orvane)));
        QCOMPARE(calibrationFiles().size(), 1);
        QVERIFY(store.read(DeviceKind::Orvane, &error).isEmpty());
        QVERIFY(error.isEmpty());
    }

    void aSaveWritesOnlyWhatChanged()
    {
        ActiveCalibrationStore store;
        QString error;
        QVERIFY(store.save(DeviceKind::Orvane, calibration(), &error));
        const QString first = storedName(DeviceKind::Orvane);
        // The same calibration again: nothing is written (the file, taken
        // away behind the store's back, is not made again).
        QVERIFY(QFile::remove(QDir(ActiveCalibrationStore::folder()).filePath(first)));
        QVERIFY(store.save(DeviceKind::Orvane, calibration(), &error));
        QVERIFY(calibrationFiles().isEmpty());
        // Another port extension is another calibration: a new file, the
        // key names it, and the one before is gone.
        StoredCalibration changed = calibration();
        changed.correction.s11Delay = 1e-10;
        QVERIFY(store.save(DeviceKind::Orvane, changed, &error));
        const QString second = storedName(DeviceKind::Orvane);
        QVERIFY(second != first);
        QCOMPARE(calibrationFiles(), QStringList{second});
        // The key changed by someone else (a reset): written again.
        QSettings().remove(ActiveCalibrationStore::settingsKey(DeviceKind::Orvane));
        QVERIFY(store.save(DeviceKind::Orvane, changed, &error));
        QCOMPARE(storedName(DeviceKind::Orvane), second);
        QCOMPARE(calibrationFiles(), QStringList{second});
        // What a load read counts as stored.
        ActiveCalibrationStore restarted;
        restarted.noteRead(DeviceKind::Orvane, changed);
        QVERIFY(QFile::remove(QDir(ActiveCalibrationStore::folder()).filePath(second)));
        QVERIFY(restarted.save(DeviceKind::Orvane, changed, &error));
        QVERIFY(calibrationFiles().isEmpty());
    }

    void anInlineValueMovesToAFile()
    {
        const QByteArray inlineSlot = QJsonDocument(solvableSlotObject()).toJson(QJsonDocument::Compact);
        QSettings().setValue(ActiveCalibrationStore::settingsKey(DeviceKind::Tamsel), inlineSlot);
        ActiveCalibrationStore store;
        QString error;
        QString source;
        QCOMPARE(store.read(DeviceKind::Tamsel, &error, &source), inlineSlot);
        QCOMPARE(source, ActiveCalibrationStore::settingsKey(DeviceKind::Tamsel));
        store.noteRead(DeviceKind::Tamsel, calibration());
        QVERIFY(store.save(DeviceKind::Tamsel, calibration(), &error));
        QVERIFY(storedName(DeviceKind::Tamsel).startsWith(QStringLiteral("active-calibration-0-")));
        QCOMPARE(readBack(store, DeviceKind::Tamsel).open, solvableSlot().open);
    }

    void aKeyIsNeverFollowedOutOfItsFolder_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("parent folder") << QStringLiteral("../../config/Varnholt/tst_activecalibrationstore.conf");
        QTest::newRow("absolute") << QStringLiteral("/etc/hostname");
        QTest::newRow("another family's") << QStringLiteral("active-calibration-2-0123456789abcdef.json");
        QTest::newRow("not ours") << QStringLiteral("notes.json");
    }
    void aKeyIsNeverFollowedOutOfItsFolder()
    {
        QFETCH(QString, value);
        QSettings().setValue(ActiveCalibrationStore::settingsKey(DeviceKind::Orvane), value);
        ActiveCalibrationStore store;
        QString error;
        QVERIFY(store.read(DeviceKind::Orvane, &error).isEmpty());
        QVERIFY2(error.contains(ActiveCalibrationStore::settingsKey(DeviceKind::Orvane)), qPrintable(error));
    }

    void aFailedWriteKeepsWhatWasStored()
    {
        ActiveCalibrationStore store;
        QString error;
        QVERIFY(store.save(DeviceKind::Orvane, calibration(), &error));
        const QString before = storedName(DeviceKind::Orvane);
        // The folder replaced by a plain file: nothing can be written there,
        // even as root.
        const QString folder = ActiveCalibrationStore::folder();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!store.save(DeviceKind::Orvane, calibration(0.02), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(storedName(DeviceKind::Orvane), before);
        QVERIFY(QFile::remove(folder));
    }
};

QTEST_GUILESS_MAIN(TestActiveCalibrationStore)
#include "tst_activecalibrationstore.moc"
