/*
 * Moves settings between the window's models, the stored profiles of the device families and
 * settings files. Collecting reads the models into one SettingsProfile, and applying writes such a
 * profile back in a fixed order, because some setters change what others have set. Loading picks
 * the stored profile, overlays the values shared by the families, applies the result and then
 * makes the family active. Switching saves the outgoing family before it loads the next one. While
 * m_profileLoading is set, saveProfileState does nothing, so a half-applied profile is not written
 * back.
 */
#include "workflow/profilemodel.h"

#include "core/boundedread.h"
#include "core/logsink.h"
#include "core/wholefile.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "workflow/settingsprofilejson.h"
#include "workflow/settingsstore.h"
#include "workflow/stimuluslimits.h"
#include "workflow/storedfamily.h"
#include "workflow/userprompts.h"
#include "workflow/windowmodels.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <algorithm>

namespace {

// The highest accepted values, inclusive. A layout beyond its bound is clamped; a mode or format
// beyond its bound is ignored and the current one stays.
constexpr int lastLayout = 7;
constexpr int lastAnalysisMode = 8;
constexpr int lastTouchstoneFormat = 2;
constexpr int lastSweepMode = 2;

// These strings name entries already stored on users' machines. Changing one makes the earlier
// value unreachable unless it is migrated.
const char kStoreKey[] = "profiles/store";
const char kActiveKey[] = "profile/active";
const char kPrefixKey[] = "files/prefix";
const char kAutoSaveDirKey[] = "files/autoSaveDir";
const char kLegacyKey[] = "session/settings";

QString key(const char *name)
{
    return QLatin1String(name);
}

QString ownCopyKey(DeviceKind family)
{
    return ProfileModel::familyKeyPrefix(family) + QStringLiteral("/settings");
}

QString activeCalibrationKey(DeviceKind family)
{
    return QStringLiteral("profiles/activeCalibration/%1").arg(StoredFamily::number(family));
}

SettingsStore storedStore(const QSettings &settings)
{
    // An unreadable store falls back to the defaults, never to the profile
    // being saved: that would put one family's settings in another's place.
    return readSettingsStore(settings.value(key(kStoreKey)).toByteArray(), defaultSettingsProfile());
}

// A legacy document without a layout: derived from its charts and the two
// arrangement values older builds kept beside it.
int legacyLayout(const std::array<int, 4> &slotKinds, int layout2, int layout3)
{
    // Counts the slots whose kind is not 0. Kinds {1, 0, 2, 0} make two charts, so a layout2 of 1
    // gives layout 2 and any other value gives layout 1.
    const int charts = int(std::count_if(slotKinds.begin(), slotKinds.end(), [](int kind) { return kind != 0; }));
    if (charts <= 1)
        return 0;
    if (charts == 2)
        return layout2 == 1 ? 2 : 1;
    // Three charts take layouts 3 to 6: a layout3 of 2 gives 5, and a stored 9 is clamped to 3 and
    // gives 6.
    if (charts == 3)
        return 3 + std::clamp(layout3, 0, 3);
    return 7;
}

} // namespace

QString ProfileModel::familyKeyPrefix(DeviceKind family)
{
    // Indexed by the family's stored number, so the order must match StoredFamily, here and in
    // familyName. The text becomes part of the settings keys, which ties it to what is already
    // stored.
    static const char *const prefixes[StoredFamily::count] = {"profiles/tamsel", "profiles/orvane", "profiles/keldor"};
    return QLatin1String(prefixes[StoredFamily::number(family)]);
}

QString ProfileModel::familyName(DeviceKind family)
{
    static const char *const names[StoredFamily::count] = {"Tamsel", "Orvane", "Keldor"};
    return QLatin1String(names[StoredFamily::number(family)]);
}

void ProfileModel::setActiveFamily(DeviceKind family)
{
    // The loaded family is recorded even when the active one stays the same; profileChanged goes
    // out for a real change alone, after the member is updated, so a listener reads the new
    // family.
    const DeviceKind f = StoredFamily::owning(family);
    m_loadedFamily = f;
    if (f == m_activeFamily)
        return;
    m_activeFamily = f;
    emit profileChanged(f);
}

