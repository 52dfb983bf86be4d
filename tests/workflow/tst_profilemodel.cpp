// Settings profiles over the window's models, without widgets: the edges of
// applying and loading a profile (palette, delta reference, layout, the shared
// language), the legacy migration and the family's own copy over the store;
// switching families (Orvane on a pseudo-terminal, then a Keldor on the fake
// USB), clamped and same-family switches, saving while a profile loads, twice
// and into an unreadable store; the reset; export and import through the
// prompts, with unreadable and foreign files; a CW profile applied in CW order.
#include "calibration/calslotjson.h"
#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "tests/support/analyserbench.h"
#include "tests/support/fakeclock.h"
#include "tests/support/logcapture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "tests/support/solvableslot.h"
#include "tests/support/storedprofiles.h"
#include "workflow/rules/settingsprofilejson.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/storage/settingsstore.h"
#include "workflow/windowmodels.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

// Drives the profile model and the window's other models through saving, loading, switching,
// resetting, exporting and importing, and checks the outcome in the models, in QSettings and in
// the log. A profile is collected from the models, stored as JSON and applied to them again, so
// most comparisons are made on that JSON. QSettings and the interface language outlive a test, and
// init resets both before each one; a test that needs stored values writes them itself, before the
// step that reads them. The metatype declaration lets a whole profile be a column of a data table.
Q_DECLARE_METATYPE(SettingsProfile)

