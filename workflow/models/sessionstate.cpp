/*
 * Decides when the window is asked to save its session and keeps the chosen language in step with
 * the settings. Changes start a debounce and a second timer ticks steadily; both only emit
 * signals, and the listener does the saving. Nothing starts either timer until enableSaving() has
 * run. The language goes two ways: a user's choice is applied and written at once, a profile's is
 * applied only, and written later if it came from an imported file.
 */
#include "workflow/models/sessionstate.h"

#include "core/logsink.h"
#include "core/monotonicclock.h"
#include "i18n/uitr.h"
#include "workflow/rules/settingsprofile.h"
#include "workflow/rules/storedfamily.h"

#include <QSettings>

namespace {

// Indexed by StoredFamily::number(), so the order has to match those numbers and a new family
// needs its entry here.
const char *const familyLanguageKeys[] = {"profiles/tamsel/lang", "profiles/orvane/lang", "profiles/keldor/lang"};

} // namespace

SessionState::SessionState(MonotonicClock *clock, QObject *parent) : QObject(parent)
{
    m_saveDebounceTimer = new ClockTimer(clock, this);
    // Single shot, and started anew by each change: with changes at 0 and 1000 ms the save is
    // asked for at 2500 ms.
    m_saveDebounceTimer->setSingleShot(true);
    m_saveDebounceTimer->setInterval(saveDebounceMs);
    connect(m_saveDebounceTimer, &ClockTimer::timeout, this, &SessionState::saveDue);
    m_autosaveTimer = new ClockTimer(clock, this);
    m_autosaveTimer->setInterval(autosaveIntervalMs);
    connect(m_autosaveTimer, &ClockTimer::timeout, this, [this] {
        if (!m_sessionSavedAtClose)
            emit autosaveDue();
    });
}

void SessionState::enableSaving()
{
    m_autosaveTimer->start();
    m_sessionSaveEnabled = true;
}

void SessionState::scheduleSave()
{
    // Looks only at whether saving has started; the flag set by the close is checked in
    // onSessionChanged() and by the autosave tick.
    if (m_sessionSaveEnabled)
        m_saveDebounceTimer->start();
}

void SessionState::onSessionChanged()
{
    if (m_sessionSaveEnabled && !m_sessionSavedAtClose)
        m_saveDebounceTimer->start();
}

void SessionState::markSavedAtClose()
{
    // Leaves a debounce that is already running alone; stopDebounce() is the call that ends it.
    m_sessionSavedAtClose = true;
}

void SessionState::stopDebounce()
{
    m_saveDebounceTimer->stop();
}

bool SessionState::debouncePending() const
{
    return m_saveDebounceTimer->isActive();
}

bool SessionState::setUiLanguage(const QString &code, DeviceKind activeFamily)
{
    if (code.isEmpty() || code == uiLanguage)
        return false;
    // Set first, because storeUiLanguage() writes this member. For "auto" the member keeps "auto",
    // while the log line names the language really in force.
    uiLanguage = code;
    setUiLanguageId(uiLanguageForChoice(code));
    storeUiLanguage(activeFamily);
    logMessage(LogLevel::Info, QStringLiteral("Language: %1").arg(uiLanguageCode(uiLanguageId())));
    return true;
}

void SessionState::storeUiLanguage(DeviceKind activeFamily) const
{
    if (uiLanguage.isEmpty())
        return;
    QSettings settings;
    settings.setValue(QLatin1String(kUiLanguageSettingKey), uiLanguage);
    settings.setValue(QLatin1String(familyLanguageKeys[StoredFamily::number(activeFamily)]), uiLanguage);
}

void SessionState::applyProfileLanguage(const QString &lang)
{
    if (lang.isEmpty() || lang == QLatin1String(kUiLanguageAuto)) {
        setUiLanguageId(systemUiLanguage());
        uiLanguage = QLatin1String(kUiLanguageAuto);
        return;
    }
    // The code is read back from the language now in force, so an unknown code is not kept in
    // uiLanguage.
    setUiLanguageId(uiLanguageFromCode(lang));
    uiLanguage = uiLanguageCode(uiLanguageId());
}

QString SessionState::uiLanguageComboKey() const
{
    return uiLanguage == QLatin1String(kUiLanguageAuto) ? uiLanguage : uiLanguageCode(uiLanguageId());
}

bool SessionState::confirmSettingsSaved(QSettings &settings)
{
    QString error;
    if (m_settingsFile.confirmSaved(settings, &error)) {
        m_settingsProblemSaid = false;
        return true;
    }
    // Repeated failures are reported once; the success branch above clears the flag, so the next
    // failure is reported again.
    if (!m_settingsProblemSaid) {
        m_settingsProblemSaid = true;
        reportFileProblem(error);
    }
    return false;
}

void SessionState::reportFileProblem(const QString &text)
{
    if (text.isEmpty())
        return;
    logMessage(LogLevel::Warning, text);
    emit statusText(text);
}

// --- Settings profile ---------------------------------------------------------------

void SessionState::collectProfile(SettingsProfile &p) const
{
    p.lang = uiLanguage.isEmpty() ? QStringLiteral("auto") : uiLanguage;
}

void SessionState::applyProfile(const SettingsProfile &p, bool)
{
    applyProfileLanguage(p.lang);
}

void SessionState::restoreSession()
{
    const QSettings settings;
    sessionLayout2 = settings.value(QStringLiteral("session/layout2"), 0).toInt();
    sessionLayout3 = settings.value(QStringLiteral("session/layout3"), 0).toInt();
}

void SessionState::resetFamily(DeviceKind)
{
    sessionLayout2 = 0;
    sessionLayout3 = 0;
}

// Writes uiLanguage, not the language in the imported profile, so applyProfile() has to have run
// before.
void SessionState::profileImported(const SettingsProfile &, const SettingsProfile &, DeviceKind family)
{
    // The file's language is the one the next start reads.
    storeUiLanguage(family);
}
