/*
 * Builds real main windows, drives them with clicks, keys, mouse events and model calls, and
 * checks what the widgets show, from the header and the side rail to the log, the page windows and
 * the saved session. WindowParts shortens the way to the inner widgets. The tests share the stored
 * settings, which init empties; the restore tests fill them before they build a window. What
 * arrives through the event loop is awaited with QTRY checks instead of being compared at once.
 * The rules for page positions and the rail's width are also tested as plain functions with worked
 * numbers.
 */
#include "app/chartgrid.h"
#include "app/dialogs/firmwaredialog.h"
#include "app/dialogs/serialflashdialog.h"
#include "app/headerbar.h"
#include "app/layouticon.h"
#include "app/mainwindow.h"
#include "app/pages/calibratepage.h"
#include "app/pages/devicepage.h"
#include "app/pages/displaypage.h"
#include "app/pages/stimuluspage.h"
#include "app/railgeometry.h"
#include "app/readoutpanels.h"
#include "app/sidepanel.h"
#include "app/windowpages.h"
#include "charts/chartpane.h"
#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "tests/support/queuedsignalspy.h"
#include "tests/support/shownstatus.h"
#include "ui/panelhost.h"
#include "ui/tabbutton.h"
#include "ui/windowframeoverlay.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <qcustomplot.h>

// The window's parts, reached through its public accessors.
class WindowParts {
public:
    // Keeps a reference only, so the window has to outlive this object. The accessors ask the
    // window anew at each call and store nothing.
    explicit WindowParts(MainWindow &w) : w(w) {}
    MainWindow &w;

    DeviceService *service() const { return w.deviceService(); }
    HeaderBar *header() const { return w.headerBar(); }
    QLabel *state() const { return w.headerBar()->stateLabel(); }
    PanelHost *markers() const { return w.readoutPanels()->markersPanel(); }
    PanelHost *analysis() const { return w.readoutPanels()->analysisPanel(); }
    PanelHost *log() const { return w.readoutPanels()->logPanel(); }
    QPlainTextEdit *logView() const { return w.readoutPanels()->logView(); }
    QSplitter *readoutSplit() const { return w.readoutPanels()->readoutSplit(); }
    QAction *showLogAction() const { return w.showLogAction(); }
    // Each header widget is paired with its action. The fitting test reads visibility from the
    // action.
    QList<QPair<QWidget *, QAction *>> fitOrder() const { return w.headerBar()->headerFitOrder(); }
    QAction *simulatorAction() const { return w.headerBar()->simulatorAction(); }
    SidePanel *rail() const { return w.sidePanel(); }
    const QList<SidePanel::Page> &pages() const { return w.sidePanel()->pages(); }
    bool dragging() const { return w.headerBar()->headerDragging(); }
    QRect normalRect() const { return w.normalWindowRect(); }
    bool debouncePending() const { return w.models().session.debouncePending(); }
    WindowFrameOverlay *overlay() const { return w.frameOverlay(); }
    bool maximizeOnShow() const { return w.maximizeOnShow(); }
    // The slot of the chart that fills the grid, or -1 when none does.
    int maximizedSlot() const { return w.chartGrid()->maximizedSlot(); }
    QList<ChartPane *> panes() const { return w.chartGrid()->chartPanes(); }
    // The id has to be one of PanelPageId's values, because the page found is used without a
    // check.
    QDialog *page(int id) const { return w.sidePanel()->page(id)->window; }
    TabButton *railButton(int id) const { return w.sidePanel()->page(id)->button; }
};

