/*
 * Carries one firmware flash from the file choice to its result. chooseMode() settles which image
 * check browse() applies, browse() loads the image, and flash() asks the start rule and passes the
 * image to the service. Progress and result come back as queued signals and count only while
 * m_flashing is set. Results and the reason a flash is blocked share one status line, and
 * m_statusIsBlocker tells which of the two it holds.
 */
#include "workflow/models/serialflashsession.h"

#include "devices/deviceservice.h"
#include "devices/keldor/keldorfirmware.h"
#include "i18n/uitr.h"
#include "workflow/rules/userprompts.h"

#include <QFile>
#include <QFileInfo>

SerialFlashSession::SerialFlashSession(DeviceService *service, UserPrompts *prompts, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_prompts(prompts)
{
    if (!m_service)
        return;
    // Queued also when the service refuses at once on this thread, so a
    // result never arrives inside flash().
    connect(m_service, &DeviceService::flashProgress, this, &SerialFlashSession::onProgress, Qt::QueuedConnection);
    connect(m_service, &DeviceService::flashFinished, this, &SerialFlashSession::onFinished, Qt::QueuedConnection);
    // A device may enter or leave its bootloader while the window is open.
    connect(m_service, &DeviceService::opened, this, &SerialFlashSession::onDeviceChanged, Qt::QueuedConnection);
    connect(m_service, &DeviceService::closed, this, &SerialFlashSession::onDeviceChanged, Qt::QueuedConnection);
    connect(m_service, &DeviceService::deviceLost, this, &SerialFlashSession::onDeviceChanged, Qt::QueuedConnection);
    connect(m_service, &DeviceService::deviceRestarting, this, &SerialFlashSession::onDeviceChanged,
            Qt::QueuedConnection);
}

bool SerialFlashSession::flashEnabled() const
{
    return serialFlashEnabled(m_keldorMode, !m_image.isEmpty(), m_flashing, serialFlashTarget(m_service));
}

SerialFlashTarget serialFlashTarget(const DeviceService *service)
{
    if (!service)
        return {};
    // Filled by position, so the order has to stay that of SerialFlashTarget's fields.
    return {true, service->isConnected(), service->capabilities().firmware == FirmwareRoute::Usb,
            service->isInUpdateMode()};
}

void SerialFlashSession::chooseMode()
{
    // The window's Keldor mode writes over the device's own USB link.
    const bool keldor = m_service && m_service->capabilities().firmware == FirmwareRoute::Usb;
    // Compared before m_keldorMode is overwritten below, because the loaded image was checked for
    // the old mode.
    if (keldor != m_keldorMode && !m_flashing)
        dropImage();
    m_keldorMode = keldor;
    showBlocker(true);
    emit changed();
}

void SerialFlashSession::browse()
{
    if (!m_prompts)
        return;
    const QString path =
        m_prompts->openFileName(UiText::translated(QStringLiteral("Choose firmware")), QString(), modeTexts().filter);
    // A cancelled choice, like a file that does not open, leaves the image loaded before in place;
    // a file that fails its check drops it.
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        emit logLine(uiTrArgs(QStringLiteral("Cannot open {0}"), {path}));
        return;
    }
    // Never more than the firmware area and one byte: a longer file is
    // refused by its size, not cut to fit.
    const QByteArray bytes = file.read(serialFlashReadLimit);
    QString error;
    bool valid;
    if (m_keldorMode) {
        // The image is checked against the device open at this moment. Revision and variant are
        // cut to their low byte, so a revision of 0x0102 is checked as 0x02.
        const DeviceInfo info = m_service ? m_service->deviceInfo() : DeviceInfo();
        const bool mismatch = m_service && m_service->protocolMismatch().has_value();
        // The validator's texts are English and shown as they are.
        valid = validateKeldorFirmware(bytes, quint8(info.hardwareRevision & 0xFF), quint8(info.variant & 0xFF), &error,
                                       mismatch);
    } else {
        error = orvaneImageError(bytes.size());
        valid = error.isEmpty();
        error = uiTr(error);
    }
    if (!valid) {
        dropImage();
        emit logLine(error);
        emit changed();
        return;
    }
    m_image = bytes;
    m_imagePath = path;
    emit logLine(
        uiTrArgs(QStringLiteral("{0} ({1} bytes)"), {QFileInfo(path).fileName(), QString::number(bytes.size())}));
    showBlocker(false);
    emit changed();
}

void SerialFlashSession::flash()
{
    if (!serialFlashMayStart(m_keldorMode, !m_image.isEmpty(), m_flashing, serialFlashTarget(m_service)))
        return;
    if (m_keldorMode) {
        const bool yes = m_prompts
            && m_prompts->askYesNo(UiText::translated(modeTexts().title),
                                   UiText::translated(QStringLiteral("Flash this firmware to the connected Keldor?")));
        // The question waits in an event loop of its own: the device may have
        // gone meanwhile.
        if (!yes || !serialFlashMayStart(m_keldorMode, !m_image.isEmpty(), m_flashing, serialFlashTarget(m_service)))
            return;
    }
    // Raised before any signal or request goes out: listeners of changed() already see a running
    // flash, and onProgress() and onFinished() ignore reports while it is down.
    m_flashing = true;
    emit progressChanged(0);
    emit logLine(uiTrArgs(QStringLiteral("Flashing {0} ({1} bytes)..."),
                          {QFileInfo(m_imagePath).fileName(), QString::number(m_image.size())}));
    emit changed();
    m_service->requestFlash(m_image);
}

void SerialFlashSession::onProgress(int percent)
{
    if (!m_flashing)
        return;
    emit progressChanged(percent);
    setStatus(serialFlashProgressText(percent), false);
}

void SerialFlashSession::onFinished(bool ok, const QString &error)
{
    // Only the flash this window asked for.
    if (!m_flashing)
        return;
    // Cleared before changed() goes out, so that flashEnabled() and mayClose() answer for a flash
    // that is over. The image stays loaded, after a failure as after a success.
    m_flashing = false;
    UiText text;
    if (ok) {
        emit progressChanged(100);
        text = UiText::translated(QStringLiteral("Firmware flashed. The device is restarting..."));
    } else {
        text = UiText::translated(QStringLiteral("Flash failed: {0}"), {error});
    }
    setStatus(text, false);
    emit logLine(uiTrText(text));
    emit changed();
}

void SerialFlashSession::onDeviceChanged()
{
    // Not forced, so a result stays readable: when the device closes to restart after a success,
    // "Firmware flashed" is not replaced by a blocker text.
    showBlocker(false);
    emit changed();
}

void SerialFlashSession::showBlocker(bool force)
{
    // Keldor mode and a running flash count as having no blocker. A blocker still on show is then
    // cleared below, while a progress or result text is left alone.
    const QString blocker = m_keldorMode || m_flashing ? QString() : orvaneFlashBlocker(serialFlashTarget(m_service));
    if (!blocker.isEmpty()) {
        if (force || m_status.isEmpty() || m_statusIsBlocker)
            setStatus(UiText::translated(blocker), true);
    } else if (m_statusIsBlocker) {
        setStatus(UiText(), false);
    }
}

void SerialFlashSession::setStatus(const UiText &text, bool isBlocker)
{
    // Set before the early return: the same text may come back in the other role, and
    // showBlocker() decides by the role of the latest call.
    m_statusIsBlocker = isBlocker;
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(m_status);
}

void SerialFlashSession::dropImage()
{
    m_image.clear();
    m_imagePath.clear();
}
