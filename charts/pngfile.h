// A picture saved as a PNG file, whole or not at all. It is encoded in memory
// first, so that a full disk is met by the file writer, which keeps the old
// file and says why, and never by the PNG encoder halfway through an image.
// Any thread.
#pragma once

#include <QImage>
#include <QString>

bool savePngFile(const QImage &image, const QString &path, QString *error);
