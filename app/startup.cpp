/*
 * Prepares the application-wide state that widgets are built on, then queues named calls on the
 * main window. prepareApplication depends on its order: the names come first because QSettings
 * finds its file by them, then that file is checked, then theme and language are read from it.
 * startupSlotNames turns the arguments and the auto-connect value into slot names, which
 * queueStartupCalls posts to the window.
 */
#include "app/startup.h"

#include "core/logsink.h"
#include "core/version.h"
#include "i18n/uitr.h"
#include "platform/fontconfigload.h"
#include "ui/spinwheelguard.h"
#include "ui/theme.h"
#include "workflow/storage/settingsfile.h"

#include <QApplication>
#include <QIconEngine>
#include <QMetaObject>
#include <QSettings>

// Outside any namespace, as the resource initialiser requires.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

const int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The window icon whose PNGs are read the first time a size of it is
// wanted: reading all seven (and finding the image format plugins) would
// otherwise come before the first window, where a window system that shows
// no window icon never needs them.
class WindowIconEngine : public QIconEngine {
public:
    // The copy starts empty and loads its images itself when they are first needed.
    QIconEngine *clone() const override { return new WindowIconEngine; }
    QString key() const override { return QStringLiteral("PelorixWindowIcon"); }
    // Answered without loading the images.
    bool isNull() override { return false; }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        // Files are added for Normal and Off only, so that case is answered from the size list
        // without loading; any other goes to the real icon.
        if (mode != QIcon::Normal || state != QIcon::Off)
            return icon().availableSizes(mode, state);
        QList<QSize> sizes;
        for (int n : iconSizes)
            sizes.append(QSize(n, n));
        return sizes;
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

private:
    const QIcon &icon()
    {
        // The icon stays null until its first file is added, which makes it the mark for loading
        // once. The resources must be registered before the paths are used.
        if (m_icon.isNull()) {
            initIconResources();
            for (int n : iconSizes)
                m_icon.addFile(QStringLiteral(":/icons/pelorix-%1.png").arg(n), QSize(n, n), QIcon::Normal, QIcon::Off);
        }
        return m_icon;
    }

    QIcon m_icon;
};

} // namespace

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
    return QIcon(new WindowIconEngine);
}

void applySavedTheme(const QSettings &settings)
{
    // A missing key reads as "auto", which is passed on like a saved choice.
    setUiTheme(uiThemeFromName(settings.value(QStringLiteral("ui/theme"), QStringLiteral("auto")).toString()));
}

void applySavedLanguage(const QSettings &settings)
{
    setUiLanguageId(uiLanguageForChoice(settings.value(QStringLiteral("ui/lang"), QStringLiteral("auto")).toString()));
}

UiText prepareApplication(QApplication &app, SpinWheelGuard &guard)
{
    // Read while the window's models, menus and header are built.
    startFontConfigurationLoad();
    setApplicationIdentity();
    QGuiApplication::setWindowIcon(pelorixWindowIcon());
    const UiText settingsNote = SettingsFile::recoverAtStart(QSettings().fileName());
    // Opened after the check, so the theme and language come from the file as the check left it.
    QSettings settings;
    applySavedTheme(settings);
    applySavedLanguage(settings);
    // Installing a filter does not transfer ownership: the caller must keep the guard alive for as
    // long as it is to filter.
    app.installEventFilter(&guard);
    return settingsNote;
}

QStringList startupSlotNames(const QStringList &arguments, const QString &autoConnectValue)
{
    // "--sim" and "--run" with a blank auto-connect value give connectSimulator, sweepOnce,
    // armContinuous, in that order.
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
        // The lookup needs the signature with its parentheses, while invokeMethod takes the bare
        // name. Only slots callable without arguments are found.
        if (window->metaObject()->indexOfSlot(slot + "()") < 0) {
            logMessage(LogLevel::Warning, QStringLiteral("Start-up: %1 is not available in this build").arg(name));
            continue;
        }
        // Queued calls to one object run in the order they were posted, so connectSimulator starts
        // before sweepOnce.
        QMetaObject::invokeMethod(window, slot.constData(), Qt::QueuedConnection);
    }
}
