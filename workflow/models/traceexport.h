// Saving the displayed sweep: the manual S1P, S2P and CSV exports through a
// save dialog, and the auto-save that writes every good sweep into a chosen
// folder, at most one file per 250 ms. It keeps the Files page's choices (the
// Touchstone number format, the file-name prefix, auto-save and its folder)
// and reports each written file for the "Saved to" notice. GUI thread.
#pragma once

#include "workflow/models/modelinputs.h"
#include "workflow/models/profilepart.h"

#include <QObject>
#include <QString>

class UserPrompts;
class WallClock;

class TraceExport : public QObject, public ProfilePart {
    Q_OBJECT

public:
    static constexpr int autoSaveSpacingMs = 250;
    static constexpr double referenceImpedance = 50.0;

    explicit TraceExport(const MeasuredSweepSource *sweep, QObject *parent = nullptr);

    // How files and folders are chosen and failures shown; null (the start):
    // every choice is cancelled.
    void setPrompts(UserPrompts *prompts) { m_prompts = prompts; }
    // The clock that names and spaces the auto-saved files; null: the system's.
    void setWallClock(WallClock *clock);

    // 0 Real/Imag, 1 Mag/Angle, 2 dB/Angle.
    int touchstoneFormat() const { return m_touchstoneFormat; }
    void setTouchstoneFormat(int format);
    // The prefix as typed; names are built from exportFilePrefix of it.
    const QString &filePrefix() const { return m_filePrefix; }
    void setFilePrefix(const QString &text);
    bool autoSaveEnabled() const { return m_autoSaveEnabled; }
    const QString &autoSaveDir() const { return m_autoSaveDir; }
    int autoSaveCounter() const { return m_autoSaveCounter; }

    // Its share of a settings profile.
    void collectProfile(SettingsProfile &profile) const override;
    void applyProfile(const SettingsProfile &profile, bool loading) override;

public slots:
    void saveS1P();
    void saveS2P();
    void saveCsv();
    // The folder dialog; true when a folder was chosen.
    bool chooseAutoSaveFolder();
    // Turning on without a usable folder asks for one; cancelled, auto-save
    // keeps its state. autoSaveChanged tells the result either way.
    void setAutoSave(bool on);
    // A settings profile's auto-save: on only with a folder that exists and
    // can be written (the log says why it stays off); asks nothing.
    void setAutoSaveState(bool on, const QString &dir);
    // After every good sweep: writes it when auto-save is on and due.
    void autoSaveSweep();

signals:
    // A file was written and committed.
    void saved(const QString &path);
    void touchstoneFormatChanged(int format);
    void filePrefixChanged(const QString &text);
    void autoSaveChanged(bool on);
    void autoSaveDirChanged(const QString &dir);

private:
    void saveTouchstone(bool twoPortFile);

    const MeasuredSweepSource *m_sweep;
    UserPrompts *m_prompts = nullptr;
    WallClock *m_clock;
    int m_touchstoneFormat = 0;
    QString m_filePrefix = QStringLiteral("Pelorix");
    bool m_autoSaveEnabled = false;
    QString m_autoSaveDir;
    qint64 m_lastAutoSaveMs = 0;
    int m_autoSaveCounter = 0;
};
