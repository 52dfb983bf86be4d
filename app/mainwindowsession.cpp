// Session persistence of the window: its rectangle and maximised state, the
// chart splitter, the Log panel's visibility and the floating read-out panels,
// saved while the program runs and at the end, restored at start-up.
#include "app/mainwindow.h"

#include "app/chartgrid.h"
#include "app/readoutpanels.h"
#include "app/windowpages.h"
#include "ui/panelhost.h"
#include "workflow/rules/settingsprofilejson.h"
#include "workflow/rules/storedfamily.h"
#include "workflow/windowmodels.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

namespace {

// A stored rectangle within this many pixels of the whole screen counts as
// the full-screen rectangle older builds saved for a maximised window.
constexpr int fullScreenSlack = 16;
// A stored rectangle has to be wider than 200 and taller than 150 pixels to be taken; one of
// exactly that size is refused as well.
constexpr int minRestoredWidth = 200;
constexpr int minRestoredHeight = 150;
constexpr int minDefaultWidth = 900;
constexpr int minDefaultHeight = 600;
// The first pane of the chart splitter must have been saved taller than this, or the stored sizes
// are not applied.
constexpr int minChartAreaHeight = 80;
// Once an added line takes session.log past this size, the whole file is removed.
constexpr qint64 sessionLogLimitBytes = 200000;
const QRect fallbackScreenArea(0, 0, 1920, 1080);

// Writes x, y, width and height in the order restoreWindowGeometry reads them back: a 800 by 600
// window at (10, 20) gives "10,20,800,600".
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString joinSizes(const QList<int> &sizes)
{
    QStringList parts;
    for (int s : sizes)
        parts << QString::number(s);
    return parts.join(QLatin1Char(','));
}

// Adds one time-stamped line to session.log. Logging is best effort: without a data folder, or
// when the file cannot be opened, the line is dropped and the caller is not told.
void appendSessionLog(const QString &text)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        return;
    // The data folder need not exist yet, and opening the file would not create it.
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("session.log")));
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    {
        QTextStream out(&file);
        out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) << ' ' << text << '\n';
        // The line has to leave the stream's buffer before the size is read below, or it would not
        // be counted.
        out.flush();
    }
    // There is no rotation: the line just written goes with the rest, and the next call starts an
    // empty file.
    if (file.size() > sessionLogLimitBytes) {
        file.close();
        file.remove();
    }
}

// Applies the stored position, width and transparency first and then floats the panel if it was
// floating. The floated flag is set to true or left alone, so the value the caller put there
// survives for a docked panel.
void restoreFloatingPanel(QSettings &settings, const QString &name, PanelHost *panel, bool *floated = nullptr)
{
    if (!panel)
        return;
    const QString base = QStringLiteral("session/float/") + name;
    // The defaults for missing keys fail the test below, so a panel with nothing stored keeps the
    // geometry it has.
    const int x = settings.value(base + QStringLiteral("/x"), -1).toInt();
    const int y = settings.value(base + QStringLiteral("/y"), -1).toInt();
    const int w = settings.value(base + QStringLiteral("/w"), 0).toInt();
    if (w > 0 && x >= 0 && y >= 0)
        panel->setFloatingGeometry(QPoint(x, y), w);
    panel->setTransparency(settings.value(base + QStringLiteral("/transparency"), 80).toInt());
    if (settings.value(base + QStringLiteral("/on"), false).toBool()) {
        if (floated)
            *floated = true;
        panel->show();
        panel->setFloating(true);
    }
}

// Writes the keys restoreFloatingPanel reads. Position and width are stored for a docked panel
// too, so they are there when it floats again; the height is not stored.
void saveFloatingPanel(QSettings &settings, const QString &name, const PanelHost *panel)
{
    if (!panel)
        return;
    const QString base = QStringLiteral("session/float/") + name;
    settings.setValue(base + QStringLiteral("/on"), panel->isFloating());
    settings.setValue(base + QStringLiteral("/x"), panel->floatingPos().x());
    settings.setValue(base + QStringLiteral("/y"), panel->floatingPos().y());
    settings.setValue(base + QStringLiteral("/w"), panel->floatingSize().width());
    settings.setValue(base + QStringLiteral("/transparency"), panel->transparency());
}

// The compact JSON of the profile the window shows.
QByteArray profileText(const WindowModels &m)
{
    return QJsonDocument(settingsProfileToJson(m.profiles.collectSettingsProfile())).toJson(QJsonDocument::Compact);
}

} // namespace