// --- Collect and apply -------------------------------------------------------------

SettingsProfile ProfileModel::collectSettingsProfile() const
{
    // Without window models the caller gets the profile's initial values, not an error.
    SettingsProfile p;
    if (!m_models)
        return p;
    const WindowModels &m = *m_models;
    p.startMHz = m.stimulus.startMHz();
    p.stopMHz = m.stimulus.stopMHz();
    p.points = m.stimulus.points();
    p.mode = m.stimulus.mode();
    p.avg = m.stimulus.averaging();
    p.cwMHz = m.stimulus.cwMHz();
    m.settings.collectProfileOptions(p);

    p.slotArr = m.display.chartSlotKinds();
    p.layout = m.display.chartLayout();
    // The shorter list sets the count. With 4 displayed traces, entries from index 4 on keep the
    // initial values of SettingsProfile; the markers below follow the same rule.
    const int traceCount = std::min(int(m.display.traces.size()), int(p.traces.size()));
    for (int i = 0; i < traceCount; ++i) {
        const TraceSettings t = m.display.storedTrace(i);
        ProfileTraceEntry &e = p.traces[i];
        e.sParam = t.sParam;
        e.format = t.format;
        e.chart = t.chart;
        e.colour = t.colour.name();
        e.perDiv = t.perDiv;
        e.ref = t.ref;
        e.refPos = t.refPos;
        e.autoScale = t.autoScale;
    }
    p.logX = m.display.logX();
    p.smithReadout = m.display.smithReadoutMode();
    p.smithAdmittance = m.display.smithAdmittance();

    const QList<MarkerState> &markers = m.markers.markers();
    const int markerCount = std::min(int(markers.size()), int(p.markerHz.size()));
    for (int i = 0; i < markerCount; ++i) {
        p.markerHz[i] = markers[i].frequencyHz;
        p.markerOn[i] = markers[i].on;
        p.markerTrace[i] = markers[i].trace;
        p.markerTracking[i] = markers[i].tracking;
    }
    p.deltaRef = m.markers.deltaReference();

    p.measureMode = m.analysis.mode();
    p.vf = m.analysis.velocityFactor();
    p.tsFormat = m.exports.touchstoneFormat();
    // A prefix of nothing but spaces counts as empty and is stored as the default one, so a stored
    // profile does not carry a blank prefix from here.
    const QString prefix = m.exports.filePrefix().trimmed();
    p.prefix = prefix.isEmpty() ? QStringLiteral("Pelorix") : prefix;

    p.limitEnabled = m.limits.limitTestEnabled();
    p.limitTrace = m.limits.limitTrace();
    p.limitUpper = m.limits.upperLimit();
    p.limitLower = m.limits.lowerLimit();
    p.limitUnit = m.limits.linesUnit();

    p.autoSaveOn = m.exports.autoSaveEnabled();
    p.autoSaveDir = m.exports.autoSaveDir();

    p.calApply = m.calibration.showCalibrated();
    p.calEnhanced = m.calibration.enhancedResponse();
    p.calDevice = m.calibration.useDeviceCalibration();

    // No language chosen is written as "auto", so the profile holds an explicit choice.
    p.lang = m.session.uiLanguage.isEmpty() ? QStringLiteral("auto") : m.session.uiLanguage;
    return p;
}

