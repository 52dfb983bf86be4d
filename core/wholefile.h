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

// Keeps a file that could not be read under another name, so that nothing
// writes over it: "<path>.damaged-<yyyyMMdd-HHmmss>" (with "-2", "-3" ...
// when that name is taken). `how` moves it there or leaves it in place and
// keeps a copy (none when an earlier copy holds the same bytes; its name is
// returned). Returns the name, or an empty string with `reason` set.
enum class SetAside { Move, Copy };
QString setAsideDamagedFile(const QString &path, QString *reason, SetAside how = SetAside::Move);
