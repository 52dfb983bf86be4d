// The language and theme choices on their own, over a session state and an
// unattached profile model: what a switch writes and says, the choices that
// change nothing, a profile's language against the one on screen, and the
// stored theme.
#include "i18n/uitr.h"
#include "tests/support/logcapture.h"
#include "workflow/models/profilemodel.h"
#include "workflow/models/sessionstate.h"
#include "workflow/models/uichoices.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

namespace {

int languageId(const char *code)
{
    return uiLanguageFromCode(QLatin1String(code));
}

} // namespace

class TestUiChoiceModel : public QObject {
    Q_OBJECT

    // Built fresh for each case, in English with nothing stored.
    struct Rig {
        SessionState session;
        ProfileModel profiles;
        UiChoices choices{&session, &profiles};
        QSignalSpy changed{&choices, &UiChoices::languageChanged};
        QSignalSpy combos{&choices, &UiChoices::choicesChanged};
    };

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_uichoicemodel"));
    }

    void init()
    {
        QSettings().clear();
        setUiLanguageId(0);
    }

    void cleanup() { setUiLanguageId(0); }

    void setLanguage_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("comboKey");
        QTest::newRow("a new code") << "auto"
                                    << "fr" << true << "fr";
        QTest::newRow("upper case, shown by its code") << "auto"
                                                       << "DE" << true << "de";
        QTest::newRow("a code no table knows") << "auto"
                                               << "zz" << true << "en";
        QTest::newRow("back to auto") << "fr"
                                      << "auto" << true << "auto";
        QTest::newRow("the choice in force") << "fr"
                                             << "fr" << false << "fr";
        QTest::newRow("empty") << "fr" << QString() << false << "fr";
    }

    void setLanguage()
    {
        QFETCH(QString, before);
        QFETCH(QString, code);
        QFETCH(bool, taken);
        QFETCH(QString, comboKey);
        Rig rig;
        rig.session.applyProfileLanguage(before);
        LogCapture log;
        QCOMPARE(rig.choices.setLanguage(code), taken);
        QCOMPARE(rig.choices.languageKey(), comboKey);
        QCOMPARE(rig.changed.count(), taken ? 1 : 0);
        QCOMPARE(rig.combos.count(), 0);
        // The start and the active family read the choice as it was made;
        // the family's profile is saved with it.
        const QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("ui/lang")).toString(), taken ? code : QString());
        QCOMPARE(settings.value(QStringLiteral("profiles/orvane/lang")).toString(), taken ? code : QString());
        QCOMPARE(settings.contains(QStringLiteral("profiles/orvane/settings")), taken);
        QCOMPARE(settings.contains(QStringLiteral("profiles/store")), taken);
        QCOMPARE(log.lines().filter(QStringLiteral("Language: ")).size(), taken ? 1 : 0);
    }

    // A profile in the language on screen moves only the combos; one in
    // another language has every text built again, once.
    void profileLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("changed");
        QTest::addColumn<int>("combos");
        QTest::newRow("the language on screen") << "en" << 0 << 1;
        QTest::newRow("another language") << "ja" << 1 << 0;
    }

    void profileLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(int, changed);
        QFETCH(int, combos);
        Rig rig;
        rig.session.applyProfileLanguage(lang);
        emit rig.profiles.languageApplied();
        QCOMPARE(rig.changed.count(), changed);
        QCOMPARE(rig.combos.count(), combos);
        // Shown now: the same profile again costs no translation.
        emit rig.profiles.languageApplied();
        QCOMPARE(rig.changed.count(), changed);
        QCOMPARE(rig.combos.count(), combos + 1);
        QCOMPARE(rig.choices.languageKey(), lang);
        QVERIFY(!QSettings().contains(QStringLiteral("ui/lang")));
    }

    // A switch made in a profile's language is on screen already.
    void switchAfterProfile()
    {
        Rig rig;
        QVERIFY(rig.choices.setLanguage(QStringLiteral("de")));
        QCOMPARE(uiLanguageId(), languageId("de"));
        rig.session.applyProfileLanguage(QStringLiteral("de"));
        emit rig.profiles.languageApplied();
        QCOMPARE(rig.changed.count(), 1);
        QCOMPARE(rig.combos.count(), 1);
    }

    void restoreLanguage()
    {
        Rig rig;
        rig.choices.restoreLanguage();
        QCOMPARE(rig.session.uiLanguage, QStringLiteral("auto"));
        QSettings().setValue(QStringLiteral("ui/lang"), QStringLiteral("pt"));
        rig.choices.restoreLanguage();
        QCOMPARE(rig.session.uiLanguage, QStringLiteral("pt"));
        // Read, not applied.
        QCOMPARE(uiLanguageId(), 0);
        QCOMPARE(rig.changed.count(), 0);
    }

    void setTheme()
    {
        Rig rig;
        QSignalSpy theme(&rig.choices, &UiChoices::themeChanged);
        for (const QString &key : {QStringLiteral("dark"), QStringLiteral("light"), QStringLiteral("light")}) {
            rig.choices.setTheme(key);
            QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), key);
            QCOMPARE(theme.last().at(0).toString(), key);
        }
        QCOMPARE(theme.count(), 3);
        QCOMPARE(rig.changed.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUiChoiceModel)
#include "tst_uichoicemodel.moc"
