// The texts that describe the open device: its identity and limits for the
// Device page, the transport statistics, and the header's state, information
// and Connect texts. Pure functions; any thread (translation is thread-safe).
#pragma once

#include "devices/devicerecords.h"

#include <QString>

struct DeviceInfoInputs {
    bool open = false;
    bool connecting = false; // without an open device: an attempt is outstanding
    QString problem;         // without one: why the last attempt failed or the device went (translated)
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

struct DeviceInfoTexts {
    QString deviceInfo;         // translated; empty without a device
    bool transportKept = false; // without a device the transport text stays as it was
    QString transport;          // translated
    QString headerState;        // English when headerStateTranslatable, else shown as is
    bool headerStateTranslatable = true;
    QString headerInfo;
    QString headerConnectText; // English
    QString headerConnectTip;  // English
    bool headerSimulatorHidden = false;

    bool operator==(const DeviceInfoTexts &other) const;
};

// "records {0}", its bad checksums and the last sweep's time; empty with no
// records.
QString transportText(const TransportStats &stats);
DeviceInfoTexts deviceInfoTexts(const DeviceInfoInputs &in);
