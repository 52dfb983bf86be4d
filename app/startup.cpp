#include "app/startup.h"

#include "app/ui/spinwheelguard.h"
#include "app/ui/theme.h"
#include "core/logsink.h"
#include "core/version.h"
#include "i18n/uitr.h"

#include <QApplication>
#include <QMetaObject>
#include <QSettings>

// Outside any namespace, as the resource initialiser requires.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {
const int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};
}

QString applicationNameFor(const QString &profile)
{
    return profile.isEmpty() ? QStringLiteral("Pelorix") : QStringLiteral("Pelorix-") + profile;
}

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(applicationNameFor(qEnvironmentVariable("PELORIX_PROFILE")));
    QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELORIX_VERSION));
}

QIcon pelorixWindowIcon()
{
    initIconResources();
    QIcon icon;
    for (int n : iconSizes)
        icon.addFile(QStringLiteral(":/icons/pelorix-%1.png").arg(n), QSize(n, n), QIcon::Normal, QIcon::Off);
    return icon;
}

void applySavedTheme(const QSettings &settings)
{
    setUiTheme(uiThemeFromName(settings.value(QStringLiteral("ui/theme"), QStringLiteral("auto")).toString()));
}

void applySavedLanguage(const QSettings &settings)
{
    setUiLanguageId(uiLanguageForChoice(settings.value(QStringLiteral("ui/lang"), QStringLiteral("auto")).toString()));
}

void prepareApplication(QApplication &app, SpinWheelGuard &guard)
{
    setApplicationIdentity();
    QGuiApplication::setWindowIcon(pelorixWindowIcon());
    QSettings settings;
    applySavedTheme(settings);
    applySavedLanguage(settings);
    app.installEventFilter(&guard);
}

QStringList startupSlotNames(const QStringList &arguments, const QString &autoConnectValue)
{
    QStringList names;
    if (arguments.contains(QStringLiteral("--sim")))
        names << QStringLiteral("connectSimulator") << QStringLiteral("sweepOnce");
    if (arguments.contains(QStringLiteral("--run")))
        names << QStringLiteral("armContinuous");
    if (!autoConnectValue.trimmed().isEmpty())
        names << QStringLiteral("autoConnect");
    return names;
}

void queueStartupCalls(QObject *window, const QStringList &slotNames)
{
    for (const QString &name : slotNames) {
        const QByteArray slot = name.toLatin1();
        if (window->metaObject()->indexOfSlot(slot + "()") < 0) {
            logMessage(LogLevel::Warning, QStringLiteral("Start-up: %1 is not available in this build").arg(name));
            continue;
        }
        QMetaObject::invokeMethod(window, slot.constData(), Qt::QueuedConnection);
    }
}
