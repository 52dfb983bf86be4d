/*
 * Builds the device texts from one input record, by two main paths. Without an open device just
 * the header texts are filled, from the pending attempt or the last problem; with one,
 * identityText and transportText supply the translated page texts. Header texts stay in English
 * with their arguments apart, so the view can translate them later.
 */
#include "workflow/rules/deviceinfotext.h"

#include "core/valuetext.h"
#include "i18n/uitr.h"

#include <tuple>

namespace {

constexpr int frequencyDecimals = 6;
constexpr double secondsFromMs = 1000.0;

// Serves operator==, so a member missing from this list would not count as a change.
auto fields(const DeviceInfoTexts &t)
{
    return std::tie(t.deviceInfo, t.transportKept, t.transport, t.headerState, t.headerStateArgs, t.headerStateNamed,
                    t.headerCounts, t.headerConnectText, t.headerConnectTip, t.headerSimulatorHidden);
}

QString number(qint64 n)
{
    return QString::number(n);
}

QString identityText(const DeviceInfoInputs &in)
{
    const DeviceInfo &info = in.info;
    // An ellipsis stands in while the serial number is empty, so the line keeps its shape.
    const QString serial = in.serial.isEmpty() ? QStringLiteral("\u2026") : in.serial;
    const QString low = formatFrequency(info.minHz, frequencyDecimals);
    const QString high = formatFrequency(info.maxHz, frequencyDecimals);
    // The Keldor branch writes "USB" into its pattern and adds power, bandwidth and temperature,
    // so it needs no transport choice. In both patterns the arguments must follow the placeholder
    // numbers.
    if (in.kind == DeviceKind::Keldor) {
        return uiTrArgs(QStringLiteral("Keldor \u00B7 fw {0}.{1}\n"
                                       "hw {2} \u00B7 proto {3} \u00B7 max {4} pts\n"
                                       "{5} \u2013 {6}\n"
                                       "serial {7} \u00B7 USB\n"
                                       "power {8} dBm \u00B7 IFBW {9} Hz \u00B7 {10} \u00B0C"),
                        {number(info.firmwareMajor), number(info.firmwareMinor), number(info.hardwareRevision),
                         number(info.protocol), number(info.maxPoints), low, high, serial,
                         QString::number(in.sourcePowerDbm, 'f', 2), number(in.ifBandwidthHz),
                         QString::number(in.temperatureC, 'f', 1)});
    }
    // The simulator is tested first, so its protocol flag has no effect on the text.
    const QString transport = in.simulated ? uiTr(QStringLiteral("simulator"))
        : info.binaryProtocol              ? uiTr(QStringLiteral("USB (binary protocol)"))
                                           : uiTr(QStringLiteral("serial (text protocol)"));
    return uiTrArgs(QStringLiteral("{0} \u00B7 fw {1}.{2}\n"
                                   "hw {3} \u00B7 proto {4} \u00B7 max {5} pts\n"
                                   "{6} \u2013 {7}\n"
                                   "serial {8} \u00B7 {9}"),
                    {info.name, number(info.firmwareMajor), number(info.firmwareMinor), number(info.hardwareRevision),
                     number(info.protocol), number(info.maxPoints), low, high, serial, transport});
}

} // namespace

bool DeviceInfoTexts::operator==(const DeviceInfoTexts &other) const
{
    return fields(*this) == fields(other);
}

QString transportText(const TransportStats &stats)
{
    if (stats.records <= 0)
        return QString();
    QString text = uiTrArgs(QStringLiteral("records {0}"), {number(stats.records)});
    if (stats.badChecksums > 0)
        text += uiTrArgs(QStringLiteral("  \u00B7  {0} bad checksum"), {number(stats.badChecksums)});
    if (stats.lastSweepMs > 0) {
        // The unit is chosen before rounding: 1500 ms reads "1.50 s", but 999.96 ms is still below
        // the limit and reads "1000.0 ms". A time of zero or less adds no line.
        if (stats.lastSweepMs < secondsFromMs)
            text += uiTrArgs(QStringLiteral("\nlast sweep {0} ms"), {QString::number(stats.lastSweepMs, 'f', 1)});
        else
            text += uiTrArgs(QStringLiteral("\nlast sweep {0} s"),
                             {QString::number(stats.lastSweepMs / secondsFromMs, 'f', 2)});
    }
    return text;
}

DeviceInfoTexts deviceInfoTexts(const DeviceInfoInputs &in)
{
    DeviceInfoTexts out;
    if (!in.open) {
        // Tells the caller to keep the old transport text; the empty out.transport is not meant to
        // replace it.
        out.transportKept = true;
        // A running attempt outranks an earlier problem, which is not shown until the attempt
        // ends.
        if (in.connecting) {
            out.headerState = QStringLiteral("Connecting\u2026");
            out.headerConnectText = QStringLiteral("Disconnect");
            out.headerConnectTip = QStringLiteral("Close the connection");
            out.headerSimulatorHidden = true;
            return out;
        }
        if (in.problem.isEmpty()) {
            out.headerState = QStringLiteral("Not connected");
        } else {
            out.headerState = in.problem.text;
            // Pattern and arguments are passed on separately, with headerStateNamed left false, so
            // no argument is taken for a device name.
            out.headerStateArgs = in.problem.args;
        }
        out.headerConnectText = QStringLiteral("Connect");
        out.headerConnectTip = QStringLiteral("Open the selected port");
        return out;
    }
    out.deviceInfo = identityText(in);
    out.transport = transportText(in.stats);
    if (in.simulated) {
        out.headerState = QStringLiteral("Simulator");
    } else {
        out.headerState = QStringLiteral("{0} \u00B7 fw {1}.{2}");
        out.headerStateArgs = {in.info.name, number(in.info.firmwareMajor), number(in.info.firmwareMinor)};
        // Marks the first argument as the device's name, so it has to stay first in the list
        // above. The simulator's state has no arguments and leaves this false.
        out.headerStateNamed = true;
    }
    // Set for an open device even when both numbers are zero; an absent value means that no device
    // is open.
    out.headerCounts = SweepCounts{in.lastSweepPoints, in.stats.records};
    out.headerConnectText = QStringLiteral("Disconnect");
    out.headerConnectTip = QStringLiteral("Close the connection");
    out.headerSimulatorHidden = true;
    return out;
}
