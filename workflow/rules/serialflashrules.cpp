/*
 * Decides what the serial flash window says and allows in its two modes, Keldor and Orvane
 * bootloader. serialFlashEnabled tells whether flashing is offered, and serialFlashMayStart puts
 * stricter questions to the target for the start itself.
 */
#include "workflow/rules/serialflashrules.h"

#include "i18n/uitr.h"

SerialFlashModeTexts serialFlashModeTexts(bool keldorMode)
{
    if (keldorMode)
        return {QStringLiteral("Keldor firmware update"), QStringLiteral("Choose a Keldor firmware image (.vnafw)."),
                QStringLiteral("Keldor firmware (*.vnafw)")};
    return {QStringLiteral("Firmware update (bootloader)"),
            QStringLiteral("The device is in bootloader (DFU) mode. Choose the Orvane firmware (.bin) and flash it."),
            QStringLiteral("Firmware (*.bin);;All files (*)")};
}

QString orvaneFlashBlocker(const SerialFlashTarget &target)
{
    if (!target.service || !target.connected || !target.updateMode || target.keldorOpen)
        return QStringLiteral("Flash is not possible: no device is connected in bootloader mode.");
    return QString();
}

bool serialFlashEnabled(bool keldorMode, bool imageLoaded, bool flashing, const SerialFlashTarget &target)
{
    if (!imageLoaded || flashing)
        return false;
    // In Keldor mode an image and no running flash are enough here; service and connection are
    // tested by serialFlashMayStart.
    return keldorMode || orvaneFlashBlocker(target).isEmpty();
}

bool serialFlashMayStart(bool keldorMode, bool imageLoaded, bool flashing, const SerialFlashTarget &target)
{
    // The open device must fit the mode: Keldor mode needs keldorOpen set, bootloader mode needs
    // it clear and updateMode set as well.
    if (!target.service || !imageLoaded || flashing || !target.connected || target.keldorOpen != keldorMode)
        return false;
    return keldorMode || target.updateMode;
}

QString orvaneImageError(qint64 size)
{
    // A file of exactly the limit passes.
    if (size > serialFlashImageLimit)
        return QStringLiteral("The Orvane firmware file exceeds the 1 MiB firmware area.");
    return QString();
}

bool serialFlashMayClose(bool flashing, bool keldorMode)
{
    // Of the four combinations only a running flash in Keldor mode refuses the close.
    return !(flashing && keldorMode);
}

UiText serialFlashProgressText(int percent)
{
    // Only the word goes through translation; 42 gives that word, two spaces and "42%".
    return UiText::joined(
        {UiText::translated(QStringLiteral("Flashing")), UiText::verbatim(QString::number(percent) + QLatin1Char('%'))},
        QStringLiteral("  "));
}

SerialFlashWindowOpening serialFlashWindowOpening(const SerialFlashTarget &target)
{
    return {target.keldorOpen, target.keldorOpen};
}
