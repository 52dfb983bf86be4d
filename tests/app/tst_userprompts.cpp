// The user prompts: the scripted stand-in answers in order, records what was
// asked and cancels what it has no answer for; the Qt prompts hand title,
// text, buttons, start path and filter to the dialogs and return the choice;
// both translate titles and texts, in the language of the moment, as they ask.
#include "app/qtuserprompts.h"
#include "i18n/uitr.h"
#include "tests/support/scriptedprompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <functional>

// Checks two implementations of UserPrompts: one that answers from a queue and one that opens real
// Qt dialogs. Dialog tests share one path: onNextModal starts a polling timer, the prompt call
// then blocks in the dialog's event loop, and the timer's callback reads the dialog and closes it
// so that the call can return. The callback must therefore be set up before the prompt is asked.
// Results travel through locals captured by reference and are compared after the call. The
// interface language is state shared by the whole process, so the translation test puts it back.
// Kind is registered as a metatype here because test data columns carry it.
Q_DECLARE_METATYPE(ScriptedPrompts::Kind)

namespace {

// Runs `answer` on the next modal dialog once it is shown (while the prompt
// under test waits in its own event loop). Gives up after about two seconds.
void onNextModal(const std::function<void(QWidget *)> &answer)
{
    // The timer has no parent and frees itself through deleteLater on both ways out. It is also
    // the context object of the connection, so the lambda goes when the timer does.
    auto *timer = new QTimer;
    // The lambda is not mutable, so the count sits behind a shared pointer, which a const call can
    // still increase.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopping before the answer runs keeps a further tick from answering twice. Deletion
            // is deferred because the lambda, and the answer it holds, belong to this timer's
            // connection and are still running.
            timer->deleteLater();
            timer->stop();
            answer(modal);
        } else if (++*tries > 200) {
            // Reached on the 201st tick without a visible modal: 201 ticks of 10 ms are about two
            // seconds. The answer is then never called, and the caller's captured variables keep
            // their starting values.
            timer->deleteLater();
            timer->stop();
        }
    });
    // Returns at once. The ticks arrive only when an event loop runs, which is the one the prompt
    // opens.
    timer->start(10);
}

} // namespace

