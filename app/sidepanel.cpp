/*
 * Keeps one checkable button and one dialog per page id, and opens the dialogs one at a time. A
 * click goes to showPanelPage, which builds the content, hides the other pages, then places and
 * shows the window, or hides it if it was open. The event filter sets the button again from the
 * window's real visibility. Dialog, inner frame and content are made in separate stages by
 * makeWindow, pageLayout and buildPageContent, and m_pages and m_builders record what is still to
 * do. The same filter carries an open page along with the top-level window that placePage last
 * found.
 */
#include "app/sidepanel.h"

#include "app/railgeometry.h"
#include "i18n/retranslate.h"
#include "ui/panelresizewatch.h"
#include "ui/paneltitlebar.h"
#include "ui/shownpositionsync.h"
#include "ui/tabbutton.h"
#include "ui/windowframeoverlay.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int railMargin = 6;
constexpr int railSpacing = 8;
constexpr int pageWidth = 400;
constexpr int pageHeight = 560;
constexpr int railButtonMinHeight = 38;
constexpr int railButtonMaxHeight = 54;
constexpr int contentMargin = 4;
// A rail button without a screen places its page on an area of this size.
const QRect fallbackArea(0, 0, 1920, 1080);

struct PageEntry {
    int id;
    const char *title;
};
// Pages are built in this order; the rail lists them in railOrder.
const PageEntry pageTable[] = {
    {PanelPageId::Device, "Device"},   {PanelPageId::Stimulus, "Stimulus"}, {PanelPageId::Display, "Display"},
    {PanelPageId::Markers, "Markers"}, {PanelPageId::Measure, "Measure"},   {PanelPageId::Calibrate, "Calibrate"},
    {PanelPageId::Files, "Files"},
};
// Each id here must also be in pageTable, because orderRail uses the entry it looks up without a
// null check. A page left out would have a button that the layout does not manage.
const int railOrder[] = {PanelPageId::Stimulus, PanelPageId::Calibrate, PanelPageId::Display, PanelPageId::Markers,
                         PanelPageId::Measure,  PanelPageId::Device,    PanelPageId::Files};

QString englishTitle(int id)
{
    for (const PageEntry &entry : pageTable) {
        if (entry.id == id)
            return QString::fromUtf8(entry.title);
    }
    return QString();
}

} // namespace

SidePanel::SidePanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(railMargin, railMargin, railMargin, railMargin);
    layout->setSpacing(railSpacing);
    for (const PageEntry &entry : pageTable)
        addPage(entry.id, QString::fromUtf8(entry.title));
    orderRail();
}

void SidePanel::orderRail()
{
    auto *rail = qobject_cast<QVBoxLayout *>(layout());
    // Looked up without a window, so that ordering the rail creates no dialogs.
    for (int id : railOrder)
        rail->addWidget(entry(id, false)->button, 0);
    // The stretch takes the height left over once the buttons reach their maximum, which keeps
    // them together at the top.
    rail->addStretch(1);
}

void SidePanel::addPage(int id, const QString &title)
{
    auto *button = new TabButton(title, this);
    button->setObjectName(QStringLiteral("bigButton"));
    button->setMinimumHeight(railButtonMinHeight);
    button->setMaximumHeight(railButtonMaxHeight);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    button->setCheckable(true);

    m_pages.append({id, button, nullptr, nullptr});
    // The signal is clicked, not toggled: setChecked does not emit it, so updating the highlights
    // cannot call showPanelPage again.
    connect(button, &QPushButton::clicked, this, [this, id] { showPanelPage(id); });
}

