// The Device page over the window's models: its widgets as built, what
// nothing connected and the simulator show, the item data its handlers
// read, the Keldor power sending only finished values, Connect without a
// port, and a device screenshot saved as PNG and read back (and a failed
// write shown as a warning); in the whole window, "Show log" and the header.
#include "app/devicescreenshotdialog.h"
#include "app/headerbar.h"
#include "app/mainwindow.h"
#include "app/pages/devicepage.h"
#include "app/readoutpanels.h"
#include "app/windowpages.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "tests/support/fakeclock.h"
#include "tests/support/scratchfilesystem.h"
#include "tests/support/scriptedportlister.h"
#include "tests/support/scriptedprompts.h"
#include "ui/panelhost.h"
#include "workflow/windowmodels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// An upper bound in milliseconds, not a delay: the waits below return as soon as their condition
// holds, so a slow machine gets time and a passing run loses none.
constexpr int waitMs = 10000;

// A fresh page with all it stands on. The order of the members matters: the models take the
// addresses of the four objects above them, and the page takes the models' pointer, so each must
// exist before the next is built.
struct Page {
    DeviceService service;
    FakeClock clock;
    ScriptedPortLister ports;
    ScriptedPrompts prompts;
    std::unique_ptr<WindowModels> models = std::make_unique<WindowModels>(&service, &clock, &ports, &prompts);
    std::unique_ptr<DevicePage> page = std::make_unique<DevicePage>(models.get(), &prompts);

    // The page goes first because it holds a raw pointer to the models, and the models go before
    // the service whose address they hold. Left to the members' own destruction, both would still
    // exist while the service shuts down, since members are destroyed only after this body has
    // run.
    ~Page()
    {
        page.reset();
        models.reset();
        service.shutdown();
    }
    // Waits until the connection is up and no sweep is in flight, so that a test's next click does
    // not land in the middle of one. It returns false after waitMs, which is why the callers wrap
    // it in QVERIFY.
    bool connectSimulator()
    {
        page->simulatorButton()->click();
        return QTest::qWaitFor([&] { return models->connection.connected() && !models->sweep.sweepInFlight(); },
                               waitMs);
    }
};

// The page of a Page is never shown, so isVisible() would be false for every widget on it.
// isHidden() tells only whether the widget itself is hidden: a widget inside a hidden row still
// counts as shown, so ask about the row.
bool shown(QWidget *w)
{
    return !w->isHidden();
}

// In combo order, so a comparison checks the order too. An item without numeric data reads as 0
// and looks the same as one whose data is 0.
QList<int> itemData(QComboBox *combo)
{
    QList<int> data;
    for (int i = 0; i < combo->count(); ++i)
        data.append(combo->itemData(i).toInt());
    return data;
}

QStringList itemTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// Runs `act` on the screenshot window once it is open, then closes it.
void whenScreenshotShown(const std::function<void(DeviceScreenshotDialog *)> &act, bool *done)
{
    // The callers start this before the click that opens the window. It then works whether the
    // click returns at once or stays inside a dialog's event loop, because the timer fires from
    // whichever loop is running.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, done] {
        // The test is given no pointer to the window, so it is looked for by type among the
        // top-level widgets. One that exists but is not yet visible is left for a later tick.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<DeviceScreenshotDialog *>(top);
            if (!dialog || !dialog->isVisible())
                continue;
            // Stopped before acting: `act` may process events itself, and another tick would then
            // run it a second time on the same window.
            poll->stop();
            act(dialog);
            dialog->accept();
            *done = true;
            // The timer is deleted later, not here, because this code runs inside its own timeout
            // and deleting it would destroy the running lambda with it.
            poll->deleteLater();
            return;
        }
    });
    poll->start(5);
}

} // namespace

