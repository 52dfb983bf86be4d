/*
 * Holds a content widget under a title bar, either docked in its parent or floating as a frameless
 * window of its own. The button, a double click and a drag of the bar all lead to setFloating(),
 * which tears the panel off or docks it back. Tearing off first records the place in the parent's
 * layout or splitter, and docking uses that record. The floating flag is shared by styling,
 * painting and the move and resize handlers, so both paths set it before anything else. Position
 * and width of the floating window are remembered between floats.
 */
#include "ui/panelhost.h"

#include "ui/shownpositionsync.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSizeGrip>
#include <QSlider>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int barHeight = 22;
constexpr int gripSize = 14;
constexpr int gripInset = 2;
constexpr int defaultTransparency = 80;
constexpr int maxTransparency = 90;
constexpr int tearOffDistance = 24; // a drag up to this many pixels stays docked
constexpr int minFloatWidth = 360;
constexpr int minFloatHeight = 90;
// Lower limit for a width handed to setFloatingGeometry(); a first float uses minFloatWidth
// instead.
constexpr int minRememberedWidth = 200;
constexpr int floatWidthWithoutAnchor = 400;
constexpr int floatAnchorInset = 10;
// Added to the fill's alpha, so that the border stays visible on a very transparent panel.
constexpr int borderAlphaBoost = 90;
constexpr int floatCornerRadius = 6;
// As a maximum height this lifts the limit again, since Qt has no separate "unset" value.
constexpr int qtMaxWidgetSize = 16777215;

const char *const floatTip = "Float this panel (drag the title bar too)";
const char *const dockTip = "Dock this panel back below the charts";

QToolButton *makeBarButton(QWidget *parent, const QString &text, const char *tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("panelBarBtn"));
    b->setText(text);
    b->setToolTip(QString::fromUtf8(tip));
    b->setCursor(Qt::ArrowCursor);
    return b;
}

// Sets all three groups, or the background would change when the window loses focus or is
// disabled. The palette is a copy, so its other roles are kept.
QPalette withRoles(QPalette palette, const QColor &windowAndBase)
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, windowAndBase);
        palette.setColor(group, QPalette::Base, windowAndBase);
    }
    return palette;
}

} // namespace

// The content may be null here and follow later through setContent(). Transparency controls and
// grip start hidden, as the panel starts docked.
PanelHost::PanelHost(const QString &title, QWidget *content_, QWidget *parent) : QWidget(parent), content(content_)
{
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    panelBar = new QWidget(this);
    panelBar->setObjectName(QStringLiteral("panelBar"));
    panelBar->setFixedHeight(barHeight);
    panelBar->setCursor(Qt::OpenHandCursor);
    auto *barLayout = new QHBoxLayout(panelBar);
    barLayout->setContentsMargins(6, 0, 4, 0);
    barLayout->setSpacing(4);

    titleLabel = new QLabel(title, panelBar);
    titleLabel->setObjectName(QStringLiteral("panelBarTitle"));
    barLayout->addWidget(titleLabel, 1);

    transparencyLabel = new QLabel(QStringLiteral("Transparency"), panelBar);
    transparencyLabel->setObjectName(QStringLiteral("panelBarLabel"));
    transparencyLabel->setCursor(Qt::ArrowCursor);
    transparencyLabel->hide();
    barLayout->addWidget(transparencyLabel);

    transparencySlider = new QSlider(Qt::Horizontal, panelBar);
    transparencySlider->setObjectName(QStringLiteral("panelBarSlider"));
    transparencySlider->setRange(0, maxTransparency);
    transparencySlider->setSingleStep(5);
    transparencySlider->setPageStep(10);
    transparencySlider->setValue(defaultTransparency);
    transparencySlider->setFixedWidth(86);
    transparencySlider->setToolTip(QStringLiteral("Background transparency of the floating panel"));
    transparencySlider->setCursor(Qt::ArrowCursor);
    transparencySlider->hide();
    barLayout->addWidget(transparencySlider);

    hideButton = makeBarButton(panelBar, QStringLiteral("\u2715"), "Hide this panel");
    hideButton->hide();
    barLayout->addWidget(hideButton);
    fillButton = makeBarButton(panelBar, QStringLiteral("\u25A3"), "Fill the readout area");
    fillButton->hide();
    barLayout->addWidget(fillButton);
    // A window over a window, from the program's own font.
    floatButton = makeBarButton(panelBar, QStringLiteral("\u274F"), floatTip);
    barLayout->addWidget(floatButton);

    // The grip is in no layout; placeGrip() positions it by hand.
    grip = new QSizeGrip(this);
    grip->setObjectName(QStringLiteral("panelGrip"));
    grip->setToolTip(QStringLiteral("Drag to resize"));
    grip->resize(gripSize, gripSize);
    grip->hide();

    mainLayout->addWidget(panelBar, 0);
    if (content) {
        content->setParent(this);
        mainLayout->addWidget(content, 1);
    }

    // The label covers much of the bar and gets the mouse events there first, so both serve as the
    // drag handle.
    panelBar->installEventFilter(this);
    titleLabel->installEventFilter(this);

    connect(floatButton, &QToolButton::clicked, this, [this] { setFloating(!floating); });
    // While floating, applyPanelStyle() ends in update(), and paintEvent() then reads the new
    // slider value.
    connect(transparencySlider, &QSlider::valueChanged, this, [this] {
        if (floating)
            applyPanelStyle();
    });
    connect(hideButton, &QToolButton::clicked, this, [this] {
        // Hidden before the signal, so receivers of closed() find the panel already gone from
        // view.
        hide();
        emit closed();
    });
    connect(fillButton, &QToolButton::clicked, this, &PanelHost::expandRequested);

    applyPanelStyle();
}

