// The texts that describe the open device: its identity and limits for the
// Device page, the transport statistics, and the header's state, information
// and Connect texts. Pure functions; any thread (translation is thread-safe).
#pragma once

#include "devices/devicerecords.h"

#include <QString>
#include <QStringList>
#include <optional>

// A text in translatable form: English with "{0}"-style parts, and the parts.
struct PatternText {
    QString text;
    QStringList args;
    bool isEmpty() const { return text.isEmpty(); }
    void clear() { *this = PatternText(); }
};

struct DeviceInfoInputs {
    bool open = false;
    bool connecting = false;            // without an open device: an attempt is outstanding
    PatternText problem;                // without one: why the last attempt failed or the device went
    DeviceKind kind = DeviceKind::None; // the Keldor's identity names it and tells its power and temperature
    bool simulated = false;
    DeviceInfo info;
    QString serial;
    double sourcePowerDbm = 0.0;
    int ifBandwidthHz = 0;
    double temperatureC = -1000.0; // not yet reported
    TransportStats stats;
    int lastSweepPoints = 0;
};

// The header's information line: the last sweep's points and the records
// received.
struct SweepCounts {
    int points = 0;
    qint64 records = 0;
    bool operator==(const SweepCounts &other) const { return points == other.points && records == other.records; }
};

struct DeviceInfoTexts {
    QString deviceInfo;         // translated; empty without a device
    bool transportKept = false; // without a device the transport text stays as it was
    QString transport;          // translated
    // English, with the parts the view puts in; a device's name among them
    // (the first, when headerStateNamed) has a translation of its own.
    QString headerState;
    QStringList headerStateArgs;
    bool headerStateNamed = false;
    std::optional<SweepCounts> headerCounts; // none without a device
    QString headerConnectText;               // English
    QString headerConnectTip;                // English
    bool headerSimulatorHidden = false;

    bool operator==(const DeviceInfoTexts &other) const;
};

// "records {0}", its bad checksums and the last sweep's time; empty with no
// records.
QString transportText(const TransportStats &stats);
DeviceInfoTexts deviceInfoTexts(const DeviceInfoInputs &in);
