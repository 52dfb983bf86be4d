/*
 * Prepares the application before the window exists, then shows the window, reports any settings
 * note and passes on the start-up slot names before the event loop begins.
 */
#include "app/mainwindow.h"
#include "app/startup.h"
#include "ui/spinwheelguard.h"
#include "workflow/windowmodels.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SpinWheelGuard guard;
    const UiText settingsNote = prepareApplication(app, guard);

    MainWindow window;
    window.show();
    window.models().session.reportFileProblem(settingsNote);
    queueStartupCalls(&window,
                      startupSlotNames(QCoreApplication::arguments(), qEnvironmentVariable("PELORIX_AUTOCONNECT")));
    return app.exec();
}