// Works once: a null widget, or a second one when content is already there, is ignored.
void PanelHost::setContent(QWidget *widget)
{
    if (content || !widget)
        return;
    content = widget;
    // A widget moved into another parent is styled again with all it holds.
    if (content->parentWidget() != this)
        content->setParent(this);
    mainLayout->addWidget(content, 1);
    // The constructor's styling could not reach these child widgets, so it is run again.
    applyPanelStyle();
}

// Percentage from 0 to 90; the slider itself is the only store for it.
int PanelHost::transparency() const
{
    return transparencySlider ? transparencySlider->value() : defaultTransparency;
}

// Takes a percentage from 0 to 100. 80 gives 51, 0 gives 255, and 90 gives 26, from 25.5 rounded
// up.
int PanelHost::backgroundAlpha(int t)
{
    // (100 - t) * 2.55 rounded half up, in integers.
    return (2 * (100 - t) * 255 + 100) / 200;
}

// A width of 0 or less keeps the remembered one, and 150 is raised to 200. While docked the values
// are only stored for the next float.
void PanelHost::setFloatingGeometry(const QPoint &pos, int width)
{
    floatPos = pos;
    hasFloatGeometry = true;
    if (width > 0)
        floatSize.setWidth(qMax(width, minRememberedWidth));
    if (floating) {
        // The height is fixed while floating, so only the width changes.
        resize(floatSize.width(), height());
        move(pos);
    }
}

// The widget over which a first float is placed; without one the dock parent serves.
void PanelHost::setFloatAnchor(QWidget *anchor)
{
    floatAnchor = anchor;
}

void PanelHost::setClosable(bool on)
{
    hideButton->setVisible(on);
}

// The fill button is shown only while docked. The flag is kept so that dockBack() can bring the
// button back.
void PanelHost::setExpandable(bool on)
{
    expandable = on;
    fillButton->setVisible(expandable && !floating);
}

// Stores the state and switches the tooltip; it resizes nothing and emits nothing.
void PanelHost::setExpanded(bool on)
{
    expanded = on;
    fillButton->setToolTip(on ? QStringLiteral("Restore the readout split") : QStringLiteral("Fill the readout area"));
}

// Both colours go to the content's text edit: the background is used while docked, the text colour
// while floating. An invalid colour falls back to the theme's.
void PanelHost::setColors(const QColor &background, const QColor &text)
{
    dockedBackground = background;
    dockedText = text;
    applyPanelStyle();
}

void PanelHost::setTitle(const QString &title)
{
    titleLabel->setText(title);
}

// The slider limits the value to its range, so 95 becomes 90, and its change signal restyles a
// floating panel.
void PanelHost::setTransparency(int value)
{
    if (transparencySlider && transparencySlider->value() != value)
        transparencySlider->setValue(value);
}

void PanelHost::refreshTheme()
{
    applyPanelStyle();
    // Needed for the docked case, where applyPanelStyle() returns before its own update().
    update();
}

void PanelHost::placeGrip()
{
    // In a panel of 360 by 90 the 14-pixel grip goes to (344, 74), two pixels off both edges.
    grip->move(width() - grip->width() - gripInset, height() - grip->height() - gripInset);
}