void SidePanel::makeWindow(Page &p) const
{
    // Made when first asked for, after the main window is up: a window made
    // with the panel would be polished with it, its own copy of the style
    // sheet parsed, before anyone opens it. Its inside (title bar, scrolled
    // area, frame) comes with its content.
    auto *self = const_cast<SidePanel *>(this);
    auto *window = new QDialog(self);
    window->setWindowTitle(englishTitle(p.id));
    window->setModal(false);
    window->setWindowFlags(window->windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    // Closing only hides the dialog, so the pointer kept in the page's entry stays valid.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(pageWidth, pageHeight);
    window->setProperty("vnaChrome", true);
    window->setStyleSheet(qApp->styleSheet());
    // Lets eventFilter see the dialog's Show and Hide events.
    window->installEventFilter(self);
    keepShownPosition(window);
    // The title in the language in force, as the window's own texts are.
    retranslateWidgets(window);
    p.window = window;
}

// Gives null for an unknown id. The pointer leads into m_pages, to which pages are added only
// during construction.
SidePanel::Page *SidePanel::entry(int id, bool withWindow) const
{
    for (Page &p : m_pages) {
        if (p.id != id)
            continue;
        if (withWindow && !p.window)
            makeWindow(p);
        return &p;
    }
    return nullptr;
}

const QList<SidePanel::Page> &SidePanel::pages() const
{
    for (Page &p : m_pages) {
        if (!p.window)
            makeWindow(p);
    }
    return m_pages;
}

QVBoxLayout *SidePanel::pageLayout(int id)
{
    Page *p = entry(id, true);
    if (!p)
        return nullptr;
    // A set content layout marks the window as filled; filling it twice would add a second title
    // bar and scrolled area.
    if (p->content)
        return p->content;
    QDialog *window = p->window;
    auto *windowLayout = new QVBoxLayout(window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    // The English title, shown in the language in force like the rest of the
    // window's texts.
    QWidget *titleBar = makePanelTitleBar(window, englishTitle(id));
    retranslateWidgets(titleBar);
    windowLayout->addWidget(titleBar);

    auto *scroll = new QScrollArea(window);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
    contentLayout->setSpacing(contentMargin);
    scroll->setWidget(content);
    windowLayout->addWidget(scroll);

    // The overlay is not in the layout, so it is sized by hand and raised above the title bar and
    // the scrolled area.
    auto *frame = new WindowFrameOverlay(window, 2);
    frame->setGeometry(window->rect());
    frame->raise();
    window->installEventFilter(new PanelResizeWatch(window));
    p->content = contentLayout;
    return contentLayout;
}

const SidePanel::Page *SidePanel::page(int id) const
{
    return entry(id, true);
}

QWidget *SidePanel::pageHost(int id)
{
    QVBoxLayout *layout = pageLayout(id);
    // The layout was installed on the scrolled widget, so its parent widget is the host that
    // builders receive.
    return layout ? layout->parentWidget() : nullptr;
}

void SidePanel::setPageContent(int id, QWidget *content)
{
    if (QVBoxLayout *layout = pageLayout(id); layout && content)
        layout->addWidget(content, 1);
}

void SidePanel::setPageBuilder(int id, PageBuilder builder)
{
    // A builder set before an earlier one has run replaces it. One set after the content was built
    // runs at the next opening, and its widget is added below the first.
    if (entry(id, false) && builder)
        m_builders.insert(id, std::move(builder));
}

void SidePanel::buildPageContent(int id)
{
    // Called even when no builder is set, so that such a page still gets its title bar and frame.
    pageLayout(id);
    // Taken first: a builder that asks for its own page finds it built.
    const PageBuilder builder = m_builders.take(id);
    if (builder)
        setPageContent(id, builder(pageHost(id)));
}

void SidePanel::showPanelPage(int id)
{
    const Page *target = page(id);
    if (!target)
        return;
    QDialog *window = target->window;
    // Read before anything changes, since the loop and the final toggle both depend on the state
    // at the click.
    const bool wasVisible = window->isVisible();
    if (!wasVisible)
        buildPageContent(id);
    // With Markers open, a click on Display hides Markers, clears its button and checks Display. A
    // second click on Display clears every button, and the last line hides the window.
    for (const Page &p : qAsConst(m_pages)) {
        if (wasVisible) {
            p.button->setChecked(false);
        } else if (p.id == id) {
            p.button->setChecked(true);
        } else {
            if (p.window)
                p.window->hide();
            p.button->setChecked(false);
        }
    }
    if (!wasVisible) {
        // Enter in a field never presses a button of the page.
        const QList<QPushButton *> buttons = window->findChildren<QPushButton *>();
        // Runs after the content is built, and at each opening, so buttons added since the last
        // one are included.
        for (QPushButton *b : buttons)
            b->setAutoDefault(false);
        placePage(*target);
    }
    // Shown last, so the window appears at its new place. The Show event calls buildPageContent
    // again, which finds no builder left.
    window->setVisible(!wasVisible);
}

void SidePanel::setReadoutAreas(ReadoutAreas areas)
{
    m_readoutAreas = std::move(areas);
}

void SidePanel::placePage(const Page &p)
{
    QWidget *main = window();
    // The rail's top-level window is looked up at each placement, and the filter moves over if it
    // has changed. Until a page is first placed, no window is followed.
    if (main != m_followed) {
        if (m_followed)
            m_followed->removeEventFilter(this);
        m_followed = main;
        if (main != this)
            main->installEventFilter(this);
    }
    QScreen *screen = p.button->screen();
    PagePlacement in;
    in.available = screen ? screen->availableGeometry() : fallbackArea;
    in.mainWindow = main->frameGeometry();
    // The placement is worked out in global coordinates, so the positions of the rail and the
    // button are mapped to the screen.
    in.railLeft = mapToGlobal(QPoint(0, 0)).x();
    in.buttonTop = p.button->mapToGlobal(QPoint(0, 0)).y();
    in.page = p.window->size();
    if (m_readoutAreas)
        in.readouts = m_readoutAreas();
    // Only the corner of the computed rectangle is used; the page keeps its size.
    p.window->move(pageWindowRect(in).topLeft());
}

void SidePanel::followWindow(QEvent *event)
{
    for (const Page &p : qAsConst(m_pages)) {
        if (!p.window || !p.window->isVisible())
            continue;
        if (event->type() == QEvent::Move) {
            // Moved as a whole: the page keeps its place on the window,
            // wherever the user put it.
            const auto *move = static_cast<QMoveEvent *>(event);
            // A main window moved from (100, 100) to (130, 90) shifts the page by (30, -10).
            p.window->move(p.window->pos() + (move->pos() - move->oldPos()));
        } else {
            // A resize can shift the rail, so the page is placed afresh and a position chosen by
            // the user is given up.
            placePage(p);
        }
    }
}

void SidePanel::openPanel(int id)
{
    // Asks for no window, since a page without one cannot be open. Opening goes through the
    // button's click, and so through showPanelPage.
    const Page *p = entry(id, false);
    if (p && !(p->window && p->window->isVisible()))
        p->button->click();
}

bool SidePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_followed && m_followed && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        followWindow(event);
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        for (const Page &p : qAsConst(m_pages)) {
            if (p.window == watched) {
                // A page window shown other than through the rail still
                // shows its content.
                if (event->type() == QEvent::Show)
                    buildPageContent(p.id);
                // isVisible decides, not the event type: a minimised window also receives Hide
                // while it still counts as visible.
                p.button->setChecked(p.window->isVisible());
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

int SidePanel::railContentWidth() const
{
    int widest = 0;
    for (const Page &p : m_pages)
        widest = qMax(widest, p.button->sizeHint().width());
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins(railMargin, 0, railMargin, 0);
    // A widest button hint of 90 with margins of 6 on both sides gives 102.
    return widest + margins.left() + margins.right();
}

void SidePanel::fitRailWidth(int windowWidth, int minimiseX)
{
    const int margin = layout() ? layout()->contentsMargins().left() : railMargin;
    const int w = railWidthFor(windowWidth, minimiseX, margin, railContentWidth());
    // A negative result leaves the rail's width as it is.
    if (w < 0)
        return;
    // The maximum is compared too, because a rail that merely happens to be w wide is not yet
    // fixed at it. When both match, no new layout is triggered.
    if (w != width() || w != maximumWidth())
        setFixedWidth(w);
}
