// What the window's session saving knows between saves: whether saving has
// started, the bytes of the last save, whether the close already saved, the
// chosen language and the remembered layouts, and the debounce and autosave
// timers that ask the window to save. GUI thread.
#pragma once

#include "devices/devicerecords.h"
#include "workflow/models/profilepart.h"
#include "workflow/storage/settingsfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class ClockTimer;
class MonotonicClock;
class QSettings;

class SessionState : public QObject, public ProfilePart {
    Q_OBJECT

public:
    // A change is saved this long after the last one; the autosave runs this often.
    static constexpr int saveDebounceMs = 1500;
    static constexpr int autosaveIntervalMs = 30000;

    // The timers run on `clock` (null: the system clock), which outlives them.
    explicit SessionState(MonotonicClock *clock = nullptr, QObject *parent = nullptr);

    // Saving starts once the window is built and the session restored.
    void enableSaving();
    bool sessionSaveEnabled() const { return m_sessionSaveEnabled; }
    // The window moved or was resized, or the readout panels changed.
    void scheduleSave();
    // A panel floated or docked: saved unless the close already saved.
    void onSessionChanged();
    // The close saved the session as the user left it; later saves (quit,
    // debounce, autosave) must not overwrite it. A show starts a new session.
    void markSavedAtClose();
    void clearSavedAtClose() { m_sessionSavedAtClose = false; }
    bool sessionSavedAtClose() const { return m_sessionSavedAtClose; }
    void stopDebounce();
    bool debouncePending() const;

    void setSavedSessionBytes(const QByteArray &bytes) { m_savedSessionBytes = bytes; }
    const QByteArray &savedSessionBytes() const { return m_savedSessionBytes; }

    // The language choice: "auto" or a language code, as "ui/lang" holds it.
    QString uiLanguage = QStringLiteral("auto");
    // Takes a new choice: makes its language current ("auto": the system's),
    // writes "ui/lang" and the active family's "profiles/<family>/lang" and
    // logs "Language: <code in force>". False, and nothing done, for an empty
    // code or the choice already in force.
    bool setUiLanguage(const QString &code, DeviceKind activeFamily);
    // Writes the choice in force to the same two keys (an imported file's
    // language, applied without the combo).
    void storeUiLanguage(DeviceKind activeFamily) const;
    // What the language combos select: "auto", or the code of the language
    // in force (English for a code no table knows).
    QString uiLanguageComboKey() const;
    // A settings profile's language: empty or "auto" follows the system;
    // a code becomes the code of the language it selects (English for a
    // code no table knows). Nothing is written.
    void applyProfileLanguage(const QString &lang);
    int sessionLayout2 = 0;
    int sessionLayout3 = 0;

    // After a save of the settings: checks that the file reads back and keeps
    // its last good copy. A failure is logged and said once in the status
    // line, until a save succeeds again.
    bool confirmSettingsSaved(QSettings &settings);
    // What the start found wrong with a file the program keeps (the settings
    // file replaced by its last good copy): logged and said in the status line.
    void reportFileProblem(const QString &text);

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;
    void restoreSession() override;
    void resetFamily(DeviceKind family) override;
    void profileImported(const SettingsProfile &before, const SettingsProfile &imported, DeviceKind family) override;

signals:
    // The debounce ran out: save now.
    void saveDue();
    // The autosave tick, outside a closed session: save if anything changed.
    void autosaveDue();
    // A file problem for the status line.
    void statusText(const QString &text);

private:
    bool m_sessionSaveEnabled = false;
    bool m_sessionSavedAtClose = false;
    QByteArray m_savedSessionBytes;
    ClockTimer *m_saveDebounceTimer = nullptr;
    ClockTimer *m_autosaveTimer = nullptr;
    SettingsFile m_settingsFile;
    bool m_settingsProblemSaid = false;
};
