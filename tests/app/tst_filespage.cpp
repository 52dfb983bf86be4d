// The Files page over the export model: the widgets as built, the language
// items and what choosing one passes on, the choices reaching the model and
// the model's state reaching the page, auto-save refused without a folder,
// the saving buttons, and the buttons that wait for their handlers.
#include "app/languagecombo.h"
#include "app/pages/filespage.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/scriptedservice.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The members are built from top to bottom, so the service is there before the models that use it
// and the models before the page. They go in reverse order, and the page never outlives the export
// model it points to.
struct Rig {
    ScriptedService scripted;
    ScriptedPrompts prompts;
    WindowModels models{scripted.service.get()};
    TraceExport &exports = models.exports;
    FilesPage page{&models.exports};

    // The export model puts its file questions to the scripted prompts, so a test can queue the
    // answer and count what was asked.
    Rig() { exports.setPrompts(&prompts); }
};

} // namespace

class TestFilesPage : public QObject {
    Q_OBJECT

private slots:
    void asBuilt()
    {
        Rig rig;
        FilesPage &page = rig.page;
        QCOMPARE(page.touchstoneFormatCombo()->count(), 3);
        QCOMPARE(page.touchstoneFormatCombo()->currentText(), QStringLiteral("Real/Imag"));
        QCOMPARE(page.touchstoneFormatCombo()->itemData(2).toInt(), 2);
        QCOMPARE(page.touchstoneFormatCombo()->itemText(2), QStringLiteral("dB/Angle"));
        QComboBox *language = page.filesLanguageCombo();
        QCOMPARE(language->count(), 13);
        QCOMPARE(language->itemText(0), QStringLiteral("Auto"));
        QCOMPARE(language->itemData(0).toString(), QStringLiteral("auto"));
        QCOMPARE(language->itemText(6), QStringLiteral("Русский"));
        QCOMPARE(language->itemData(12).toString(), QStringLiteral("nl"));
        QCOMPARE(page.filePrefixEdit()->text(), QStringLiteral("Pelorix"));
        QVERIFY(!page.autoSaveBox()->isChecked());
        QCOMPARE(page.autoSaveBox()->text(), QStringLiteral("Save every sweep as Touchstone"));
        QCOMPARE(page.autoSaveFolderLabel()->text(), QStringLiteral("not set"));
        QCOMPARE(page.autoSaveFolderLabel()->objectName(), QStringLiteral("dimLabel"));
        QCOMPARE(page.autoSaveFolderLabel()->toolTip(), QStringLiteral("Auto-save folder"));

        // findChildren follows the order of the children in the object tree, so the list checks
        // the order in which the page builds its buttons as well as their texts.
        QStringList buttons;
        for (QPushButton *b : page.findChildren<QPushButton *>()) {
            buttons << b->text();
            // An auto-default button in a dialog is pressed by Enter, so finishing the file prefix
            // with that key could start an action.
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
        }
        QCOMPARE(buttons,
                 (QStringList{"Folder...", "Save S1P", "Save S2P", "Save CSV", "Import .s1p/.s2p as reference...",
                              "Export settings...", "Import settings...", "Reset all settings"}));
        for (QPushButton *b : {page.importReferenceButton(), page.exportSettingsButton(), page.importSettingsButton(),
                               page.resetSettingsButton()})
            QVERIFY2(!b->isEnabled(), qPrintable(b->text()));
        for (QPushButton *b : {page.folderButton(), page.saveS1pButton(), page.saveS2pButton(), page.saveCsvButton()})
            QVERIFY(b->isEnabled());
        const QLabel *hint = page.findChild<QLabel *>(QStringLiteral("hint"));
        QVERIFY(hint && hint->wordWrap());
        QVERIFY(hint->text().startsWith(QStringLiteral("To show a Touchstone file as a trace")));
    }

    // The second fill has to leave 13 items, not 26, and a null combo has to be accepted.
    void populateTwiceStaysQuiet()
    {
        QComboBox combo;
        // The spy is attached before the first fill because the first item moves an empty combo
        // from index -1 to 0, which would normally be signalled.
        QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
        populateLanguageCombo(&combo);
        populateLanguageCombo(&combo);
        populateLanguageCombo(nullptr);
        QCOMPARE(combo.count(), 13);
        QCOMPARE(changed.count(), 0);
        // A block left behind by the fill would swallow the user's later choices as well.
        QVERIFY(!combo.signalsBlocked());
        QVERIFY(combo.property("noTranslate").toBool());
    }

