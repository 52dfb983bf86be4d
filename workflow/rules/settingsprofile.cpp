/*
 * Builds the default settings profile of a device family and moves profiles that still carry an
 * earlier default trace set onto the current one. Both jobs share the constant trace tables:
 * settingsProfileDefaults picks one by the family's reach and fills in colours and scales, while
 * upgradeLegacyTracePalette uses the tables to recognise a trace set nobody rearranged. The
 * comparisons look at S-parameter, format and chart alone. The functions change nothing but the
 * record they are given or return.
 */
#include "workflow/rules/settingsprofile.h"

#include "core/traceformat.h"
#include "devices/devicecapabilities.h"

namespace {

// One trace's row: the index of its S-parameter, its format and the chart it is drawn in, -1 for
// none. Colour and scale are left out because settingsProfileDefaults derives them.
struct TraceDefault {
    int sParam;
    int format;
    int chart;
};

using TraceTable = std::array<TraceDefault, 8>;

// Also a recognition pattern: after an edit here, upgradeLegacyTracePalette no longer knows
// profiles saved with the former rows unless those are kept as a further table.
const TraceTable oneWayTable = {{
    {0, TraceFormat::LogMag, 0},
    {0, TraceFormat::Swr, -1},
    {0, TraceFormat::Smith, 1},
    {1, TraceFormat::LogMag, 0},
    {0, TraceFormat::Phase, -1},
    {0, TraceFormat::Smith, -1},
    {1, TraceFormat::LogMag, -1},
    {1, TraceFormat::Smith, -1},
}};

const TraceTable twoPortTable = {{
    {0, TraceFormat::LogMag, 0},
    {1, TraceFormat::LogMag, 0},
    {2, TraceFormat::LogMag, 0},
    {3, TraceFormat::LogMag, 0},
    {0, TraceFormat::Smith, 1},
    {3, TraceFormat::Smith, 1},
    {1, TraceFormat::LogMag, -1},
    {1, TraceFormat::Smith, -1},
}};

// Older builds showed S12 and S22 on the one-port families' last two traces.
const TraceTable mixedTable = {{
    {0, TraceFormat::LogMag, 0},
    {0, TraceFormat::Swr, -1},
    {0, TraceFormat::Smith, 1},
    {1, TraceFormat::LogMag, 0},
    {0, TraceFormat::Phase, -1},
    {0, TraceFormat::Smith, -1},
    {2, TraceFormat::LogMag, 0},
    {3, TraceFormat::Smith, 1},
}};

// The row order counts: the same eight rows on other trace numbers are a different arrangement.
bool tracesEqual(const std::array<ProfileTraceEntry, 8> &traces, const TraceTable &table)
{
    for (int i = 0; i < 8; ++i) {
        if (traces[i].sParam != table[i].sParam || traces[i].format != table[i].format
            || traces[i].chart != table[i].chart)
            return false;
    }
    return true;
}

bool sameTriples(const std::array<ProfileTraceEntry, 8> &a, const std::array<ProfileTraceEntry, 8> &b)
{
    for (int i = 0; i < 8; ++i) {
        if (a[i].sParam != b[i].sParam || a[i].format != b[i].format || a[i].chart != b[i].chart)
            return false;
    }
    return true;
}

// The frequency units differ: the CW frequency is in MHz, the marker in Hz, as the profile's
// fields are.
constexpr int defaultPoints = 201;
constexpr double defaultCwMHz = 435.0;
constexpr double defaultMarkerHz = 455e6;

} // namespace

QStringList defaultTracePalette()
{
    static const QStringList palette = {
        QStringLiteral("#e8c547"), QStringLiteral("#3fb7e8"), QStringLiteral("#e8579b"), QStringLiteral("#6ae86a"),
        QStringLiteral("#c39bd3"), QStringLiteral("#f0a35e"), QStringLiteral("#48c9b0"), QStringLiteral("#d98880"),
    };
    return palette;
}

// Fields not assigned here, such as the power settings and the limit lines, keep the initial
// values of SettingsProfile.
SettingsProfile settingsProfileDefaults(DeviceKind family)
{
    SettingsProfile p;
    // A new profile spans what the family's devices reach; a Tamsel starts
    // lower, where its users measure.
    const FamilyReach reach = familyReach(family);
    p.startMHz = family == DeviceKind::Tamsel ? 0.1 : 10.0;
    p.stopMHz = reach.maxHz / 1e6;
    p.points = defaultPoints;
    p.mode = 0;
    p.avg = 1;
    p.cwMHz = defaultCwMHz;
    p.slotArr = {{1, 2, 0, 0}};
    p.layout = 1;
    p.smithReadout = SmithReadoutMode::RPlusLC;
    p.smithAdmittance = false;
    p.logX = false;

    const TraceTable &table = reach.twoPort ? twoPortTable : oneWayTable;
    const QStringList palette = defaultTracePalette();
    for (int i = 0; i < 8; ++i) {
        ProfileTraceEntry &t = p.traces[i];
        t.sParam = table[i].sParam;
        t.format = table[i].format;
        t.chart = table[i].chart;
        t.colour = i < palette.size() ? palette[i] : QString();
        // The scale follows from the format, so a changed format in a table brings its matching
        // scale along.
        const TraceScale scale = defaultTraceScale(t.format);
        t.perDiv = scale.perDivision;
        t.ref = scale.referenceValue;
        t.refPos = scale.referencePosition;
        t.autoScale = scale.autoScale;
    }

    // Only the first marker starts switched on; the others wait at 0 Hz.
    for (int i = 0; i < 8; ++i) {
        p.markerHz[i] = i == 0 ? defaultMarkerHz : 0.0;
        p.markerOn[i] = i == 0;
        p.markerTrace[i] = 0;
        p.markerTracking[i] = -1;
    }
    p.deltaRef = -1;
    p.measureMode = 0;
    p.vf = 0.66;
    p.tsFormat = 0;
    p.prefix = QStringLiteral("Pelorix");
    p.limitEnabled = false;
    p.limitTrace = 0;
    p.autoSaveOn = false;
    p.calApply = true;
    p.calEnhanced = false;
    p.calDevice = false;
    p.lang = QStringLiteral("auto");
    return p;
}

SettingsProfile defaultSettingsProfile()
{
    return settingsProfileDefaults(DeviceKind::Orvane);
}

bool upgradeLegacyTracePalette(SettingsProfile *profile, DeviceKind family)
{
    if (!profile)
        return false;
    // A single trace that differs from all three tables in one of the compared values marks the
    // profile as arranged by the user.
    const auto &traces = profile->traces;
    if (!tracesEqual(traces, oneWayTable) && !tracesEqual(traces, twoPortTable) && !tracesEqual(traces, mixedTable))
        return false;
    const SettingsProfile defaults = settingsProfileDefaults(family);
    // Already the family's own table: returning false spares the caller a needless save and keeps
    // the chosen colours and scales.
    if (sameTriples(traces, defaults.traces))
        return false;
    // Whole entries are copied, so colours and scales become the defaults too.
    profile->traces = defaults.traces;
    return true;
}
