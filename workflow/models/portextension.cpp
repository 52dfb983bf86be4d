/*
 * Keeps one port correction and changes it by replacement, by an added delay, by a reset, or by
 * fitting one blocking sweep of an open or a short. Two signals split the audience:
 * portCorrectionReplaced makes the fields show the values again, correctionChanged says that
 * corrected sweeps now come out differently. A measurement passes its sweep through the
 * calibration correction when one is set, fits the result and overwrites one port's values; a
 * failed check leaves the correction as it was.
 */
#include "workflow/models/portextension.h"

#include "core/rfanalysis.h"
#include "devices/deviceservice.h"
#include "devices/simulator/simulatormodels.h"
#include "i18n/uitr.h"
#include "workflow/models/stimulusmodel.h"

namespace {

// The simulator model of the standard at the far end of the extension.
int simulatorStandard(bool twoPortSimulator, int port, int which)
{
    // Without a two-port simulator, port 2 falls through to the port 1 models. A `which` other
    // than 0 counts as a short.
    if (twoPortSimulator && port == 2)
        return which == 0 ? SimulatorDut::Port2Open : SimulatorDut::Port2Short;
    return which == 0 ? SimulatorDut::Open : SimulatorDut::Short;
}

} // namespace

PortExtension::PortExtension(DeviceService *service, StimulusModel *stimulus, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_stimulus(stimulus)
{
}

void PortExtension::setCorrection(const PortCorrection &correction)
{
    // The values come from the fields, so only correctionChanged goes out and the fields are not
    // told to show them again.
    m_correction = correction;
    emit correctionChanged();
}

void PortExtension::announceReplaced()
{
    emit portCorrectionReplaced();
}

void PortExtension::addPortDelay(int sParam, double seconds)
{
    switch (sParam) {
    case 0:
        m_correction.s11Delay += seconds;
        break;
    case 1:
        m_correction.s21Delay += seconds;
        break;
    case 3:
        m_correction.s22Delay += seconds;
        break;
    // S12 (2) and unknown numbers leave before the signals, since no value changed.
    default:
        return;
    }
    emit portCorrectionReplaced();
    emit correctionChanged();
}

void PortExtension::resetPortExtension()
{
    m_correction = PortCorrection();
    emit portCorrectionReplaced();
    emit correctionChanged();
}

void PortExtension::measurePortExtension(int port, int which)
{
    const bool connected = m_service->isConnected();
    const bool simulated = connected && m_service->isSimulated();
    int remembered = -1;
    if (simulated) {
        // Read before the standard is selected, or the user's model could not be put back.
        remembered = m_service->simulatorDut();
        m_service->setSimulatorDut(simulatorStandard(m_service->simulatorTwoPort(), port, which));
    }
    QString error;
    QList<SweepPoint> points;
    if (connected)
        points = m_service->sweep(m_stimulus->makeSweepRequest(false), &error);
    else
        error = QStringLiteral("Not connected");
    // The user's model comes back whatever the sweep did.
    if (simulated)
        m_service->setSimulatorDut(remembered);
    if (!error.isEmpty()) {
        // The device's own words are shown as they are.
        emit statusText(UiText::translated(QStringLiteral("Error: {0}"),
                                           {connected ? UiText::verbatim(error) : UiText::translated(error)}));
        return;
    }

    // The extension is fitted on data corrected by the calibration alone.
    const QList<SweepPoint> corrected = m_calibrationCorrection ? m_calibrationCorrection(points) : points;
    // The size test comes first because first() and last() need a non-empty list. The negated
    // comparison also turns away NaN frequencies.
    if (corrected.size() < 2 || !(corrected.first().frequency < corrected.last().frequency)) {
        emit statusText(UiText::translated(QStringLiteral("Port extension requires a sweep with a nonzero span.")));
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
    // Only the four values of the measured port are overwritten; the other port's values and
    // s21Delay stay.
    if (port == 2) {
        m_correction.s22Delay = fit.delay;
        m_correction.s22DcLossDb = fit.dcLossDb;
        m_correction.s22LossDb = fit.lossDb;
        m_correction.s22LossFreq = fit.lossFrequencyHz;
    } else {
        m_correction.s11Delay = fit.delay;
        m_correction.s11DcLossDb = fit.dcLossDb;
        m_correction.s11LossDb = fit.lossDb;
        m_correction.s11LossFreq = fit.lossFrequencyHz;
    }
    emit portCorrectionReplaced();
    emit correctionChanged();
}
