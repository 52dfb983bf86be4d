// The electronic calibration dialog with the fake Fennix module on a
// pseudo-terminal, offered through the port list, and an analyser behind the
// device service: no module, a module connected by itself, a one-port run
// applied through the calibration session, the Keldor's power and the
// module's relays restored after a run that succeeds or fails, and runs that
// outlive the dialog's closing and the window's models.
#include "app/dialogs/ecaldialog.h"
#include "workflow/models/ecalsession.h"

#include "calibration/fennixprotocol.h"
#include "i18n/uitr.h"
#include "tests/support/ecalbench.h"
#include "tests/support/privatehome.h"
#include "tests/support/scriptedportlister.h"
#include "tests/support/shownstatus.h"
#include "tests/support/storedprofiles.h"
#include "workflow/windowmodels.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>
#include <functional>

namespace {

constexpr double Start = 10e6;
constexpr double Stop = 210e6;
constexpr int Points = 21;
const QString Set = QStringLiteral("factory");
// Barriers on the service before a rig gives up: the open, the settings it
// loads and the window's first sweep each take one.
constexpr int MaxSettles = 8;
// Runs of the stress case; each builds a rig and runs once.
constexpr int StressSeeds = 24;
// The steps a run reports: the three standards (on each port for a
// two-port run, then the THROUGH) and the end.
constexpr quint32 RunStepsOnePort = 4;
constexpr quint32 RunStepsTwoPort = 8;
// Bounds of the barriers on the session's answers; each comes far sooner.
constexpr int AnswerWaitMs = 20000;

// The session the dialog shows, made first and gone last.
struct SessionHolder {
    std::unique_ptr<EcalSession> owned;
};

class OwningDialog : private SessionHolder, public ECalDialog {
public:
    explicit OwningDialog(std::unique_ptr<EcalSession> session)
        : SessionHolder{std::move(session)},
          ECalDialog(owned.get())
    {
    }
};

struct Rig {
    explicit Rig(EcalBench::Analyser analyser = EcalBench::Analyser::TwoPort) : bench(Start, Stop, Points, 11, analyser)
    {
        bench.installTables(Set);
        lister.setPorts({ScriptedPortLister::usbPort(bench.serial.portName(), FennixVendorId, FennixProductId)});
        models->setPortLister(&lister);
        // The window sweeps the bench's own grid, also after the open loads
        // the analyser's settings profile.
        storeProfilesWithPoints(Points, Start / 1e6, Stop / 1e6);
        models->stimulus.setSweepRange(Start / 1e6, Stop / 1e6);
        models->stimulus.onPointsChanged(Points);
        if (!bench.connectAnalyser()) {
            notReady = QStringLiteral("the analyser did not open");
            return;
        }
        // The open reaches the models, which load the analyser's settings
        // and sweep once.
        if (!settleUntil([this] { return models->sweep.sweepSerial() > 0 && !models->sweep.sweepInFlight(); })) {
            notReady = QStringLiteral("the window's first sweep did not come back (connected %1, in flight %2)")
                           .arg(models->connection.connected())
                           .arg(models->sweep.sweepInFlight());
            return;
        }
        ready = models->connection.connected();
        if (!ready)
            notReady = QStringLiteral("the window does not show the analyser connected");
    }
    std::unique_ptr<ECalDialog> dialog()
    {
        auto d = std::make_unique<OwningDialog>(
            std::make_unique<EcalSession>(bench.service.get(), Start, Stop, Points, &lister, &bench.clock));
        d->show();
        return d;
    }
    // Lets the service run what was asked of it and the models take the
    // answers, until `done` holds; false when it does not after a few rounds.
    bool settleUntil(const std::function<bool()> &done)
    {
        for (int i = 0; i < MaxSettles && !done(); ++i)
            bench.settle();
        return done();
    }
    // The commands that released the relays, in order, at the end of the run.
    bool relaysReleased() const
    {
        const QStringList commands = bench.module.commands();
        if (commands.size() < 4)
            return false;
        return commands.mid(commands.size() - 4)
            == QStringList{":PORT 1 NONE", ":PORT 2 NONE", ":PORT 3 NONE", ":PORT 4 NONE"};
    }
    // What the module heard last, for a failure message.
    QByteArray lastCommands() const
    {
        const QStringList commands = bench.module.commands();
        return ("the module's last commands: " + commands.mid(qMax<qsizetype>(commands.size() - 8, 0)).join(" | "))
            .toUtf8();
    }