namespace {

// Delivers the event straight to the target, so its handler has run when this returns. The local
// position is fixed at (4, 4) and only the global one varies. In a move no button changes, so
// button is NoButton while buttons holds the one kept down; in a release it is the other way
// round.
void sendMouse(QObject *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(4, 4), QPointF(4, 4), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// How many connections a signal of any object has: the wiring check below
// needs it, and Qt offers it to the object's own class only.
struct ConnectionCount : QObject {
    static int of(const QObject *object, const char *signal)
    {
        // receivers is a protected member of QObject. Named through the derived struct it may be
        // used, and the resulting pointer has the type of a QObject member, so it can be called on
        // any object.
        int (QObject::*receivers)(const char *) const = &ConnectionCount::receivers;
        return (object->*receivers)(signal);
    }
};

// One connected signal is enough, since a control may be handled through any of several. The names
// have to be written with SIGNAL(), the form that receivers expects.
bool wired(const QObject *object, std::initializer_list<const char *> signalNames)
{
    for (const char *name : signalNames) {
        if (ConnectionCount::of(object, name) > 0)
            return true;
    }
    return false;
}

// Events are processed once more after the window is exposed, so that work queued by the show is
// done before a test looks at sizes.
void showWindow(MainWindow &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Windows save their session into these settings. Without the clearing, a panel left floating
    // or a rectangle stored by one test would shape the window of the next.
    void init() { QSettings().clear(); }
    // Takes away the sink through which messages reached the test's window, which is gone by now.
    void cleanup() { setLogSink({}); }

    void shellObjectsAndTexts()
    {
        MainWindow w;
        WindowParts a(w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Pelorix"));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(a.header()->objectName(), QStringLiteral("headerBar"));
        QCOMPARE(a.state()->text(), QStringLiteral("Not connected"));
        QCOMPARE(w.findChild<QToolButton *>(QStringLiteral("logoBtn"))->text(), QStringLiteral("Pelorix"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("headerBadge"))->text(), QStringLiteral("Not calibrated"));
        QCOMPARE(w.findChild<QPushButton *>(QStringLiteral("primaryBtn"))->text(), QStringLiteral("Connect"));
        QCOMPARE(w.findChild<QToolButton *>(QStringLiteral("headerMenuBtn"))->text(), QStringLiteral("\u2630"));
        QCOMPARE(w.findChild<QToolButton *>(QStringLiteral("winClose"))->text(), QStringLiteral("\u2715"));
        // The close button has a name of its own, so only the two other window buttons are
        // counted.
        QCOMPARE(w.findChildren<QToolButton *>(QStringLiteral("winBtn")).size(), 2);
        // Several header combos may share this name; the first one found is the theme choice.
        auto *theme = w.findChildren<QComboBox *>(QStringLiteral("headerCombo")).value(0);
        QCOMPARE(theme->count(), 3);
        QCOMPARE(theme->itemData(2).toString(), QStringLiteral("dark"));
        QCOMPARE(theme->itemText(0), QStringLiteral("Auto theme"));

        QMenu *menu = w.findChild<QToolButton *>(QStringLiteral("headerMenuBtn"))->menu();
        QStringList titles;
        for (QAction *action : menu->actions())
            titles << action->text();
        QCOMPARE(titles, QStringList({"&File", "&Device", "&View", "&Help"}));
        QCOMPARE(a.showLogAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));

        QVERIFY(w.findChild<QSplitter *>(QStringLiteral("chartSplit")));
        QCOMPARE(a.readoutSplit()->objectName(), QStringLiteral("readoutSplit"));
        QCOMPARE(a.logView()->objectName(), QStringLiteral("logView"));
        QCOMPARE(a.logView()->document()->maximumBlockCount(), 5000);
        auto *measure = w.findChild<QPlainTextEdit *>(QStringLiteral("measureView"));
        QCOMPARE(measure->toPlainText(), QStringLiteral("No sweep data yet."));
        QCOMPARE(a.markers()->findChild<QLabel *>(QStringLiteral("panelBarTitle"))->text(), QStringLiteral("Markers"));
        QCOMPARE(a.analysis()->findChild<QLabel *>(QStringLiteral("panelBarTitle"))->text(),
                 QStringLiteral("Analysis"));
        QCOMPARE(a.log()->findChild<QLabel *>(QStringLiteral("panelBarTitle"))->text(), QStringLiteral("Log"));
        // The window has not been shown, so isVisible would be false for every child. isHidden
        // tells whether the panel itself is hidden.
        QVERIFY(a.log()->isHidden());
        QCOMPARE(a.overlay()->objectName(), QStringLiteral("windowFrame"));
    }

    // Two threads log at the same time and the main thread adds two lines afterwards. The order
    // between the threads is free, but the lines of each thread have to keep theirs.
    void logLinesFromAnyThreadInOrder()
    {
        MainWindow w;
        WindowParts a(w);
        constexpr int perThread = 50;
        QList<QThread *> threads;
        for (int t = 0; t < 2; ++t) {
            // The thread number is captured by value because the loop variable changes while the
            // thread runs.
            threads << QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    logMessage(LogLevel::Info, QStringLiteral("t%1 line %2").arg(t).arg(i));
            });
            threads.last()->start();
        }
        for (QThread *t : threads) {
            // A QThread must not be destroyed while it runs. The wait also makes sure that the two
            // lines logged below come last.
            QVERIFY(t->wait(5000));
            delete t;
        }
        // The text holds a tag and a place marker on purpose: both have to appear as written,
        // neither read as HTML nor filled in.
        logMessage(LogLevel::Warning, QStringLiteral("<b>bold</b> %1"));
        // The level is a bare number cast to the type; the line is expected with the INF mark.
        logMessage(LogLevel(9), QStringLiteral("odd level"));
        // 2 x 50 + 2 = 102 lines, one block each. An empty document already has one block, which
        // the first line has to use, or the count would be 103. Lines from other threads may still
        // be on their way, hence the repeated check.
        QTRY_COMPARE(a.logView()->document()->blockCount(), 2 * perThread + 2);
        const QStringList lines = a.logView()->toPlainText().split(QLatin1Char('\n'));
        for (int t = 0; t < 2; ++t) {
            int last = -1;
            for (const QString &line : lines) {
                const QString prefix = QStringLiteral("INF t%1 line ").arg(t);
                const int at = line.indexOf(prefix);
                if (at < 0)
                    continue;
                const int n = line.mid(at + prefix.size()).toInt();
                // The numbers of a thread have to run 0, 1, 2 and so on, so a lost, doubled or
                // swapped line shows up here.
                QCOMPARE(n, last + 1);
                last = n;
            }
            // Catches lines missing at the end, which the step check above cannot see: the last
            // number has to be 49.
            QCOMPARE(last, perThread - 1);
        }
        QVERIFY(lines.at(lines.size() - 2).endsWith(QStringLiteral("WRN <b>bold</b> %1")));
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d INF odd level$")).match(lines.last()).hasMatch());
        // The colours are not part of the plain text, so they are looked for in the HTML form. The
        // escaped tag there shows that the message went in as text.
        const QString html = a.logView()->document()->toHtml();
        QVERIFY(html.contains(QStringLiteral("#ffcc66")));
        QVERIFY(html.contains(QStringLiteral("#c8c8ce")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;")));
    }

    void logKeepsLast5000Lines()
    {
        MainWindow w;
        WindowParts a(w);
        // Lines n0 to n5002 are 3 more than the limit of 5000, so n0, n1 and n2 drop out and n3
        // becomes the first. appendLog is called directly, so there is nothing to wait for.
        for (int i = 0; i < 5003; ++i)
            w.readoutPanels()->appendLog(LogLevel::Rx, QStringLiteral("n%1").arg(i));
        QCOMPARE(a.logView()->document()->blockCount(), 5000);
        QVERIFY(a.logView()->document()->firstBlock().text().endsWith(QStringLiteral("RX n3")));
    }

    void readoutExpansion()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        w.readoutPanels()->setReadoutExpansion(1);
        QVERIFY(a.markers()->isVisible());
        QVERIFY(!a.analysis()->isVisible());
        // The same request a second time undoes the first, and both panels show again.
        w.readoutPanels()->setReadoutExpansion(1);
        QVERIFY(a.analysis()->isVisible());
        QTRY_VERIFY(a.readoutSplit()->sizes().value(1) > 0);
        const QList<int> sizes = a.readoutSplit()->sizes();
        const int width = a.readoutSplit()->width();
        // The markers take three fifths of the width: of 1000 pixels about 600, with 592 to 608
        // accepted to leave room for the splitter's handle and rounding.
        QVERIFY(qAbs(sizes[0] - width * 3 / 5) <= 8);

        a.markers()->setFloating(true);
        // With one panel floating, the expansion must not hide either of them.
        w.readoutPanels()->setReadoutExpansion(2);
        QVERIFY(a.markers()->isVisible());
        QVERIFY(a.analysis()->isVisible());
        w.readoutPanels()->redockPanels();
        QVERIFY(!a.markers()->isFloating());
    }

    // The View menu's logarithmic axis switches every plot pane.
    void viewMenuLogAxis()
    {
        MainWindow w;
        WindowParts a(w);
        QAction *logAxis = nullptr;
        const QList<QAction *> actions = w.findChildren<QAction *>();
        // The action is found by its English text, so a changed wording makes the search come back
        // empty.
        for (QAction *action : actions) {
            if (action->text() == QStringLiteral("Logarithmic frequency axis"))
                logAxis = action;
        }
        QVERIFY(logAxis);
        QVERIFY(logAxis->isEnabled());
        QVERIFY(logAxis->isCheckable());
        // The axis is set up when a sweep is drawn.
        QList<SweepPoint> sweep;
        // Eleven points from 1e8 to 1.1e9. The count starts at 1 because a logarithmic axis cannot
        // show a frequency of 0.
        for (int i = 1; i <= 11; ++i) {
            SweepPoint p;
            p.frequency = i * 1e8;
            sweep << p;
        }
        for (ChartPane *pane : a.panes())
            pane->setSweep(sweep);
        logAxis->trigger();
        int plots = 0;
        for (ChartPane *pane : a.panes()) {
            if (pane->isSmithPane())
                continue;
            ++plots;
            QCOMPARE(pane->plotWidget()->xAxis->scaleType(), QCPAxis::stLogarithmic);
        }
        // Smith panes are passed over above; without this check a window that had nothing else
        // would pass untested.
        QVERIFY(plots > 0);
        logAxis->trigger();
        for (ChartPane *pane : a.panes()) {
            if (!pane->isSmithPane())
                QCOMPARE(pane->plotWidget()->xAxis->scaleType(), QCPAxis::stLinear);
        }
    }

    void logPanelHideButtonUnchecksAction()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        a.showLogAction()->setChecked(true);
        QVERIFY(a.log()->isVisible());
        const QList<QToolButton *> buttons = a.log()->findChildren<QToolButton *>(QStringLiteral("panelBarBtn"));
        // The buttons of the panel's bar share one object name, so the hide button is told apart
        // by its sign.
        for (QToolButton *b : buttons) {
            if (b->text() == QStringLiteral("\u2715"))
                b->click();
        }
        QVERIFY(!a.log()->isVisible());
        // Were the action still checked, the next Ctrl+L would only uncheck it and the panel would
        // stay away.
        QVERIFY(!a.showLogAction()->isChecked());
    }

