// Each device family keeps its own settings profile. This model knows which
// one the window runs, moves a profile between the record and the window's
// models (collect and apply), loads and saves a family's profile and its
// calibration in the settings, switches the family when an analyser of
// another one opens, resets a family to its defaults, upgrades settings of
// older builds and exports and imports one profile as a settings file.
// GUI thread.
#pragma once

#include "devices/devicerecords.h"
#include "workflow/models/profilepart.h"
#include "workflow/rules/settingsprofile.h"

#include <QList>
#include <QObject>
#include <QString>

class ConnectionState;
class QSettings;
class UserPrompts;

class ProfileModel : public QObject {
    Q_OBJECT

public:
    // The connection says the family of the open device for a reset; null:
    // the active family.
    explicit ProfileModel(const ConnectionState *connection = nullptr, QObject *parent = nullptr)
        : QObject(parent),
          m_connection(connection)
    {
    }

    // The models' shares of a profile, in the order they are applied, once
    // they are all built; without them a switch only changes the family.
    void setParts(const QList<ProfilePart *> &parts) { m_parts = parts; }
    // The reset question and the settings files; without prompts every
    // choice is declined.
    void setPrompts(UserPrompts *prompts) { m_prompts = prompts; }

    // The family whose settings profile the window runs, and the one last
    // loaded or saved.
    DeviceKind activeFamily() const { return m_activeFamily; }
    DeviceKind loadedFamily() const { return m_loadedFamily; }
    // A profile is being loaded: nothing is saved, nothing sent to the device.
    bool profileLoading() const { return m_profileLoading; }

    // The family's settings key prefix ("profiles/tamsel" …) and its name in
    // the log ("Tamsel" …); a kind without a profile counts as the Tamsel.
    static QString familyKeyPrefix(DeviceKind family);
    static QString familyName(DeviceKind family);

    SettingsProfile collectSettingsProfile() const;
    void applySettingsProfile(const SettingsProfile &profile);

    // The family's stored profile (or its defaults) with the shared language,
    // file prefix and auto-save folder, applied with its calibration.
    void loadProfileSettings(DeviceKind family);
    // Reads the family's own copy over `profile`; false when there is none.
    bool migrateTraceDefaults(DeviceKind family, SettingsProfile *profile) const;
    // The single settings document of old builds becomes the Orvane profile.
    void migrateLegacySettings();

    // Writes the family's own copy and its entry in the settings store.
    static void saveProfileSettings(DeviceKind family, const SettingsProfile &profile);
    // The active family's profile, the shared file settings and its applied
    // calibration; nothing while a profile is being loaded.
    void saveProfileState();
    // Saves the outgoing family's profile and loads that of `family`; the
    // last measurement is forgotten. Nothing happens for the active family.
    void switchProfile(DeviceKind family);
    // After the user's Yes: the family of the open device (else the active
    // one) goes back to its defaults, keeping language, prefix and folder.
    // False when declined.
    bool resetSettings();

    // Start-up: older settings upgraded, the saved family loaded with its
    // calibration; the family that was loaded.
    DeviceKind restoreActiveProfile();

    // "Export settings..." and "Import settings..." of the Files page.
    void exportSettingsFile();
    void importSettingsFile();

signals:
    void profileChanged(DeviceKind family);
    // A profile's language is in force: the window's texts and the language
    // combos follow.
    void languageApplied();
    // A reset put the window back: the read-out panels dock, the Log hides
    // and no chart stays maximised.
    void settingsReset();
    // A settings file was written and committed.
    void settingsExported(const QString &path);

private:
    void setActiveFamily(DeviceKind family);

    const ConnectionState *m_connection;
    QList<ProfilePart *> m_parts;
    UserPrompts *m_prompts = nullptr;
    DeviceKind m_activeFamily = DeviceKind::Orvane;
    DeviceKind m_loadedFamily = DeviceKind::Orvane;
    bool m_profileLoading = false;
};
