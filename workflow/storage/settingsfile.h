// The settings file on disk. QSettings writes it through the same save path
// that can report success on a full disk, so every save is read back, and a
// copy known to be whole is kept beside it ("<file>.last-good"). At start a
// file that cannot be read, or reads as cut short, is set aside under
// another name and the last good copy takes its place. GUI thread.
#pragma once

#include "i18n/uitext.h"
#include <QByteArray>

#include <QString>

class QSettings;

class SettingsFile {
public:
    static QString lastGoodPath(const QString &path);

    // Before anything reads the settings: checks the file at `path` and
    // replaces a damaged one by the last good copy (the damaged file is kept
    // under another name first). Returns what the user is to be told, naming
    // the files, or an empty text when the file was sound or absent.
    static UiText recoverAtStart(const QString &path);

    // Whether the file at `path` reads as a whole settings file; `why` tells
    // what is wrong with it.
    static bool isSound(const QString &path, QString *why);

    // After a save: writes the settings out, checks their status and that
    // the file reads back to what was written, then keeps it as the last good
    // copy. False with `error` set when the file on disk is not what was
    // written (or its copy could not be kept).
    bool confirmSaved(QSettings &settings, UiText *error);

private:
    QByteArray m_confirmedBytes;
    int m_checks = 0;
};
