// The steps of program start-up around the main window: the application's
// names (which key every per-user setting), the window icon, the saved theme
// and language, and the queued start-up calls on the window. GUI thread.
#pragma once

#include "i18n/uitext.h"

#include <QIcon>
#include <QStringList>

class QApplication;
class QObject;
class QSettings;
class SpinWheelGuard;

// "Pelorix", or "Pelorix-" followed by the profile exactly as given.
QString applicationNameFor(const QString &profile);
// Application name (from PELORIX_PROFILE), organisation and version.
void setApplicationIdentity();
// The seven compiled-in window icon sizes.
QIcon pelorixWindowIcon();
void applySavedTheme(const QSettings &settings);
void applySavedLanguage(const QSettings &settings);
// Everything before the main window is built: identity, icon, the settings
// file checked (a damaged one replaced by its last good copy), saved theme and
// language (so every widget starts in them) and the application-wide wheel
// guard. Returns what the check has to tell the user, or an empty text.
UiText prepareApplication(QApplication &app, SpinWheelGuard &guard);
// Slots to invoke once the event loop runs, in order.
QStringList startupSlotNames(const QStringList &arguments, const QString &autoConnectValue);
// Queues each slot by name; a slot the window lacks is logged and skipped.
void queueStartupCalls(QObject *window, const QStringList &slotNames);
