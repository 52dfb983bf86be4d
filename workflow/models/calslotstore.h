// Named calibration slots per device family, kept in "cal-slots.json" in the
// user's data folder: read once at start (with the older layouts taken over),
// listed, saved, recalled and deleted for the active family, and one
// calibration exported to or imported from a single slot file. Every change is
// written at once through an atomic save; after a failed read nothing is
// written for the rest of the run, so an unreadable file is never replaced.
// GUI thread.
#pragma once

#include "i18n/uitext.h"
#include "workflow/models/profilepart.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

class CalibrationSession;
class ProfileModel;
class UserPrompts;

class CalSlotStore : public QObject, public ProfilePart {
    Q_OBJECT

public:
    using SlotMap = QMap<QString, QJsonObject>;

    CalSlotStore(CalibrationSession *session, ProfileModel *profiles, QObject *parent = nullptr);

    void setPrompts(UserPrompts *prompts) { m_prompts = prompts; }

    // The store's file and the older single-slot file, in the data folder.
    static QString storePath();
    static QString singleSlotPath();

    const std::array<SlotMap, 3> &calSlots() const { return m_calSlots; }
    const QString &calSlotsError() const { return m_calSlotsError; }
    // The slot names of the family the list shows: the active one.
    QStringList slotNames() const;

    // Start-up: reads the store into the maps.
    void loadCalSlots();
    // Writes every map; refused with the load's error after a failed load.
    bool saveCalSlots(QString *error);
    // The page's operations on the active family.
    void saveNamedCalSlot(const QString &name);
    void loadNamedCalSlot(const QString &name);
    void deleteCalSlot(const QString &name);
    void exportCalSlotFile();
    void loadCalSlotFile();

    // Its share of a settings profile.
    void restoreSession() override;

signals:
    // The list of the active family changed.
    void slotsChanged();
    // A slot was saved: the name field empties.
    void slotSaved();
    // The store could not be read: which file, why, and where its copy is.
    void statusText(const UiText &text);

private:
    bool failLoad(const QString &message);
    void takeOverSingleSlotFile();
    int family() const;
    void warn(const UiText &title, const UiText &text);

    CalibrationSession *m_session;
    ProfileModel *m_profiles;
    UserPrompts *m_prompts = nullptr;
    std::array<SlotMap, 3> m_calSlots;
    QString m_calSlotsError;
};
