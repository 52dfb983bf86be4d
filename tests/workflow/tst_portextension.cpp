// The port extension on its own, over a real device service with the
// built-in simulator and a stimulus: the fit of an open or a short at the far
// end of each port, the zero span that cannot be fitted, the two-port
// simulator's own port-2 standard, and a sweep that fails; the simulator's
// model comes back every time.
#include "core/rfanalysis.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "tests/support/serviceevents.h"
#include "tests/support/shownstatus.h"
#include "tests/support/simulatorstandards.h"
#include "workflow/models/portextension.h"
#include "workflow/models/stimulusmodel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using cd = std::complex<double>;

constexpr int waitMs = 5000;

// The extension over the simulator, corrected by no calibration.
struct Rig {
    DeviceService service;
    StimulusModel stimulus;
    PortExtension extension{&service, &stimulus};
    QSignalSpy status{&extension, &PortExtension::statusText};

    ~Rig() { service.shutdown(); }

    bool connect(bool twoPort, double startMHz = 100.0, double stopMHz = 1000.0, int points = 101)
    {
        // The service emits on its worker: recorded there under a lock, read here.
        ServiceEvents events(&service);
        service.connectSimulator(twoPort ? SimulatorDut::Filter : SimulatorDut::Rlc, twoPort);
        if (!QTest::qWaitFor([&] { return !events.opened().isEmpty(); }, waitMs) || !events.opened().first().ok)
            return false;
        stimulus.setSweepRange(startMHz, stopMHz);
        stimulus.onPointsChanged(points);
        return true;
    }
    QString lastStatus() const { return status.isEmpty() ? QString() : shownText(status.last().at(0)); }
};

} // namespace

class TestPortExtension : public QObject {
    Q_OBJECT

private slots:
    void portExtensionMeasured()
    {
        Rig rig;
        QVERIFY(rig.connect(false));
        rig.service.setSimulatorDut(SimulatorDut::Crystal);
        QSignalSpy replaced(&rig.extension, &PortExtension::portCorrectionReplaced);
        const SweepRequest request = rig.stimulus.makeSweepRequest(false);
        QList<cd> gammas;
        QList<double> freqs;
        for (const SweepPoint &p : measuredOnePort(SimulatorDut::Open, request)) {
            gammas.append(p.s11);
            freqs.append(p.frequency);
        }
        const PortExtensionFit model = fitPortExtension(gammas, freqs);
        QVERIFY(model.delay > 1e-9);

        double delays[2] = {};
        for (int which : {0, 1}) {
            rig.extension.measurePortExtension(1, which);
            QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Crystal));
            delays[which] = rig.extension.correction().s11Delay;
            QVERIFY2(std::abs(delays[which] - model.delay) < 1e-11, qPrintable(QString::number(delays[which])));
            QCOMPARE(rig.extension.correction().s11LossFreq, freqs.last());
        }
        QCOMPARE(replaced.count(), 2);
        QVERIFY(std::abs(delays[0] - delays[1]) < 1e-11); // open or short, the same line
        // The one-port simulator measures port 2 on its port-1 standards,
        // where its S22 reads nothing; the S22 fields take that fit.
        const double s11Delay = rig.extension.correction().s11Delay;
        rig.extension.measurePortExtension(2, 0);
        const PortExtensionFit empty = fitPortExtension(QList<cd>(freqs.size()), freqs);
        QCOMPARE(rig.extension.correction().s22Delay, empty.delay);
        QCOMPARE(rig.extension.correction().s22DcLossDb, empty.dcLossDb);
        QCOMPARE(rig.extension.correction().s22LossFreq, freqs.last());
        QCOMPARE(rig.extension.correction().s11Delay, s11Delay);
        QCOMPARE(rig.extension.correction().s21Delay, 0.0);
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Crystal));

        // A zero span cannot be fitted; the values stay.
        const PortCorrection before = rig.extension.correction();
        rig.stimulus.onSweepModeChanged(SweepCw);
        rig.status.clear();
        rig.extension.measurePortExtension(1, 0);
        QCOMPARE(rig.lastStatus(), QStringLiteral("Port extension requires a sweep with a nonzero span."));
        QCOMPARE(rig.extension.correction().s11Delay, before.s11Delay);
        QCOMPARE(replaced.count(), 3);
    }

    void portExtensionOnTheTwoPortSimulator()
    {
        Rig rig;
        QVERIFY(rig.connect(true, 100.0, 1000.0, 51));
        const SweepRequest request = rig.stimulus.makeSweepRequest(false);
        QList<cd> gammas;
        QList<double> freqs;
        for (int i = 0; i < request.points; ++i) {
            const double f = request.startHz + i * (request.stopHz - request.startHz) / (request.points - 1);
            gammas.append(twoPortDutModel(SimulatorDut::Port2Short, f)[3]);
            freqs.append(f);
        }
        const PortExtensionFit model = fitPortExtension(gammas, freqs);
        rig.extension.measurePortExtension(2, 1);
        QCOMPARE(rig.extension.correction().s22Delay, model.delay);
        QCOMPARE(rig.extension.correction().s22DcLossDb, model.dcLossDb);
        QCOMPARE(rig.extension.correction().s22LossDb, model.lossDb);
        QCOMPARE(rig.extension.correction().s11Delay, 0.0);
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Filter));
    }

    void portExtensionAfterAFailingSweep()
    {
        // The simulator answers one sweep after the open and then stops.
        qputenv("PELORIX_SIM_DROP_AFTER", "1");
        Rig rig;
        const bool connected = rig.connect(false);
        qunsetenv("PELORIX_SIM_DROP_AFTER");
        QVERIFY(connected);
        QString error;
        QVERIFY(!rig.service.sweep(rig.stimulus.makeSweepRequest(false), &error).isEmpty());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        rig.service.setSimulatorDut(SimulatorDut::Rlc);
        rig.status.clear();
        rig.extension.measurePortExtension(1, 1);
        QVERIFY(rig.lastStatus().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(rig.extension.correction().s11Delay, 0.0);
        QCOMPARE(rig.service.simulatorDut(), int(SimulatorDut::Rlc));
    }
};

QTEST_GUILESS_MAIN(TestPortExtension)
#include "tst_portextension.moc"