class TestUserPrompts : public QObject {
    Q_OBJECT

private slots:
    void scriptedAnswersInOrderAndRecords()
    {
        ScriptedPrompts prompts;
        prompts.queueFileName(QStringLiteral("/tmp/a.json"));
        prompts.queueFileName(QStringLiteral("/tmp/folder"));
        prompts.queueAnswer(true);
        // Two file names and one yes are waiting.
        QCOMPARE(prompts.pendingAnswers(), 3);

        // Calling through the UserPrompts reference uses the same interface that the Qt prompts
        // implement.
        UserPrompts &ask = prompts;
        QCOMPARE(ask.saveFileName(UiText::translated("Export settings"), "Pelorix-settings.json", "JSON (*.json)"),
                 QStringLiteral("/tmp/a.json"));
        // Folders and files draw on the same queue of names: the save prompt took the first, so
        // this one gets the second.
        QCOMPARE(ask.existingDirectory(UiText::translated("Auto-save folder"), "/home"), QStringLiteral("/tmp/folder"));
        QVERIFY(
            ask.askYesNo(UiText::translated("Import coefficients"), UiText::translated("Use the female standards?")));
        // Warnings and notices need no answer. Five prompts against three queued answers therefore
        // still leave nothing unanswered and nothing pending.
        ask.warn(UiText::translated("Import settings"), UiText::verbatim("bad file"));
        ask.inform(UiText::translated("About"), UiText::verbatim("text"));
        QCOMPARE(prompts.unanswered(), 0);
        QCOMPARE(prompts.pendingAnswers(), 0);

        const QList<ScriptedPrompts::Prompt> &asked = prompts.asked();
        QCOMPARE(asked.size(), 5);
        QCOMPARE(asked[0].kind, ScriptedPrompts::Kind::SaveFile);
        QCOMPARE(asked[0].title, QStringLiteral("Export settings"));
        QCOMPARE(asked[0].path, QStringLiteral("Pelorix-settings.json"));
        QCOMPARE(asked[0].filter, QStringLiteral("JSON (*.json)"));
        QCOMPARE(asked[1].kind, ScriptedPrompts::Kind::Directory);
        QCOMPARE(asked[1].path, QStringLiteral("/home"));
        QCOMPARE(asked[2].kind, ScriptedPrompts::Kind::Question);
        QCOMPARE(asked[2].text, QStringLiteral("Use the female standards?"));
        QCOMPARE(asked[3].kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(asked[3].text, QStringLiteral("bad file"));
        QCOMPARE(asked[4].kind, ScriptedPrompts::Kind::Information);
    }

    void scriptedCancelsWithoutAnswer()
    {
        // Nothing is queued, so the file prompt returns an empty name and the question returns
        // false. Each counts as unanswered, which makes two.
        ScriptedPrompts prompts;
        QCOMPARE(prompts.openFileName(UiText::translated("Import reference"), QString(), "Touchstone (*.s1p *.s2p)"),
                 QString());
        QVERIFY(!prompts.askYesNo(UiText::translated("Flash"),
                                  UiText::translated("Flash this firmware to the connected Keldor?")));
        QCOMPARE(prompts.unanswered(), 2);
        QCOMPARE(prompts.asked().first().kind, ScriptedPrompts::Kind::OpenFile);
        // Clearing the record also sets the unanswered count back to zero.
        prompts.clearAsked();
        QVERIFY(prompts.asked().isEmpty());
        QCOMPARE(prompts.unanswered(), 0);
    }

    void scriptedColours()
    {
        ScriptedPrompts prompts;
        // One colour for two calls: the first gets red, the second gets an invalid colour and is
        // the one counted as unanswered.
        prompts.queueColour(QColor(255, 0, 0));
        QCOMPARE(prompts.chooseColour(QColor(0, 0, 255)), QColor(255, 0, 0));
        QVERIFY(!prompts.chooseColour(QColor(0, 0, 255)).isValid());
        QCOMPARE(prompts.unanswered(), 1);
        QCOMPARE(prompts.asked().first().kind, ScriptedPrompts::Kind::Colour);
        // The starting colour is recorded as text in hex form, so (0, 0, 255) becomes #0000ff.
        QCOMPARE(prompts.asked().first().text, QStringLiteral("#0000ff"));
    }

    void qtColourDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void qtColourDialog()
    {
        QFETCH(bool, accept);
        QtUserPrompts prompts;
        QColor shown;
        onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QColorDialog *>(modal);
            if (!dialog)
                return;
            // Read before the colour is changed below, so it holds the colour the prompt started
            // the dialog with.
            shown = dialog->currentColor();
            if (accept) {
                dialog->setCurrentColor(QColor(10, 200, 30));
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        const QColor answer = prompts.chooseColour(QColor(232, 197, 71));
        QCOMPARE(shown, QColor(232, 197, 71));
        // A cancelled dialog gives an invalid QColor, not the starting colour.
        QCOMPARE(answer, accept ? QColor(10, 200, 30) : QColor());
    }

    void qtQuestion_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("press");
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << QMessageBox::Yes << true;
        QTest::newRow("no") << QMessageBox::No << false;
    }

    void qtQuestion()
    {
        QFETCH(QMessageBox::StandardButton, press);
        QFETCH(bool, yes);
        QWidget window;
        window.show();
        QtUserPrompts prompts(&window);
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QAbstractButton *defaultButton = nullptr;
        onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            defaultButton = box->defaultButton();
            // The click closes the box and lets askYesNo return, so everything to be checked is
            // read first.
            box->button(press)->click();
        });
        QCOMPARE(prompts.askYesNo(UiText::translated(QStringLiteral("Import coefficients")),
                                  UiText::translated(QStringLiteral("Use the female standards?"))),
                 yes);
        QCOMPARE(title, QStringLiteral("Import coefficients"));
        QCOMPARE(text, QStringLiteral("Use the female standards?"));
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        // The variable also starts as null, but the buttons compared above show that the callback
        // ran, so this null came from the box.
        QCOMPARE(defaultButton, nullptr);
    }

    void qtWarningHasOneOkButton()
    {
        QtUserPrompts prompts;
        QString text;
        QMessageBox::StandardButtons buttons;
        // Starts at a value other than the expected one, so a box that never appeared fails the
        // comparison.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            text = box->text();
            buttons = box->standardButtons();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        prompts.warn(UiText::translated(QStringLiteral("Load calibration slot")),
                     UiText::verbatim(QStringLiteral("No such file")));
        QCOMPARE(text, QStringLiteral("No such file"));
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(icon, QMessageBox::Warning);
    }

    void qtSaveFileDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void qtSaveFileDialog()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder is new and empty, so the name is not taken and accepting it raises no
        // question about overwriting.
        const QString chosen = dir.filePath(QStringLiteral("cal-slot.json"));
        QtUserPrompts prompts;
        QString caption;
        QStringList filters;
        onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog)
                return;
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (accept) {
                dialog->selectFile(chosen);
                // QFileDialog declares accept as protected, so it is invoked by name through the
                // meta-object; reject is public and can be called directly.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        const QString answer = prompts.saveFileName(UiText::translated(QStringLiteral("Save calibration slot")), chosen,
                                                    QStringLiteral("JSON (*.json)"));
        QCOMPARE(caption, QStringLiteral("Save calibration slot"));
        QCOMPARE(filters, QStringList{QStringLiteral("JSON (*.json)")});
        QCOMPARE(answer, accept ? chosen : QString());
    }
    // What the user reads: records translated in the language of the moment,
    // by the dialogs and by the scripted stand-in alike.
    void promptsShowTranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ScriptedPrompts::Kind>("kind");
        QTest::addColumn<UiText>("title");
        QTest::addColumn<UiText>("text");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownText");
        // The records are built before the test body sets a language. The expected texts can only
        // come out if translation waits until the prompt is asked.
        const UiText connectFirst = UiText::translated(
            QStringLiteral("Connect the simulator first (Device panel), then import the file here."));
        const UiText importDut = UiText::translated(QStringLiteral("Import DUT file"));
        QTest::newRow("notice de") << "de" << ScriptedPrompts::Kind::Information << importDut << connectFirst
                                   << QStringLiteral("Messobjekt-Datei importieren")
                                   << QStringLiteral("Zuerst den Simulator verbinden (Bereich Gerät), dann die Datei "
                                                     "hier importieren.");
        // Only the title changes here. The text is wrapped as verbatim and must stay English,
        // although the same words are given as a translated title elsewhere in these tests.
        QTest::newRow("warning zh with a verbatim text")
            << "zh" << ScriptedPrompts::Kind::Warning << UiText::translated(QStringLiteral("Load calibration slot"))
            << UiText::verbatim(QStringLiteral("Import settings")) << QStringLiteral("加载校准槽")
            << QStringLiteral("Import settings");
        QTest::newRow("question zh") << "zh" << ScriptedPrompts::Kind::Question
                                     << UiText::translated(QStringLiteral("Import coefficients"))
                                     << UiText::translated(
                                            QStringLiteral("Flash this firmware to the connected Keldor?"))
                                     << QStringLiteral("导入系数") << QStringLiteral("将此固件烧写到已连接的 Keldor？");
        // The template is translated first and the argument filled in afterwards, so the file name
        // can move: it ends the English sentence but begins the German one.
        QTest::newRow("template de") << "de" << ScriptedPrompts::Kind::Warning << importDut
                                     << UiText::translated(QStringLiteral("Cannot open {0}"), {QStringLiteral("a.s1p")})
                                     << QStringLiteral("Messobjekt-Datei importieren")
                                     << QStringLiteral("a.s1p kann nicht geöffnet werden");
        // A save prompt has a title but no body text, hence the empty record and the empty
        // expected string.
        QTest::newRow("save file zh") << "zh" << ScriptedPrompts::Kind::SaveFile
                                      << UiText::translated(QStringLiteral("Save calibration slot")) << UiText()
                                      << QStringLiteral("保存校准槽") << QString();
    }

    void promptsShowTranslated()
    {
        QFETCH(QString, language);
        QFETCH(ScriptedPrompts::Kind, kind);
        QFETCH(UiText, title);
        QFETCH(UiText, text);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownText);
        setUiLanguageId(uiLanguageFromCode(language));
        // QCOMPARE returns from the function on failure, so a guard restores language 0 on every
        // way out. Otherwise later tests would run in this row's language.
        const auto english = qScopeGuard([] { setUiLanguageId(0); });

        // One lambda puts the same question to both implementations, so their results can be held
        // against the same expected strings.
        const auto ask = [&](UserPrompts &prompts) {
            switch (kind) {
            case ScriptedPrompts::Kind::Information:
                prompts.inform(title, text);
                break;
            case ScriptedPrompts::Kind::Warning:
                prompts.warn(title, text);
                break;
            case ScriptedPrompts::Kind::Question:
                prompts.askYesNo(title, text);
                break;
            // Among the rows, only SaveFile comes here.
            default:
                prompts.saveFileName(title, QStringLiteral("cal-slot.json"), QStringLiteral("JSON (*.json)"));
            }
        };
        QtUserPrompts shown;
        QString dialogTitle;
        QString dialogText;
        onNextModal([&](QWidget *modal) {
            // Any modal has a window title, but only a message box fills dialogText. For the file
            // dialog it stays empty, as that row expects.
            dialogTitle = modal->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                dialogText = box->text();
                // Notices and warnings carry Ok. A question has only Yes and No, so it is closed
                // with No; the answer itself is not checked here.
                box->button(box->standardButtons() & QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::No)->click();
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                dialog->reject();
            }
        });
        ask(shown);
        QCOMPARE(dialogTitle, shownTitle);
        QCOMPARE(dialogText, shownText);

        // No answers are queued, so the question and the save prompt are cancelled, yet each is
        // still recorded with its translated title and text.
        ScriptedPrompts scripted;
        ask(scripted);
        QCOMPARE(scripted.asked().size(), 1);
        QCOMPARE(scripted.asked().first().title, shownTitle);
        QCOMPARE(scripted.asked().first().text, shownText);
    }
};

// Creates the QApplication that the dialogs need and runs the slots. The moc output is included
// after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUserPrompts)
#include "tst_userprompts.moc"
