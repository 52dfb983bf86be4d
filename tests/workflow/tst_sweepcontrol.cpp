// Sweep control in the main window with the simulator: the gate, sweep ids,
// the watchdog and its retry, back-to-back restarts and the timer delays, the
// request built from the Stimulus page, and every stimulus handler.
#include "charts/chartpane.h"
#include "devices/deviceservice.h"
#include "tests/workflow/mainwindowaccess.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <qcustomplot.h>

namespace {

QList<SweepPoint> sweepOf(int points, double startHz, double stopHz)
{
    QList<SweepPoint> out;
    for (int i = 0; i < points; ++i) {
        SweepPoint p;
        p.frequency = startHz + i * (stopHz - startHz) / qMax(points - 1, 1);
        p.s11 = {0.5, 0.1};
        out.append(p);
    }
    return out;
}

QPushButton *presetButton(MainWindowTestAccess &a, const QString &name)
{
    for (const BandPreset &p : a.bandPresets()) {
        if (p.name == name)
            return qobject_cast<QPushButton *>(p.button);
    }
    return nullptr;
}

} // namespace

class TestSweepControl : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> a;
    QLabel *status = nullptr;

    bool connectSimulator()
    {
        window->connectSimulator();
        return QTest::qWaitFor([this] { return a->connected() && !a->sweepInFlight(); }, 5000);
    }

