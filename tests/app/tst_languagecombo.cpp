// The header's language combo, which measures the Chinese, Japanese and
// Korean names without their fonts, is exactly as wide as QComboBox makes a
// combo of the same items, in every language, with and without the program's
// style sheet, and follows a renamed item as QComboBox does.
#include "app/languagecombo.h"
#include "i18n/uitr.h"
#include "ui/theme.h"

#include <QApplication>
#include <QtTest>

class TestLanguageCombo : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        setUiLanguageId(uiLanguageFromCode(QStringLiteral("en")));
        qApp->setStyleSheet(QString());
    }

    void widthAsQComboBoxGives_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("styled");
        for (const UiLanguage &language : uiLanguageTable()) {
            for (bool styled : {false, true})
                QTest::addRow("%s%s", language.code, styled ? " styled" : "")
                    << QString::fromLatin1(language.code) << styled;
        }
    }

    void widthAsQComboBoxGives()
    {
        QFETCH(QString, code);
        QFETCH(bool, styled);
        setUiLanguageId(uiLanguageFromCode(code));
        if (styled)
            applyUiTheme();
        QWidget window;
        auto *combo = new LanguageCombo(&window);
        auto *reference = new QComboBox(&window);
        for (QComboBox *c : {static_cast<QComboBox *>(combo), reference}) {
            c->setObjectName(QStringLiteral("headerCombo"));
            c->setMinimumContentsLength(6);
            c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            populateLanguageCombo(c);
        }
        window.ensurePolished();
        QCOMPARE(combo->sizeHint(), reference->sizeHint());
        QCOMPARE(combo->minimumSizeHint(), reference->minimumSizeHint());

        // A language switch renames "Auto": a longer name widens both.
        const int before = combo->sizeHint().width();
        const QString longer = QStringLiteral("Automatische Sprachwahl des Systems");
        combo->setItemText(0, longer);
        reference->setItemText(0, longer);
        QCOMPARE(combo->sizeHint(), reference->sizeHint());
        QVERIFY(combo->sizeHint().width() > before);
    }
};

QTEST_MAIN(TestLanguageCombo)
#include "tst_languagecombo.moc"