    // Narrowing hides the items in the fixed order and stops once the bar
    // fits; widening brings them back. Without a device Sweep and Run never show.
    void headerFitting()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        const auto order = a.fitOrder();
        QCOMPARE(order.size(), 10);
        // The information label (empty), Sweep and Run (no device) stay hidden
        // whatever the width; the others hide in order.
        auto counted = [](int i) { return i != 0 && i != 6 && i != 7; };
        auto hiddenCount = [&] {
            int hidden = 0;
            for (int i = 0; i < order.size(); ++i)
                hidden += counted(i) && !order[i].second->isVisible();
            return hidden;
        };
        // Starts below zero so that the first width passes even when it hides nothing.
        int lastHidden = -1;
        // The widths fall step by step. Below the window's minimum width the real width stops
        // shrinking, so neighbouring steps can give the same result; the number of hidden items
        // therefore may stay equal but never drop.
        for (int width : {1600, 900, 700, 560, 420, 300}) {
            // The rail is fitted after each resize and the minimum width
            // follows it: asked again, the window settles on the wider of the
            // two once the rail has.
            QTRY_VERIFY((w.resize(width, 700), w.width() == qMax(width, w.minimumWidth())));
            // Called directly so that the fit is done before the items are read.
            w.fitHeaderBar();
            // Once a visible item is met, each later counted one has to be visible too. Hidden,
            // hidden, visible, visible passes; visible, hidden fails, because an item later in the
            // order went first.
            bool seenVisible = false;
            for (int i = 0; i < order.size(); ++i) {
                if (!counted(i))
                    continue;
                if (order[i].second->isVisible())
                    seenVisible = true;
                else
                    QVERIFY2(!seenVisible, qPrintable(QStringLiteral("width %1 item %2").arg(width).arg(i)));
            }
            QVERIFY(a.simulatorAction()->isVisible());
            QVERIFY(!order[0].second->isVisible());
            QVERIFY(!order[6].second->isVisible());
            QVERIFY(!order[7].second->isVisible());
            const int hidden = hiddenCount();
            QVERIFY(hidden >= lastHidden);
            lastHidden = hidden;
        }
        // Shows that the narrow widths did hide something; otherwise the order check would have
        // had nothing to judge.
        QVERIFY(lastHidden > 0);
        w.resize(1600, 700);
        w.fitHeaderBar();
        QCOMPARE(hiddenCount(), 0);
    }

    void headerDragAndMaximise()
    {
        MainWindow w;
        WindowParts a(w);
        w.setGeometry(100, 100, 1000, 700);
        showWindow(w);
        const QPoint start = w.frameGeometry().topLeft();
        // The drag starts on the state label and not on the bar itself, so this also checks that a
        // press on the label moves the window.
        const QPoint grab = a.state()->mapToGlobal(QPoint(4, 4));
        sendMouse(a.state(), QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(a.dragging());
        sendMouse(a.state(), QEvent::MouseMove, grab + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        // The window moves by exactly as much as the pointer, from its place at the press. The
        // window system may apply the move late, hence the wait.
        QTRY_COMPARE(w.frameGeometry().topLeft(), start + QPoint(30, 20));
        sendMouse(a.state(), QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!a.dragging());

        // Only the left button drags.
        sendMouse(a.header(), QEvent::MouseButtonPress, grab, Qt::RightButton, Qt::RightButton);
        QVERIFY(!a.dragging());

        sendMouse(a.header(), QEvent::MouseButtonDblClick, grab, Qt::LeftButton, Qt::LeftButton);
        QTRY_VERIFY(w.isMaximized());
        QTRY_VERIFY(!a.overlay()->isVisible());
        // While maximised, a press starts no drag and a move leaves the window where it is,
        // although the events are the same as above.
        const QPoint maxPos = w.pos();
        sendMouse(a.state(), QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!a.dragging());
        sendMouse(a.state(), QEvent::MouseMove, grab + QPoint(50, 50), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(w.pos(), maxPos);
        sendMouse(a.state(), QEvent::MouseButtonRelease, grab, Qt::LeftButton, Qt::NoButton);
        sendMouse(a.header(), QEvent::MouseButtonDblClick, grab, Qt::LeftButton, Qt::LeftButton);
        QTRY_VERIFY(!w.isMaximized());
        QTRY_VERIFY(a.overlay()->isVisible());
    }

    void normalRectangleMemory()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        w.setGeometry(100, 100, 900, 600);
        QTRY_COMPARE(a.normalRect(), QRect(100, 100, 900, 600));
        // A maximised window never replaces the normal rectangle.
        w.showMaximized();
        QTRY_VERIFY(w.isMaximized());
        // Resize and move events that arrive late are let in first, since they are what could
        // overwrite the remembered rectangle.
        QCoreApplication::processEvents();
        QCOMPARE(a.normalRect(), QRect(100, 100, 900, 600));
        w.showNormal();
        QTRY_VERIFY(!w.isMaximized());
        // A rectangle different from the first one shows that the window is followed again after
        // it has been maximised.
        w.setGeometry(120, 110, 1000, 700);
        QTRY_COMPARE(a.normalRect(), QRect(120, 110, 1000, 700));
    }

    void railOrderAndPages()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        QStringList rail;
        // The order on the rail is read from the layout. The list from pages() has another order,
        // that of creation, and both are checked.
        auto *layout = qobject_cast<QVBoxLayout *>(a.rail()->layout());
        for (int i = 0; i < layout->count(); ++i) {
            if (auto *b = qobject_cast<QPushButton *>(layout->itemAt(i)->widget()))
                rail << b->text();
        }
        QCOMPARE(rail, QStringList({"Stimulus", "Calibrate", "Display", "Markers", "Measure", "Device", "Files"}));
        // The stretch at the end takes up the spare height and keeps the buttons together at the
        // top.
        QVERIFY(layout->itemAt(layout->count() - 1)->spacerItem());
        QStringList created;
        for (const SidePanel::Page &p : a.pages())
            created << p.window->windowTitle();
        QCOMPARE(created, QStringList({"Device", "Stimulus", "Display", "Markers", "Measure", "Calibrate", "Files"}));

        QDialog *device = a.page(PanelPageId::Device);
        QDialog *files = a.page(PanelPageId::Files);
        QVERIFY(device->property("vnaChrome").toBool());
        QVERIFY(device->windowFlags() & Qt::FramelessWindowHint);
        // This button is added after the window was made, with auto-default switched on. It has to
        // be off after the page opens, so the clearing happens at opening and reaches late
        // children too.
        auto *late = new QPushButton(QStringLiteral("late"), device);
        late->setAutoDefault(true);
        a.railButton(PanelPageId::Device)->click();
        QVERIFY(device->isVisible());
        QVERIFY(a.railButton(PanelPageId::Device)->isChecked());
        QVERIFY(!late->autoDefault());
        // Placed by the window's geometry, its rail and the read-out panels
        // it shows (the rule itself: pageWindowPlacement).
        PagePlacement in;
        in.available = a.railButton(PanelPageId::Device)->screen()->availableGeometry();
        in.mainWindow = w.frameGeometry();
        in.railLeft = a.rail()->mapToGlobal(QPoint(0, 0)).x();
        in.buttonTop = a.railButton(PanelPageId::Device)->mapToGlobal(QPoint(0, 0)).y();
        in.page = device->size();
        ReadoutPanels *panels = w.readoutPanels();
        for (QWidget *panel :
             {static_cast<QWidget *>(panels->markersPanel()), static_cast<QWidget *>(panels->analysisPanel()),
              static_cast<QWidget *>(panels->logPanel())}) {
            if (panel->isVisible())
                in.readouts.append(QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size()));
        }
        // Without a visible read-out the comparison below would not test that the page keeps clear
        // of them.
        QVERIFY(!in.readouts.isEmpty());
        // The page has no system frame, so its position and size together are the whole rectangle
        // on the screen.
        const QRect pageRect(device->pos(), device->size());
        QCOMPARE(pageRect, pageWindowRect(in));
        // The open page goes with the window.
        w.move(w.pos() + QPoint(-30, -20));
        QTRY_COMPARE(device->pos(), pageRect.topLeft() + QPoint(-30, -20));
        w.move(w.pos() + QPoint(30, 20));
        QTRY_COMPARE(device->pos(), pageRect.topLeft());

        // Opening another page closes the one before, and the lit button changes with it. A second
        // click on the same button then closes the page.
        a.railButton(PanelPageId::Files)->click();
        QVERIFY(files->isVisible());
        QVERIFY(!device->isVisible());
        QVERIFY(!a.railButton(PanelPageId::Device)->isChecked());
        QVERIFY(a.railButton(PanelPageId::Files)->isChecked());

        a.railButton(PanelPageId::Files)->click();
        QVERIFY(!files->isVisible());
        for (const SidePanel::Page &p : a.pages())
            QVERIFY(!p.button->isChecked());

        // The badge opens the Calibrate page like its rail button.
        w.findChild<QPushButton *>(QStringLiteral("headerBadge"))->click();
        QVERIFY(a.page(PanelPageId::Calibrate)->isVisible());

        emit w.chartGrid()->chartPanes().first()->displayPanelRequested();
        QDialog *display = a.page(PanelPageId::Display);
        QVERIFY(display->isVisible());
        // A repeated request from a chart leaves the page open, unlike a second click on a rail
        // button.
        emit w.chartGrid()->chartPanes().first()->displayPanelRequested();
        QVERIFY(display->isVisible());
        QVERIFY(!a.page(PanelPageId::Calibrate)->isVisible());
    }

    // A page is built when first opened or asked for, and then shows what
    // its models and the window said and set before.
    void pagesBuiltLateShowTheirModels()
    {
        MainWindow w;
        showWindow(w);
        // The page windows and their buttons exist from the start; only the content is still
        // missing.
        for (const SidePanel::Page &p : w.sidePanel()->pages())
            QVERIFY(!p.content);
        WindowModels &m = w.models();
        // Attached before connecting, so the newest status text is on record to compare with a
        // page that did not exist when it was sent.
        QSignalSpy status(&m, &WindowModels::statusText);
        w.connectSimulator();
        QTRY_VERIFY_WITH_TIMEOUT(m.connection.connected(), 5000);
        QTRY_VERIFY(!m.sweep.sweepInFlight());
        // These three changes are made while no page has been built, so the pages can only learn
        // of them from the state they find.
        m.sweep.toggleContinuous(true);
        w.showLogAction()->setChecked(true);
        m.calibration.applied().setShowCalibrated(false);

        // Asking for the page builds it. The button has to be checked although the toggle came
        // earlier.
        QVERIFY(w.pages().stimulusPage()->continuousButton()->isChecked());
        DevicePage *device = w.pages().devicePage();
        QVERIFY(!status.isEmpty());
        QCOMPARE(device->statusLabel()->text(), shownText(status.last().at(0)));
        QCOMPARE(device->connectButton()->text(), QStringLiteral("Disconnect"));
        QVERIFY(device->showLogCheck()->isChecked());
        QVERIFY(!w.pages().calibratePage()->applyCalibrationBox()->isChecked());
        QVERIFY(!w.pages().displayPage()->chartSummaryLabel()->text().isEmpty());
        QCOMPARE(w.pages().displayPage()->chartSummaryLabel()->text(), w.chartGrid()->chartSummary());

        // From then on they follow.
        m.sweep.toggleContinuous(false);
        QVERIFY(!w.pages().stimulusPage()->continuousButton()->isChecked());
        w.showLogAction()->setChecked(false);
        QVERIFY(!device->showLogCheck()->isChecked());
        // Lets a sweep that is still running finish before the window is destroyed.
        QTRY_VERIFY(!m.sweep.sweepInFlight());
    }

    void pagePlacement_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("railLeft");
        QTest::addColumn<int>("buttonTop");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<QPoint>("pos");
        const QRect screen(0, 0, 1920, 1040);
        // The page ends 6 pixels to the left of the rail: 1800 - 6 - 400 = 1394. Its top is level
        // with the button.
        QTest::newRow("beside rail") << screen << 1800 << 100 << QSize(400, 560) << QPoint(1394, 100);
        // From 700 the page would reach to 1260, past the screen. QRect's bottom is the last row
        // inside, 1039, so the top becomes 1039 - 560 = 479.
        QTest::newRow("moves up") << screen << 1800 << 700 << QSize(400, 560) << QPoint(1394, 1039 - 560);
        // Here 300 - 6 - 400 = -106, which is held at the screen's left edge.
        QTest::newRow("left edge") << screen << 300 << 100 << QSize(400, 560) << QPoint(0, 100);
        // Here 1039 - 1200 = -161, which is held at 0: the top of the page stays on the screen and
        // its lower end is cut.
        QTest::newRow("too tall") << screen << 1800 << 100 << QSize(400, 1200) << QPoint(1394, 0);
    }

    void pagePlacement()
    {
        QFETCH(QRect, area);
        QFETCH(int, railLeft);
        QFETCH(int, buttonTop);
        QFETCH(QSize, page);
        QFETCH(QPoint, pos);
        QCOMPARE(pagePosition(area, railLeft, buttonTop, page), pos);
    }

    // Every number field of every page writes and reads the program's
    // decimal point, whatever the system's separator.
    void numberFieldsUseThePoint()
    {
        // A QLocale made without arguments is a copy of the current default, kept so that it can
        // be put back at the end.
        const QLocale before;
        // German writes a decimal comma. It has to be the default before the window is built,
        // because widgets take their locale when they are created.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        {
            MainWindow w;
            // The page ids run without gaps from Device to Files. The content is built for each
            // because a page has no number fields before that.
            for (int id = PanelPageId::Device; id <= PanelPageId::Files; ++id)
                w.sidePanel()->buildPageContent(id);
            // The limit editor's rows.
            w.models().limits.onAddLimitPoint(true);
            const QList<QDoubleSpinBox *> spins = w.findChildren<QDoubleSpinBox *>();
            // Makes sure that the search did find the fields, as a loop over none would pass.
            QVERIFY(spins.size() > 10);
            for (QDoubleSpinBox *spin : spins) {
                // A value inside the box's range with a fraction to show.
                const double scale = std::pow(10.0, qMin(spin->decimals(), 6));
                const double v =
                    std::round((spin->minimum() + 0.37 * (spin->maximum() - spin->minimum())) * scale) / scale;
                const QString text = spin->textFromValue(v);
                QVERIFY2(!text.contains(QLatin1Char(',')), qPrintable(text));
                QVERIFY2(std::abs(spin->valueFromText(text) - v) <= 1.0 / scale, qPrintable(text));
            }
        }
        QLocale::setDefault(before);
    }

    // Where a page window opens: screen 1600 x 1000, pages 400 x 560.
    void pageWindowPlacement_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<int>("buttonTop");
        QTest::addColumn<QList<QRect>>("readouts");
        QTest::addColumn<QRect>("page");
        const QSize page(400, 560);
        // A window with a 120-px rail at its right edge and read-outs along
        // its bottom: markers on the left, analysis on the right.
        const auto readoutsOf = [](const QRect &m) {
            // For the window at (100, 50) of 1000 x 900 the bottom row is 949, so the panels start
            // at 699. The left one covers x 100 to 479 and the right one 480 to 979, next to the
            // rail that begins at 980.
            const int top = m.bottom() - 250;
            return QList<QRect>{QRect(m.left(), top, m.width() / 2 - 120, 250),
                                QRect(m.left() + m.width() / 2 - 120, top, m.width() / 2, 250)};
        };
        const QRect room(100, 50, 1000, 900);
        // The window ends at 1100, so the page starts at 1106 and ends at 1506, inside the 1600 of
        // the screen.
        QTest::newRow("room on the right") << room << 300 << readoutsOf(room) << QRect(QPoint(1106, 300), page);
        // On the right the page would end at 1500 + 6 + 400 = 1906, off the screen. On the left it
        // starts at 500 - 6 - 400 = 94, which fits.
        const QRect roomLeft(500, 50, 1000, 900);
        QTest::newRow("room on the left only")
            << roomLeft << 300 << readoutsOf(roomLeft) << QRect(QPoint(94, 300), page);
        // This window fills the screen, so there is no room on either side and the page has to
        // open over it, to the left of the rail at 1480. From 60 the page ends at 620, above the
        // read-outs at 749; from 300 it would end at 860 and has to move up to 183.
        const QRect full(0, 0, 1600, 1000);
        QTest::newRow("beside the rail, clear of the read-outs")
            << full << 60 << readoutsOf(full) << QRect(QPoint(1600 - 120 - 6 - 400, 60), page);
        // The Measure button lower down: the page would reach into the
        // analysis panel (from y 749), so it goes up to clear it.
        QTest::newRow("moved up off the analysis panel")
            << full << 300 << readoutsOf(full) << QRect(QPoint(1074, 749 - 6 - 560), page);
        QTest::newRow("no read-outs shown") << full << 300 << QList<QRect>() << QRect(QPoint(1074, 300), page);
        // Read-outs too tall for the page to clear: it covers the least.
        const QList<QRect> tall{QRect(0, 100, 1480, 900)};
        // The panels start at 100, too high for a page of 560 to fit above. At the screen's right
        // edge, x 1200, it covers only 1480 - 1200 = 280 pixels of their width; beside the rail it
        // would cover all 400 of its own.
        QTest::newRow("covers the least") << full << 300 << tall << QRect(QPoint(1200, 300), page);
        QTest::newRow("low button, kept on screen")
            << full << 900 << QList<QRect>() << QRect(QPoint(1074, 999 - 560), page);
    }

    void pageWindowPlacement()
    {
        QFETCH(QRect, main);
        QFETCH(int, buttonTop);
        QFETCH(QList<QRect>, readouts);
        QFETCH(QRect, page);
        PagePlacement in;
        in.available = QRect(0, 0, 1600, 1000);
        in.mainWindow = main;
        // QRect's right is the last column inside, so 1 is added to get the edge: 1599 + 1 - 120 =
        // 1480 for the full window.
        in.railLeft = main.right() + 1 - 120;
        in.buttonTop = buttonTop;
        in.page = QSize(400, 560);
        in.readouts = readouts;
        QCOMPARE(pageWindowRect(in), page);
    }

    void railWidth_data()
    {
        QTest::addColumn<int>("minimiseX");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("width");
        // The rail reaches from 6 pixels left of the minimise button to the window's right edge:
        // 1280 - 1150 + 6 = 136.
        QTest::newRow("1150") << 1150 << 0 << 136;
        // The same sum gives 1280 - 1210 + 6 = 76, which is raised to the least width, 110.
        QTest::newRow("1210") << 1210 << 0 << 110;
        // A button in the left half of the window, 600 of 1280, gives no width to line up with,
        // and the answer is -1. A wide text does not change that, as the last row shows.
        QTest::newRow("left half") << 600 << 0 << -1;
        // The wider of the two counts: texts of 150 beat the 110 from the row above, while texts
        // of 120 stay inside the 136.
        QTest::newRow("texts need more") << 1210 << 150 << 150;
        QTest::newRow("texts fit") << 1150 << 120 << 136;
        QTest::newRow("texts, left half") << 600 << 150 << -1;
    }

    void railWidth()
    {
        QFETCH(int, minimiseX);
        QFETCH(int, content);
        QFETCH(int, width);
        QCOMPARE(railWidthFor(1280, minimiseX, 6, content), width);
    }

    void railLinesUpWithWindowButtons()
    {
        MainWindow w;
        WindowParts a(w);
        w.resize(1280, 800);
        showWindow(w);
        // Equal limits mean that the rail has been given its fixed width, so this waits for the
        // fitting that follows the show.
        QTRY_VERIFY(a.rail()->minimumWidth() == a.rail()->maximumWidth());
        auto *minimise = w.findChildren<QToolButton *>(QStringLiteral("winBtn")).value(0);
        // The rule is asked without a width for the texts, so the equality holds only while the
        // page names need no more room than the button gives them.
        QCOMPARE(a.rail()->width(), railWidthFor(w.width(), minimise->mapTo(&w, QPoint(0, 0)).x(), 6));
    }

    // A rail button is lit exactly while its page is open, however the page
    // was closed.
    void railButtonFollowsItsPage()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        TabButton *button = a.railButton(PanelPageId::Stimulus);
        QDialog *page = a.page(PanelPageId::Stimulus);
        button->click();
        QVERIFY(page->isVisible());
        QVERIFY(button->isChecked());
        // The page is closed from its own title bar here, not by its rail button, and the button
        // has to go out all the same.
        page->findChild<QToolButton *>(QStringLiteral("panelTitleClose"))->click();
        QVERIFY(!page->isVisible());
        QVERIFY(!button->isChecked());
        button->click(); // one click opens it again
        QVERIFY(page->isVisible());
        QVERIFY(button->isChecked());
        // Hiding and showing the window in code involves no click, so the button has to follow the
        // page's visibility itself.
        page->hide();
        QVERIFY(!button->isChecked());
        page->show();
        QVERIFY(button->isChecked());
        a.railButton(PanelPageId::Files)->click();
        QVERIFY(!page->isVisible());
        QVERIFY(!button->isChecked());
        QVERIFY(a.railButton(PanelPageId::Files)->isChecked());
    }

    // The header's choice combos and the rail are as wide as their longest
    // text in the language in use: no item and no page name is cut.
    void textsFitInTheirLanguage_data()
    {
        QTest::addColumn<QString>("code");
        for (const char *code : {"en", "de", "fr", "ja", "ru"})
            QTest::newRow(code) << QString::fromLatin1(code);
    }

    void textsFitInTheirLanguage()
    {
        QFETCH(QString, code);
        // Set before the window is built, so the widths are worked out from the texts of this
        // language.
        setUiLanguageId(uiLanguageFromCode(code));
        // The language is shared by the whole program. The guard puts English back even when a
        // check fails and leaves the test early, and it runs after the window is gone because it
        // was made first.
        auto restore = qScopeGuard([] { setUiLanguageId(uiLanguageFromCode(QStringLiteral("en"))); });
        MainWindow w;
        WindowParts a(w);
        w.resize(1600, 900);
        showWindow(w);
        QTRY_VERIFY(a.rail()->minimumWidth() == a.rail()->maximumWidth());

        QComboBox *theme = a.header()->themeCombo();
        QTRY_VERIFY(theme->isVisible());
        // Shows that the combo really speaks the language under test; otherwise the widths of the
        // English texts would be measured each time.
        QCOMPARE(theme->itemText(0), uiTr(QStringLiteral("Auto theme")));
        // The style is asked for the part of the combo that holds the text, so the arrow and the
        // frame do not count as room for it.
        QStyleOptionComboBox option;
        option.initFrom(theme);
        option.subControls = QStyle::SC_All;
        const QRect field =
            theme->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, theme);
        for (int i = 0; i < theme->count(); ++i) {
            // Each item is measured, not only the chosen one, since any of them can become the
            // text shown.
            const int needed = theme->fontMetrics().horizontalAdvance(theme->itemText(i));
            QVERIFY2(field.width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(theme->itemText(i)).arg(field.width()).arg(needed)));
        }

        for (const SidePanel::Page &p : a.pages()) {
            QVERIFY2(p.button->width() >= p.button->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 < %3")
                                    .arg(p.button->text())
                                    .arg(p.button->width())
                                    .arg(p.button->sizeHint().width())));
        }
    }

    void layoutIcons()
    {
        const QImage single = layoutIcon(0).pixmap(26, 20).toImage();
        QCOMPARE(single.size(), QSize(26, 20));
        // Numbers outside the known layouts, above or below, give the picture of layout 0.
        QCOMPARE(layoutIcon(8).pixmap(26, 20).toImage(), single);
        QCOMPARE(layoutIcon(-1).pixmap(26, 20).toImage(), single);
        const QImage quarters = layoutIcon(7).pixmap(26, 20).toImage();
        // Layout 7 leaves a gap between its four rectangles; layout 0 does not.
        QCOMPARE(qAlpha(quarters.pixel(13, 10)), 0);
        QVERIFY(qAlpha(single.pixel(13, 10)) > 0);
        // This pixel lies inside the upper left rectangle, so it shows the fill colour.
        QCOMPARE(quarters.pixelColor(5, 5), QColor(44, 44, 51));
    }

    // The close saves the session as left (floating panels, Log panel shown);
    // neither the docking that follows nor the save at quit overwrites it.
    void floatingPanelsSurviveRestart()
    {
        {
            MainWindow w;
            WindowParts a(w);
            showWindow(w);
            a.showLogAction()->setChecked(true);
            a.log()->setFloating(true);
            a.log()->setTransparency(40);
            // Noted before the close, because closing docks the panel and its floating position
            // would be lost.
            const QPoint logPos = a.log()->pos();
            w.close();
            QVERIFY(!a.log()->isFloating());
            // A save still waiting here would run later and store the docked panels over the
            // session just saved.
            QVERIFY(!a.debouncePending());
            // aboutToQuit is a private signal and cannot be emitted from here, so it is invoked by
            // name. The direct call runs its receivers at once while the program goes on.
            QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
            QSettings settings;
            QCOMPARE(settings.value("session/float/log/on").toBool(), true);
            QCOMPARE(settings.value("session/log/visible").toBool(), true);
            QCOMPARE(settings.value("session/float/log/transparency").toInt(), 40);
            QCOMPARE(settings.value("session/float/log/x").toInt(), logPos.x());
            QCOMPARE(settings.value("session/float/markers/on").toBool(), false);
        }
        // The first window is gone by now, so this one can know of the floating panel only from
        // the settings.
        MainWindow again;
        WindowParts b(again);
        showWindow(again);
        QVERIFY(b.log()->isFloating());
        QVERIFY(b.log()->isVisible());
        QCOMPARE(b.log()->transparency(), 40);
        QVERIFY(b.showLogAction()->isChecked());
        QVERIFY(!b.markers()->isFloating());
    }

    // Quitting from the menu saves through aboutToQuit with the panels as they are.
    void quitWithoutCloseSaves()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        a.markers()->setFloating(true);
        // The window is still open here, so this save and not the one at closing has to store the
        // floating panel.
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(QSettings().value("session/float/markers/on").toBool(), true);
    }

    void windowRectangleRestore_data()
    {
        QTest::addColumn<QString>("rect");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("taken");
        // A stored rectangle is taken only with all four fields and a usable size: 200 is too
        // narrow and 150 too low. One as large as the screen is refused when the window was
        // maximised, but the same rectangle is taken as a normal one when it was not.
        QTest::newRow("normal") << "50,60,1000,700" << false << true;
        QTest::newRow("width 200") << "50,60,200,700" << false << false;
        QTest::newRow("height 150") << "50,60,700,150" << false << false;
        QTest::newRow("three fields") << "50,60,700" << false << false;
        QTest::newRow("screen, maximised") << "screen" << true << false;
        QTest::newRow("screen, normal") << "screen" << false << true;
    }

    void windowRectangleRestore()
    {
        QFETCH(QString, rect);
        QFETCH(bool, maximized);
        QFETCH(bool, taken);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The table cannot know the screen's size, so the word is replaced here by the real
        // rectangle in the stored form, such as "0,0,1920,1040".
        if (rect == QLatin1String("screen"))
            rect = QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
        {
            QSettings settings;
            settings.setValue("window/rect", rect);
            settings.setValue("window/maximized", maximized);
        }
        MainWindow w;
        WindowParts a(w);
        const QStringList f = rect.split(QLatin1Char(','));
        if (taken) {
            QCOMPARE(w.geometry(), QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()));
        } else {
            // A refused rectangle gives two thirds of the screen, at least 900 x 600. A screen of
            // 1920 x 1040 gives 1280 x 693; one of 1200 x 800 would give 800 x 533 and is raised
            // to the least size.
            const QSize expected(qMax(900, 2 * area.width() / 3), qMax(600, 2 * area.height() / 3));
            QCOMPARE(w.size(), expected);
        }
        QCOMPARE(a.normalRect(), w.geometry());
        // The maximised flag is kept even when the rectangle beside it is refused.
        QCOMPARE(a.maximizeOnShow(), maximized);
        if (maximized) {
            showWindow(w);
            QTRY_VERIFY(w.isMaximized());
        }
    }

    // The default layout has charts in slots 0 and 1.
    void maximizedChartRestore_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("hiddenPanes");
        // Of the two charts, maximising the second hides the first. A stored slot that holds no
        // chart, or lies outside the grid, counts as none, so no pane is hidden.
        QTest::newRow("none") << -1 << -1 << 0;
        QTest::newRow("second chart") << 1 << 1 << 1;
        QTest::newRow("slot without a chart") << 3 << -1 << 0;
        QTest::newRow("beyond the grid") << 7 << -1 << 0;
    }

    void maximizedChartRestore()
    {
        QFETCH(int, stored);
        QFETCH(int, slot);
        QFETCH(int, hiddenPanes);
        QSettings().setValue("session/maximizedSlot", stored);
        MainWindow w;
        WindowParts a(w);
        QCOMPARE(a.maximizedSlot(), slot);
        int hidden = 0;
        // The window is never shown in this test, so the panes' own hidden state is counted, each
        // true adding 1.
        for (ChartPane *pane : a.panes())
            hidden += pane->isHidden();
        QCOMPARE(hidden, hiddenPanes);
        // The save writes the slot in use, so a stored 3 or 7 that could not be used is replaced
        // by -1.
        w.saveSession();
        QCOMPARE(QSettings().value("session/maximizedSlot").toInt(), slot);
    }

    // Space sweeps once and R switches continuous sweeping, as the header's
    // tooltips say, from the window and from its pages, but a focused number
    // field keeps the keys for typing.
    void sweepKeys()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        w.activateWindow();
        // Shortcuts and focus work only in the active window, so the keys wait for it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        SweepControl &sweep = w.models().sweep;
        w.connectSimulator();
        QTRY_VERIFY_WITH_TIMEOUT(w.models().connection.connected(), 5000);
        // A sweep that follows the connection has to end first, or the check after Space would see
        // that one and prove nothing.
        QTRY_VERIFY(!sweep.sweepInFlight());

        // A focused button is normally pressed by Space, which makes it the hardest place for the
        // shortcut.
        QPushButton *focused = a.railButton(PanelPageId::Device);
        focused->setFocus();
        QTest::keyClick(focused, Qt::Key_Space);
        QVERIFY(sweep.sweepInFlight());
        QVERIFY(!a.page(PanelPageId::Device)->isVisible()); // the key is not the button's
        QTRY_VERIFY(!sweep.sweepInFlight());
        QTest::keyClick(focused, Qt::Key_R);
        QVERIFY(sweep.continuousMode());
        QVERIFY(a.header()->runButton()->isChecked());
        QTest::keyClick(focused, Qt::Key_R);
        QVERIFY(!sweep.continuousMode());
        QTRY_VERIFY(!sweep.sweepInFlight());

        // From the Stimulus page's own window.
        a.railButton(PanelPageId::Stimulus)->click();
        QDialog *page = a.page(PanelPageId::Stimulus);
        // The page is a window of its own and has to be active before it gets the keys.
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page));
        QPushButton *pageButton = w.pages().stimulusPage()->continuousButton();
        // Space and R must not depend on the focus being in the main window; here it is on the
        // page's own run button.
        pageButton->setFocus();
        QTest::keyClick(pageButton, Qt::Key_R);
        QVERIFY(sweep.continuousMode());
        QTest::keyClick(pageButton, Qt::Key_R);
        QVERIFY(!sweep.continuousMode());
        QTRY_VERIFY(!sweep.sweepInFlight());

        // In a number field the keys are typing, not commands.
        QDoubleSpinBox *start = w.pages().stimulusPage()->startSpin();
        // No wait is needed after these keys: a command would have changed the sweep state before
        // keyClick returned, as it did above.
        start->setFocus();
        QTest::keyClick(start, Qt::Key_R);
        QTest::keyClick(start, Qt::Key_Space);
        QVERIFY(!sweep.continuousMode());
        QVERIFY(!sweep.sweepInFlight());
    }

    // Nothing looks usable that does nothing: every enabled button, combo box
    // and menu command of the window and its pages is connected, and the
    // rest are disabled.
    void noEnabledControlWithoutHandler()
    {
        MainWindow w;
        WindowParts a(w);
        showWindow(w);
        // The pages are built when first opened: every one is asked for.
        QVERIFY(w.pages().stimulusPage() && w.pages().devicePage() && w.pages().calibratePage()
                && w.pages().displayPage() && w.pages().filesPage() && w.pages().markersPage()
                && w.pages().measurePage());
        const QList<QAbstractButton *> buttons = w.findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            // isVisibleTo asks whether the control would show if its window did. Controls on pages
            // that are closed are therefore checked too, and only those hidden within their page
            // are passed over.
            if (!b->isEnabled() || !b->isVisibleTo(b->window()))
                continue;
            // A tool button with a menu opens it without any connection, so the menu is enough;
            // its actions are checked further down.
            auto *tool = qobject_cast<QToolButton *>(b);
            const bool hasMenu = tool && tool->menu();
            QVERIFY2(hasMenu || wired(b, {SIGNAL(clicked(bool)), SIGNAL(toggled(bool))}),
                     qPrintable(
                         QStringLiteral("%1 \"%2\" (%3)").arg(b->metaObject()->className(), b->text(), b->toolTip())));
        }
        const QList<QComboBox *> combos = w.findChildren<QComboBox *>();
        for (QComboBox *c : combos) {
            if (!c->isEnabled() || !c->isVisibleTo(c->window()))
                continue;
            // A choice that a button reads when pressed.
            if (c->objectName() == QLatin1String("markerSearchCombo"))
                continue;
            QVERIFY2(
                wired(c,
                      {SIGNAL(currentIndexChanged(int)), SIGNAL(activated(int)), SIGNAL(currentTextChanged(QString))}),
                qPrintable(QStringLiteral("%1 %2 %3 in %4")
                               .arg(c->toolTip(), c->objectName(), c->itemText(0),
                                    c->parentWidget()
                                        ? QString::fromLatin1(c->parentWidget()->metaObject()->className())
                                        : QString())));
        }
        // The menus are walked through a list that starts with the header's menu. An action that
        // opens a submenu needs no handler itself, so its menu is added to the list and its
        // entries are checked in turn.
        QList<QMenu *> menus = {w.findChild<QToolButton *>(QStringLiteral("headerMenuBtn"))->menu()};
        while (!menus.isEmpty()) {
            QMenu *menu = menus.takeFirst();
            for (QAction *action : menu->actions()) {
                if (action->menu()) {
                    menus.append(action->menu());
                    continue;
                }
                if (action->isSeparator() || !action->isEnabled())
                    continue;
                QVERIFY2(wired(action, {SIGNAL(triggered(bool)), SIGNAL(toggled(bool))}), qPrintable(action->text()));
            }
        }
        // The choices and the about box are connected now (and so checked
        // above).
        QVERIFY(a.header()->logoButton()->isEnabled());
        QVERIFY(a.header()->themeCombo()->isEnabled());
        QVERIFY(a.header()->languageCombo()->isEnabled());
    }

    // The DFU window opens from the Device menu and is kept; the serial
    // flash window opens only for a connected Keldor.
    void firmwareWindowsOpen()
    {
        MainWindow w;
        showWindow(w);
        QAction *dfu = nullptr;
        for (QAction *action : w.findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("Firmware update (DFU)..."))
                dfu = action;
        }
        QVERIFY(dfu && dfu->isEnabled());
        dfu->trigger();
        auto *firmware = w.findChild<FirmwareDialog *>();
        QVERIFY(firmware);
        QVERIFY(firmware->isVisible());
        // Not modal, so the main window can still be used while the firmware window is open.
        QVERIFY(!firmware->isModal());
        firmware->close();
        dfu->trigger();
        // The second trigger has to show the dialog that was closed, not make another, so the
        // count stays at 1.
        QCOMPARE(w.findChildren<FirmwareDialog *>().size(), 1);
        QVERIFY(firmware->isVisible());
        firmware->close();
        // No device is connected in this test, so the click has to end without a flash window.
        w.pages().devicePage()->keldorFirmwareButton()->click();
        QVERIFY(!w.findChild<SerialFlashDialog *>());
    }

    void closingWithSimulatorOpenIsQuick()
    {
        // Made on the heap so that the destruction can be timed together with the close.
        auto *w = new MainWindow;
        WindowParts a(*w);
        showWindow(*w);
        QueuedSignalSpy opened(a.service(), &DeviceService::opened);
        a.service()->connectSimulator(1, false);
        QTRY_COMPARE_WITH_TIMEOUT(opened.count(), 1, 5000);
        // The signal's first argument tells whether the opening succeeded; a failed one would make
        // the close quick for the wrong reason.
        QVERIFY(opened.at(0).at(0).toBool());
        QVERIFY(a.service()->isConnected());
        // Started only after the simulator is open, so the time covers closing and destroying the
        // window and nothing else.
        QElapsedTimer timer;
        timer.start();
        w->close();
        delete w;
        // The service's bound is 8 s plus 1 s; a normal close is far inside it.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
