/*
 * Shows a captured screen in a modal dialog and writes it to a PNG file that the user picks. The
 * save button leads to saveDeviceScreenshot, which asks for the path, ends quietly when none is
 * given, warns when the write fails and logs a success.
 */
#include "app/devicescreenshotdialog.h"

#include "charts/pngfile.h"
#include "core/logsink.h"
#include "i18n/uitr.h"
#include "workflow/models/devicesettings.h"
#include "workflow/rules/userprompts.h"

#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int rgbBytesPerPixel = 3;

UiText saveTitle()
{
    return UiText::translated(QStringLiteral("Save screenshot"));
}

} // namespace

QImage screenshotImage(const Screenshot &shot)
{
    if (!screenshotComplete(shot))
        return QImage();
    // The rows are packed without padding, so their length is given: a width of 101 makes 303
    // bytes, where QImage would otherwise expect rows aligned to 4 bytes.
    return QImage(reinterpret_cast<const uchar *>(shot.pixels.constData()), shot.width, shot.height,
                  qsizetype(shot.width) * rgbBytesPerPixel, QImage::Format_RGB888);
}

bool saveScreenshotPng(const QImage &image, const QString &path, QString *error)
{
    return savePngFile(image, path, error);
}

// The image is built from m_shot, not from the argument, so that its bytes live as long as the
// dialog. This needs m_shot declared before m_image in the class.
DeviceScreenshotDialog::DeviceScreenshotDialog(const Screenshot &shot, UserPrompts *prompts, QWidget *parent)
    : QDialog(parent),
      m_shot(shot),
      m_image(screenshotImage(m_shot)),
      m_prompts(prompts)
{
    setWindowTitle(QStringLiteral("Device screenshot"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(m_image));
    layout->addWidget(picture);
    m_saveButton = new QPushButton(QStringLiteral("Save PNG..."), this);
    m_saveButton->setAutoDefault(false);
    layout->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &DeviceScreenshotDialog::saveDeviceScreenshot);
}

void DeviceScreenshotDialog::saveDeviceScreenshot()
{
    if (!m_prompts)
        return;
    const QString path =
        m_prompts->saveFileName(saveTitle(), QStringLiteral("screenshot.png"), QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveScreenshotPng(m_image, path, &error)) {
        m_prompts->warn(saveTitle(), UiText::verbatim(error));
        return;
    }
    logMessage(LogLevel::Info, QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(path)));
}
