// The user prompts: the scripted stand-in answers in order, records what was
// asked and cancels what it has no answer for; the Qt prompts hand title,
// text, buttons, start path and filter to the dialogs and return the choice.
#include "app/qtuserprompts.h"
#include "tests/support/scriptedprompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs `answer` on the next modal dialog once it is shown (while the prompt
// under test waits in its own event loop). Gives up after about two seconds.
void onNextModal(const std::function<void(QWidget *)> &answer)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->deleteLater();
            timer->stop();
            answer(modal);
        } else if (++*tries > 200) {
            timer->deleteLater();
            timer->stop();
        }
    });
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
        QCOMPARE(prompts.pendingAnswers(), 3);

        UserPrompts &ask = prompts;
        QCOMPARE(ask.saveFileName("Export settings", "Pelorix-settings.json", "JSON (*.json)"),
                 QStringLiteral("/tmp/a.json"));
        QCOMPARE(ask.existingDirectory("Auto-save folder", "/home"), QStringLiteral("/tmp/folder"));
        QVERIFY(ask.askYesNo("Import coefficients", "Use the female standards?"));
        ask.warn("Import settings", "bad file");
        ask.inform("About", "text");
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
        ScriptedPrompts prompts;
        QCOMPARE(prompts.openFileName("Import reference", QString(), "Touchstone (*.s1p *.s2p)"), QString());
        QVERIFY(!prompts.askYesNo("Flash", "Flash this firmware to the connected Keldor?"));
        QCOMPARE(prompts.unanswered(), 2);
        QCOMPARE(prompts.asked().first().kind, ScriptedPrompts::Kind::OpenFile);
        prompts.clearAsked();
        QVERIFY(prompts.asked().isEmpty());
        QCOMPARE(prompts.unanswered(), 0);
    }

    void scriptedColours()
    {
        ScriptedPrompts prompts;
        prompts.queueColour(QColor(255, 0, 0));
        QCOMPARE(prompts.chooseColour(QColor(0, 0, 255)), QColor(255, 0, 0));
        QVERIFY(!prompts.chooseColour(QColor(0, 0, 255)).isValid());
        QCOMPARE(prompts.unanswered(), 1);
        QCOMPARE(prompts.asked().first().kind, ScriptedPrompts::Kind::Colour);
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
            box->button(press)->click();
        });
        QCOMPARE(prompts.askYesNo(QStringLiteral("Import coefficients"), QStringLiteral("Use the female standards?")),
                 yes);
        QCOMPARE(title, QStringLiteral("Import coefficients"));
        QCOMPARE(text, QStringLiteral("Use the female standards?"));
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(defaultButton, nullptr);
    }

    void qtWarningHasOneOkButton()
    {
        QtUserPrompts prompts;
        QString text;
        QMessageBox::StandardButtons buttons;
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
        prompts.warn(QStringLiteral("Load calibration slot"), QStringLiteral("No such file"));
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
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        const QString answer =
            prompts.saveFileName(QStringLiteral("Save calibration slot"), chosen, QStringLiteral("JSON (*.json)"));
        QCOMPARE(caption, QStringLiteral("Save calibration slot"));
        QCOMPARE(filters, QStringList{QStringLiteral("JSON (*.json)")});
        QCOMPARE(answer, accept ? chosen : QString());
    }
};

QTEST_MAIN(TestUserPrompts)
#include "tst_userprompts.moc"
