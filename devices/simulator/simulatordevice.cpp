/*
 * Answers the driver calls of an analyser without hardware: open() starts a session, sweep()
 * computes or replays points, and the other methods return fixed or stored values. The selected
 * model id decides where a sweep comes from: the stored replay, the two-port model, or the
 * one-port model with noise added. A simulated cable pull runs through the same state: open()
 * reads the limit, sweep() counts against it and sets the dropped flag, and isOpen() and isLost()
 * report it until the next open().
 */
#include "devices/simulator/simulatordevice.h"

#include "devices/simulator/simulatormodels.h"
#include "devices/tamsel/tamselprotocol.h"

#include <QtGlobal>
#include <cmath>
#include <mutex>

namespace {

constexpr double NoiseCounts = 30.0;
constexpr double NoiseFullScale = 200000.0;
constexpr double BatteryVolts = 4.012;
constexpr double ReplayMatchHz = 1.0;
// The simulator offers the bandwidths of a device with this IF base rate.
constexpr int IfBaseRateHz = 16000;

// Process-wide uniform integers 0..32767 from a fixed start, never reseeded, so
// every program start sees the same noise. Only the simulator draws from it.
int nextNoiseInt()
{
    static std::mutex mutex;
    static quint32 state = 1;
    std::lock_guard<std::mutex> lock(mutex);
    // The generator relies on unsigned arithmetic wrapping modulo 2^32. Bits 16 to 30 are returned
    // because the low bits of such a generator repeat quickly; the first call gives 16838.
    state = state * 1103515245u + 12345u;
    return int((state >> 16) & 0x7fff);
}

// The spread is uniform and sigma is its full width, so results lie within plus or minus sigma /
// 2.
double noise(double sigma)
{
    return (nextNoiseInt() / 32767.0 - 0.5) * sigma;
}

double lastSweepMsFor(int points)
{
    return 1.0 + 0.02 * points;
}

} // namespace

DeviceCapabilities simulatorCapabilities(bool twoPort)
{
    DeviceCapabilities c;
    c.family = twoPort ? DeviceKind::Keldor : DeviceKind::Orvane;
    c.ifBandwidth = IfBandwidthControl::Optional;
    c.ifAveraging = true;
    c.screenshot = true;
    c.twoPort = twoPort;
    return c;
}

SimulatorVna::SimulatorVna(bool twoPort) : m_twoPort(twoPort)
{
    kind = DeviceKind::Simulator;
    m_info.name = twoPort ? QStringLiteral("Keldor demo") : QStringLiteral("Simulator");
    m_info.firmwareMajor = 2;
    m_info.firmwareMinor = 2;
    m_info.maxPoints = 1001;
    m_info.minHz = 10000.0;
    m_info.maxHz = 6.3e9;
    m_info.sweepMaxHz = 6.3e9;
    m_info.binaryProtocol = true;
    m_info.minPowerDbm = -40.0;
    m_info.maxPowerDbm = 0.0;
}

SimulatorVna::~SimulatorVna() = default;

// Switches to the imported model at once. Choosing another model later keeps the points, so going
// back to it replays them again.
void SimulatorVna::setReplay(const QList<SweepPoint> &points, bool twoPort)
{
    m_replay = points;
    m_replayTwoPort = twoPort;
    m_dut = SimulatorDut::ImportedFile;
}

bool SimulatorVna::open(const QString &, QString *)
{
    m_connected = true;
    m_dropped = false;
    m_sweepCount = 0;
    // As qEnvironmentVariableIntValue reads it: not a number counts as 0.
    m_dropAfter = qEnvironmentVariableIsSet("PELORIX_SIM_DROP_AFTER")
        ? qEnvironmentVariableIntValue("PELORIX_SIM_DROP_AFTER")
        : -1;
    return true;
}

void SimulatorVna::close()
{
    m_connected = false;
}

bool SimulatorVna::isOpen() const
{
    return m_connected && !m_dropped;
}

const DeviceInfo &SimulatorVna::info() const
{
    return m_info;
}

int SimulatorVna::maxPoints() const
{
    return m_info.maxPoints;
}

// With the imported model selected but no points stored this is false, and sweep() falls through
// to the default case of the built-in models.
bool SimulatorVna::replaying() const
{
    return m_dut == SimulatorDut::ImportedFile && !m_replay.isEmpty();
}

// The time is computed from the point count, not measured: 101 points give 3.02 ms. Dropped sweeps
// return before this call and are not counted.
void SimulatorVna::countSweep(int points)
{
    stats.records += qMax(points, 0);
    stats.lastSweepMs = lastSweepMsFor(qMax(points, 0));
}

