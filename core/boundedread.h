// Reading a file the user chose, within one bound: no file the program reads
// (Touchstone, settings, kits, slots, firmware) comes near it, so a larger
// one, or a device without an end such as /dev/zero, is refused instead of
// read until memory runs out. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

constexpr qint64 MaxReadFileBytes = qint64(64) * 1024 * 1024;

// Reads the whole file at `path` into `bytes`, in chunks, and fails as soon
// as more than MaxReadFileBytes have come. On failure `error` holds the
// system's reason or "The file is larger than 64 MiB." (and `tooLarge`,
// when given, tells which).
bool readFileWithinBound(const QString &path, QByteArray *bytes, QString *error, bool *tooLarge = nullptr);