    void choosingALanguage_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("code");
        QTest::newRow("Deutsch") << "Deutsch"
                                 << "de";
        QTest::newRow("日本語") << "日本語"
                                << "ja";
        QTest::newRow("Auto") << "Auto"
                              << "auto";
    }

    void choosingALanguage()
    {
        QFETCH(QString, item);
        QFETCH(QString, code);
        Rig rig;
        QComboBox *language = rig.page.filesLanguageCombo();
        // The move comes before the spy is created, so it is not counted. Without it the Auto row
        // would choose index 0 while it is already current, and no signal would come.
        language->setCurrentIndex(5); // away from every row's item
        QSignalSpy chosen(&rig.page, &FilesPage::languageChosen);
        language->setCurrentIndex(language->findText(item));
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), code);
    }

    // Both directions are checked on one rig: an edit on the page reaches the model at once, and a
    // value set in the model shows on the page. The space at the end of "dut " has to survive, so
    // the prefix is not trimmed.
    void choicesReachTheModelAndBack()
    {
        Rig rig;
        rig.page.touchstoneFormatCombo()->setCurrentIndex(1);
        QCOMPARE(rig.exports.touchstoneFormat(), 1);
        rig.page.filePrefixEdit()->setText(QStringLiteral("dut "));
        QCOMPARE(rig.exports.filePrefix(), QStringLiteral("dut "));

        rig.exports.setTouchstoneFormat(2);
        QCOMPARE(rig.page.touchstoneFormatCombo()->currentData().toInt(), 2);
        rig.exports.setFilePrefix(QStringLiteral("lab"));
        QCOMPARE(rig.page.filePrefixEdit()->text(), QStringLiteral("lab"));
    }

    void autoSaveBoxAndFolder()
    {
        Rig rig;
        // No folder, the dialog cancelled: the box unticks itself.
        rig.page.autoSaveBox()->setChecked(true);
        // The whole refusal runs inside setChecked: the folder is asked for, no name is queued,
        // and the tick is gone again before the call returns.
        QVERIFY(!rig.page.autoSaveBox()->isChecked());
        QVERIFY(!rig.exports.autoSaveEnabled());

        QTemporaryDir dir;
        rig.prompts.queueFileName(dir.path());
        rig.page.folderButton()->click();
        // The label shows the last part of the path only and the tooltip the whole path, so for
        // /tmp/abc they read abc and /tmp/abc.
        QCOMPARE(rig.page.autoSaveFolderLabel()->text(), QDir(dir.path()).dirName());
        QCOMPARE(rig.page.autoSaveFolderLabel()->toolTip(), dir.path());
        // Choosing a folder does not switch auto-save on; that still takes the tick.
        QVERIFY(!rig.exports.autoSaveEnabled());
        rig.page.autoSaveBox()->setChecked(true);
        QVERIFY(rig.exports.autoSaveEnabled());
        // Two questions in all: one from the refused tick at the start and one from the folder
        // button.
        QCOMPARE(rig.prompts.asked().size(), 2); // the folder is there: no new question
        rig.page.autoSaveBox()->setChecked(false);
        QVERIFY(!rig.exports.autoSaveEnabled());
    }

    // The number picks the button from the list built in the test. The S1P and S2P names start
    // with the default file prefix, while the CSV name does not use it.
    void saveButtonsAskForAFile_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("S1P") << 0 << "Save S1P"
                             << "Pelorix.s1p";
        QTest::newRow("S2P") << 1 << "Save S2P"
                             << "Pelorix.s2p";
        QTest::newRow("CSV") << 2 << "Save CSV"
                             << "trace.csv";
    }

    void saveButtonsAskForAFile()
    {
        QFETCH(int, button);
        QFETCH(QString, title);
        QFETCH(QString, name);
        Rig rig;
        QPushButton *b =
            QList<QPushButton *>{rig.page.saveS1pButton(), rig.page.saveS2pButton(), rig.page.saveCsvButton()}[button];
        b->click(); // nothing swept yet: nothing asked
        QCOMPARE(rig.prompts.asked().size(), 0);
        QVERIFY(rig.scripted.connectDevice());
        // A serial above 0 shows that a sweep has arrived, and none in flight means that the click
        // below meets a finished one.
        QTRY_VERIFY(rig.models.sweep.sweepSerial() > 0 && !rig.models.sweep.sweepInFlight());
        b->click();
        // No file name is queued, so the check ends at the question itself: its title and the name
        // it suggests.
        QCOMPARE(rig.prompts.asked().size(), 1);
        QCOMPARE(rig.prompts.asked().at(0).title, title);
        QCOMPARE(rig.prompts.asked().at(0).path, name);
    }
};

// The macro supplies a main function with the QApplication that widgets need. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFilesPage)
#include "tst_filespage.moc"