// QtTest runs each private slot as a test of its own. The tests build their own objects, so no
// connection, setting or queued answer passes from one to another, and they do not depend on their
// order.
class TestDevicePage : public QObject {
    Q_OBJECT

private slots:
    void builtAsTheTableSays()
    {
        Page p;
        DevicePage *page = p.page.get();
        QCOMPARE(page->connectButton()->text(), QStringLiteral("Connect"));
        QVERIFY(page->connectButton()->isCheckable());
        QCOMPARE(page->refreshButton()->text(), QStringLiteral("Refresh"));
        QCOMPARE(page->portCombo()->minimumWidth(), 140);
        // The scripted lister was given no ports, yet the combo has one item: a placeholder stands
        // in for the empty list.
        QCOMPARE(page->portCombo()->count(), 1);
        QCOMPARE(page->portCombo()->itemText(0), QStringLiteral("(no ports)"));
        QCOMPARE(page->portCombo()->itemData(0).toString(), QString());
        // Compared with the model list itself, so a new simulated DUT needs no edit here. The item
        // data is the model's id, which need not be its index.
        QCOMPARE(page->simDutCombo()->count(), simulatorDutModels().size());
        QCOMPARE(page->simDutCombo()->itemData(0).toInt(), simulatorDutModels().first().id);
        QCOMPARE(page->importDutButton()->toolTip(),
                 QStringLiteral("Replay a measured Touchstone file as the simulated DUT"));
        QCOMPARE(page->dfuFirmwareButton()->text(), QStringLiteral("Firmware update (DFU)..."));
        QCOMPARE(page->keldorFirmwareButton()->text(), QStringLiteral("Keldor firmware update\u2026"));
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Not connected"));
        QCOMPARE(page->batteryLabel()->text(), QStringLiteral("\u2014"));
        QCOMPARE(page->simNoteLabel()->objectName(), QStringLiteral("dimLabel"));
        QCOMPARE(page->deviceInfoLabel()->objectName(), QStringLiteral("dimLabel"));
        QCOMPARE(itemData(page->ifAverageCombo()), (QList<int>{1, 2, 4, 8, 16, 32, 64, 80}));
        // The last factor breaks the doubling: index 7 holds 80, not 128. Index and factor cannot
        // be worked out from each other.
        QCOMPARE(page->ifAverageCombo()->itemText(7), QStringLiteral("80\u00D7"));
        QCOMPARE(itemTexts(page->tamsPowerCombo()), (QStringList{"Auto", "0", "1", "2", "3 (max)"}));
        // "Auto" comes first but has the code 255, which shifts the others by one: index 1 holds 0
        // and index 4 holds 3.
        QCOMPARE(itemData(page->tamsPowerCombo()), (QList<int>{255, 0, 1, 2, 3}));
        // These two starting choices, 1 and 3, are also what handlersReadItemData counts on when
        // it changes one power and expects the other to stay.
        QCOMPARE(page->orvaPowerLfCombo()->currentIndex(), 1);
        QCOMPARE(page->orvaPowerHfCombo()->currentIndex(), 3);
        QCOMPARE(itemTexts(page->orvaChannelsCombo()), (QStringList{"S11 + S21", "S11 only", "S21 only"}));
        QCOMPARE(page->tamsIfBandwidthCombo()->count(), 0);
        QCOMPARE(page->tamsIfBandwidthCombo()->toolTip(),
                 QStringLiteral("Tamsel IF bandwidth (firmware menu entries)"));
        QCOMPARE(itemData(page->keldIfBandwidthCombo()), QList<int>{1000});
        QDoubleSpinBox *power = page->keldPowerSpin();
        // At two decimals the limits are -32768 and 32767 hundredths, the two ends of a signed
        // 16-bit integer.
        QCOMPARE(power->minimum(), -327.68);
        QCOMPARE(power->maximum(), 327.67);
        QCOMPARE(power->decimals(), 2);
        QCOMPARE(power->singleStep(), 0.25);
        QCOMPARE(power->value(), -10.0);
        // Without keyboard tracking the box reports a value when editing ends, not at each key.
        // keldorPowerOnlyWhenFinished types into it to show the effect.
        QVERIFY(!power->keyboardTracking());
        QVERIFY(!page->showLogCheck()->isChecked());
        QVERIFY(!page->commsMonitorCheck()->isChecked());
        QCOMPARE(page->commsMonitorCheck()->toolTip(),
                 QStringLiteral("Log every serial transfer as hex bytes in the log dock"));

        // Enter in a field never presses a button.
        for (QPushButton *button : page->findChildren<QPushButton *>())
            QVERIFY2(!button->autoDefault(), qPrintable(button->text()));
        // What a device says is never read as rich text.
        for (QLabel *label : {page->statusLabel(), page->deviceInfoLabel(), page->transportInfoLabel(),
                              page->simNoteLabel(), page->batteryLabel()})
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // The firmware windows open from these; the main window connects them.
        QVERIFY(page->dfuFirmwareButton()->isEnabled());
        QVERIFY(!page->dfuFirmwareButton()->autoDefault());
    }

