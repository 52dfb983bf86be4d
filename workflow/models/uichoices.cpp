/*
 * Carries a language or theme choice into storage and then to the views as signals. A language the
 * user picks passes through the session state, then the active family's profile, then the views.
 * One that comes with a profile arrives through languageApplied, after the session already holds
 * it. Where texts must change, both paths end in languageShown, which records the language on
 * screen for the next comparison.
 */
#include "workflow/models/uichoices.h"

#include "i18n/uitr.h"
#include "workflow/models/profilemodel.h"
#include "workflow/models/sessionstate.h"

#include <QSettings>

namespace {

const char *const themeSettingKey = "ui/theme";

} // namespace

UiChoices::UiChoices(SessionState *session, ProfileModel *profiles, QObject *parent)
    : QObject(parent),
      m_session(session),
      m_profiles(profiles),
      m_shownLanguageId(uiLanguageId())
{
    connect(profiles, &ProfileModel::languageApplied, this, &UiChoices::onProfileLanguageApplied);
}

void UiChoices::restoreLanguage()
{
    m_session->uiLanguage =
        QSettings().value(QLatin1String(kUiLanguageSettingKey), QLatin1String(kUiLanguageAuto)).toString();
}

QString UiChoices::languageKey() const
{
    return m_session->uiLanguageComboKey();
}

bool UiChoices::setLanguage(const QString &code)
{
    // The session has to hold the new code first: collectSettingsProfile below reads the language
    // from it.
    if (!m_session->setUiLanguage(code, m_profiles->activeFamily()))
        return false;
    // The family's stored profile carries the language too.
    if (!m_profiles->profileLoading())
        ProfileModel::saveProfileSettings(m_profiles->activeFamily(), m_profiles->collectSettingsProfile());
    languageShown();
    return true;
}

void UiChoices::setTheme(const QString &key)
{
    QSettings().setValue(QLatin1String(themeSettingKey), key);
    emit themeChanged(key);
}

void UiChoices::onProfileLanguageApplied()
{
    // Translating every widget costs; a profile in the language on screen
    // (the usual case) needs only the combos.
    if (uiLanguageId() != m_shownLanguageId)
        languageShown();
    else
        emit choicesChanged();
}

void UiChoices::languageShown()
{
    m_shownLanguageId = uiLanguageId();
    emit languageChanged();
}
