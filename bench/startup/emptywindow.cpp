// The reference of the start-up bench: a process that shows one empty Qt
// window, and reports when it is shown.
#include "shown.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    // Runs once the show and the work it queued have been handled.
    QTimer::singleShot(0, &window, [&] {
        std::printf("main %.1f\n", sinceMain.nsecsElapsed() / 1e6);
        startupbench::reportShown();
        window.close();
    });
    return app.exec();
}