    // Without a device the page treats the families differently: the Orvane rows stay in view but
    // disabled, while the Tamsel and Keldor rows are hidden. Both properties are checked, since a
    // row that is shown may still not be usable.
    void nothingConnected()
    {
        Page p;
        DevicePage *page = p.page.get();
        QVERIFY(shown(page->simulatorRow()));
        QVERIFY(!page->simDutCombo()->isEnabled());
        QVERIFY(shown(page->keldorDemoButton()));
        QVERIFY(shown(page->importDutButton()));
        QVERIFY(!shown(page->simNoteLabel()));
        QVERIFY(shown(page->dfuFirmwareButton()));
        QVERIFY(!shown(page->keldorFirmwareButton()));
        // The casts give the braced list one element type. The getters return pointers to
        // different widget classes, and the loop could not deduce a type from a mix of them.
        for (QWidget *w :
             {static_cast<QWidget *>(page->readBatteryButton()), static_cast<QWidget *>(page->batteryLabel()),
              static_cast<QWidget *>(page->screenshotButton()), static_cast<QWidget *>(page->setClockButton())})
            QVERIFY(shown(w));
        QVERIFY(shown(page->ifAverageRow()));
        QVERIFY(!page->ifAverageCombo()->isEnabled());
        QCOMPARE(page->ifAverageCombo()->toolTip(),
                 QStringLiteral("A Orvane register; a Tamsel uses IF bandwidth instead."));
        QVERIFY(!shown(page->tamsIfBandwidthRow()));
        QVERIFY(!shown(page->tamsPowerRow()));
        for (QWidget *row : {page->orvaPowerLfRow(), page->orvaPowerHfRow(), page->orvaChannelsRow()})
            QVERIFY(shown(row));
        for (QComboBox *combo : {page->orvaPowerLfCombo(), page->orvaPowerHfCombo(), page->orvaChannelsCombo()})
            QVERIFY(!combo->isEnabled());
        QVERIFY(!shown(page->keldPowerRow()));
        QVERIFY(!shown(page->keldIfBandwidthRow()));
    }

    void handlersReadItemData()
    {
        Page p;
        DevicePage *page = p.page.get();
        DeviceSettings &settings = p.models->settings;
        // Index 7, data 80: a handler that passed on the index would set 7 here.
        page->ifAverageCombo()->setCurrentIndex(page->ifAverageCombo()->count() - 1);
        QCOMPARE(settings.ifAverage(), 80);
        // Index 3 is the item "2" with data 2, and index 0 is "Auto" with data 255, so both steps
        // tell the data from the index.
        page->tamsPowerCombo()->setCurrentIndex(3);
        QCOMPARE(settings.tamselPower(), 2);
        page->tamsPowerCombo()->setCurrentIndex(0);
        QCOMPARE(settings.tamselPower(), 255);
        // Either Orvane power row sends both codes.
        page->orvaPowerLfCombo()->setCurrentIndex(2);
        // Only the LF row was touched. HF must arrive as the 3 it already showed, and in the next
        // step LF must stay at 2 while HF goes to 0.
        QCOMPARE(settings.orvanePowerLf(), 2);
        QCOMPARE(settings.orvanePowerHf(), 3);
        page->orvaPowerHfCombo()->setCurrentIndex(0);
        QCOMPARE(settings.orvanePowerLf(), 2);
        QCOMPARE(settings.orvanePowerHf(), 0);
        page->orvaChannelsCombo()->setCurrentIndex(2);
        QCOMPARE(settings.orvaneChannels(), 2);
        // Looked up by id, so the test holds whatever the order of the DUT models.
        page->simDutCombo()->setCurrentIndex(page->simDutCombo()->findData(SimulatorDut::Cable));
        QCOMPARE(settings.simulatorDut(), SimulatorDut::Cable);
    }

    void keldorPowerOnlyWhenFinished()
    {
        Page p;
        QDoubleSpinBox *power = p.page->keldPowerSpin();
        // A disabled widget ignores key events, so the box is enabled by hand, whatever the page
        // makes of having no device.
        power->setEnabled(true);
        power->setFocus();
        // With the whole text selected, the first key replaces the starting value instead of
        // adding to it.
        power->selectAll();
        // "-2" is already a valid power on the way to "-25". The setting must stay at -10 after
        // each part and take -25 only with Return, so a half-typed power never counts.
        QTest::keyClicks(power, QStringLiteral("-2"));
        QCOMPARE(p.models->settings.keldorPowerDbm(), -10.0);
        QTest::keyClicks(power, QStringLiteral("5"));
        QCOMPARE(p.models->settings.keldorPowerDbm(), -10.0);
        QTest::keyClick(power, Qt::Key_Return);
        QCOMPARE(p.models->settings.keldorPowerDbm(), -25.0);
    }

    void connectWithoutAPort()
    {
        Page p;
        // The button is checkable, so the click itself checks it before any handler runs. With no
        // port to open, the page has to uncheck it again and leave it enabled for another try.
        p.page->connectButton()->click();
        QVERIFY(!p.page->connectButton()->isChecked());
        QVERIFY(p.page->connectButton()->isEnabled());
        QCOMPARE(p.page->statusLabel()->text(), QStringLiteral("No serial port found - plug the VNA in and try again"));
    }

