// The serial flash window's state: its mode, the loaded image and the flash
// it handed to the device service. It never talks to the device; the service
// runs the transfer on its worker and reports back through queued signals.
// The file choice and the Keldor confirmation go through UserPrompts. GUI
// thread.
#pragma once

#include "i18n/uitext.h"
#include "workflow/rules/serialflashrules.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class DeviceService;
class UserPrompts;

// What the service says of the device a serial flash would reach; nothing
// without a service.
SerialFlashTarget serialFlashTarget(const DeviceService *service);

class SerialFlashSession : public QObject {
    Q_OBJECT

public:
    // Neither is owned. Without a service the window shows but never flashes.
    SerialFlashSession(DeviceService *service, UserPrompts *prompts, QObject *parent = nullptr);

    bool keldorMode() const { return m_keldorMode; }
    bool flashing() const { return m_flashing; }
    const QByteArray &image() const { return m_image; }
    const QString &imagePath() const { return m_imagePath; }
    const UiText &status() const { return m_status; }
    SerialFlashModeTexts modeTexts() const { return serialFlashModeTexts(m_keldorMode); }
    bool flashEnabled() const;
    bool mayClose() const { return serialFlashMayClose(m_flashing, m_keldorMode); }

    // Keldor image mode when the service has a Keldor open, else Orvane
    // bootloader mode. A change of mode outside a flash drops the image: an
    // image loaded for one mode never reaches the other.
    void chooseMode();
    // Asks for a file and loads it: a Keldor image is validated against the
    // connected device, an Orvane image only against the firmware area.
    void browse();
    // Confirms a Keldor flash, then hands the image to the service.
    void flash();

signals:
    // Mode, image, flash or the device's availability changed.
    void changed();
    void logLine(const QString &line);
    void statusChanged(const UiText &text);
    void progressChanged(int percent);

private:
    void onProgress(int percent);
    void onFinished(bool ok, const QString &error);
    void onDeviceChanged();
    // Shows why the Orvane mode cannot flash, or takes that text away once it
    // can; `force` also replaces the result of an earlier flash.
    void showBlocker(bool force);
    void setStatus(const UiText &text, bool isBlocker);
    void dropImage();

    DeviceService *m_service;
    UserPrompts *m_prompts;
    QByteArray m_image;
    QString m_imagePath;
    UiText m_status;
    bool m_statusIsBlocker = false;
    bool m_flashing = false;
    bool m_keldorMode = false;
};