void PanelHost::setFloating(bool on)
{
    // A second tearOff() would record the place of a panel that has no parent any more, so a
    // repeated state is ignored.
    if (on == floating)
        return;
    if (on)
        tearOff();
    else
        dockBack();
}

void PanelHost::tearOff()
{
    floating = true;
    // Has to come before setParent(), which takes the panel out of its layout or splitter.
    rememberDockPlace();

    // Makes the panel a top-level window. Qt hides a widget when its parent changes, hence the
    // show() further down.
    setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Lets the alpha painted in paintEvent() reach the desktop; set before the window is shown.
    setAttribute(Qt::WA_TranslucentBackground, true);
    keepShownPosition(this);

    sizeForFloating();

    floatButton->setToolTip(QString::fromUtf8(dockTip));
    setWindowTitle(titleLabel->text());
    transparencyLabel->show();
    transparencySlider->show();
    fillButton->hide();

    applyPanelStyle();
    setWindowOpacity(1.0);
    placeGrip();
    grip->show();
    grip->raise();

    move(floatPos);
    show();
    raise();
    // Sent last, when the window is already styled, placed and shown.
    emit floatingChanged(true);
}

// Records one of two kinds of home: an index in a QVBoxLayout, or an index in a splitter with all
// its sizes. With neither, the index is -1 and only the parent is known.
void PanelHost::rememberDockPlace()
{
    dockParent = parentWidget();
    dockLayout = dockParent ? qobject_cast<QVBoxLayout *>(dockParent->layout()) : nullptr;
    dockIndex = dockLayout ? dockLayout->indexOf(this) : -1;
    dockSplitterSizes.clear();
    if (auto *splitter = qobject_cast<QSplitter *>(dockParent.data())) {
        dockIndex = splitter->indexOf(this);
        // Taken while the panel is still a pane, so its own size is among them.
        dockSplitterSizes = splitter->sizes();
    }
}

void PanelHost::sizeForFloating()
{
    // Saved before the floating height overwrites it; dockBack() restores it.
    dockedMinHeight = minimumHeight();
    const QSize hint = minimumSizeHint();
    const int w = qMax(minFloatWidth, hint.width());
    const int h = qMax(minFloatHeight, hint.height());
    // Equal minimum and maximum pin the height, so the user can change only the width.
    setMinimumHeight(h);
    setMaximumHeight(h);

    int width = 0;
    // A remembered place counts only together with a width; otherwise both are worked out below.
    if (hasFloatGeometry && floatSize.width() > 0) {
        width = floatSize.width();
    } else {
        QWidget *anchor = floatAnchor ? floatAnchor.data() : dockParent.data();
        if (anchor) {
            // Lower left corner of the anchor, half its width. For an anchor of 1000 by 600 and a
            // height of 90, the panel is 500 wide and starts at (10, 500) inside it, 10 pixels
            // above the lower edge.
            width = qMax(w, anchor->width() / 2);
            floatPos =
                anchor->mapToGlobal(QPoint(0, 0)) + QPoint(floatAnchorInset, anchor->height() - h - floatAnchorInset);
        } else {
            // Without an anchor only the width is chosen, and floatPos stays as it was.
            width = qMax(w, floatWidthWithoutAnchor);
        }
        hasFloatGeometry = true;
    }
    floatSize = QSize(width, h);
    resize(floatSize);
}

void PanelHost::dockBack()
{
    // Cleared first, so that moves and resizes caused by docking do not overwrite the remembered
    // floating position and size.
    floating = false;
    hide();
    transparencyLabel->hide();
    transparencySlider->hide();
    grip->hide();
    // Undoes the height pinned by sizeForFloating(), which would otherwise hold in the docked
    // panel too.
    setMaximumHeight(qtMaxWidgetSize);
    // A panel that had no minimum height gets none back either.
    setMinimumHeight(dockedMinHeight);
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setParent(dockParent, Qt::Widget);
    applyPanelStyle();

    QSplitter *splitter = returnToDockPlace();

    floatButton->setToolTip(QString::fromUtf8(floatTip));
    // isHidden() reads the button's own state. isVisible() would be false here anyway, because the
    // panel itself is still hidden.
    if (fillButton->isHidden() && expandable)
        fillButton->show();
    show();
    // The stored sizes fit only if the splitter has as many panes as before; otherwise it keeps
    // its own division.
    if (splitter && dockSplitterSizes.size() == splitter->count())
        splitter->setSizes(dockSplitterSizes);
    emit floatingChanged(false);
}