void ProfileModel::applySettingsProfile(const SettingsProfile &p)
{
    if (!m_models)
        return;
    WindowModels &m = *m_models;

    // The stimulus first; the mode and averaging run their own handlers, as
    // a choice in their combos would. The CW frequency goes in before the
    // mode, so that a CW profile does not range to the old CW frequency.
    m.stimulus.setSweepRange(p.startMHz, p.stopMHz);
    // Points, CW frequency and mode go through their edit handlers just when they differ, so an
    // unchanged value does not trigger a handler's side effects.
    if (p.points != m.stimulus.points())
        m.stimulus.onPointsChanged(p.points);
    m.calibration.setCalibrationSwitches(p.calApply, p.calEnhanced, p.calDevice);
    if (p.cwMHz != m.stimulus.cwMHz())
        m.stimulus.onCwEdited(p.cwMHz);
    if (p.mode >= 0 && p.mode <= lastSweepMode && p.mode != m.stimulus.mode())
        m.stimulus.onSweepModeChanged(p.mode);
    // A window that swept CW ranged to the new CW frequency above, and
    // leaving CW opened a span around it: a swept profile keeps its range.
    if (m.stimulus.mode() != SweepCw)
        m.stimulus.setSweepRange(p.startMHz, p.stopMHz);
    // An averaging value that is not among the offered choices is dropped, and the current one
    // stays.
    if (StimulusModel::averagingChoices().contains(p.avg))
        m.stimulus.setAveraging(p.avg);

    // A load stops at the models here. Profiles applied outside a load, by an import or a reset,
    // also run applyDeviceSettings.
    m.settings.applyProfileOptions(p);
    if (!m_profileLoading)
        m.settings.applyDeviceSettings();

    // Out-of-range layouts are pulled to the nearest end: 12 becomes 7 and -1 becomes 0.
    m.display.storeChartSlots(std::clamp(p.layout, 0, lastLayout), p.slotArr);

    // Eight equal colour names (all empty, say) are no choice: the palette.
    bool allEqual = true;
    for (const ProfileTraceEntry &e : p.traces)
        allEqual = allEqual && e.colour == p.traces[0].colour;
    const QStringList palette = defaultTracePalette();
    // The edits are made on a copy and handed over in one call below, so the display does not see
    // a half-updated list. Traces beyond the profile's entries pass through unchanged.
    QList<TraceSettings> traces = m.display.traces;
    const int traceCount = std::min(int(traces.size()), int(p.traces.size()));
    for (int i = 0; i < traceCount; ++i) {
        const ProfileTraceEntry &e = p.traces[i];
        TraceSettings &t = traces[i];
        t.sParam = e.sParam;
        t.format = e.format;
        t.chart = e.chart;
        const QColor named(e.colour);
        // A colour name that does not parse falls back to the palette entry of the same index, for
        // that trace alone.
        t.colour = (!allEqual && named.isValid()) ? named : QColor(palette.value(i));
        t.perDiv = e.perDiv;
        t.ref = e.ref;
        t.refPos = e.refPos;
        t.autoScale = e.autoScale;
        // Memory display is switched off with a new profile.
        t.memorySlot = -1;
        t.mathMode = MemoryMath::None;
    }
    m.display.replaceTraces(traces);
    // With no service at all the parameters are built as for a disconnected two-port device.
    m.display.rebuildTraceParams(m.service && m.service->isConnected(), !m.service || m.service->isTwoPort());

    m.display.setLogX(p.logX);
    m.display.setSmithReadoutMode(p.smithReadout);
    m.display.setSmithAdmittance(p.smithAdmittance);

    QList<MarkerState> markers = m.markers.markers();
    const int markerCount = std::min(int(markers.size()), int(p.markerHz.size()));
    for (int i = 0; i < markerCount; ++i) {
        markers[i].frequencyHz = p.markerHz[i];
        markers[i].on = p.markerOn[i];
        markers[i].trace = p.markerTrace[i];
        markers[i].tracking = p.markerTracking[i];
    }
    m.markers.setMarkerStates(markers, p.deltaRef);

    // An unknown mode keeps the current analysis mode, and an unknown Touchstone format below is
    // skipped likewise.
    if (p.measureMode >= 0 && p.measureMode <= lastAnalysisMode)
        m.analysis.setMode(p.measureMode);
    m.analysis.setVelocityFactor(p.vf);
    if (p.tsFormat >= 0 && p.tsFormat <= lastTouchstoneFormat)
        m.exports.setTouchstoneFormat(p.tsFormat);
    m.exports.setFilePrefix(p.prefix);
    m.exports.setAutoSaveState(p.autoSaveOn, p.autoSaveDir);

    // The session takes the language before the signal goes out, because UiChoices compares the
    // language in force with the one on screen when it receives languageApplied.
    m.session.applyProfileLanguage(p.lang);
    emit languageApplied();

    m.limits.setLimits(p.limitEnabled, p.limitTrace, p.limitUpper, p.limitLower, p.limitUnit);
    m.limits.updateTraceReadout();
    m.display.requestChartRebuild();
    // The sweep shown belongs to the old stimulus: it refreshes the read-outs
    // but does not move the profile's markers; the next sweep places them.
    const QList<SweepPoint> shown = m.calibration.correctedSweep(m.sweep.lastRawSweep(), true);
    m.markers.updateMarkerTable(shown);
    m.markers.syncMarkerValues(shown);
    m.markers.syncMarkerControls();
}

