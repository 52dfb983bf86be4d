// Saving a file whole or not at all. Every file the program writes goes
// through here: the bytes go to a temporary file beside the target, which
// replaces the target only when every write and the final flush succeeded.
// QSaveFile::commit() alone is not enough: with Qt 6.4 it can return true
// after the flush inside it failed (a full disk), putting an empty file in
// the place of the old one. Any thread.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

enum class FileMode { Binary, Text };

// Writes `bytes` to `path`. On failure the old file (if any) is left as it
// was, `error` (when given) receives the system's reason and false is returned.
bool saveWholeFile(const QString &path, const QByteArray &bytes, QString *error, FileMode mode = FileMode::Binary);

// As above, with the body written by `writeBody` into the open device (an
// image writer, for example). `writeBody` returns false on failure and may
// set its own reason; the device's error text is preferred when it has one.
bool saveWholeFile(const QString &path, const std::function<bool(QIODevice &device, QString *reason)> &writeBody,
                   QString *error, FileMode mode = FileMode::Binary);

// Whether a new file can be made in `folder`, tried by making and removing
// one (permission bits alone miss read-only mounts). On failure `reason`
// (when given) receives the system's reason.
bool folderAcceptsFiles(const QString &folder, QString *reason);

// Moves a file that could not be read out of the way, so that nothing writes
// over it: it becomes "<path>.damaged-<yyyyMMdd-HHmmss>" (with "-2", "-3" ...
// when that name is taken). Returns the new name, or an empty string with
// `reason` set when it could not be moved.
QString setAsideDamagedFile(const QString &path, QString *reason);