private slots:
    void init()
    {
        window = std::make_unique<MainWindow>();
        a = std::make_unique<MainWindowTestAccess>(*window);
        // The Device page's status line, which this build does not make.
        status = new QLabel(window.get());
        a->statusLabel() = status;
        window->show();
    }

    void cleanup()
    {
        a.reset();
        window.reset();
    }

    void gateWithoutDevice()
    {
        a->continuousMode() = true;
        a->runSweep();
        QVERIFY(!a->continuousMode());
        QCOMPARE(status->text(), QStringLiteral("Not connected"));
        QCOMPARE(a->expectedSweepId(), 0ull);

        status->clear();
        a->toggleContinuous(true);
        QCOMPARE(status->text(), QStringLiteral("Not connected"));
        QVERIFY(!a->continuousButton()->isChecked());
        QVERIFY(!a->headerRunButton()->isChecked());
        QCOMPARE(a->headerRunButton()->text(), QStringLiteral("Run"));
        QVERIFY(!a->sweepTimer()->isActive());
    }

    void gateWhileBusyOrRebuilding()
    {
        QVERIFY(connectSimulator());
        const qulonglong last = a->lastFinishedSweepId();
        a->sweepInFlight() = true;
        a->runSweep();
        QCOMPARE(a->expectedSweepId(), 0ull);
        a->sweepInFlight() = false;

        a->chartsRebuilding() = true;
        a->runSweep();
        QVERIFY(!a->sweepTimer()->isActive());
        a->continuousMode() = true;
        a->runSweep();
        QVERIFY(a->sweepTimer()->isActive());
        QCOMPARE(a->sweepTimer()->interval(), 50);
        QCOMPARE(a->expectedSweepId(), 0ull);
        a->sweepTimer()->stop();
        a->continuousMode() = false;
        a->chartsRebuilding() = false;

        a->runSweep();
        QVERIFY(a->sweepInFlight());
        QVERIFY(a->expectedSweepId() > last);
        QTRY_VERIFY(!a->sweepInFlight());
    }

    void staleAndLateResultsIgnored()
    {
        QVERIFY(connectSimulator());
        const qint64 serial = a->sweepSerial();
        a->expectedSweepId() = 77;
        a->sweepInFlight() = true;
        a->finished(76, sweepOf(11, 1e6, 2e6), QString());
        QVERIFY(a->sweepInFlight());
        QCOMPARE(a->sweepSerial(), serial);
        QCOMPARE(a->expectedSweepId(), 77ull);

        a->finished(77, sweepOf(11, 1e6, 2e6), QString());
        QVERIFY(!a->sweepInFlight());
        QCOMPARE(a->expectedSweepId(), 0ull);
        QCOMPARE(a->lastFinishedSweepId(), 77ull);
        QCOMPARE(a->sweepSerial(), serial + 1);
        QCOMPARE(a->sweepInfoLines().first(), QStringLiteral("Hardware: Simulator"));

        // A partial of the sweep that already finished draws nothing.
        a->lastRepaintMs() = 0;
        a->partial(77, sweepOf(5, 1e6, 1.4e6));
        QCOMPARE(a->lastRepaintMs(), 0);
        a->expectedSweepId() = 78;
        a->partial(78, sweepOf(5, 1e6, 1.4e6));
        QVERIFY(a->lastRepaintMs() > 0);
        QCOMPARE(a->chartPanes().first()->plotWidget()->graph(0)->data()->size(), 5);
    }

    void errorKeepsTheLastSweep()
    {
        QVERIFY(connectSimulator());
        const QList<SweepPoint> previous = a->lastRawSweep();
        QVERIFY(!previous.isEmpty());
        a->continuousMode() = true;
        a->expectedSweepId() = 5;
        a->finished(5, {}, QStringLiteral("no data"));
        QCOMPARE(status->text(), QStringLiteral("Error: no data"));
        QCOMPARE(a->lastRawSweep().size(), previous.size());
        QVERIFY(a->sweepTimer()->isActive());
        QCOMPARE(a->sweepTimer()->interval(), 50);
        a->continuousMode() = false;
        a->sweepTimer()->stop();
    }

    void watchdogArmedAndRetried()
    {
        a->pointsSpin()->setValue(101);
        QVERIFY(connectSimulator());
        a->continuousMode() = true;
        a->startSweep();
        QVERIFY(a->stallWatchdog()->isActive());
        QCOMPARE(a->stallWatchdog()->interval(), 30200);   // 4 x 101 x 50 ms + 10 s
        // A result that never came: the watchdog frees the gate and asks again.
        a->expectedSweepId() = 999999;
        const qulonglong before = a->expectedSweepId();
        a->stallWatchdogFired();
        QVERIFY(a->sweepInFlight());
        QVERIFY(a->expectedSweepId() != before);
        a->toggleContinuous(false);
        QVERIFY(!a->stallWatchdog()->isActive());
        QTRY_VERIFY(!a->sweepInFlight());
        // Outside continuous mode the watchdog does nothing.
        a->sweepInFlight() = true;
        const qulonglong idle = a->expectedSweepId();
        a->stallWatchdogFired();
        QCOMPARE(a->expectedSweepId(), idle);
    }

    void backToBackAndTimerDelays_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("backToBack");
        QTest::newRow("101 points, 3 ms: timer") << 101 << false;
        QTest::newRow("1001 points, 21 ms: at once") << 1001 << true;
    }

    void backToBackAndTimerDelays()
    {
        QFETCH(int, points);
        QFETCH(bool, backToBack);
        a->pointsSpin()->setValue(points);
        QVERIFY(connectSimulator());   // the first sweep fills the statistics
        // The result of sweep 500 arrives; the statistics are those of the
        // simulator's first sweep at this point count.
        a->continuousMode() = true;
        a->expectedSweepId() = 500;
        a->sweepInFlight() = true;
        a->finished(500, sweepOf(points, 10e6, 6300e6), QString());
        if (backToBack) {
            QVERIFY(a->sweepInFlight());
            QVERIFY(a->expectedSweepId() > 0);
            QVERIFY(!a->sweepTimer()->isActive());
        } else {
            QVERIFY(!a->sweepInFlight());
            QVERIFY(a->sweepTimer()->isActive());
            QCOMPARE(a->sweepTimer()->interval(), 30);   // the simulator's pause
        }
        a->toggleContinuous(false);
        QTRY_VERIFY(!a->sweepInFlight());
    }

    void request()
    {
        a->startSpin()->setValue(100);
        a->stopSpin()->setValue(200);
        a->pointsSpin()->setValue(51);
        a->averagingCombo()->setCurrentIndex(a->averagingCombo()->findData(4));
        SweepRequest r = a->request();
        QCOMPARE(r.startHz, 100e6);
        QCOMPARE(r.stopHz, 200e6);
        QCOMPARE(r.points, 51);
        QCOMPARE(r.averaging, 4);
        QCOMPARE(r.mode, int(SweepLinear));
        QVERIFY(!r.continuous);
        QVERIFY(!r.raw);
        a->cwSpin()->setValue(433.92);
        a->sweepModeCombo()->setCurrentIndex(a->sweepModeCombo()->findData(SweepCw));
        r = a->request();
        QCOMPARE(r.mode, int(SweepCw));
        QCOMPARE(r.startHz, 433.92e6);
        QCOMPARE(r.stopHz, 433.92e6);
        QCOMPARE(r.cwHz, 433.92e6);
    }

    void averagingChoices()
    {
        QComboBox *combo = a->averagingCombo();
        QCOMPARE(combo->count(), 6);
        const QStringList texts = {"Off", "2", "4", "8", "16", "32"};
        const QList<int> data = {1, 2, 4, 8, 16, 32};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(combo->itemText(i), texts[i]);
            QCOMPARE(combo->itemData(i).toInt(), data[i]);
        }
    }

    void setSweepRangeWritesAllFour()
    {
        a->setSweepRange(500.0000004, 100);
        QCOMPARE(a->startSpin()->value(), 100.0);
        QCOMPARE(a->stopSpin()->value(), 500.0);
        QCOMPARE(a->centerSpin()->value(), 300.0);
        QCOMPARE(a->spanSpin()->value(), 400.0);
        QCOMPARE(a->lastSpanMHz(), 400.0);
        a->setSweepRange(435, 435);
        QCOMPARE(a->spanSpin()->value(), 0.0);
        QCOMPARE(a->lastSpanMHz(), 400.0);
    }

    void stimulusHandlers()
    {
        a->setSweepRange(100, 200);
        a->startSpin()->setValue(300);           // start above stop drags stop along
        QCOMPARE(a->stopSpin()->value(), 300.0);
        QCOMPARE(a->sweepModeCombo()->currentData().toInt(), int(SweepCw));   // zero span
        QCOMPARE(a->cwSpin()->value(), 300.0);
        a->stopSpin()->setValue(400);
        QCOMPARE(a->startSpin()->value(), 300.0);
        QCOMPARE(a->sweepModeCombo()->currentData().toInt(), int(SweepLinear));
        a->centerSpin()->setValue(1000);
        QCOMPARE(a->startSpin()->value(), 950.0);
        QCOMPARE(a->stopSpin()->value(), 1050.0);
        a->spanSpin()->setValue(20);
        QCOMPARE(a->startSpin()->value(), 990.0);
        QCOMPARE(a->stopSpin()->value(), 1010.0);

        auto click = [this](const QString &text) {
            for (QPushButton *b : window->findChildren<QPushButton *>()) {
                if (b->text() == text) {
                    b->click();
                    return true;
                }
            }
            return false;
        };
        QVERIFY(click(QStringLiteral("Span \u00D72")));
        QCOMPARE(a->startSpin()->value(), 980.0);
        QCOMPARE(a->stopSpin()->value(), 1020.0);
        QVERIFY(click(QStringLiteral("Span /2")));
        QCOMPARE(a->startSpin()->value(), 990.0);
        QVERIFY(click(QStringLiteral("\u25C0")));
        QCOMPARE(a->startSpin()->value(), 985.0);
        QCOMPARE(a->stopSpin()->value(), 1005.0);
        QVERIFY(click(QStringLiteral("\u25B6")));
        QCOMPARE(a->startSpin()->value(), 990.0);

        presetButton(*a, QStringLiteral("2 m"))->click();
        QCOMPARE(a->startSpin()->value(), 143.6);
        QCOMPARE(a->stopSpin()->value(), 148.4);
        presetButton(*a, QStringLiteral("Full range"))->click();
        QCOMPARE(a->startSpin()->value(), 0.05);
        QCOMPARE(a->stopSpin()->value(), 6300.0);
    }

    void modeChanges()
    {
        a->setSweepRange(400, 440);
        a->cwSpin()->setValue(433);
        a->sweepModeCombo()->setCurrentIndex(a->sweepModeCombo()->findData(SweepCw));
        QCOMPARE(a->startSpin()->value(), 433.0);
        QCOMPARE(a->stopSpin()->value(), 433.0);
        QVERIFY(a->cwSpin()->isVisibleTo(a->cwSpin()->window()));
        QVERIFY(!a->logSweepNoteLabel()->isVisibleTo(a->cwSpin()->window()));
        QCOMPARE(a->stimulusHintLabel()->text(),
                 QStringLiteral("Zero span (CW): all points are measured at the same frequency."));
        a->cwSpin()->setValue(435);
        QCOMPARE(a->stopSpin()->value(), 435.0);
        // Back to linear: the last span (40 MHz) around the CW frequency.
        a->sweepModeCombo()->setCurrentIndex(a->sweepModeCombo()->findData(SweepLinear));
        QCOMPARE(a->startSpin()->value(), 415.0);
        QCOMPARE(a->stopSpin()->value(), 455.0);
        QVERIFY(!a->cwSpin()->isVisibleTo(a->cwSpin()->window()));
        a->sweepModeCombo()->setCurrentIndex(a->sweepModeCombo()->findData(SweepLogarithmic));
        QVERIFY(a->logSweepNoteLabel()->isVisibleTo(a->cwSpin()->window()));
        QVERIFY(!a->cwSpin()->isVisibleTo(a->cwSpin()->window()));
        QVERIFY(a->stimulusHintLabel()->text().startsWith(QStringLiteral("Type MHz values (e.g. 435). Step ")));
    }

    void pointsPresets()
    {
        QComboBox *combo = a->pointsPresetCombo();
        QCOMPARE(combo->count(), 14);   // 13 presets (Orvane: up to 65535) and "Custom…"
        QCOMPARE(combo->itemData(combo->count() - 1).toInt(), -1);
        QCOMPARE(combo->currentData().toInt(), 201);
        a->pointsSpin()->setValue(300);
        QCOMPARE(combo->currentData().toInt(), -1);
        combo->setCurrentIndex(combo->findData(1001));
        QCOMPARE(a->pointsSpin()->value(), 1001);
        combo->setCurrentIndex(combo->count() - 1);
        QCOMPARE(a->pointsSpin()->value(), 1001);
    }

    void tamselProfileLimits()
    {
        a->activeProfile() = 0;
        a->refreshRangeLabels();
        QCOMPARE(a->startSpin()->minimum(), 0.01);
        QCOMPARE(a->startSpin()->maximum(), 900.0);
        QCOMPARE(a->pointsSpin()->maximum(), 401);
        QCOMPARE(a->pointsPresetCombo()->itemData(a->pointsPresetCombo()->count() - 2).toInt(), 401);
        QCOMPARE(a->stopSpin()->value(), 900.0);   // pulled into the new range
        QWidget *page = a->startSpin()->window();
        for (const char *hidden : {"ISM 915", "23 cm", "GPS L1", "13 cm / Wi-Fi 2.4", "9 cm", "Wi-Fi 5"})
            QVERIFY2(!presetButton(*a, QString::fromUtf8(hidden))->isVisibleTo(page), hidden);
        QVERIFY(presetButton(*a, QStringLiteral("ISM 868"))->isVisibleTo(page));
        QPushButton *full = presetButton(*a, QStringLiteral("Full range"));
        QVERIFY(full->isVisibleTo(page));
        QCOMPARE(full->toolTip(), QStringLiteral("50.000 kHz \u2013 900.000000 MHz"));
    }

    void simulatorLimitsAfterOpen()
    {
        a->activeProfile() = 0;
        a->refreshRangeLabels();
        QCOMPARE(a->pointsSpin()->maximum(), 401);
        QVERIFY(connectSimulator());
        // The simulator reports its own limits and runs the Orvane profile.
        QCOMPARE(a->activeProfile(), 1);
        QCOMPARE(a->pointsSpin()->maximum(), 1001);
        QCOMPARE(a->startSpin()->maximum(), 6300.0);
        QCOMPARE(status->text(), QStringLiteral("Simulator \u00B7 Synthetic DUT"));
    }
};

QTEST_MAIN(TestSweepControl)
#include "tst_sweepcontrol.moc"