// --- Loading ------------------------------------------------------------------------

bool ProfileModel::migrateTraceDefaults(DeviceKind family, SettingsProfile *profile) const
{
    // Replaces the given profile with the family's separately stored one, if that can be read.
    // Parsing fills a copy, so a failure leaves the caller's profile as it was. True means the
    // stored one was taken, whether or not its palette needed upgrading.
    if (!profile)
        return false;
    const QByteArray bytes = QSettings().value(ownCopyKey(family)).toByteArray();
    if (bytes.isEmpty())
        return false;
    SettingsProfile copy = *profile;
    if (!settingsProfileFromJson(QJsonDocument::fromJson(bytes).object(), copy))
        return false;
    if (upgradeLegacyTracePalette(&copy, family))
        logMessage(
            LogLevel::Info,
            QStringLiteral("Trace defaults moved to the current set for profile %1").arg(StoredFamily::number(family)));
    *profile = copy;
    return true;
}

void ProfileModel::migrateLegacySettings()
{
    // Runs until the target family has a stored profile of its own, so later starts return at once
    // and a newer profile is not overwritten by the legacy one.
    QSettings settings;
    if (settings.contains(ownCopyKey(DeviceKind::Orvane)))
        return;
    const QByteArray bytes = settings.value(key(kLegacyKey)).toByteArray();
    if (bytes.isEmpty())
        return;
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    SettingsProfile profile;
    if (!settingsProfileFromJson(object, profile))
        return;
    // Derived only when the document has no layout entry; a stored layout, even 0, is kept.
    if (!object.value(QStringLiteral("display")).toObject().contains(QStringLiteral("layout")))
        profile.layout = legacyLayout(profile.slotArr, settings.value(QStringLiteral("session/layout2"), 0).toInt(),
                                      settings.value(QStringLiteral("session/layout3"), 0).toInt());
    // The legacy entry is removed after the new profile is written. The early returns above leave
    // it in place.
    saveProfileSettings(DeviceKind::Orvane, profile);
    settings.remove(key(kLegacyKey));
    logMessage(LogLevel::Info, QStringLiteral("Migrated legacy settings into the Orvane profile"));
}

void ProfileModel::loadProfileSettings(DeviceKind family)
{
    const DeviceKind f = StoredFamily::owning(family);
    QSettings settings;
    const SettingsStore store = storedStore(settings);
    // Sources in rising priority: the family's defaults, its entry in the store, its separately
    // stored copy, and last the global keys for the shared values.
    SettingsProfile profile = store.profiles.contains(f) ? store.profiles.value(f) : settingsProfileDefaults(f);
    migrateTraceDefaults(f, &profile);
    // Covers a profile that came from the store or the defaults; migrateTraceDefaults upgrades
    // just the separately stored copy.
    upgradeLegacyTracePalette(&profile, f);
    // The language, the file prefix and the auto-save folder are shared by
    // the families: their global keys win.
    const QString language = m_models ? m_models->session.uiLanguage : profile.lang;
    profile.lang = settings.value(QLatin1String(kUiLanguageSettingKey), language).toString();
    // For example, a prefix "Lab" saved while one family was active is also used after switching
    // to another, even if that family's profile names a different prefix.
    profile.prefix = settings.value(key(kPrefixKey), profile.prefix).toString();
    profile.autoSaveDir = settings.value(key(kAutoSaveDirKey), profile.autoSaveDir).toString();

    if (!m_models) {
        // Without window models there is nothing to apply, so only the family changes.
        setActiveFamily(f);
        return;
    }
    WindowModels &m = *m_models;
    // Holds back saveProfileState, the profile save in UiChoices::setLanguage and
    // applyDeviceSettings until the flag is cleared below. A return added in between would leave
    // saving off for good.
    m_profileLoading = true;
    // The incoming family's limits hold while its range is applied.
    const bool open = m.service && m.service->isConnected();
    m.stimulus.refreshRangeLabels(stimulusLimitsFor(open, open ? m.service->deviceInfo() : DeviceInfo(), f));
    applySettingsProfile(profile);
    m.calibration.loadActiveCalibration(f);
    // The family changes last, once the models hold its settings and calibration, so a
    // profileChanged listener does not find the previous family's values.
    setActiveFamily(f);
    m_profileLoading = false;
    // The limits were the family's all along; the kit, port extension,
    // badge and charts show the calibration just loaded.
    m.calibration.refreshAfterLoad();
}

