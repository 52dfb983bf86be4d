// The port-extension measurement of the calibration session: one blocking
// sweep of an open or a short at the far end of a port's extension, fitted to
// a delay and a loss. GUI thread; the sweep runs on the device worker while
// the GUI thread waits.
#include "workflow/calibrationsession.h"

#include "core/rfanalysis.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "workflow/stimulusmodel.h"

namespace {

// The simulator model of the standard at the far end of the extension.
int simulatorStandard(bool twoPortSimulator, int port, int which)
{
    if (twoPortSimulator && port == 2)
        return which == 0 ? SimulatorDut::Port2Open : SimulatorDut::Port2Short;
    return which == 0 ? SimulatorDut::Open : SimulatorDut::Short;
}

} // namespace

void CalibrationSession::measurePortExtension(int port, int which)
{
    const bool connected = m_service->isConnected();
    const bool simulated = connected && m_service->isSimulated();
    int remembered = -1;
    if (simulated) {
        remembered = m_service->simulatorDut();
        m_service->setSimulatorDut(simulatorStandard(m_service->simulatorTwoPort(), port, which));
    }
    QString error;
    QList<SweepPoint> points;
    if (connected)
        points = m_service->sweep(m_stimulus->makeSweepRequest(false), &error);
    else
        error = uiTr(QStringLiteral("Not connected"));
    // The user's model comes back whatever the sweep did.
    if (simulated)
        m_service->setSimulatorDut(remembered);
    if (!error.isEmpty()) {
        emit statusText(uiTrArgs(QStringLiteral("Error: {0}"), {error}));
        return;
    }

    // The extension is fitted on data corrected by the calibration alone.
    const QList<SweepPoint> corrected = correctedSweep(points, false);
    if (corrected.size() < 2 || !(corrected.first().frequency < corrected.last().frequency)) {
        emit statusText(uiTr(QStringLiteral("Port extension requires a sweep with a nonzero span.")));
        return;
    }
    QList<std::complex<double>> gammas;
    QList<double> freqs;
    gammas.reserve(corrected.size());
    freqs.reserve(corrected.size());
    for (const SweepPoint &p : corrected) {
        gammas.append(port == 2 ? p.s22 : p.s11);
        freqs.append(p.frequency);
    }
    const PortExtensionFit fit = fitPortExtension(gammas, freqs);
    if (port == 2) {
        m_portCorrection.s22Delay = fit.delay;
        m_portCorrection.s22DcLossDb = fit.dcLossDb;
        m_portCorrection.s22LossDb = fit.lossDb;
        m_portCorrection.s22LossFreq = fit.lossFrequencyHz;
    } else {
        m_portCorrection.s11Delay = fit.delay;
        m_portCorrection.s11DcLossDb = fit.dcLossDb;
        m_portCorrection.s11LossDb = fit.lossDb;
        m_portCorrection.s11LossFreq = fit.lossFrequencyHz;
    }
    emit portCorrectionReplaced();
    emit correctionChanged();
}
