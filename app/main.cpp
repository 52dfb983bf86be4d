#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/ui/spinwheelguard.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    const QIcon icon = pelorixWindowIcon();
    QGuiApplication::setWindowIcon(icon);
    // Theme and language come before any window, so every widget starts in them.
    QSettings settings;
    applySavedTheme(settings);
    applySavedLanguage(settings);
    SpinWheelGuard guard;
    app.installEventFilter(&guard);

    MainWindow window;
    window.show();
    queueStartupCalls(&window, startupSlotNames(QCoreApplication::arguments(),
                                                qEnvironmentVariable("PELORIX_AUTOCONNECT")));
    return app.exec();
}