DeviceKind ProfileModel::restoreActiveProfile()
{
    // Has to come before the store is read, since the migration writes into that store.
    migrateLegacySettings();
    QSettings settings;
    const SettingsStore store = storedStore(settings);
    // The separate active key wins; the store's own active family is the fallback when the key is
    // absent.
    const DeviceKind family =
        StoredFamily::fromNumber(settings.value(key(kActiveKey), StoredFamily::number(store.active)).toInt());
    // The arrangement values and calibration slots are not part of the profile, so they are
    // restored here, ahead of the load.
    if (m_models) {
        m_models->session.sessionLayout2 = settings.value(QStringLiteral("session/layout2"), 0).toInt();
        m_models->session.sessionLayout3 = settings.value(QStringLiteral("session/layout3"), 0).toInt();
        m_models->calSlots.loadCalSlots();
    }
    loadProfileSettings(family);
    return family;
}

// --- Saving and switching --------------------------------------------------------------

void ProfileModel::saveProfileSettings(DeviceKind family, const SettingsProfile &profile)
{
    QSettings settings;
    const DeviceKind f = StoredFamily::owning(family);
    // Each save writes the profile twice: under the family's own key, which wins on loading, and
    // into the shared store. Updating one alone would let the two disagree.
    settings.setValue(ownCopyKey(f), QJsonDocument(settingsProfileToJson(profile)).toJson(QJsonDocument::Compact));
    // The store is read again, changed for this family and written whole, which keeps the entries
    // of the other families.
    SettingsStore store = storedStore(settings);
    store.setActive(f, profile);
    settings.setValue(key(kStoreKey), store.toJson());
}

void ProfileModel::saveProfileState()
{
    // During a load the models hold a mix of two families' values, and saving then would store
    // that mix.
    if (m_profileLoading)
        return;
    const DeviceKind f = m_activeFamily;
    const SettingsProfile profile = collectSettingsProfile();
    saveProfileSettings(f, profile);
    QSettings settings;
    settings.setValue(key(kActiveKey), StoredFamily::number(f));
    // These global keys override the profile when it is loaded, so they must be rewritten with it,
    // or an older prefix or folder would return at the next load.
    settings.setValue(key(kPrefixKey), profile.prefix);
    settings.setValue(key(kAutoSaveDirKey), profile.autoSaveDir);
    if (m_models)
        m_models->calibration.saveActiveCalibration(f);
}

void ProfileModel::switchProfile(DeviceKind family)
{
    const DeviceKind f = StoredFamily::owning(family);
    if (f == m_activeFamily)
        return;
    if (!m_models) {
        setActiveFamily(f);
        return;
    }
    // Must precede the load: the models and m_activeFamily still belong to the outgoing family, so
    // its settings go under its own key.
    saveProfileState();
    // Dropped before the load, because applySettingsProfile refreshes the marker table from the
    // last raw sweep.
    m_models->sweep.forgetLastMeasurement();
    loadProfileSettings(f);
    // Loading does not write the active key, so it is stored here for the next start to open this
    // family.
    QSettings().setValue(key(kActiveKey), StoredFamily::number(f));
    logMessage(LogLevel::Info, QStringLiteral("Settings profile: %1").arg(familyName(f)));
}