    EcalBench bench;
    ScriptedPortLister lister;
    std::unique_ptr<WindowModels> models = std::make_unique<WindowModels>(bench.service.get());
    bool ready = false;
    QString notReady;
};

// The dialog's queued auto-connect, run now: it returns once the module
// answered (and, once connected, listed its sets) or its time-out passed.
void runQueuedCalls(ECalDialog *dialog)
{
    QSignalSpy connected(dialog->session(), &EcalSession::moduleConnectFinished);
    QSignalSpy listed(dialog->session(), &EcalSession::setsListed);
    QSignalSpy unlisted(dialog->session(), &EcalSession::setsFailed);
    QCoreApplication::sendPostedEvents(dialog, QEvent::MetaCall);
    if (connected.isEmpty() && !connected.wait(AnswerWaitMs))
        return;
    if (dialog->moduleConnected() && listed.isEmpty() && unlisted.isEmpty())
        listed.wait(AnswerWaitMs);
}

// Starts a run the way `start` does and returns once the session says it ended.
bool runToEnd(ECalDialog *dialog, const std::function<void()> &start)
{
    QSignalSpy finished(dialog->session(), &EcalSession::runFinished);
    start();
    return !finished.isEmpty() || finished.wait(AnswerWaitMs);
}

QByteArray connectFailure(const ECalDialog *dialog)
{
    return ("the module did not connect: " + dialog->statusLabel()->text()).toUtf8();
}

} // namespace

class TestEcalDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_ecaldialog"));
    }

    void init() { QSettings().clear(); }

    void withoutAModule()
    {
        Rig rig;
        QVERIFY2(rig.ready, qPrintable(rig.notReady));
        rig.lister.setPorts({ScriptedPortLister::usbPort(QStringLiteral("ttyACM9"), 0x0483, 0x5740)});
        auto dialog = rig.dialog();
        QCOMPARE(dialog->moduleCombo()->count(), 1);
        QCOMPARE(dialog->moduleCombo()->itemText(0), QStringLiteral("(no Fennix found)"));
        QCOMPARE(dialog->statusLabel()->text(),
                 QStringLiteral("No Fennix on a COM port (VID 1209:4122). Plug it in and press Refresh."));
        dialog->connectButton()->click();
        QVERIFY(!dialog->connectButton()->isChecked());
        QCOMPARE(dialog->statusLabel()->text(),
                 QStringLiteral("No Fennix found on a COM port - plug it in and press Refresh."));
        dialog->runCalibration();
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("Connect Fennix first"));
        // Not a Keldor: no power and one port.
        QVERIFY(!dialog->powerSpin());
        QVERIFY(dialog->port2Combo()->isHidden());
        // The session will not start one either.
        CalibrationSession::EcalContext context;
        QSignalSpy status(rig.models.get(), &WindowModels::statusText);
        QVERIFY(!rig.models->calibration.beginElectronicCalibration(&context));
        QCOMPARE(shownText(status.last().at(0)),
                 QStringLiteral("Plug in a Fennix module to use electronic calibration."));
    }

    void onePortRunApplied()
    {
        Rig rig;
        QVERIFY2(rig.ready, qPrintable(rig.notReady));
        rig.bench.module.setIdentity(QStringLiteral("Fennix,<b>ECal-4</b>,SN0042,1.3.0"));
        CalibrationSession &cal = rig.models->calibration;
        cal.refreshDeviceControls();
        QVERIFY(cal.calibrateControls().ecalAvailable);
        CalibrationSession::EcalContext context;
        QVERIFY(cal.beginElectronicCalibration(&context));

        auto dialog = rig.dialog();
        QCOMPARE(dialog->moduleCombo()->count(), 1);
        QVERIFY(!dialog->moduleConnected());
        // One module: it connects once the dialog's events run.
        runQueuedCalls(dialog.get());
        QVERIFY2(dialog->moduleConnected(), connectFailure(dialog.get()));
        QVERIFY(dialog->connectButton()->isChecked());
        QCOMPARE(dialog->connectButton()->text(), QStringLiteral("Disconnect"));
        QCOMPARE(dialog->statusLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("Connected: Fennix,<b>ECal-4</b>,SN0042,1.3.0"));
        QCOMPARE(dialog->setCombo()->currentText(), Set);

        QSignalSpy accepted(dialog.get(), &QDialog::accepted);
        QVERIFY(runToEnd(dialog.get(), [&] { dialog->calibrateButton()->click(); }));
        QCOMPARE(accepted.count(), 1);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->progressBar()->value(), 100);
        QVERIFY(!dialog->twelveTerm().has_value());
        QCOMPARE(dialog->calibration().freqs.size(), Points);
        QVERIFY2(rig.relaysReleased(), rig.lastCommands());
        QVERIFY(!dialog->busy());

        // The window takes the result and sweeps once with it.
        QSignalSpy status(rig.models.get(), &WindowModels::statusText);
        const qint64 serial = rig.models->sweep.sweepSerial();
        cal.finishElectronicCalibration(context, true, dialog->calibration(), dialog->twelveTerm());
        QVERIFY(cal.applied().calApplied());
        QCOMPARE(shownText(status.last().at(0)), QStringLiteral("Electronic calibration applied"));
        QVERIFY2(rig.settleUntil([&] { return rig.models->sweep.sweepSerial() > serial; }),
                 "the sweep with the new calibration did not come back");
        // The relays hold no standard now: what port 1 sees without one.
        const QList<SweepPoint> corrected = cal.correctedSweep(rig.models->sweep.lastRawSweep(), true);
        QCOMPARE(corrected.size(), Points);
        for (const SweepPoint &p : corrected) {
            const std::complex<double> truth = EcalBench::reflection(QStringLiteral("NONE"), 1, p.frequency);
            QVERIFY2(std::abs(p.s11 - truth) < 1e-9, qPrintable(QString::number(std::abs(p.s11 - truth))));
        }
    }

    void nothingAppliedForAnotherDevice()
    {
        Rig rig;
        QVERIFY2(rig.ready, qPrintable(rig.notReady));
        CalibrationSession &cal = rig.models->calibration;
        CalibrationSession::EcalContext context;
        QVERIFY(cal.beginElectronicCalibration(&context));
        context.serial = QStringLiteral("another analyser");
        CalSlot slot;
        slot.freqs = {1e7, 2e7};
        slot.open = slot.short_ = slot.load = {0.5, 0.25};
        cal.finishElectronicCalibration(context, true, slot, std::nullopt);
        QVERIFY(!cal.applied().calApplied());
        QVERIFY(cal.capture().calSlot().freqs.isEmpty());
    }

    void keldorPowerAndRelaysRestored_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }

    void keldorPowerAndRelaysRestored()
    {
        QFETCH(bool, fails);
        Rig rig(EcalBench::Analyser::Keldor);
        QVERIFY2(rig.ready, qPrintable(rig.notReady));
        QVERIFY(rig.bench.service->deviceKind() == DeviceKind::Keldor);
        QCOMPARE(rig.bench.service->sourcePowerDbm(), -10.0);
        if (fails)
            rig.bench.module.setAnswer(QStringLiteral(":COEFF:GET? factory P2_LOAD"), FennixReply::Error);
        auto dialog = rig.dialog();
        runQueuedCalls(dialog.get());
        QVERIFY2(dialog->moduleConnected(), connectFailure(dialog.get()));
        QVERIFY(dialog->powerSpin());
        QCOMPARE(dialog->powerSpin()->value(), -10.0);
        QCOMPARE(dialog->powerSpin()->minimum(), -40.0);
        QVERIFY(!dialog->port2Combo()->isHidden());
        // The same module port on both sides is refused before anything is sent.
        dialog->port2Combo()->setCurrentIndex(0);
        const int commands = rig.bench.module.commands().size();
        dialog->runCalibration();
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("Fennix ports must be two distinct ports in 1..4."));
        QCOMPARE(rig.bench.module.commands().size(), commands);
        dialog->port2Combo()->setCurrentIndex(1);

        dialog->powerSpin()->setValue(-20.0);
        const int sweepsBefore = rig.bench.sweeps.load();
        // The settings the open applied come before the run.
        const int settingsBefore = rig.bench.powerSettings().size();
        QVERIFY(runToEnd(dialog.get(), [&] { dialog->runCalibration(); }));
        QCOMPARE(dialog->result() == QDialog::Accepted, !fails);
        QCOMPARE(dialog->twelveTerm().has_value(), !fails);
        const int sweeps = rig.bench.sweeps.load() - sweepsBefore;
        QVERIFY(sweeps > 0);
        // The dialog's power before every calibration sweep, the Keldor's own after.
        const QList<EcalBench::PowerSetting> settings = rig.bench.powerSettings().mid(settingsBefore);
        QCOMPARE(settings.size(), sweeps + 1);
        for (int i = 0; i < sweeps; ++i) {
            QCOMPARE(settings[i].dbm, -20.0);
            QCOMPARE(settings[i].sweepsBefore, sweepsBefore + i);
        }
        QCOMPARE(settings.last().dbm, -10.0);
        QCOMPARE(rig.bench.service->sourcePowerDbm(), -10.0);
        QVERIFY2(rig.relaysReleased(), rig.lastCommands());
        if (fails)
            QVERIFY2(dialog->statusLabel()->text().contains(QStringLiteral("P2_LOAD")),
                     qPrintable(dialog->statusLabel()->text()));
    }

    // The run's failure reaches the dialog as a record: the lost analyser is
    // said in the language of the dialog, inside the run's own message.
    void lostAnalyserIsShownTranslated()
    {
        Rig rig(EcalBench::Analyser::TwoPort);
        QVERIFY2(rig.ready, qPrintable(rig.notReady));
        auto dialog = rig.dialog();
        runQueuedCalls(dialog.get());
        QVERIFY2(dialog->moduleConnected(), connectFailure(dialog.get()));
        // After the models took the stored (automatic) language.
        setUiLanguageId(uiLanguageFromCode("zh"));
        const auto english = qScopeGuard([] { setUiLanguageId(0); });
        QObject watcher;
        const auto analyserGoes = [&] { rig.bench.service->disconnectDevice(); };
        connect(dialog->session(), &EcalSession::step, &watcher, analyserGoes, Qt::SingleShotConnection);
        QVERIFY(runToEnd(dialog.get(), [&] { dialog->calibrateButton()->click(); }));
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("Sweep error: 校准过程中 VNA 已断开。"));
    }

    void runOutlivesTheWindow_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= StressSeeds; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    // At a step of the run that the seed chooses, while the dialog shows it:
    // the dialog is closed, the window's models ask for a
    // sweep and are destroyed before its answer comes, and sometimes the
    // analyser goes, in a mix and order the seed chooses. The run ends as a
    // run does (relays released, the dialog idle, accepted only with a
    // calibration and only when the analyser stayed), and the address
    // sanitizer build sees nothing freed used.
    void runOutlivesTheWindow()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const bool keldor = random.bounded(2) == 1;
        auto rig = std::make_unique<Rig>(keldor ? EcalBench::Analyser::Keldor : EcalBench::Analyser::TwoPort);
        QVERIFY2(rig->ready, qPrintable(rig->notReady));
        CalibrationSession::EcalContext context;
        QVERIFY(rig->models->calibration.beginElectronicCalibration(&context));
        auto dialog = rig->dialog();
        runQueuedCalls(dialog.get());
        QVERIFY2(dialog->moduleConnected(), connectFailure(dialog.get()));

        const bool closeDialog = random.bounded(2) == 1;
        const bool dropModels = !closeDialog || random.bounded(2) == 1;
        const bool closeFirst = random.bounded(2) == 1;
        const bool analyserGoes = random.bounded(4) == 0;
        // The run goes on once the dialog has shown a step: the test acts
        // there, at the step the seed chose. The last step reports the run
        // done, with nothing left to sweep; one past it acts after the run.
        const quint32 runSteps = keldor ? RunStepsTwoPort : RunStepsOnePort;
        const int atStep = 1 + int(random.bounded(runSteps + 1));
        int steps = 0;
        bool actedInRun = false;
        bool acted = false;
        const auto act = [&] {
            acted = true;
            if (closeDialog && closeFirst)
                dialog->close();
            if (dropModels) {
                rig->models->sweep.runSweep();
                rig->models.reset();
            }
            if (closeDialog && !closeFirst)
                dialog->close();
            if (analyserGoes)
                rig->bench.service->disconnectDevice();
        };
        QObject watcher;
        connect(dialog->session(), &EcalSession::step, &watcher, [&] {
            if (++steps != atStep)
                return;
            actedInRun = true;
            act();
        });
        QVERIFY(runToEnd(dialog.get(), [&] { dialog->calibrateButton()->click(); }));
        if (!acted)
            act();

        QVERIFY(!dialog->busy());
        QVERIFY2(rig->relaysReleased(), rig->lastCommands() + " / " + dialog->statusLabel()->text().toUtf8());
        const bool runFailed = analyserGoes && actedInRun && atStep < int(runSteps);
        QVERIFY2((dialog->result() == QDialog::Accepted) == !runFailed, qPrintable(dialog->statusLabel()->text()));
        if (runFailed)
            QVERIFY2(dialog->statusLabel()->text().contains(QStringLiteral("disconnected")),
                     qPrintable(dialog->statusLabel()->text()));
        else
            QCOMPARE(dialog->calibration().freqs.size(), Points);
        QCOMPARE(dialog->twelveTerm().has_value(), keldor && !runFailed);
        QCOMPARE(dialog->isVisible(), runFailed && !closeDialog);
        if (keldor && !analyserGoes)
            QCOMPARE(rig->bench.service->sourcePowerDbm(), -10.0);
        if (rig->models) {
            CalibrationSession &cal = rig->models->calibration;
            const qint64 serial = rig->models->sweep.sweepSerial();
            cal.finishElectronicCalibration(context, dialog->result() == QDialog::Accepted, dialog->calibration(),
                                            dialog->twelveTerm());
            QCOMPARE(cal.applied().calApplied(), !analyserGoes);
            if (!analyserGoes)
                QVERIFY2(rig->settleUntil([&] { return rig->models->sweep.sweepSerial() > serial; }),
                         "the sweep with the new calibration did not come back");
        }
        // What is left goes in an order the seed chooses; the dialog before
        // the service it uses.
        if (random.bounded(2) == 1)
            rig->models.reset();
        dialog.reset();
        rig.reset();
    }

private:
    PrivateHome home;
};

QTEST_MAIN(TestEcalDialog)
#include "tst_ecaldialog.moc"