// Puts the panel back at its recorded index and returns the splitter whose sizes are still to be
// set, or null if the parent is not one or a layout took the panel.
QSplitter *PanelHost::returnToDockPlace()
{
    if (dockLayout) {
        // An index equal to the count means the end. If the layout has since become shorter, the
        // panel is appended.
        if (dockIndex >= 0 && dockIndex <= dockLayout->count())
            dockLayout->insertWidget(dockIndex, this, 0);
        else
            dockLayout->addWidget(this, 0);
    }
    // Back into its own place in a splitter, with the sizes it left (set once
    // the panel is shown, or the splitter shares its space out anew).
    auto *splitter = dockLayout ? nullptr : qobject_cast<QSplitter *>(dockParent.data());
    if (splitter && dockIndex >= 0 && dockIndex <= splitter->count())
        splitter->insertWidget(dockIndex, this);
    return splitter;
}

// Runs after each change of content, colours, theme or floating state. Child widgets that fill
// their own background would cover the translucent one from paintEvent(), so floating turns their
// filling off and docking turns it on again.
void PanelHost::applyPanelStyle()
{
    const UiPalette &pal = uiPalette();
    const QColor transparent(Qt::transparent);

    const QList<QTableWidget *> tables = findChildren<QTableWidget *>();
    for (QTableWidget *table : tables) {
        table->setAutoFillBackground(!floating);
        table->viewport()->setAutoFillBackground(!floating);
        // The viewport is a widget of its own and paints the cells' background, so it needs the
        // palette as well as the table's flag.
        table->viewport()->setPalette(
            withRoles(table->viewport()->palette(), floating ? transparent : pal[UiColour::WindowBg]));
        for (QHeaderView *header : {table->horizontalHeader(), table->verticalHeader()}) {
            header->setAutoFillBackground(!floating);
            header->viewport()->setAutoFillBackground(!floating);
            QPalette hp = withRoles(header->palette(), floating ? transparent : pal[UiColour::WindowBg]);
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                hp.setColor(group, QPalette::Button, floating ? transparent : pal[UiColour::PanelBg]);
            header->setPalette(hp);
            header->viewport()->setPalette(hp);
            header->setStyleSheet(floating
                                      ? QStringLiteral("QHeaderView { background: transparent; }QHeaderView::section { "
                                                       "background: transparent; color: %1; border: none; }")
                                            .arg(pal[UiColour::Text].name(QColor::HexRgb))
                                      : QString());
        }
    }

    // Handles the first text edit found. Each floating style has a docked counterpart here, so
    // switching back leaves none behind.
    if (auto *edit = findChild<QPlainTextEdit *>()) {
        edit->setAutoFillBackground(!floating);
        const QColor text = dockedText.isValid() ? dockedText : pal[UiColour::Text];
        edit->setStyleSheet(floating
                                ? QStringLiteral("QPlainTextEdit { background: transparent; border: none; color: %1; }")
                                      .arg(text.name(QColor::HexRgb))
                                : QString());
        edit->viewport()->setAutoFillBackground(!floating);
        if (floating)
            edit->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
        else if (dockedBackground.isValid())
            edit->viewport()->setStyleSheet(
                QStringLiteral("background-color: %1;").arg(dockedBackground.name(QColor::HexRgb)));
        else
            edit->viewport()->setStyleSheet(QString());
    }

    if (!floating) {
        // Docked, the panel drops its own sheet and inherits the application's styling again.
        setStyleSheet(QString());
        return;
    }
    // Two translucent accents: 200 for button borders and the filled part of the slider, 210 for
    // selected table rows. HexArgb writes the alpha first, as in #c8 followed by the colour.
    QColor accent200 = pal[UiColour::Accent];
    accent200.setAlpha(200);
    QColor accent210 = pal[UiColour::Accent];
    accent210.setAlpha(210);
    setStyleSheet(
        QStringLiteral(
            "PanelHost { background: transparent; border: none; }#panelBar { background: transparent; }"
            "#panelBarTitle { color: %1; font-weight: bold; background: transparent; }"
            "#panelBarLabel { color: %2; background: transparent; }"
            "#panelBarBtn { background: transparent; border: 1px solid %4; border-radius: 3px; color: %2; padding: 0px "
            "4px; }"
            "#panelBarBtn:hover { color: %1; }#panelBarSlider { background: transparent; }"
            "#panelBarSlider::groove:horizontal { height: 4px; background: rgba(150, 150, 165, 160); border-radius: "
            "2px; }"
            "#panelBarSlider::handle:horizontal { width: 10px; margin: -4px 0; border-radius: 5px; background: %3; }"
            "#panelBarSlider::sub-page:horizontal { background: %4; border-radius: 2px; }"
            "#panelGrip { background: transparent; }QTableWidget { background: transparent; border: none; }"
            "QTableWidget QWidget { background: transparent; }QTableWidget::item { background: transparent; }"
            "QTableWidget::item:selected { background: %5; }QHeaderView { background: transparent; }"
            "QHeaderView::section { background: transparent; color: %2; border: none; }"
            "QTableCornerButton::section { background: transparent; }"
            "QPlainTextEdit { background: transparent; color: %2; border: none; }")
            .arg(pal[UiColour::TextBright].name(QColor::HexRgb), pal[UiColour::Text].name(QColor::HexRgb),
                 pal[UiColour::Accent].name(QColor::HexRgb), accent200.name(QColor::HexArgb),
                 accent210.name(QColor::HexArgb)));
    update();
}