namespace {

// An upper bound: the waits end as soon as their condition holds, so only a failing run spends the
// ten seconds.
constexpr int openWaitMs = 10000;
// The store is one JSON document with the families' profiles and the number of its active family.
// The second key holds an active family's number on its own, and restoring reads it before the
// store's.
const char kStoreKey[] = "profiles/store";
const char kActiveKey[] = "profile/active";

using Snapshot = QMap<QString, QVariant>;

// Every settings key with its value.
Snapshot settingsSnapshot()
{
    // Instances of QSettings on the same place in one process see each other's values at once, so
    // a fresh one reads what the models have just written. The sorted map makes two snapshots
    // comparable, keys added or removed included.
    QSettings settings;
    Snapshot out;
    for (const QString &key : settings.allKeys())
        out.insert(key, settings.value(key));
    return out;
}

// Comparing the stored form checks what would really be written; a field that the JSON leaves out
// takes no part in the comparison.
QJsonObject json(const SettingsProfile &profile)
{
    return settingsProfileToJson(profile);
}

// A settings value holding compact JSON, as an object.
QJsonObject storedObject(const QString &key)
{
    // A missing key or text that does not parse gives an empty object, so the comparison that
    // follows fails with a readable difference.
    return QJsonDocument::fromJson(QSettings().value(key).toByteArray()).object();
}

// Takes the stored number of a family, 0 Tamsel, 1 Orvane, 2 Keldor, and not the DeviceKind value,
// which is 2 for Orvane and 3 for Keldor. The store uses this number, written as text, as its key.
QJsonObject storedStoreEntry(int family)
{
    return storedObject(QLatin1String(kStoreKey))
        .value(QStringLiteral("profiles"))
        .toObject()
        .value(QString::number(family))
        .toObject();
}

// The value at a dotted path of a JSON object ("display.traces.3.color").
QJsonValue valueAt(const QJsonObject &object, const QString &path)
{
    // A part that reads as a number indexes an array, any other part is an object key;
    // "display.traces.3.color" takes element 3 of the traces. An object with numeric keys, such as
    // the store's profiles, cannot be walked this way. A missing step gives an undefined value
    // that lasts to the end.
    QJsonValue value = object;
    for (const QString &part : path.split(QLatin1Char('.'))) {
        bool index = false;
        const int i = part.toInt(&index);
        value = index ? value.toArray().at(i) : value.toObject().value(part);
    }
    return value;
}

// The whole line must match, its leading number and blank included.
bool hasLine(const LogCapture &log, const QString &line)
{
    return log.lines().contains(line);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed when the function returns, so the caller can hand its path on at once. A
    // failed check ends this helper and marks the test as failed, but the caller goes on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The window's models over a scripted device (a Tamsel to the profiles), with
// scripted prompts and a fake clock.
struct Rig {
    // The order matters: the models get pointers to the service, the clock and the prompts, and
    // the last member refers into the models. Destruction runs backwards, so the models go while
    // what they point to still exists.
    ScriptedService scripted;
    FakeClock clock;
    ScriptedPrompts prompts;
    WindowModels models{scripted.service.get(), &clock, nullptr, &prompts};
    ProfileModel &profiles = models.profiles;

    SettingsProfile collected() const { return profiles.collectSettingsProfile(); }
    // Waits until no sweep is running as well, so that a test starts from a settled state and not
    // in the middle of a sweep.
    bool open()
    {
        return scripted.connectDevice()
            && QTest::qWaitFor([this] { return models.connection.connected() && !models.sweep.sweepInFlight(); },
                               openWaitMs);
    }
    bool sweep()
    {
        // The serial is read before the sweep is asked for. Without it, a sweep finished earlier
        // would satisfy the wait at once.
        const qint64 serial = models.sweep.sweepSerial();
        models.sweep.sweepOnce();
        return QTest::qWaitFor([&] { return models.sweep.sweepSerial() > serial && !models.sweep.sweepInFlight(); },
                               openWaitMs);
    }
    bool idle()
    {
        // Continuous sweeping goes off first, or a new sweep could follow the one being waited
        // for.
        models.sweep.toggleContinuous(false);
        return QTest::qWaitFor([this] { return !models.sweep.sweepInFlight(); }, openWaitMs);
    }
    // Questions and file dialogs are recorded in the same list, so the warnings have to be picked
    // out before they are counted.
    QList<ScriptedPrompts::Prompt> warnings() const
    {
        QList<ScriptedPrompts::Prompt> out;
        for (const ScriptedPrompts::Prompt &p : prompts.asked()) {
            if (p.kind == ScriptedPrompts::Kind::Warning)
                out << p;
        }
        return out;
    }
};

// A model's profile part that writes one field and says each step it hears.
class LoggingPart : public ProfilePart {
public:
    // The log belongs to the test and must outlive the part. Parts that share one log show how
    // their steps interleave, which separate logs could not.
    LoggingPart(const QString &name, QStringList *log, std::function<void(SettingsProfile &)> write)
        : m_name(name),
          m_log(log),
          m_write(std::move(write))
    {
    }
    // Writes its own field and leaves the rest alone, since the parts fill one profile in turn.
    void collectProfile(SettingsProfile &p) const override
    {
        say(QStringLiteral("collect"));
        m_write(p);
    }
    // The flag tells a family's profile coming in from one applied on its own; the reset below
    // takes the second way.
    void applyProfile(const SettingsProfile &, bool loading) override
    {
        say(QStringLiteral("apply") + (loading ? QStringLiteral(" loading") : QString()));
    }
    void profileApplied() override { say(QStringLiteral("applied")); }
    // The numbers logged here are DeviceKind values, so Orvane appears as 2 although the store
    // files it under 1.
    void loadingFamily(DeviceKind family) override { say(QStringLiteral("loading %1").arg(int(family))); }
    void loadFamilyState(DeviceKind family) override { say(QStringLiteral("load %1").arg(int(family))); }
    void familyLoaded() override { say(QStringLiteral("loaded")); }
    void saveFamilyState(DeviceKind family) override { say(QStringLiteral("save %1").arg(int(family))); }
    void restoreSession() override { say(QStringLiteral("restore")); }
    void resetFamily(DeviceKind family) override { say(QStringLiteral("reset %1").arg(int(family))); }
    void familyReset() override { say(QStringLiteral("was reset")); }

private:
    void say(const QString &step) const { m_log->append(m_name + QLatin1Char(' ') + step); }

    QString m_name;
    QStringList *m_log;
    std::function<void(SettingsProfile &)> m_write;
};

} // namespace

class TestProfileModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A QSettings built without arguments finds its place by these two names, so they must be
        // set before the first one is made. The test's own application name keeps the clearing in
        // init away from other applications' keys.
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_profilemodel"));
        // Sweeps may pass through queued signals, and a queued argument needs a registered type.
        qRegisterMetaType<QList<SweepPoint>>();
    }

    // Runs before each test and again before each row of a data table, so no row sees what the one
    // before it stored.
    void init()
    {
        QSettings().clear();
        // The language is held in the process and not in the settings just cleared; a case that
        // chose German would otherwise colour the next one's texts.
        setUiLanguageId(0);
    }

    // --- The profile code over its parts ----------------------------------------------

    void partsHearEachStepInOrder_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("steps");
        // Families by their kind: Orvane 2, Keldor 3. Every collect before a
        // load asks for the shared language.
        const QString load1 = "A collect|B collect|A loading 2|B loading 2|A apply loading|B apply loading|"
                              "A applied|B applied|A load 2|B load 2|A loaded|B loaded";
        // A step reaches both parts before the next step begins, so the profile is complete when
        // the first part is told to save.
        const QString save1 = "A collect|B collect|A save 2|B save 2";
        QTest::newRow("save") << "save" << save1;
        // The outgoing family is saved before the new one loads. The replacement turns 2 into 3 in
        // the loading steps alone, so the saving steps still name Orvane.
        QTest::newRow("switch") << "switch" << save1 + "|" + QString(load1).replace(QLatin1Char('2'), QLatin1Char('3'));
        // The session comes back before the profile is loaded, and nothing is saved on the way.
        QTest::newRow("restore") << "restore"
                                 << "A restore|B restore|" + load1;
        // The first collect sees the settings before they go, and the second sees the defaults
        // just applied. Those are saved before the parts hear that the reset is done.
        QTest::newRow("reset") << "reset"
                               << "A collect|B collect|A reset 2|B reset 2|A apply|B apply|A applied|B applied|" + save1
                + "|A was reset|B was reset";
        // No steps at all: the question comes before anything is collected.
        QTest::newRow("reset declined") << "decline" << QString();
    }
    void partsHearEachStepInOrder()
    {
        QFETCH(QString, operation);
        QFETCH(QString, steps);
        QStringList log;
        // Each part writes a field the other leaves alone, 77 points here and the prefix below, so
        // a saved profile with both values shows that the shares were joined.
        LoggingPart a(QStringLiteral("A"), &log, [](SettingsProfile &p) { p.points = 77; });
        LoggingPart b(QStringLiteral("B"), &log, [](SettingsProfile &p) { p.prefix = QStringLiteral("Bench"); });
        ScriptedPrompts prompts;
        // A new model stands on Orvane until told otherwise, which is why the saving steps carry
        // that family.
        ProfileModel profiles;
        // The order of this list is the order in which the parts are called.
        profiles.setParts({&a, &b});
        profiles.setPrompts(&prompts);
        QSignalSpy reset(&profiles, &ProfileModel::settingsReset);

        if (operation == QLatin1String("save"))
            profiles.saveProfileState();
        else if (operation == QLatin1String("switch"))
            profiles.switchProfile(DeviceKind::Keldor);
        else if (operation == QLatin1String("restore"))
            profiles.restoreActiveProfile();
        else {
            // The answer must be waiting before the reset asks its question, and the reset returns
            // whether it was accepted.
            prompts.queueAnswer(operation == QLatin1String("reset"));
            QCOMPARE(profiles.resetSettings(), operation == QLatin1String("reset"));
        }

        QCOMPARE(log.join(QLatin1Char('|')), steps);
        QCOMPARE(reset.size(), operation == QLatin1String("reset") ? 1 : 0);
        // What was saved is every part's share of one profile.
        if (operation != QLatin1String("decline") && operation != QLatin1String("restore")) {
            // The switch is checked against Orvane too, since it saves the family being left. A
            // restore and a declined reset save nothing to look at.
            const QJsonObject saved = storedStoreEntry(StoredFamily::number(DeviceKind::Orvane));
            QCOMPARE(valueAt(saved, QStringLiteral("stimulus.points")).toInt(), 77);
            QCOMPARE(valueAt(saved, QStringLiteral("files.prefix")).toString(), QStringLiteral("Bench"));
        }
    }

    // --- Applying and loading ------------------------------------------------------

    void edgeTable_data()
    {
        QTest::addColumn<SettingsProfile>("profile");
        // Stored as the family's profile and loaded; else applied as it is.
        QTest::addColumn<bool>("stored");
        // Has no effect in rows that apply the profile directly; the 1 there just fills the
        // column.
        QTest::addColumn<int>("family");
        QTest::addColumn<QVariantMap>("globals");
        // Paths in the JSON of the collected profile.
        QTest::addColumn<QVariantMap>("expected");

        // Both colour rows expect these eight defaults, one for each trace.
        QVariantMap palette;
        for (int i = 0; i < 8; ++i)
            palette.insert(QStringLiteral("display.traces.%1.color").arg(i), defaultTracePalette().at(i));
        const QVariantMap none;

        SettingsProfile p = settingsProfileDefaults(DeviceKind::Orvane);
        for (ProfileTraceEntry &e : p.traces)
            e.colour.clear();
        QTest::newRow("colours all empty") << p << true << 1 << none << palette;
        // White on all eight traces counts as no choice of colours, just like empty names, and
        // brings the default palette back.
        for (ProfileTraceEntry &e : p.traces)
            e.colour = QStringLiteral("#ffffff");
        QTest::newRow("colours all white") << p << true << 1 << none << palette;

        p = settingsProfileDefaults(DeviceKind::Orvane);
        // A marker that is off cannot be the delta reference, so the 3 becomes -1, which stands
        // for none. With the marker on, the same 3 stays.
        p.markerOn[3] = false;
        p.deltaRef = 3;
        QTest::newRow("delta on a marker that is off") << p << true << 1 << none << QVariantMap{{"deltaRef", -1}};
        p.markerOn[3] = true;
        QTest::newRow("delta on a marker that is on") << p << true << 1 << none << QVariantMap{{"deltaRef", 3}};

        // The reader clamps a stored layout; the apply must clamp one given.
        p = settingsProfileDefaults(DeviceKind::Orvane);
        // Layouts run from 0 to 7: 9 comes out as 7, and -2 in the next row as 0.
        p.layout = 9;
        QTest::newRow("layout 9") << p << false << 1 << none << QVariantMap{{"display.layout", 7}};
        p.layout = -2;
        QTest::newRow("layout -2") << p << false << 1 << none << QVariantMap{{"display.layout", 0}};

        p = settingsProfileDefaults(DeviceKind::Orvane);
        // A code that is not known falls back to the language with id 0.
        p.lang = QStringLiteral("xx");
        QTest::newRow("unknown language code") << p << false << 1 << none << QVariantMap{{"lang", uiLanguageCode(0)}};

        // The shared language wins over the one in a profile: fr, auto and en all come out as de,
        // whichever family is loaded.
        const QVariantMap german{{QLatin1String(kUiLanguageSettingKey), "de"}};
        const char *const ownLanguages[] = {"fr", "auto", "en"};
        for (int family = 0; family < 3; ++family) {
            p = settingsProfileDefaults(StoredFamily::fromNumber(family));
            p.lang = QLatin1String(ownLanguages[family]);
            QTest::addRow("ui/lang de over %s, family %d", ownLanguages[family], family)
                << p << true << family << german << QVariantMap{{"lang", "de"}};
        }
    }

    void edgeTable()
    {
        QFETCH(SettingsProfile, profile);
        QFETCH(bool, stored);
        QFETCH(int, family);
        QFETCH(QVariantMap, globals);
        QFETCH(QVariantMap, expected);
        Rig rig;
        // The settings are written after the models are built, so the load itself has to read
        // them.
        for (auto it = globals.cbegin(); it != globals.cend(); ++it)
            QSettings().setValue(it.key(), it.value());
        if (stored) {
            // Saving first and loading afterwards sends the profile through its JSON, with the
            // clamping of the reader. The other branch gives it to the models as it stands.
            ProfileModel::saveProfileSettings(StoredFamily::fromNumber(family), profile);
            rig.profiles.loadProfileSettings(StoredFamily::fromNumber(family));
            QCOMPARE(StoredFamily::number(rig.profiles.activeFamily()), family);
        } else {
            rig.profiles.applySettingsProfile(profile);
        }
        // Collected back from the models, so a value passes when it has really arrived there.
        const QJsonObject collected = json(rig.collected());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QJsonValue got = valueAt(collected, it.key());
            // One row may check eight paths, so the message names the path that differs and both
            // of its values.
            QVERIFY2(got == QJsonValue::fromVariant(it.value()),
                     qPrintable(QStringLiteral("%1 is %2, not %3")
                                    .arg(it.key(), got.toVariant().toString(), it.value().toString())));
        }
    }

    void legacyMigration_data()
    {
        QTest::addColumn<bool>("orvaneCopy");
        QTest::addColumn<QByteArray>("legacy");
        QTest::addColumn<int>("layout2");
        QTest::addColumn<int>("layout3");
        // The Orvane profile's layout after the migration; -1: not migrated.
        QTest::addColumn<int>("layout");

        // Builds an old settings document. Without a layout argument the key is left out, and the
        // migration has to work the layout out from the chart kinds.
        auto document = [](std::array<int, 4> kinds, int layout = -1) {
            QJsonObject display{{"slotArr", QJsonArray{kinds[0], kinds[1], kinds[2], kinds[3]}}};
            if (layout >= 0)
                display.insert(QStringLiteral("layout"), layout);
            // The 77 points are a marker value, to show later that the rest of the document came
            // over as well.
            const QJsonObject root{{"stimulus", QJsonObject{{"points", 77}}}, {"display", display}};
            return QJsonDocument(root).toJson(QJsonDocument::Compact);
        };
        // An existing Orvane copy is never overwritten by old settings, however good the old
        // document is.
        QTest::newRow("Orvane copy exists") << true << document({1, 2, 3, 0}) << 0 << 5 << -1;
        QTest::newRow("not a settings document") << false << QByteArray("{\"version\":1}") << 0 << 0 << -1;
        // Without a stored layout the number of nonzero kinds decides, and one chart gives layout
        // 0 whatever the two session values hold.
        QTest::newRow("one chart") << false << document({1, 0, 0, 0}) << 1 << 3 << 0;
        QTest::newRow("two charts") << false << document({1, 2, 0, 0}) << 0 << 0 << 1;
        // Charts are counted wherever they stand, so 1, 0, 2, 0 makes two. The session's layout2
        // then picks between the two-chart layouts: 0 gives 1, and 1 gives 2.
        QTest::newRow("two charts, layout2 1") << false << document({1, 0, 2, 0}) << 1 << 0 << 2;
        // With three charts layout3 picks: 5 gives layout 6, and 1 in the next row gives 4.
        QTest::newRow("three charts, layout3 5") << false << document({1, 2, 3, 0}) << 0 << 5 << 6;
        QTest::newRow("three charts, layout3 1") << false << document({1, 2, 3, 0}) << 0 << 1 << 4;
        QTest::newRow("four charts") << false << document({1, 2, 3, 1}) << 1 << 0 << 7;
        // A layout in the document comes first: four charts would give 7, but the 2 is kept.
        QTest::newRow("layout in the document") << false << document({1, 2, 3, 1}, 2) << 0 << 0 << 2;
    }

    void legacyMigration()
    {
        QFETCH(bool, orvaneCopy);
        QFETCH(QByteArray, legacy);
        QFETCH(int, layout2);
        QFETCH(int, layout3);
        QFETCH(int, layout);
        const QString copyKey = QStringLiteral("profiles/orvane/settings");
        const QByteArray copy =
            QJsonDocument(json(settingsProfileDefaults(StoredFamily::fromNumber(1)))).toJson(QJsonDocument::Compact);
        {
            // The block ends this instance, and with it the seeding, before the model starts to
            // read.
            QSettings settings;
            if (orvaneCopy)
                settings.setValue(copyKey, copy);
            settings.setValue(QStringLiteral("session/settings"), legacy);
            settings.setValue(QStringLiteral("session/layout2"), layout2);
            settings.setValue(QStringLiteral("session/layout3"), layout3);
        }
        LogCapture log;
        ProfileModel model;
        model.migrateLegacySettings();

        QSettings settings;
        const bool migrated = layout >= 0;
        QCOMPARE(hasLine(log, QStringLiteral("0 Migrated legacy settings into the Orvane profile")), migrated);
        // The old key goes away only when its content was taken over. A refused document stays as
        // it was, byte for byte, and no store is created.
        QCOMPARE(settings.contains(QStringLiteral("session/settings")), !migrated);
        if (!migrated) {
            QCOMPARE(settings.value(QStringLiteral("session/settings")).toByteArray(), legacy);
            // A key that is not there reads as an empty array, so this also checks that no copy
            // was written in the rows without one.
            QCOMPARE(settings.value(copyKey).toByteArray(), orvaneCopy ? copy : QByteArray());
            QVERIFY(!settings.contains(QLatin1String(kStoreKey)));
            return;
        }
        const QJsonObject own = storedObject(copyKey);
        // The default of -1 keeps a missing layout from passing as 0, which is the right answer
        // for one chart.
        QCOMPARE(valueAt(own, QStringLiteral("display.layout")).toInt(-1), layout);
        QCOMPARE(valueAt(own, QStringLiteral("stimulus.points")).toInt(), 77);
        // The migrated profile lands in two places, the family's own copy and its entry in the
        // store, and the two must agree.
        QCOMPARE(storedStoreEntry(StoredFamily::number(DeviceKind::Orvane)), own);
        QCOMPARE(storedObject(QLatin1String(kStoreKey)).value(QStringLiteral("active")).toInt(), 1);
    }

    void ownCopyOverStoreEntry_data()
    {
        QTest::addColumn<QByteArray>("ownCopy");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("layout");

        // The own copy holds 401 points and layout 3, the store entry 301 and 5, so a loaded value
        // tells where it came from.
        SettingsProfile own = settingsProfileDefaults(DeviceKind::Keldor);
        own.points = 401;
        own.layout = 3;
        QJsonObject object = json(own);
        const QByteArray full = QJsonDocument(object).toJson(QJsonDocument::Compact);
        QJsonObject display = object.value(QStringLiteral("display")).toObject();
        display.remove(QStringLiteral("layout"));
        // The display object above is a copy, so it has to be put back before the removal shows in
        // the document.
        object.insert(QStringLiteral("display"), display);
        const QByteArray noLayout = QJsonDocument(object).toJson(QJsonDocument::Compact);

        QTest::newRow("own copy") << full << 401 << 3;
        // The two are merged value by value: the points come from the own copy, and the layout it
        // lacks from the store entry.
        QTest::newRow("own copy without a layout") << noLayout << 401 << 5;
        QTest::newRow("no own copy") << QByteArray() << 301 << 5;
        // The stimulus is a number here and not an object, so the whole copy is passed over and
        // both values come from the store.
        QTest::newRow("own copy not a settings document") << QByteArray("{\"stimulus\":1}") << 301 << 5;
    }

    void ownCopyOverStoreEntry()
    {
        QFETCH(QByteArray, ownCopy);
        QFETCH(int, points);
        QFETCH(int, layout);
        SettingsProfile entry = settingsProfileDefaults(DeviceKind::Keldor);
        entry.points = 301;
        entry.layout = 5;
        SettingsStore store;
        // The entry is stored and Keldor made the store's active family in one call.
        store.setActive(DeviceKind::Keldor, entry);
        QSettings().setValue(QLatin1String(kStoreKey), store.toJson());
        // For the row without a copy the key is left out altogether, as it would be before the
        // family's first save.
        if (!ownCopy.isEmpty())
            QSettings().setValue(QStringLiteral("profiles/keldor/settings"), ownCopy);
        Rig rig;
        rig.profiles.loadProfileSettings(DeviceKind::Keldor);
        // Read from the models and not from the settings, to show that the merged profile was
        // applied as well.
        QCOMPARE(rig.models.stimulus.points(), points);
        QCOMPARE(rig.models.display.chartLayout(), layout);
    }

    // --- Switching and saving ------------------------------------------------------

    void orvaneThenKeldor()
    {
        LogCapture log;
        AnalyserBench bench;
        FakeClock clock;
        WindowModels models{bench.service.get(), &clock, &bench.lister};
        // The stored profiles and the live stimulus both get 51 points, so the count stays known
        // across the switch.
        storeProfilesWithPoints(51);
        models.stimulus.onPointsChanged(51);
        // Takes the serial to get past, so that a sweep of the previous connection cannot end the
        // wait.
        auto waitSwept = [&](qint64 after) {
            return QTest::qWaitFor(
                [&] {
                    return models.connection.connected() && !models.sweep.sweepInFlight()
                        && models.sweep.sweepSerial() > after;
                },
                openWaitMs);
        };
        models.connection.selectPort(bench.portId(Analyser::Orvane));
        models.connection.toggleConnect();
        QVERIFY(waitSwept(0));
        QCOMPARE(int(models.profiles.activeFamily()), int(DeviceKind::Orvane));
        // Values that are not the Orvane defaults, so the saved profile can be told from a fresh
        // one.
        models.stimulus.setSweepRange(120.0, 2400.0);
        UiText error;
        QVERIFY2(models.calibration.applySlotObject(solvableSlotObject(), DeviceKind::Orvane, &error),
                 qPrintable(uiTrText(error)));
        // Taken while Orvane is still connected; this is what the switch has to store before
        // Keldor comes in.
        const QJsonObject orvane = json(models.profiles.collectSettingsProfile());
        const StimulusLimits orvaneLimits = models.stimulus.stimulusLimits();

        // What the settings held when the Keldor profile came in.
        struct {
            bool seen = false;
            QJsonObject ownCopy, storeEntry;
            int storeActive = -1;
            QVariant active;
            bool calibration = false;
            bool logged = false;
        } atLoad;
        // The settings have to be read inside the signal. By the end of the test Keldor is the
        // active family, and the state at the handover could no longer be seen.
        connect(&models.profiles, &ProfileModel::profileChanged, this, [&](DeviceKind family) {
            // Only the first Keldor change counts, since a later one would overwrite what was
            // recorded.
            if (family != DeviceKind::Keldor || atLoad.seen)
                return;
            atLoad.seen = true;
            atLoad.ownCopy = storedObject(QStringLiteral("profiles/orvane/settings"));
            atLoad.storeEntry = storedStoreEntry(StoredFamily::number(DeviceKind::Orvane));
            atLoad.storeActive = storedObject(QLatin1String(kStoreKey)).value(QStringLiteral("active")).toInt(-1);
            atLoad.active = QSettings().value(QLatin1String(kActiveKey));
            atLoad.calibration = QSettings().contains(QStringLiteral("profiles/activeCalibration/1"));
            atLoad.logged = hasLine(log, QStringLiteral("0 Settings profile: Keldor"));
        });

        // The button works both ways: connected, it closes the device, and after the next port is
        // selected it opens that one.
        models.connection.toggleConnect();
        QVERIFY(!models.connection.connected());
        models.connection.selectPort(bench.portId(Analyser::Keldor));
        const qint64 before = models.sweep.sweepSerial();
        models.connection.toggleConnect();
        QVERIFY(waitSwept(before));

        QVERIFY(atLoad.seen);
        QCOMPARE(atLoad.ownCopy, orvane);
        QCOMPARE(atLoad.storeEntry, orvane);
        // While the Keldor profile comes in, both records of the active family still name Orvane,
        // and the log line is not there yet. The key reads 2 and the line is present once the
        // switch is over.
        QCOMPARE(atLoad.storeActive, 1);
        QCOMPARE(atLoad.active, QVariant(1));
        QVERIFY(atLoad.calibration);
        QVERIFY(!atLoad.logged);

        QCOMPARE(int(models.profiles.activeFamily()), int(DeviceKind::Keldor));
        QCOMPARE(QSettings().value(QLatin1String(kActiveKey)).toInt(), 2);
        QVERIFY(hasLine(log, QStringLiteral("0 Settings profile: Keldor")));
        // Worked out from the information the opened device gives, so the model must follow the
        // device and not just the family.
        const StimulusLimits keldor = stimulusLimitsFor(true, bench.service->deviceInfo(), DeviceKind::Keldor);
        QCOMPARE(models.stimulus.deviceMaxFrequency(), keldor.maxHz);
        QCOMPARE(models.stimulus.deviceMaxPoints(), keldor.maxPoints);
        // If both families had the same limits, the two comparisons above would pass even without
        // a change.
        QVERIFY(keldor.maxHz != orvaneLimits.maxHz || keldor.maxPoints != orvaneLimits.maxPoints);
        const SettingsProfile keldorStored = settingsProfileDefaults(DeviceKind::Keldor);
        // The stop frequency comes from the Keldor defaults, not from the 2400 MHz set on the
        // Orvane.
        QCOMPARE(models.stimulus.stopMHz(), keldorStored.stopMHz);
        QCOMPARE(models.stimulus.points(), 51);
        // The Orvane calibration stays with the Orvane profile.
        QVERIFY(!models.calibration.applied().calApplied());
        models.connection.toggleConnect();
    }

    // Decision 3 too: no device is open, the limits follow the loaded family.
    void switchClampsTheFamily_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("maxHz");
        QTest::addColumn<int>("maxPoints");
        // Numbers outside 0 to 2 move to the nearer end: 5 becomes 2, -3 becomes 0, and 1 stays.
        // The limits belong to the family that results.
        QTest::newRow("5 from Tamsel") << 0 << 5 << 2 << "Keldor" << 6e9 << 4501;
        QTest::newRow("-3 from Orvane") << 1 << -3 << 0 << "Tamsel" << 9e8 << 401;
        QTest::newRow("1 from Keldor") << 2 << 1 << 1 << "Orvane" << 6.3e9 << 65535;
    }

    void switchClampsTheFamily()
    {
        QFETCH(int, from);
        QFETCH(int, requested);
        QFETCH(int, family);
        QFETCH(QString, name);
        QFETCH(double, maxHz);
        QFETCH(int, maxPoints);
        Rig rig;
        // Brings the model to the starting family. For Orvane, where a new model already stands,
        // this is a switch that does nothing.
        rig.profiles.switchProfile(StoredFamily::fromNumber(from));
        QCOMPARE(StoredFamily::number(rig.profiles.activeFamily()), from);
        // Capturing starts after the first switch, so exactly one line is expected from the
        // second.
        LogCapture log;
        rig.profiles.switchProfile(StoredFamily::fromNumber(requested));
        QCOMPARE(StoredFamily::number(rig.profiles.activeFamily()), family);
        QCOMPARE(QSettings().value(QLatin1String(kActiveKey)).toInt(), family);
        QCOMPARE(log.lines(), QStringList{QStringLiteral("0 Settings profile: ") + name});
        // The family being left gets its own copy on the way out. The Orvane row relies on this
        // switch for it, as the first one saved nothing.
        QVERIFY(QSettings().contains(ProfileModel::familyKeyPrefix(StoredFamily::fromNumber(from))
                                     + QStringLiteral("/settings")));
        QCOMPARE(rig.models.stimulus.deviceMaxFrequency(), maxHz);
        QCOMPARE(rig.models.stimulus.deviceMaxPoints(), maxPoints);
        // The family's whole range, not the one the old limits would allow.
        const SettingsProfile defaults = settingsProfileDefaults(StoredFamily::fromNumber(family));
        // The limits must change before the range is applied: under Tamsel's 900 MHz, a Keldor
        // stop above that would be cut.
        QCOMPARE(rig.models.stimulus.startMHz(), defaults.startMHz);
        QCOMPARE(rig.models.stimulus.stopMHz(), defaults.stopMHz);
    }

    // Start-up: "profile/active" (clamped; not a number reads 0), else the
    // store's active family, is loaded with its own settings.
    void restoreLoadsTheSavedFamily_data()
    {
        // An invalid value here leaves the key unwritten, and -1 in the next column leaves the
        // store unwritten.
        QTest::addColumn<QVariant>("active");
        QTest::addColumn<int>("storeActive");
        QTest::addColumn<int>("family");
        QTest::newRow("first run") << QVariant() << -1 << 1;
        QTest::newRow("store's family") << QVariant() << 0 << 0;
        // The key's 0 wins although the store names 2.
        QTest::newRow("saved family") << QVariant(0) << 2 << 0;
        QTest::newRow("7 is Keldor") << QVariant(7) << -1 << 2;
        QTest::newRow("-3 is Tamsel") << QVariant(-3) << -1 << 0;
        // The key is there, so the store is not asked. Text that is no number reads as 0, which is
        // Tamsel and not the store's Keldor.
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 2 << 0;
    }

    void restoreLoadsTheSavedFamily()
    {
        QFETCH(QVariant, active);
        QFETCH(int, storeActive);
        QFETCH(int, family);
        if (storeActive >= 0) {
            SettingsProfile p = settingsProfileDefaults(StoredFamily::fromNumber(storeActive));
            // Marks the stored profile. The 333 points are expected back only when the restored
            // family is the stored one; in the other rows its defaults apply.
            p.points = 333;
            ProfileModel::saveProfileSettings(StoredFamily::fromNumber(storeActive), p);
        }
        if (active.isValid())
            QSettings().setValue(QLatin1String(kActiveKey), active);
        // A session value kept outside the profiles; it must come back whichever family is
        // restored.
        QSettings().setValue(QStringLiteral("session/layout3"), 2);
        // Built once the settings are in place, as at a start of the program.
        Rig rig;
        QCOMPARE(StoredFamily::number(rig.profiles.restoreActiveProfile()), family);
        QCOMPARE(StoredFamily::number(rig.profiles.activeFamily()), family);
        QCOMPARE(StoredFamily::number(rig.profiles.loadedFamily()), family);
        // The loading mark has to be down again afterwards, since saving is refused while it is
        // up.
        QVERIFY(!rig.profiles.profileLoading());
        QCOMPARE(rig.models.stimulus.points(),
                 family == storeActive ? 333 : settingsProfileDefaults(StoredFamily::fromNumber(family)).points);
        QCOMPARE(rig.models.session.sessionLayout3, 2);
    }

    void sameFamilySwitchDoesNothing()
    {
        Rig rig;
        QVERIFY(rig.open());
        QVERIFY(rig.sweep());
        QCOMPARE(int(rig.profiles.activeFamily()), int(DeviceKind::Tamsel));
        const QList<SweepPoint> last = rig.models.sweep.lastRawSweep();
        QVERIFY(!last.isEmpty());
        // Taken after the sweep, so what opening and sweeping may store is already in it.
        const Snapshot before = settingsSnapshot();
        LogCapture log;
        rig.profiles.switchProfile(DeviceKind::Tamsel);
        // Clamped to 0, this is Tamsel again, so a number out of range must not pass for a change
        // of family.
        rig.profiles.switchProfile(StoredFamily::fromNumber(-1));
        QCOMPARE(settingsSnapshot(), before);
        // The measurement survives, and with the empty log below this shows that the switch
        // stopped before its first step.
        QCOMPARE(rig.models.sweep.lastRawSweep().size(), last.size());
        QCOMPARE(rig.models.sweep.lastRawSweep().first().frequency, last.first().frequency);
        QCOMPARE(log.lines(), QStringList());

        // Another family forgets the measurement.
        QVERIFY(rig.idle());
        rig.profiles.switchProfile(DeviceKind::Keldor);
        // The sweep measured under the old family's settings is dropped, in its raw and its
        // complete form.
        QVERIFY(rig.models.sweep.lastRawSweep().isEmpty());
        QVERIFY(rig.models.sweep.lastCompleteSweep().isEmpty());
    }

    void saveWhileLoadingWritesNothing()
    {
        Rig rig;
        bool seen = false;
        Snapshot before, after;
        // This signal comes in the middle of a load and gives the test a way to save at that
        // moment. A save then would mix values of the old and the new family.
        connect(&rig.profiles, &ProfileModel::languageApplied, this, [&] {
            // The signal may also come outside a load, where saving is allowed and would prove
            // nothing.
            if (!rig.profiles.profileLoading())
                return;
            seen = true;
            before = settingsSnapshot();
            rig.profiles.saveProfileState();
            after = settingsSnapshot();
        });
        rig.profiles.loadProfileSettings(DeviceKind::Keldor);
        // Had the signal never come during the load, two empty snapshots would compare equal.
        QVERIFY(seen);
        QCOMPARE(after, before);
        // Loading a family does not record it as the active one; switching does.
        QVERIFY(!QSettings().contains(QLatin1String(kActiveKey)));
    }

    void savingTwiceIsStable()
    {
        Rig rig;
        rig.models.stimulus.setSweepRange(33.0, 444.0);
        rig.models.exports.setFilePrefix(QStringLiteral("Twice"));
        rig.profiles.saveProfileState();
        // The second save must leave the whole settings as they are, without new keys and without
        // values that grow or alternate.
        const Snapshot first = settingsSnapshot();
        rig.profiles.saveProfileState();
        QCOMPARE(settingsSnapshot(), first);
        const QJsonObject own = storedObject(QStringLiteral("profiles/orvane/settings"));
        QCOMPARE(own, json(rig.collected()));
        // One save writes the profile twice, as the family's own copy and as its store entry, and
        // the prefix once more under a key the families share.
        QCOMPARE(storedStoreEntry(StoredFamily::number(DeviceKind::Orvane)), own);
        QCOMPARE(QSettings().value(QStringLiteral("files/prefix")).toString(), QStringLiteral("Twice"));
    }

    // Decision 4: the saved family never lands in another family's place.
    void saveIntoUnreadableStore_data()
    {
        QTest::addColumn<QByteArray>("store");
        // One text fails to parse, the other parses but is not an object. Neither can be added to,
        // so the save starts a new store.
        QTest::newRow("not JSON") << QByteArray("not json");
        QTest::newRow("an array") << QByteArray("[1,2]");
    }

    void saveIntoUnreadableStore()
    {
        QFETCH(QByteArray, store);
        QSettings().setValue(QLatin1String(kStoreKey), store);
        SettingsProfile tamsel = settingsProfileDefaults(DeviceKind::Tamsel);
        tamsel.points = 333;
        ProfileModel::saveProfileSettings(DeviceKind::Tamsel, tamsel);
        const QJsonObject written = storedObject(QLatin1String(kStoreKey));
        // The default of -1 keeps a missing number from passing as Tamsel's 0.
        QCOMPARE(written.value(QStringLiteral("active")).toInt(-1), 0);
        QCOMPARE(storedStoreEntry(StoredFamily::number(DeviceKind::Tamsel)), json(tamsel));
        // A new store brings a default Orvane entry with it. The saved family goes beside that
        // entry and not over it, and Keldor gets none.
        QCOMPARE(storedStoreEntry(StoredFamily::number(DeviceKind::Orvane)), json(defaultSettingsProfile()));
        QVERIFY(!written.value(QStringLiteral("profiles")).toObject().contains(QStringLiteral("2")));
    }

    // --- Reset ------------------------------------------------------------------------

    void declinedResetChangesNothing()
    {
        Rig rig;
        rig.models.stimulus.setSweepRange(33.0, 444.0);
        rig.profiles.saveProfileState();
        // Taken after a save, so that another save during the declined reset would have to show up
        // as a difference.
        const Snapshot settings = settingsSnapshot();
        const QJsonObject profile = json(rig.collected());
        QSignalSpy reset(&rig.profiles, &ProfileModel::settingsReset);
        rig.prompts.queueAnswer(false);
        QVERIFY(!rig.profiles.resetSettings());
        QCOMPARE(rig.prompts.asked().size(), 1);
        QCOMPARE(rig.prompts.asked().at(0).kind, ScriptedPrompts::Kind::Question);
        QCOMPARE(rig.prompts.asked().at(0).title, QStringLiteral("Reset all settings"));
        QCOMPARE(rig.prompts.asked().at(0).text, QStringLiteral("Reset settings for this VNA profile?"));
        QCOMPARE(settingsSnapshot(), settings);
        QCOMPARE(json(rig.collected()), profile);
        QCOMPARE(reset.size(), 0);
    }

    void resetKeepsSharedSettingsOnly()
    {
        Rig rig;
        // Set before the device is opened, so that it takes part in calibration from the start;
        // its recorded calls are checked at both ends of the test.
        rig.scripted.family->canCalibrate = true;
        QVERIFY(rig.open());
        rig.models.calibration.setUseDeviceCalibration(true);
        QVERIFY(rig.sweep());
        QVERIFY(!rig.scripted.family->calibrationCalls().isEmpty());
        // The switch reaches the device with the sweep, which is why a sweep stands between
        // setting it and this check.
        QCOMPARE(rig.scripted.family->calibrationCalls().last(), true);
        const int family = StoredFamily::number(rig.profiles.activeFamily());
        QCOMPARE(family, StoredFamily::number(DeviceKind::Tamsel));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The language, the file prefix and the auto-save folder are shared by the families and
        // must survive. What follows them belongs to the profile and must go.
        QVERIFY(rig.models.session.setUiLanguage(QStringLiteral("de"), StoredFamily::fromNumber(family)));
        rig.models.exports.setFilePrefix(QStringLiteral("Bench"));
        rig.models.exports.setAutoSaveState(true, folder.path());
        QVERIFY(rig.models.exports.autoSaveEnabled());
        rig.models.stimulus.setSweepRange(50.0, 60.0);
        UiText error;
        QVERIFY2(rig.models.calibration.applySlotObject(solvableSlotObject(), StoredFamily::fromNumber(family), &error),
                 qPrintable(uiTrText(error)));
        rig.profiles.saveProfileState();
        // The applied calibration has a key for each family, apart from the profile's JSON, so the
        // reset has to remove it separately.
        const QString calibrationKey = QStringLiteral("profiles/activeCalibration/%1").arg(family);
        QVERIFY(QSettings().contains(calibrationKey));

        // Each field gets a value other than the default checked for it below, so one that is
        // forgotten shows.
        TimeDomainSettings td;
        td.enabled = true;
        td.mode = 2;
        td.window = 2;
        td.velocityFactor = 0.8;
        td.xAxis = 0;
        td.yAxis = 1;
        td.maxDistance = 5.0;
        rig.models.display.setTimeDomain(td);
        // Memories and references hold sweeps and live in the display model, so comparing profiles
        // alone would not show whether they were emptied.
        rig.models.display.storeMemory(1, rig.models.sweep.lastRawSweep());
        rig.models.display.addReference(QStringLiteral("ref.s1p"), rig.models.sweep.lastRawSweep());
        QList<MarkerState> markers = rig.models.markers.markers();
        markers[2].on = true;
        markers[2].frequencyHz = 5.5e7;
        // The second argument makes marker 2 the delta reference; it is on, so it is accepted.
        rig.models.markers.setMarkerStates(markers, 2);
        rig.models.markers.selectMarker(2);
        QCOMPARE(rig.models.markers.deltaReference(), 2);
        rig.models.sweep.toggleContinuous(true);
        QVERIFY(rig.models.sweep.continuousMode());

        QSignalSpy reset(&rig.profiles, &ProfileModel::settingsReset);
        rig.prompts.queueAnswer(true);
        QVERIFY(rig.profiles.resetSettings());
        QCOMPARE(reset.size(), 1);
        QVERIFY(!rig.models.sweep.continuousMode());
        // The reset turns continuous sweeping off, but a sweep under way may still have to finish
        // before the state is compared.
        QVERIFY(rig.idle());

        QCOMPARE(rig.models.session.uiLanguage, QStringLiteral("de"));
        QCOMPARE(rig.models.exports.filePrefix(), QStringLiteral("Bench"));
        QCOMPARE(rig.models.exports.autoSaveDir(), folder.path());
        QVERIFY(!QSettings().contains(calibrationKey));
        QVERIFY(!rig.models.calibration.applied().calApplied());
        // The expected result is the family's defaults with the three shared values put in. The
        // auto-save switch is not among them, although its folder is.
        SettingsProfile defaults = settingsProfileDefaults(StoredFamily::fromNumber(family));
        defaults.lang = QStringLiteral("de");
        defaults.prefix = QStringLiteral("Bench");
        defaults.autoSaveDir = folder.path();
        QCOMPARE(
            storedObject(ProfileModel::familyKeyPrefix(StoredFamily::fromNumber(family)) + QStringLiteral("/settings")),
            json(defaults));
        // The stored copy and the live models are checked separately, since either could be reset
        // without the other.
        QCOMPARE(json(rig.collected()), json(defaults));
        QCOMPARE(QSettings().value(QStringLiteral("files/prefix")).toString(), QStringLiteral("Bench"));
        QCOMPARE(QSettings().value(QStringLiteral("files/autoSaveDir")).toString(), folder.path());

        const TimeDomainSettings &now = rig.models.display.timeDomainSettings();
        QVERIFY(!now.enabled);
        QCOMPARE(now.mode, 0);
        QCOMPARE(now.window, 1);
        QCOMPARE(now.velocityFactor, 0.66);
        QCOMPARE(now.xAxis, 1);
        QCOMPARE(now.yAxis, 0);
        QCOMPARE(now.maxDistance, 0.0);
        // The slots are emptied and not removed, so code that reaches a memory by its number still
        // finds it.
        QCOMPARE(rig.models.display.memories.size(), DisplayModel::memorySlots);
        for (const QList<SweepPoint> &memory : std::as_const(rig.models.display.memories))
            QVERIFY(memory.isEmpty());
        QVERIFY(rig.models.display.referenceSweeps.isEmpty());
        QVERIFY(rig.models.display.referenceNames.isEmpty());
        QCOMPARE(rig.models.markers.selectedMarker(), 0);
        QCOMPARE(rig.models.markers.deltaReference(), -1);
        // The device is told to drop its own calibration, not only the switch.
        QVERIFY(rig.sweep());
        QCOMPARE(rig.scripted.family->calibrationCalls().last(), false);
    }

    // --- Settings files -------------------------------------------------------------

    // With the Orvane profile active, the Keldor options travel too.
    void exportImportRoundTrip()
    {
        Rig rig;
        QCOMPARE(int(rig.profiles.activeFamily()), int(DeviceKind::Orvane));
        // Values away from the defaults throughout, the Keldor fields included, so that a field
        // missing from the file would come back different.
        SettingsProfile p = settingsProfileDefaults(DeviceKind::Orvane);
        p.startMHz = 50.0;
        p.stopMHz = 3000.0;
        p.points = 401;
        p.avg = 4;
        p.keldPowerDbm = -5.5;
        p.keldIfBandwidthHz = 12345;
        p.orvaPowerLf = 2;
        p.layout = 3;
        p.markerOn[1] = true;
        p.markerHz[1] = 1e9;
        p.deltaRef = 1;
        p.vf = 0.7;
        p.tsFormat = 2;
        p.prefix = QStringLiteral("Bench");
        p.limitEnabled = true;
        p.limitTrace = 1;
        p.limitUpper = {{1e8, -3.0}, {2e9, -6.0}};
        p.calApply = false;
        rig.profiles.applySettingsProfile(p);
        // The reference is what the models hold after applying, not the profile given, since they
        // may adjust values on the way in.
        const QJsonObject before = json(rig.collected());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Pelorix-settings.json"));
        QSignalSpy exported(&rig.profiles, &ProfileModel::settingsExported);
        // The file dialog's answer is queued before the export asks for it.
        rig.prompts.queueFileName(path);
        rig.profiles.exportSettingsFile();
        QCOMPARE(exported.size(), 1);
        QCOMPARE(exported.at(0).at(0).toString(), path);
        QCOMPARE(rig.prompts.asked().at(0).kind, ScriptedPrompts::Kind::SaveFile);
        // The dialog is offered a bare file name, without a folder.
        QCOMPARE(rig.prompts.asked().at(0).path, QStringLiteral("Pelorix-settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the same JSON as the settings, but indented, where the settings keep it
        // compact.
        QCOMPARE(file.readAll(), QJsonDocument(before).toJson(QJsonDocument::Indented));

        // Puts the defaults in between, or the import could do nothing and still pass. The -10 dBm
        // shows that the -5.5 is gone.
        rig.profiles.applySettingsProfile(settingsProfileDefaults(DeviceKind::Orvane));
        QCOMPARE(rig.collected().keldPowerDbm, -10.0);
        rig.prompts.queueFileName(path);
        rig.profiles.importSettingsFile();
        QCOMPARE(rig.warnings().size(), 0);
        QCOMPARE(json(rig.collected()), before);
        QCOMPARE(rig.collected().keldPowerDbm, -5.5);
        QCOMPARE(rig.collected().keldIfBandwidthHz, 12345);
        QCOMPARE(int(rig.profiles.activeFamily()), int(DeviceKind::Orvane));
    }

    void exportFailureWarns()
    {
        Rig rig;
        QTemporaryDir dir;
        // The folder is not there and the export does not create it, so opening the file fails.
        const QString path = dir.filePath(QStringLiteral("missing/Pelorix-settings.json"));
        QSignalSpy exported(&rig.profiles, &ProfileModel::settingsExported);
        rig.prompts.queueFileName(path);
        rig.profiles.exportSettingsFile();
        // The signal reports success alone; a failure is told by one warning.
        QCOMPARE(exported.size(), 0);
        QCOMPARE(rig.warnings().size(), 1);
        QCOMPARE(rig.warnings().at(0).title, QStringLiteral("Export settings"));
        QVERIFY(!rig.warnings().at(0).text.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    // Decision 1, and a file that is no settings document.
    void importRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // empty: the file's own error
        QTest::newRow("a directory") << "directory"
                                     << "";
        QTest::newRow("no read permission") << "unreadable"
                                            << "";
        QTest::newRow("not JSON") << "text"
                                  << "Not a Pelorix settings file.";
        QTest::newRow("JSON without stimulus and display") << "foreign"
                                                           << "Not a Pelorix settings file.";
    }

    void importRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        if (kind == QLatin1String("directory")) {
            // A directory stands where the file should be: the path exists but cannot be opened
            // for reading.
            QVERIFY(QDir().mkpath(path));
        } else {
            // The other kinds hold valid JSON without the two required parts. For the unreadable
            // file the content does not matter, as opening it fails first.
            writeFile(path, kind == QLatin1String("text") ? QByteArray("hello") : QByteArray("{\"version\":1}"));
            if (kind == QLatin1String("unreadable"))
                QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }
        // The system's own error text differs between platforms, so it is taken from a trial
        // opening of the same path.
        if (message.isEmpty()) {
            QFile probe(path);
            // Some users, such as root, may read a file whatever its permissions, and then there
            // is no failure to test.
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("This user reads the file whatever its permissions");
            message = probe.errorString();
            QVERIFY(!message.isEmpty());
        }
        Rig rig;
        rig.models.stimulus.setSweepRange(33.0, 444.0);
        const QJsonObject profile = json(rig.collected());
        const Snapshot settings = settingsSnapshot();
        rig.prompts.queueFileName(path);
        rig.profiles.importSettingsFile();
        // One warning and no other effect: the file is judged as a whole before any value is
        // applied, so models and settings both stay as they were.
        QCOMPARE(rig.warnings().size(), 1);
        QCOMPARE(rig.warnings().at(0).title, QStringLiteral("Import settings"));
        QCOMPARE(rig.warnings().at(0).text, message);
        QCOMPARE(json(rig.collected()), profile);
        QCOMPARE(settingsSnapshot(), settings);
    }

    // Decision 2: the folder must be there before auto-save turns on.
    void importedAutoSaveNeedsItsFolder_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("folder exists") << true;
        QTest::newRow("folder missing") << false;
    }

    void importedAutoSaveNeedsItsFolder()
    {
        QFETCH(bool, folderExists);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("sweeps"));
        if (folderExists)
            QVERIFY(QDir().mkpath(folder));
        SettingsProfile p = settingsProfileDefaults(DeviceKind::Orvane);
        // The file asks for auto-save in both rows; whether the folder exists is the single
        // difference.
        p.autoSaveOn = true;
        p.autoSaveDir = folder;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, QJsonDocument(json(p)).toJson());
        LogCapture log;
        Rig rig;
        rig.prompts.queueFileName(path);
        rig.profiles.importSettingsFile();
        QCOMPARE(rig.models.exports.autoSaveEnabled(), folderExists);
        // The folder name is kept even when auto-save stays off, and the log says why it does.
        QCOMPARE(rig.models.exports.autoSaveDir(), folder);
        QCOMPARE(hasLine(log,
                         QStringLiteral("1 Auto-save stays off: the folder %1 does not exist")
                             .arg(QDir::toNativeSeparators(folder))),
                 !folderExists);
    }

    void importShortTracesArray()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        // Two traces out of eight. The colours and the changed chart numbers make them easy to
        // tell from the traces set up below.
        const QJsonArray traces{QJsonObject{{"ch", 1}, {"fmt", 0}, {"chart", 0}, {"color", "#112233"}},
                                QJsonObject{{"ch", 0}, {"fmt", 1}, {"chart", 1}, {"color", "#445566"}}};
        writeFile(path,
                  QJsonDocument(QJsonObject{{"stimulus", QJsonObject()}, {"display", QJsonObject{{"traces", traces}}}})
                      .toJson());
        Rig rig;
        SettingsProfile before = settingsProfileDefaults(DeviceKind::Orvane);
        // All eight traces start from values unlike the defaults, so one that the import left
        // alone would keep them and be noticed.
        for (ProfileTraceEntry &e : before.traces) {
            e.sParam = 1;
            e.chart = 1;
            e.perDiv = 3.0;
            e.autoScale = false;
        }
        rig.profiles.applySettingsProfile(before);
        rig.prompts.queueFileName(path);
        rig.profiles.importSettingsFile();
        QCOMPARE(rig.warnings().size(), 0);
        const QList<TraceSettings> &now = rig.models.display.traces;
        QCOMPARE(now.at(0).colour, QColor(QStringLiteral("#112233")));
        // The second trace held 1 before, so the 0 can only come from the file.
        QCOMPARE(now.at(1).sParam, 0);
        QCOMPARE(now.at(1).chart, 1);
        // Traces 2 to 7 are not in the file. They take the values of a new entry instead of
        // keeping the ones shown before.
        const ProfileTraceEntry entry;
        for (int i = 2; i < 8; ++i) {
            QCOMPARE(now.at(i).sParam, entry.sParam);
            QCOMPARE(now.at(i).format, entry.format);
            QCOMPARE(now.at(i).chart, entry.chart);
            QCOMPARE(now.at(i).perDiv, entry.perDiv);
            QCOMPARE(now.at(i).ref, entry.ref);
            QCOMPARE(now.at(i).refPos, entry.refPos);
            QCOMPARE(now.at(i).autoScale, entry.autoScale);
            // The colour is compared with the palette's place for this trace, as each trace has a
            // default of its own.
            QCOMPARE(now.at(i).colour, QColor(defaultTracePalette().at(i)));
        }
    }

    // An imported file takes effect as a whole: its language is the one the
    // next start reads, its marker stands where the file says even outside
    // the sweep shown, and its enhanced-response switch solves again.
    void importTakesEffect()
    {
        Rig rig;
        QVERIFY(rig.open());
        SettingsProfile p = settingsProfileDefaults(DeviceKind::Orvane);
        p.startMHz = 1000.0;
        p.stopMHz = 1900.0;
        // 1.5 GHz lies within the file's own range of 1000 to 1900 MHz but beyond the sweep on
        // show, which ends below 1 GHz. A marker held to that sweep would be moved.
        p.markerOn[0] = true;
        p.markerHz[0] = 1.5e9;
        p.lang = QStringLiteral("de");
        // The opposite of the present state, so the import always has a change to make.
        p.calEnhanced = !rig.models.calibration.enhancedResponse();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        writeFile(path, QJsonDocument(settingsProfileToJson(p)).toJson());
        QVERIFY(rig.models.sweep.lastRawSweep().last().frequency < 1e9); // the sweep shown is elsewhere

        rig.prompts.queueFileName(path);
        rig.profiles.importSettingsFile();
        QCOMPARE(rig.warnings().size(), 0);
        QCOMPARE(rig.models.markers.markers().at(0).frequencyHz, 1.5e9);
        QCOMPARE(QSettings().value(QStringLiteral("ui/lang")).toString(), QStringLiteral("de"));
        QCOMPARE(rig.models.calibration.enhancedResponse(), p.calEnhanced);
        // The switch and the calibration slot hold the setting separately, and both must follow
        // the file.
        QCOMPARE(rig.models.calibration.capture().calSlot().enhanced, p.calEnhanced);
        // A new sweep must not pull the marker back either.
        QVERIFY(rig.sweep());
        QCOMPARE(rig.models.markers.markers().at(0).frequencyHz, 1.5e9);
        rig.profiles.applySettingsProfile(settingsProfileDefaults(DeviceKind::Orvane));
    }

    // --- Decision 5 -----------------------------------------------------------------

    void cwProfileNeverRangesToTheOldFrequency_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("from a linear sweep") << int(SweepLinear);
        QTest::newRow("from another CW frequency") << int(SweepCw);
    }

    void cwProfileNeverRangesToTheOldFrequency()
    {
        QFETCH(int, mode);
        Rig rig;
        StimulusModel &stimulus = rig.models.stimulus;
        // The old frequency is given to the model before the mode, so that both rows start with
        // 200 MHz in memory.
        stimulus.onCwEdited(200.0);
        stimulus.onSweepModeChanged(mode);
        QCOMPARE(stimulus.cwMHz(), 200.0);
        SettingsProfile p = settingsProfileDefaults(DeviceKind::Orvane);
        // In CW, start and stop both stand on the one frequency, so all three values say 300 MHz.
        p.mode = SweepCw;
        p.cwMHz = 300.0;
        p.startMHz = 300.0;
        p.stopMHz = 300.0;

        QSignalSpy ranged(&stimulus, &StimulusModel::rangeChanged);
        QList<std::pair<double, double>> ranges;
        // The spy just counts. The range has to be read at each signal, because a short stop at
        // 200 MHz would be gone by the end.
        connect(&stimulus, &StimulusModel::rangeChanged, this, [&] {
            ranges.append({stimulus.startMHz(), stimulus.stopMHz()});
        });
        rig.profiles.applySettingsProfile(p);
        // Without a single change of range the loop below would have nothing to check.
        QVERIFY(ranged.size() > 0);
        // Switching to CW before the new frequency is set would range from 200 to 200 MHz for a
        // moment and could start a sweep there.
        for (const auto &range : std::as_const(ranges))
            QVERIFY2(!(range.first == 200.0 && range.second == 200.0), "ranged to the old CW frequency");
        QCOMPARE(stimulus.mode(), int(SweepCw));
        QCOMPARE(stimulus.cwMHz(), 300.0);
        QCOMPARE(stimulus.startMHz(), 300.0);
        QCOMPARE(stimulus.stopMHz(), 300.0);
    }

    // The Keldor demo, Disconnect, then the one-port simulator: the Keldor
    // profile's S12 and S22 traces are not rewritten, and are there again
    // on the two-port demo.
    void oneDirectionDeviceLeavesTheTwoPortProfile()
    {
        DeviceService service(DeviceServiceSetup::standard());
        {
            // The inner block ends the models while the service still exists; it is shut down
            // after they have let go of it.
            WindowModels models(&service);
            auto connected = [&] {
                return QTest::qWaitFor([&] { return models.connection.connected() && !models.sweep.sweepInFlight(); },
                                       10000);
            };
            models.connection.connectDemo(true);
            QVERIFY(connected());
            QCOMPARE(int(models.profiles.activeFamily()), int(DeviceKind::Keldor));
            // The parameters are kept by trace position, since each trace must get its own back
            // and not merely the same set.
            QList<int> params;
            for (const TraceSettings &t : std::as_const(models.display.traces))
                params << t.sParam;
            // Makes sure the defaults contain the two parameters at stake, numbered 2 and 3 here;
            // without them the test would show nothing.
            QVERIFY2(params.contains(2) && params.contains(3), "the Keldor defaults show S12 and S22");

            models.connection.disconnectDevice();
            QTRY_VERIFY(!models.connection.connected());
            // A device that measures in one direction cannot supply those two parameters, so what
            // the traces show may differ from here on.
            models.connection.connectSimulator();
            QVERIFY(connected());
            // Saved while the one-port simulator is connected, the moment at which traces adapted
            // to it could get into the Keldor profile.
            models.profiles.saveProfileState();
            const SettingsStore store = readSettingsStore(
                QSettings().value(QStringLiteral("profiles/store")).toByteArray(), defaultSettingsProfile());
            QVERIFY(store.profiles.contains(DeviceKind::Keldor));
            const SettingsProfile keldor = store.profiles.value(DeviceKind::Keldor);
            // Read from the store, so this checks what was saved, and the loop after the last
            // connection checks what is shown again.
            for (int i = 0; i < params.size(); ++i)
                QCOMPARE(keldor.traces[i].sParam, params[i]);

            models.connection.disconnectDevice();
            QTRY_VERIFY(!models.connection.connected());
            models.connection.connectDemo(true);
            QVERIFY(connected());
            for (int i = 0; i < params.size(); ++i)
                QCOMPARE(models.display.traces[i].sParam, params[i]);
        }
        service.shutdown();
    }
};

// An application object without a user interface is enough, as the models have no widgets; the
// waits need its event loop.
QTEST_GUILESS_MAIN(TestProfileModel)
#include "tst_profilemodel.moc"