    void simulatorConnected()
    {
        Page p;
        DevicePage *page = p.page.get();
        QVERIFY(p.connectSimulator());
        QVERIFY(shown(page->simulatorRow()));
        QVERIFY(page->simDutCombo()->isEnabled());
        QVERIFY(shown(page->keldorDemoButton()));
        QVERIFY(shown(page->importDutButton()));
        QVERIFY(!shown(page->dfuFirmwareButton()));
        for (QWidget *row : {page->orvaPowerLfRow(), page->orvaPowerHfRow(), page->orvaChannelsRow()})
            QVERIFY(!shown(row));
        QVERIFY(page->ifAverageCombo()->isEnabled());
        QCOMPARE(page->connectButton()->text(), QStringLiteral("Disconnect"));
        QVERIFY(page->connectButton()->isChecked());
        // Only the end is compared, and only the start of the transport line below, so the varying
        // parts of these texts are not pinned.
        QVERIFY(page->statusLabel()->text().endsWith(QStringLiteral(" \u00B7 Synthetic DUT")));
        QVERIFY(page->deviceInfoLabel()->text().contains(QStringLiteral("simulator")));
        QVERIFY(page->transportInfoLabel()->text().startsWith(QStringLiteral("records ")));

        // Nothing waits here: the reading must be in the label by the time the click returns.
        page->readBatteryButton()->click();
        QVERIFY(page->batteryLabel()->text().endsWith(QStringLiteral(" V")));

        // The same button disconnects while it is checked. The status then reads "Disconnected",
        // unlike the "Not connected" of a page that never had a connection.
        page->connectButton()->click();
        QCOMPARE(page->connectButton()->text(), QStringLiteral("Connect"));
        QVERIFY(!page->connectButton()->isChecked());
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("Disconnected"));
        QVERIFY(!page->simDutCombo()->isEnabled());
    }

    void screenshotSavedAsPngAndReadBack()
    {
        QTemporaryDir dir;
        Page p;
        QVERIFY(p.connectSimulator());
        const QString path = dir.filePath(QStringLiteral("screen.png"));
        p.prompts.queueFileName(path);
        QImage shown;
        bool done = false;
        whenScreenshotShown(
            [&shown](DeviceScreenshotDialog *dialog) {
                // A failed QCOMPARE in here leaves only the lambda, not the test. The window is
                // still closed and `done` still set, so the test goes on with `shown` null, which
                // the isNull() check below catches.
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Device screenshot"));
                QCOMPARE(dialog->saveButton()->text(), QStringLiteral("Save PNG..."));
                // A deep copy, because the dialog's image may lie over bytes that go away with the
                // dialog, and the comparison comes after it has closed.
                shown = dialog->image().copy();
                dialog->saveButton()->click();
            },
            &done);
        p.page->screenshotButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(done, waitMs);
        QVERIFY(p.page->screenshotButton()->isEnabled());
        // The prompt proposes "screenshot.png", but the scripted answer is another path, and the
        // file is then read from there.
        const ScriptedPrompts::Prompt &asked = p.prompts.asked().last();
        QCOMPARE(asked.kind, ScriptedPrompts::Kind::SaveFile);
        QCOMPARE(asked.title, QStringLiteral("Save screenshot"));
        QCOMPARE(asked.path, QStringLiteral("screenshot.png"));
        QCOMPARE(asked.filter, QStringLiteral("PNG (*.png)"));

        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage back = reader.read();
        // Two null images would agree in size and content, so without this check an empty
        // screenshot could pass.
        QVERIFY(!shown.isNull());
        QCOMPARE(back.size(), shown.size());
        // QImage's comparison also looks at the pixel format, and a decoded PNG need not come back
        // in the one it was saved from. Both sides are brought to RGB888 so that only the pixels
        // count.
        QCOMPARE(back.convertToFormat(QImage::Format_RGB888), shown.convertToFormat(QImage::Format_RGB888));
    }

    void failedScreenshotWriteWarns()
    {
        QTemporaryDir dir;
        Page p;
        QVERIFY(p.connectSimulator());
        // The folders in this path do not exist in the new temporary directory, so the file cannot
        // be created there. The prompt for the name comes first and the warning after it, which
        // makes the warning the last one asked.
        p.prompts.queueFileName(dir.filePath(QStringLiteral("no/such/folder/screen.png")));
        bool done = false;
        whenScreenshotShown([](DeviceScreenshotDialog *dialog) { dialog->saveButton()->click(); }, &done);
        p.page->screenshotButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(done, waitMs);
        const ScriptedPrompts::Prompt &asked = p.prompts.asked().last();
        QCOMPARE(asked.kind, ScriptedPrompts::Kind::Warning);
        QCOMPARE(asked.title, QStringLiteral("Save screenshot"));
        QVERIFY(!asked.text.isEmpty());
    }

    // A full disk: the old picture stays, the reason is the system's.
    void screenshotOnFullDiskKeepsTheOldFile()
    {
        ScratchFileSystem fs;
        SKIP_WITHOUT_SCRATCH(fs);
        const QString path = fs.filePath(QStringLiteral("screen.png"));
        QImage old(8, 8, QImage::Format_RGB888);
        old.fill(Qt::red);
        QString error;
        QVERIFY(saveScreenshotPng(old, path, &error));
        // The disk is filled only after the first picture is saved, or the setup itself would
        // fail.
        QVERIFY(fs.fill());
        // Differs from the old picture in both size and colour, so a file that was replaced could
        // not pass for the old one.
        QImage image(320, 240, QImage::Format_RGB888);
        // A solid picture larger than the old one: its PNG still needs bytes that the filled disk
        // does not have.
        image.fill(Qt::blue);
        QVERIFY(!saveScreenshotPng(image, path, &error));
        QVERIFY2(error.contains(QLatin1String("No space left on device")), qPrintable(error));
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB888), old);
    }

    void screenshotImageChecksItsLength()
    {
        Screenshot shot;
        shot.width = 4;
        shot.height = 2;
        // RGB888 takes 3 bytes a pixel, so 4 x 2 pixels need 24. This makes 23, one too few, and
        // the image must be null; the byte appended below completes it.
        shot.pixels = QByteArray(4 * 2 * 3 - 1, '\x7f');
        QVERIFY(screenshotImage(shot).isNull());
        shot.pixels.append('\x7f');
        // Made after the append, which may move the bytes. The image shares them, as the pointer
        // comparison shows, so the capture must outlive it and stay unchanged while it is in use.
        const QImage image = screenshotImage(shot);
        QCOMPARE(image.size(), QSize(4, 2));
        QCOMPARE(image.format(), QImage::Format_RGB888);
        // Over the capture's own bytes.
        QCOMPARE(static_cast<const void *>(image.constBits()), static_cast<const void *>(shot.pixels.constData()));
    }

    void inTheWindow()
    {
        MainWindow w;
        // Shown, so that the header has its width and shows its buttons.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        DevicePage *page = w.pages().devicePage();
        QVERIFY(page);
        PanelHost *log = w.readoutPanels()->logPanel();
        // The link is tried from both ends: the page's box must move the action and the panel, and
        // below the action must move the box and the panel.
        page->showLogCheck()->click();
        QVERIFY(w.showLogAction()->isChecked());
        QVERIFY(!log->isHidden());
        w.showLogAction()->setChecked(false);
        QVERIFY(!page->showLogCheck()->isChecked());
        QVERIFY(log->isHidden());

        // The header's Connect reaches the connection; its texts follow it.
        QVERIFY(w.headerBar()->connectButton()->isEnabled());
        QCOMPARE(w.headerBar()->stateLabel()->textFormat(), Qt::PlainText);
        // Called by name through the meta-object, so it must remain invokable without arguments. A
        // rename would still compile and show up here only as a failed wait.
        QMetaObject::invokeMethod(&w, "connectSimulator");
        QTRY_VERIFY_WITH_TIMEOUT(w.models().connection.connected(), waitMs);
        QCOMPARE(w.headerBar()->connectButton()->text(), QStringLiteral("Disconnect"));
        QCOMPARE(w.headerBar()->connectButton()->toolTip(), QStringLiteral("Close the connection"));
        QCOMPARE(w.headerBar()->stateLabel()->text(), QStringLiteral("Simulator"));
        // The page's own button is not touched in this part, yet must read "Connect" at the end:
        // both buttons follow the one connection.
        w.headerBar()->connectButton()->click();
        QVERIFY(!w.models().connection.connected());
        QCOMPARE(w.headerBar()->connectButton()->text(), QStringLiteral("Connect"));
        QCOMPARE(w.headerBar()->connectButton()->toolTip(), QStringLiteral("Open the selected port"));
        QCOMPARE(w.headerBar()->stateLabel()->text(), QStringLiteral("Not connected"));
        QCOMPARE(page->connectButton()->text(), QStringLiteral("Connect"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TestDevicePage)
#include "tst_devicepage.moc"
