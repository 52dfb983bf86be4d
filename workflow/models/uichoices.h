// The interface language and colour theme the user chose: switching either
// one, storing it for the next start and, for the language, in the active
// family's settings profile. The views translate and repaint on its signals;
// it keeps which language the texts on screen were last built in, so that a
// profile in the language already shown costs no new translation. The chosen
// language is kept by the session state, the applied theme by the widget kit.
// GUI thread.
#pragma once

#include <QObject>
#include <QString>

class ProfileModel;
class SessionState;

class UiChoices : public QObject {
    Q_OBJECT

public:
    // Neither is owned; both outlive the choices.
    UiChoices(SessionState *session, ProfileModel *profiles, QObject *parent = nullptr);

    // The choice the last run stored ("ui/lang", else "auto"); nothing is
    // applied or written.
    void restoreLanguage();
    // What the language combos select: "auto", or the code of the language
    // in force.
    QString languageKey() const;
    // Takes a choice ("auto" or a code): it is in force, stored for the next
    // start and, unless a profile is being loaded, saved in the active
    // family's profile; then the texts follow. False, and nothing done, for
    // an empty code or the choice already in force.
    bool setLanguage(const QString &code);
    // Takes a theme choice ("auto", "light" or "dark"), stores it as
    // "ui/theme" and has the views repaint.
    void setTheme(const QString &key);

signals:
    // The language in force is not the one on screen: every text again.
    void languageChanged();
    // The choice in force changed without new texts: the combos follow.
    void choicesChanged();
    void themeChanged(const QString &key);

private:
    void onProfileLanguageApplied();
    void languageShown();

    SessionState *m_session;
    ProfileModel *m_profiles;
    int m_shownLanguageId = -1;
};
