// The decisions and texts of the serial flash window: its two modes (a Keldor
// image for the connected Keldor, or a raw image for an Orvane in its
// bootloader), when Flash may be pressed and why not, the image size limit
// and closing during a flash. Pure functions, any thread.
#pragma once

#include "i18n/uitext.h"

#include <QString>

// The firmware area a serial flash may fill. One byte more is read, so that a
// longer file is seen as too long rather than cut to fit.
constexpr qint64 serialFlashImageLimit = 1048576;
constexpr qint64 serialFlashReadLimit = serialFlashImageLimit + 1;

// Title and instructions are English keys for the translation lookup; the
// file filter is never translated.
struct SerialFlashModeTexts {
    QString title;
    QString instructions;
    QString filter;
};
SerialFlashModeTexts serialFlashModeTexts(bool keldorMode);

// What the window reads from the device service when it decides.
struct SerialFlashTarget {
    bool service = false; // a service was given at all
    bool connected = false;
    bool keldorOpen = false;
    bool updateMode = false; // the open device runs its bootloader
};

// Why the Orvane bootloader mode cannot flash now (English); empty when a
// device in its bootloader is there to take the image.
QString orvaneFlashBlocker(const SerialFlashTarget &target);
// Flash is enabled with an image loaded and no flash running; the Orvane
// mode also needs a device in its bootloader.
bool serialFlashEnabled(bool keldorMode, bool imageLoaded, bool flashing, const SerialFlashTarget &target);
// Whether a press of Flash may hand the image over: the mode still matches
// the service and the service can take it.
bool serialFlashMayStart(bool keldorMode, bool imageLoaded, bool flashing, const SerialFlashTarget &target);
// The refusal of an Orvane image of that many bytes (English); empty when it
// fits the firmware area.
QString orvaneImageError(qint64 size);
// How the window opens over the main window. The Device page's Keldor
// firmware button opens it only while a Keldor is open (a device that needs
// it otherwise asks for it itself), and it is modal while a Keldor is open:
// the analyser must not be used during its update.
struct SerialFlashWindowOpening {
    bool fromButton = false;
    bool modal = false;
};
SerialFlashWindowOpening serialFlashWindowOpening(const SerialFlashTarget &target);
// A Keldor flash must not be left unattended; an Orvane flash may.
bool serialFlashMayClose(bool flashing, bool keldorMode);
// "Flashing  <percent>%", for the view to translate.
UiText serialFlashProgressText(int percent);