// Tries the plain rectangle first, then Qt's geometry bytes, then a default size. It sets the
// normal rectangle and does not maximise; that wish is handed on in m_maximizeOnShow.
void MainWindow::restoreWindowGeometry()
{
    QSettings settings;
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : fallbackScreenArea;
    const bool maximized = settings.value(QStringLiteral("window/maximized"), false).toBool();

    bool rectTaken = false;
    // Cleared by any stored rectangle of four parts, even one refused below. A refused rectangle
    // therefore leads to the default size and not to the geometry bytes.
    bool consultGeometry = true;
    const QString stored = settings.value(QStringLiteral("window/rect")).toString();
    if (!stored.isEmpty()) {
        // Empty parts are kept so that the positions hold: "10,,800,600" still has four parts, and
        // the empty one reads as y = 0.
        const QStringList parts = stored.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() == 4) {
            consultGeometry = false;
            const QRect r(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
            // All three tests are needed. On an area of 1920x1040 at the origin, a stored
            // 1920x1040 at (0, 0) counts as full screen. A 1910x1030 one at x = 300 passes both
            // size tests, but grown by 16 it starts at x = 284 and does not contain the area, so
            // it is kept as a normal rectangle.
            const bool fullScreenLike = maximized && r.width() >= area.width() - fullScreenSlack
                && r.height() >= area.height() - fullScreenSlack
                && r.adjusted(-fullScreenSlack, -fullScreenSlack, fullScreenSlack, fullScreenSlack).contains(area);
            // A rectangle that is merely too small takes neither branch: it is skipped without a
            // log line.
            if (r.width() > minRestoredWidth && r.height() > minRestoredHeight && !fullScreenLike) {
                setGeometry(r);
                rectTaken = true;
            } else if (fullScreenLike) {
                appendSessionLog(QStringLiteral("restore: ignoring full-screen window/rect %1 from an older build, "
                                                "using the default window size")
                                     .arg(stored));
            }
        }
    }

    bool geometryUsed = false;
    if (consultGeometry) {
        const QByteArray bytes = settings.value(QStringLiteral("window/geometry")).toByteArray();
        if (!bytes.isEmpty() && restoreGeometry(bytes)) {
            geometryUsed = true;
            // The maximised state comes from "window/maximized" alone; the
            // window is not shown yet, so only its state is reset.
            if (isMaximized() || isFullScreen())
                setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        }
    }

    // Two thirds of the screen, but at least 900x600, centred. A 1920x1080 area gives 1280x720; a
    // 1200x800 area gives 900x600, as 800 and 533 are below the minimums.
    if (!rectTaken && !geometryUsed) {
        const int w = qMax(minDefaultWidth, 2 * area.width() / 3);
        const int h = qMax(minDefaultHeight, 2 * area.height() / 3);
        resize(w, h);
        move(area.center() - QPoint(w / 2, h / 2));
    }
    // Read after every branch above, so it holds whichever rectangle was set. sessionWindowRect
    // falls back on it while the window is maximised.
    m_normalWindowRect = geometry();
    m_maximizeOnShow = maximized;
}