bool ProfileModel::resetSettings()
{
    // Without models, without prompts or without the user's yes, nothing is touched and the result
    // is false.
    if (!m_models || !m_prompts
        || !m_prompts->askYesNo(QStringLiteral("Reset all settings"),
                                QStringLiteral("Reset settings for this VNA profile?")))
        return false;
    WindowModels &m = *m_models;
    const DeviceKind f = m.connection.deviceFamily();
    {
        QSettings settings;
        settings.remove(ownCopyKey(f));
        settings.remove(activeCalibrationKey(f));
    }
    // Collected before the calibration, markers and limits are cleared below, so it shows the
    // settings as they stood.
    const SettingsProfile current = collectSettingsProfile();
    SettingsStore fresh;
    fresh.profiles.clear();
    const SettingsProfile defaults = fresh.profileFor(f, current);

    // Calibration back to nothing, and its switches to their defaults.
    m.calibration.resetToNothing(f);
    m.calibration.setCalibrationSwitches(true, false, false);

    // What the profile does not carry.
    m.display.clearViews();
    m.markers.setMarkerStates({}, -1);
    m.session.sessionLayout2 = 0;
    m.session.sessionLayout3 = 0;
    m.limits.setLimits(false, 0, {}, {});

    // The loading flag is not set here, so the defaults also reach applyDeviceSettings and the
    // save that follows is not held back.
    applySettingsProfile(defaults);
    saveProfileState();
    // The switches were set quietly; an open device that still delivers its
    // own calibration is told to stop, or its data would pass as raw.
    if (m.service && m.service->isConnected() && m.service->canUseDeviceCalibration())
        m.service->setUseDeviceCalibration(false);

    // Off, low-pass impulse, Kaiser 6, VF 0.66, distance, linear, all.
    m.display.setTimeDomain(TimeDomainSettings());

    m.markers.selectMarker(0);
    emit settingsReset();
    m.markers.updateTraceMarkers(m.calibration.correctedSweep(m.sweep.lastRawSweep(), true));
    // A running continuous sweep is stopped; the check keeps the toggle from being called when
    // none is running.
    if (m.sweep.continuousMode())
        m.sweep.toggleContinuous(false);
    m.calibration.updateCalibration();
    return true;
}

// --- Settings files ----------------------------------------------------------------

void ProfileModel::exportSettingsFile()
{
    if (!m_prompts)
        return;
    const QString title = uiTr(QStringLiteral("Export settings"));
    const QString path =
        m_prompts->saveFileName(title, QStringLiteral("Pelorix-settings.json"), QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    // Collected after the dialog closes, so the file holds the settings at that moment. Files are
    // indented for reading, unlike the compact stored copies.
    const QByteArray bytes =
        QJsonDocument(settingsProfileToJson(collectSettingsProfile())).toJson(QJsonDocument::Indented);
    QString reason;
    // The signal is sent only after a successful write; a failure is both logged and shown.
    if (saveWholeFile(path, bytes, &reason)) {
        emit settingsExported(path);
        return;
    }
    logMessage(LogLevel::Error, QStringLiteral("Export settings failed: %1 (%2)").arg(path, reason));
    m_prompts->warn(title, reason);
}

void ProfileModel::importSettingsFile()
{
    if (!m_prompts)
        return;
    const QString title = uiTr(QStringLiteral("Import settings"));
    const QString path = m_prompts->openFileName(title, QString(), QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    if (!readFileWithinBound(path, &bytes, &error)) {
        // Said, not swallowed: the user chose this file.
        m_prompts->warn(title, error);
        return;
    }
    SettingsProfile profile;
    // Parsing fills a local profile, so a file that is refused leaves the window's settings
    // unchanged.
    if (!settingsProfileFromJson(QJsonDocument::fromJson(bytes).object(), profile, &error)) {
        m_prompts->warn(title, error);
        return;
    }
    // Read before applying, which overwrites the switch. If it was off and the file says on, the
    // comparison below still sees the change and calls toggleEnhanced(true).
    const bool enhanced = m_models ? m_models->calibration.enhancedResponse() : profile.calEnhanced;
    applySettingsProfile(profile);
    if (!m_models)
        return;
    // The file's language is the one the next start reads.
    m_models->session.storeUiLanguage(activeFamily());
    // A changed enhanced-response switch solves again, as its check box does.
    if (profile.calEnhanced != enhanced)
        m_models->calibration.toggleEnhanced(profile.calEnhanced);
}
