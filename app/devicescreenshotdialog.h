// The window that shows a capture of the device's screen and saves it as a
// PNG file. The image is shown over the capture's own bytes, without a copy,
// for as long as the window lives. GUI thread.
#pragma once

#include "core/screenshot.h"

#include <QDialog>
#include <QImage>

class QPushButton;
class UserPrompts;

// The capture as an RGB888 image over its bytes; a null image when the
// capture is not complete. The capture must outlive the image.
QImage screenshotImage(const Screenshot &shot);
// Writes the image as PNG through an atomic save; false with the file's
// error text.
bool saveScreenshotPng(const QImage &image, const QString &path, QString *error);

class DeviceScreenshotDialog : public QDialog {
    Q_OBJECT

public:
    // The prompts choose the file; a failed write is shown as a warning.
    DeviceScreenshotDialog(const Screenshot &shot, UserPrompts *prompts, QWidget *parent = nullptr);

    const QImage &image() const { return m_image; }
    QPushButton *saveButton() const { return m_saveButton; }
    void saveDeviceScreenshot();

private:
    Screenshot m_shot;
    QImage m_image;
    UserPrompts *m_prompts;
    QPushButton *m_saveButton = nullptr;
};