// The profile is restored before anything else because the log line and the maximised slot below
// depend on the chart layout in force after it.
void MainWindow::restoreSession()
{
    // Older settings upgraded, the named calibrations read, then the saved
    // family's settings and calibration.
    const int family = StoredFamily::number(m_models->profiles.restoreActiveProfile());
    appendSessionLog(
        QStringLiteral("restore: VNA profile %1, display layout %2").arg(family).arg(m_models->display.chartLayout()));

    QSettings settings;
    // Show the saved maximised chart, or drop a slot that holds no chart in
    // the restored layout.
    m_chartGrid->setMaximizedSlot(settings.value(QStringLiteral("session/maximizedSlot"), -1).toInt());

    if (m_chartSplit) {
        const QStringList parts =
            settings.value(QStringLiteral("session/chartSplit")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        // A missing or incomplete value leaves the splitter as it is. "600,200,150" is applied;
        // "0,400,300" is not, since it would bring the window back with its charts collapsed.
        if (parts.size() == 3) {
            const QList<int> sizes{parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
            if (sizes[0] > minChartAreaHeight)
                m_chartSplit->setSizes(sizes);
        }
    }

    // Starts as the stored visibility and is raised to true below if the log panel was floating,
    // so a floating log also ticks the action and the page's box.
    bool logVisible = settings.value(QStringLiteral("session/log/visible"), false).toBool();
    restoreFloatingPanel(settings, QStringLiteral("markers"), m_readoutPanels->markersPanel());
    restoreFloatingPanel(settings, QStringLiteral("analysis"), m_readoutPanels->analysisPanel());
    restoreFloatingPanel(settings, QStringLiteral("log"), m_readoutPanels->logPanel(), &logVisible);
    {
        // Blocked so that ticking the action does not run its handlers in the middle of the
        // restore; the panel's visibility is set directly below.
        const QSignalBlocker block(m_showLogAction);
        m_showLogAction->setChecked(logVisible);
    }
    m_pages->setShowLogChecked(logVisible);
    m_readoutPanels->logPanel()->setVisible(logVisible || m_readoutPanels->logPanel()->isFloating());
}

// While the window is maximised or full screen its geometry is that of the screen, so the last
// normal rectangle is given instead. Storing the screen's would lose the size to return to.
QRect MainWindow::sessionWindowRect() const
{
    return (isMaximized() || isFullScreen()) ? m_normalWindowRect : geometry();
}

// Writes the profile state, then the window, panel and splitter keys, and at the end checks the
// settings. The saved bytes are updated after that check succeeds, so a failed write does not pass
// for a saved session.
void MainWindow::saveSession()
{
    WindowModels &m = *m_models;
    // The active family's profile and calibration first.
    m.profiles.saveProfileState();
    const QByteArray profileJson = profileText(m);
    QSettings settings;
    settings.setValue(QStringLiteral("session/layout2"), m.session.sessionLayout2);
    settings.setValue(QStringLiteral("session/layout3"), m.session.sessionLayout3);
    settings.setValue(QStringLiteral("session/maximizedSlot"), m_chartGrid->maximizedSlot());
    // Taken once, so the log line and "window/rect" tell of the same rectangle.
    const QRect r = sessionWindowRect();
    // Qt's own geometry bytes are what restoreWindowGeometry turns to when "window/rect" is absent
    // or malformed.
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    appendSessionLog(QStringLiteral("save: %1 bytes, %2 pts, %3-%4 MHz, geometry %5,%6 %7x%8%9")
                         .arg(profileJson.size())
                         .arg(m.stimulus.points())
                         .arg(m.stimulus.startMHz(), 0, 'g', -1)
                         .arg(m.stimulus.stopMHz(), 0, 'g', -1)
                         .arg(r.x())
                         .arg(r.y())
                         .arg(r.width())
                         .arg(r.height())
                         .arg(isMaximized() ? QStringLiteral(" (maximised)") : QString()));
    settings.setValue(QStringLiteral("window/rect"), rectText(r));
    settings.setValue(QStringLiteral("window/maximized"), isMaximized());
    saveFloatingPanel(settings, QStringLiteral("markers"), m_readoutPanels->markersPanel());
    saveFloatingPanel(settings, QStringLiteral("analysis"), m_readoutPanels->analysisPanel());
    saveFloatingPanel(settings, QStringLiteral("log"), m_readoutPanels->logPanel());
    settings.setValue(QStringLiteral("session/log/visible"), m_readoutPanels->logPanel()->isVisible());
    if (m_chartSplit)
        settings.setValue(QStringLiteral("session/chartSplit"), joinSizes(m_chartSplit->sizes()));
    // Not taken as saved unless the file reads back: the autosave tries again.
    if (m.session.confirmSettingsSaved(settings))
        m.session.setSavedSessionBytes(serializeSession());
}

// Flattens the profile, window, splitter and panel state into one '|'-separated text. It reads the
// widgets afresh and not the settings, so it gives the state at the moment of the call.
QByteArray MainWindow::serializeSession() const
{
    QStringList fields;
    fields << QString::fromUtf8(profileText(*m_models)) << rectText(sessionWindowRect())
           << QString::number(isMaximized() ? 1 : 0) << QString::number(m_chartGrid->chartLayout())
           << QString::number(m_chartGrid->maximizedSlot());
    if (m_chartSplit) {
        const QList<int> sizes = m_chartSplit->sizes();
        for (int s : sizes)
            fields << QString::number(s);
    }
    // Each panel adds five fields, in the same order every time; a null panel adds none.
    for (const PanelHost *panel :
         {m_readoutPanels->markersPanel(), m_readoutPanels->analysisPanel(), m_readoutPanels->logPanel()}) {
        if (!panel)
            continue;
        fields << QString::number(panel->isFloating() ? 1 : 0) << QString::number(panel->floatingPos().x())
               << QString::number(panel->floatingPos().y()) << QString::number(panel->floatingSize().width())
               << QString::number(panel->transparency());
    }
    return fields.join(QLatin1Char('|')).toUtf8();
}

// The order matters: full screen is left before the state is read, and the session is saved before
// the panels are docked, or every floating panel would be stored as docked.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // A chart shown full screen closes with the window.
    m_chartGrid->leaveChartFullscreen();
    saveSession();
    // What the close saved is the session as the user left it: the panels
    // docked below are docked only because the window goes away.
    m_models->session.markSavedAtClose();
    m_readoutPanels->redockPanels();
    // Stopped after the redocking, so that a delayed save still pending at this point is stopped
    // too.
    m_models->session.stopDebounce();
    QMainWindow::closeEvent(event);
}
