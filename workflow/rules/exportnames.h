// The names exported files get: the user's file-name prefix reduced to one
// file-name component, the names the save dialogs offer and the auto-save
// names. Pure functions, any thread.
#pragma once

#include <QDateTime>
#include <QString>

// The prefix as one file-name component: blanks around it, path separators
// ('/' and '\') and leading dots removed, so that no prefix (typed or read
// from the settings) names a file outside the chosen folder; "Pelorix" when
// nothing is left.
QString exportFilePrefix(const QString &text);

// "<prefix>-yyyyMMdd-HHmmss-<number>.s1p" (".s2p" for a two-port sweep),
// with the prefix reduced as above and the local time of `when`.
QString autoSaveFileName(const QString &prefixText, const QDateTime &when, int number, bool twoPort);