bool PanelHost::eventFilter(QObject *watched, QEvent *event)
{
    // Only the bar and its title act as a drag handle.
    if (watched != panelBar && watched != titleLabel)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        dragging = true;
        dragPressGlobal = me->globalPosition().toPoint();
        // A docked panel's pos() is relative to its parent, so it is mapped to the screen, where
        // the drag is measured.
        dragStartPos = floating ? pos() : mapToGlobal(QPoint(0, 0));
        panelBar->setCursor(Qt::ClosedHandCursor);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging)
            break;
        dragging = false;
        panelBar->setCursor(Qt::OpenHandCursor);
        return true;
    // The second press of a double click arrives as this event and not as a press, so no drag
    // starts, and the release after it is passed on.
    case QEvent::MouseButtonDblClick:
        setFloating(!floating);
        return true;
    case QEvent::MouseMove: {
        if (!dragging)
            break;
        const QPoint g = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        const QPoint d = g - dragPressGlobal;
        if (floating) {
            // Counted from the position at the press, so rounding or skipped events do not add up.
            move(dragStartPos + d);
        } else if (qAbs(d.x()) > tearOffDistance || qAbs(d.y()) > tearOffDistance) {
            setFloating(true);
            // Floating changes the width, so the panel is centred under the pointer, which ends up
            // halfway down the bar. At a width of 500 and a pointer at (800, 300), it moves to
            // (550, 289).
            move(g.x() - width() / 2, g.y() - barHeight / 2);
            // The drag starts anew from here. With the old press point the next move would shift
            // the panel by the tear-off distance again.
            dragPressGlobal = g;
            dragStartPos = pos();
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Draws the background of the floating window only: first the opaque strip behind the bar, then
// the translucent fill and border over everything.
void PanelHost::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!floating)
        return;
    const int a = backgroundAlpha(transparency());
    QColor fill = uiPalette()[UiColour::WindowBg];
    fill.setAlpha(a);
    QColor border = uiPalette()[UiColour::WindowFrame];
    // Capped because a transparency of 0 gives 255 + 90; at 80 the border gets 51 + 90 = 141.
    border.setAlpha(qMin(255, a + borderAlphaBoost));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The title bar, inside the border, stays opaque: its palette texts then
    // read on the palette's own background in both themes, whatever shows
    // through the rest of the panel (a dark desktop, or no compositor at all).
    QPainterPath inside;
    inside.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), floatCornerRadius - 1, floatCornerRadius - 1);
    // The clip keeps the strip inside the rounded corners and must be gone before the border is
    // drawn.
    painter.save();
    painter.setClipPath(inside);
    painter.fillRect(QRectF(1, 1, width() - 2, panelBar->height() - 1), uiPalette()[UiColour::WindowBg]);
    painter.restore();
    painter.setPen(QPen(border, 1));
    // The fill has the same colour as the strip, so drawing over it leaves the bar opaque.
    painter.setBrush(fill);
    // The half-pixel inset centres the one-pixel pen on whole pixels and keeps the straight edges
    // sharp.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), floatCornerRadius, floatCornerRadius);
}

void PanelHost::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Docked positions are relative to the parent and must not replace the remembered screen
    // position.
    if (floating)
        floatPos = pos();
}

void PanelHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeGrip();
    if (floating) {
        grip->raise();
        // Keeps the width the user dragged to; sizeForFloating() takes it up at the next float.
        floatSize = size();
    }
}
