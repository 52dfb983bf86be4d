// What the main window restores for one device family: stimulus, device
// settings, chart display, the eight traces, the eight markers, measurement,
// files, limit test, auto-save, calibration switches and language. Plain value
// records and the family defaults; any thread.
#pragma once

#include "core/limittest.h"
#include "core/readouttext.h"
#include "devices/devicerecords.h"

#include <QString>
#include <QStringList>
#include <array>

// The saved form of one trace.
struct ProfileTraceEntry {
    int sParam = 0;
    int format = 0;
    int chart = -1;
    QString colour; // "#rrggbb", empty = none chosen
    double perDiv = 10.0;
    double ref = 0.0;
    double refPos = 11.0;
    bool autoScale = true;
};

struct SettingsProfile {
    double startMHz = 0.1;
    double stopMHz = 100.0;
    int points = 101;
    int mode = 0;
    int avg = 1;
    double cwMHz = 100.0;
    int tamsPower = 255;
    int tamsIfBandwidthHz = 0;
    int orvaPowerLf = 1;
    int orvaPowerHf = 3;
    int orvaChannels = 0;
    int orvaIfAverage = 1;
    double keldPowerDbm = -10.0;
    int keldIfBandwidthHz = 1000;
    std::array<int, 4> slotArr{{1, 2, 0, 0}};
    int layout = 1;
    int smithReadout = SmithReadoutMode::RPlusLC;
    bool smithAdmittance = false;
    std::array<ProfileTraceEntry, 8> traces{};
    bool logX = false;
    std::array<double, 8> markerHz{};
    std::array<bool, 8> markerOn{};
    std::array<int, 8> markerTrace{};
    std::array<int, 8> markerTracking{{-1, -1, -1, -1, -1, -1, -1, -1}};
    int deltaRef = -1;
    int measureMode = 0;
    double vf = 0.66;
    int tsFormat = 0;
    QString prefix = QStringLiteral("Pelorix");
    bool limitEnabled = false;
    int limitTrace = 0;
    LimitLine limitUpper;
    LimitLine limitLower;
    QString limitUnit; // what the values were entered in; empty: the tested trace's
    bool autoSaveOn = false;
    QString autoSaveDir;
    bool calApply = true;
    bool calEnhanced = false;
    bool calDevice = false;
    QString lang = QStringLiteral("auto");
};

// The family's default profile; kinds other than Tamsel and Keldor give Orvane's.
SettingsProfile settingsProfileDefaults(DeviceKind family);
// The Orvane defaults: the fallback of callers that have no family yet.
SettingsProfile defaultSettingsProfile();
// The eight default trace colours, TR1 first.
QStringList defaultTracePalette();
// A profile that still shows an older default trace table (another family's,
// or the mixed table of older builds) gets its family's current default
// traces; a table the user arranged is never touched. True when it changed.
bool upgradeLegacyTracePalette(SettingsProfile *profile, DeviceKind family);
