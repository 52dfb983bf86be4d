// The settings file on disk: a save is read back and kept as the last good
// copy; a save that the disk cut short is said, and at the next start the cut
// file is set aside and the last good copy takes its place.

#include "tests/support/scratchfilesystem.h"
#include "workflow/storage/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A settings file as the program leaves it: a profile store of some
// kilobytes as compact JSON, and the window's keys.
void fillSettings(QSettings &settings, int traces)
{
    QByteArray store = "{\"active\":2,\"profiles\":{\"2\":{\"traces\":[";
    for (int i = 0; i < traces; ++i)
        store += (i ? "," : "") + QByteArray("{\"param\":\"S21\",\"format\":0,\"colour\":\"#ff8800\"}");
    store += "]}}}";
    settings.setValue(QStringLiteral("profiles/store"), store);
    settings.setValue(QStringLiteral("profiles/keldor/settings"), QByteArray("{\"stimulus\":{}}"));
    settings.setValue(QStringLiteral("profile/active"), 2);
    settings.setValue(QStringLiteral("window/maximized"), false);
    settings.setValue(QStringLiteral("window/rect"), QStringLiteral("10,20,1200,800"));
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TstSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void saveKeepsTheLastGoodCopy();
    void damagedFileIsReplaced_data();
    void damagedFileIsReplaced();
    void soundFileIsLeftAlone();
    void noLastGoodCopy();
    void fullDiskSaveIsSaidAndRecovered();
};

void TstSettingsFile::saveKeepsTheLastGoodCopy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pelorix.conf"));
    SettingsFile file;
    QSettings settings(path, QSettings::IniFormat);
    fillSettings(settings, 100);
    UiText error;
    QVERIFY2(file.confirmSaved(settings, &error), qPrintable(uiTrText(error)));
    QVERIFY(error.isEmpty());
    QCOMPARE(readAll(SettingsFile::lastGoodPath(path)), readAll(path));
    QString why;
    QVERIFY(SettingsFile::isSound(path, &why));
    // Nothing else is left beside them.
    QCOMPARE(namesIn(dir.path()),
             (QStringList{QStringLiteral("Pelorix.conf"), QStringLiteral("Pelorix.conf.last-good")}));

    settings.setValue(QStringLiteral("window/maximized"), true);
    QVERIFY(file.confirmSaved(settings, &error));
    QVERIFY(readAll(SettingsFile::lastGoodPath(path)).contains("maximized=true"));
}

void TstSettingsFile::damagedFileIsReplaced_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<QString>("why");
    // Cut lengths as a full disk leaves them: nothing, a page, a line end.
    QTest::newRow("empty") << 0 << "the file is empty";
    QTest::newRow("cut inside the profile store") << 4096 << "ends inside a line";
    QTest::newRow("cut at a line end inside the store") << -1 << "profiles/store";
    QTest::newRow("cut at a line end before the window") << -2 << "the group window is missing";
}

void TstSettingsFile::damagedFileIsReplaced()
{
    QFETCH(int, cut);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pelorix.conf"));
    {
        SettingsFile file;
        QSettings settings(path, QSettings::IniFormat);
        fillSettings(settings, 200);
        QVERIFY(file.confirmSaved(settings, nullptr));
    }
    const QByteArray good = readAll(path);
    QVERIFY(good.size() > 8192);
    QByteArray damaged = good.left(cut);
    if (cut == -1) {
        // The store's line cut inside its JSON, ended as a line.
        const qsizetype at = good.indexOf("store=");
        damaged = good.left(at + 200) + "\n";
    } else if (cut == -2) {
        damaged = good.left(good.indexOf("[window]"));
    }
    QVERIFY(writeFile(path, damaged));

    const QString note = uiTrText(SettingsFile::recoverAtStart(path));
    QVERIFY2(note.contains(why), qPrintable(note));
    QVERIFY2(note.contains(path) && note.contains(SettingsFile::lastGoodPath(path)), qPrintable(note));
    QCOMPARE(readAll(path), good);
    const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("Pelorix.conf.damaged-*")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(note.contains(kept.first()));
    QCOMPARE(readAll(dir.filePath(kept.first())), damaged);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("profile/active")).toInt(), 2);
}

void TstSettingsFile::soundFileIsLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pelorix.conf"));
    {
        SettingsFile file;
        QSettings settings(path, QSettings::IniFormat);
        fillSettings(settings, 3);
        QVERIFY(file.confirmSaved(settings, nullptr));
        // A newer save that was not yet copied (killed in between) is whole.
        settings.setValue(QStringLiteral("window/maximized"), true);
        settings.sync();
    }
    const QByteArray before = readAll(path);
    QCOMPARE(uiTrText(SettingsFile::recoverAtStart(path)), QString());
    QCOMPARE(readAll(path), before);
    QCOMPARE(uiTrText(SettingsFile::recoverAtStart(dir.filePath(QStringLiteral("absent.conf")))), QString());
    QCOMPARE(namesIn(dir.path()).size(), 2);
}

void TstSettingsFile::noLastGoodCopy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pelorix.conf"));
    QVERIFY(writeFile(path, "[profiles]\nstore=\"{\\\"active\\\":2,\\\"prof"));
    const QString note = uiTrText(SettingsFile::recoverAtStart(path));
    QVERIFY2(note.contains(QLatin1String("defaults")) && note.contains(path), qPrintable(note));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("Pelorix.conf.damaged-*")}, QDir::Files).size(), 1);
}

void TstSettingsFile::fullDiskSaveIsSaidAndRecovered()
{
    ScratchFileSystem fs;
    SKIP_WITHOUT_SCRATCH(fs);
    const QString path = fs.filePath(QStringLiteral("Pelorix.conf"));
    SettingsFile file;
    QByteArray good;
    {
        QSettings settings(path, QSettings::IniFormat);
        fillSettings(settings, 60);
        QVERIFY(file.confirmSaved(settings, nullptr));
        good = readAll(path);
        QVERIFY(fs.fill());
        // A larger store on the full disk.
        fillSettings(settings, 120);
        UiText error;
        QVERIFY(!file.confirmSaved(settings, &error));
        QVERIFY2(uiTrText(error).contains(path), qPrintable(uiTrText(error)));
    }
    QCOMPARE(readAll(SettingsFile::lastGoodPath(path)), good);
    // The next start, in a process of its own: this one's QSettings would
    // still write what it holds. Whatever the disk kept is whole, or
    // replaced by the last good copy.
    QTemporaryDir next;
    const QString copy = next.filePath(QStringLiteral("Pelorix.conf"));
    QVERIFY(writeFile(copy, readAll(path)));
    QVERIFY(writeFile(SettingsFile::lastGoodPath(copy), good));
    const QString note = uiTrText(SettingsFile::recoverAtStart(copy));
    QString why;
    QVERIFY2(SettingsFile::isSound(copy, &why), qPrintable(why));
    if (!note.isEmpty())
        QCOMPARE(readAll(copy), good);
}

QTEST_GUILESS_MAIN(TstSettingsFile)
#include "tst_settingsfile.moc"
