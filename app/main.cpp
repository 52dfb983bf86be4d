#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/ui/spinwheelguard.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SpinWheelGuard guard;
    prepareApplication(app, guard);

    MainWindow window;
    window.show();
    queueStartupCalls(&window,
                      startupSlotNames(QCoreApplication::arguments(), qEnvironmentVariable("PELORIX_AUTOCONNECT")));
    return app.exec();
}