QList<SweepPoint> SimulatorVna::sweep(double startHz, double stopHz, int points, QString *error)
{
    // A limit of 2 lets two sweeps through and fails the third; 0 fails the first, and a negative
    // limit never drops. The count keeps rising, so later sweeps fail too until open() resets it.
    if (m_dropAfter >= 0 && ++m_sweepCount > m_dropAfter) {
        m_dropped = true;
        if (error)
            *error = QStringLiteral("no data from the device (cable unplugged?)");
        return {};
    }

    const bool replay = replaying();
    // A request on the file's own grid returns the stored points untouched, without interpolation.
    // Only the count and both end frequencies are compared, not the spacing in between.
    if (replay && points == m_replay.size() && std::abs(startHz - m_replay.first().frequency) <= ReplayMatchHz
        && std::abs(stopHz - m_replay.last().frequency) <= ReplayMatchHz) {
        countSweep(points);
        return m_replay;
    }

    QList<SweepPoint> out;
    out.reserve(qMax(points, 0));
    // A single point sits at startHz; the test avoids dividing by zero. A count of 0 or less skips
    // the loop and gives an empty list.
    const double step = points >= 2 ? (stopHz - startHz) / (points - 1) : 0.0;
    // Averaging n sweeps narrows the noise by the square root of n: the width is 0.00015 for a
    // count of 1 and 0.000075 for 4.
    const double sigma = NoiseCounts / std::sqrt(double(qMax(m_ifAverage, 1))) / NoiseFullScale;
    for (int i = 0; i < points; ++i) {
        const double f = startHz + i * step;
        SweepPoint p;
        p.frequency = f;
        if (replay) {
            const SParams s = replayValueAt(m_replay, f);
            p.s11 = s[0], p.s21 = s[1], p.s12 = s[2], p.s22 = s[3];
        } else if (m_twoPort) {
            const SParams s = twoPortDutModel(m_dut, f);
            p.s11 = s[0], p.s21 = s[1], p.s12 = s[2], p.s22 = s[3];
        } else {
            const SParams s = onePortDutModel(m_dut, f);
            // Draw order: S11 imaginary, S11 real, S21 imaginary, S21 real.
            const double n11i = noise(sigma);
            const double n11r = noise(sigma);
            const double n21i = noise(sigma);
            const double n21r = noise(sigma);
            p.s11 = onePortMeasuredS11(s[0], f) + Complex(n11r, n11i);
            p.s21 = onePortMeasuredS21(s[1], f) + Complex(n21r, n21i);
        }
        out.append(p);
    }
    countSweep(points);
    return out;
}

void SimulatorVna::setIfAverage(int count)
{
    // Keeps the divisor in sweep() at 1 or more, also for zero and negative counts.
    m_ifAverage = count >= 2 ? count : 1;
}

bool SimulatorVna::supportsIfAverage() const
{
    return yes();
}

bool SimulatorVna::isTwoPort() const
{
    return m_dut == SimulatorDut::ImportedFile ? m_replayTwoPort : m_twoPort;
}

QList<int> SimulatorVna::ifBandwidthOptions() const
{
    QList<int> hz;
    for (const IfBandwidthOption &option : ifBandwidthTable(IfBaseRateHz))
        hz.append(option.hz);
    return hz;
}

int SimulatorVna::ifBandwidth() const
{
    return m_ifBandwidthHz;
}

// The value is only stored and reported back; it changes neither the noise nor the sweep time.
void SimulatorVna::setIfBandwidth(int hz)
{
    m_ifBandwidthHz = hz;
}

double SimulatorVna::batteryVoltage()
{
    return BatteryVolts;
}

bool SimulatorVna::screenshot(Screenshot *out, QString *)
{
    if (!out)
        return true;
    out->width = ScreenWidth;
    out->height = ScreenHeight;
    // Three bytes per pixel, 57600 in all. The zero fill already paints the frame, so the loop can
    // skip those pixels.
    out->pixels = QByteArray(ScreenWidth * ScreenHeight * 3, '\0');
    char *px = out->pixels.data();
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            char *p = px + (y * ScreenWidth + x) * 3;
            if (x < 2 || x >= ScreenWidth - 2 || y < 2 || y >= ScreenHeight - 2)
                continue; // two-pixel black frame
            // Red grows to the right and green downwards: the pixel at x = 80, y = 60 gets 127 for
            // both.
            p[0] = char(255 * x / ScreenWidth);
            p[1] = char(255 * y / ScreenHeight);
            p[2] = char(120);
        }
    }
    return true;
}

bool SimulatorVna::setClock(qint64, QString *)
{
    return true;
}

QString SimulatorVna::serialNumber() const
{
    return QStringLiteral("5im00000-00000000-00000001");
}

bool SimulatorVna::isLost()
{
    return m_dropped;
}
