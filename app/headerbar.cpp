/*
 * Builds the header's widgets as toolbar actions, keeps their texts current and moves the window
 * when the bar is dragged. Showing and hiding goes through the actions, because the toolbar's
 * layout follows them and not the widgets. Both add methods have to run before the fit order is
 * filled, since the list copies the pointers they set. fitHeaderBar() gets the device state from
 * its caller, brings back what that state allows, then hides items along the list until the bar
 * fits.
 */
#include "app/headerbar.h"

#include "app/languagecombo.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "ui/theme.h"
#include "workflow/rules/deviceinfotext.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>

namespace {

constexpr int headerComboMinChars = 6;
const char *const logoFile = "res/varnholt-logo.png";

// Gives the theme and language combos one object name for styling and no focus, so a choice made
// with the mouse leaves the keyboard where it was.
QComboBox *setUpHeaderCombo(QComboBox *combo, const QString &tip)
{
    combo->setObjectName(QStringLiteral("headerCombo"));
    combo->setToolTip(tip);
    combo->setFocusPolicy(Qt::NoFocus);
    // A lower limit: a combo whose names are all short still gets room for six characters.
    combo->setMinimumContentsLength(headerComboMinChars);
    // As wide as the longest item in the current language: translated items
    // such as "Thème automatique" are not cut.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// A header item made in the bar itself. QToolBar::addWidget hands the widget
// to a QWidgetAction as its default widget, which takes it out of the bar
// and puts it back: styled twice, and a combo box builds its popup again.
class HeaderItemAction : public QWidgetAction {
public:
    HeaderItemAction(QWidget *item, QObject *parent) : QWidgetAction(parent), m_item(item) {}

protected:
    QWidget *createWidget(QWidget *parent) override
    {
        // The bar asks for the widget when the action is added. It is handed out once, and only to
        // the bar that is already its parent; a deleted item, a second request or another parent
        // gets null.
        if (!m_item || m_given || parent != m_item->parentWidget())
            return nullptr;
        m_given = true;
        return m_item;
    }

private:
    // Clears itself if the bar deletes the widget first, which createWidget() tests.
    QPointer<QWidget> m_item;
    bool m_given = false;
};

void setActionVisible(QAction *action, bool visible)
{
    // An action already in the wanted state is left alone, so a fit that alters nothing sends the
    // bar no action changes.
    if (action && action->isVisible() != visible)
        action->setVisible(visible);
}

} // namespace

HeaderBar::HeaderBar(QWidget *parent) : QToolBar(QStringLiteral("Header"), parent)
{
    setObjectName(QStringLiteral("headerBar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);

    addDeviceItems();
    // Takes all the spare width, which pushes the items added after it to the right edge.
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addItem(spacer);
    addWindowItems();

    // The first entry goes first: the information label, then the state, and the menu button last.
    // Simulator and the window buttons are not listed, so a narrow window never hides them.
    m_headerFitOrder = {
        {m_headerInfoLabel, m_infoAction},
        {m_headerStateLabel, m_stateAction},
        {m_logoButton, m_logoAction},
        {m_themeCombo, m_themeAction},
        {m_languageCombo, m_languageAction},
        {m_calBadge, m_badgeAction},
        {m_headerSweepButton, m_sweepAction},
        {m_headerRunButton, m_runAction},
        {m_headerConnectButton, m_connectAction},
        {m_headerMenuButton, m_menuAction},
    };

    // The label covers part of the bar; with both filtered, a press on its text drags the window
    // like a press on the empty bar.
    installEventFilter(this);
    m_headerStateLabel->installEventFilter(this);
}

void HeaderBar::addDeviceItems()
{
    m_logoButton = new QToolButton(this);
    m_logoButton->setObjectName(QStringLiteral("logoBtn"));
    m_logoButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The path is relative, so the image is looked up from the working directory; without it the
    // button shows the name as text.
    if (QFile::exists(QString::fromUtf8(logoFile))) {
        m_logoButton->setIcon(QIcon(QString::fromUtf8(logoFile)));
        m_logoButton->setIconSize(QSize(84, 22));
        m_logoButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    } else {
        m_logoButton->setText(QStringLiteral("Pelorix"));
    }
    m_logoButton->setToolTip(QStringLiteral("About Pelorix"));
    m_logoButton->setCursor(Qt::PointingHandCursor);
    m_logoAction = addItem(m_logoButton);

    m_headerStateLabel = new QLabel(QStringLiteral("Not connected"), this);
    m_headerStateLabel->setObjectName(QStringLiteral("headerState"));
    // It shows the device's own name: never read as rich text.
    m_headerStateLabel->setTextFormat(Qt::PlainText);
    m_stateAction = addItem(m_headerStateLabel);

    m_headerConnectButton = new QPushButton(QStringLiteral("Connect"), this);
    m_headerConnectButton->setObjectName(QStringLiteral("primaryBtn"));
    m_headerConnectButton->setToolTip(QStringLiteral("Open the selected port"));
    m_connectAction = addItem(m_headerConnectButton);

    m_headerSimulatorButton = new QPushButton(QStringLiteral("Simulator"), this);
    m_headerSimulatorButton->setToolTip(QStringLiteral("Connect the built-in simulator (no hardware)"));
    m_simulatorAction = addItem(m_headerSimulatorButton);

    m_headerSweepButton = new QPushButton(QStringLiteral("Sweep"), this);
    m_headerSweepButton->setObjectName(QStringLiteral("primaryBtn"));
    m_headerSweepButton->setToolTip(QStringLiteral("Start one sweep (Space)"));
    m_sweepAction = addItem(m_headerSweepButton);

    m_headerRunButton = new QPushButton(QStringLiteral("Run"), this);
    m_headerRunButton->setCheckable(true);
    m_headerRunButton->setToolTip(QStringLiteral("Continuous sweep (R)"));
    m_runAction = addItem(m_headerRunButton);
    // Follows a user's click. setRunChecked() blocks this signal and therefore sets the text
    // itself.
    connect(m_headerRunButton, &QPushButton::toggled, this, [this](bool checked) {
        setTranslatableText(m_headerRunButton, checked ? QStringLiteral("Stop") : QStringLiteral("Run"));
    });

    // No device is open yet. fitHeaderBar() shows both through their actions once a device is
    // ready.
    m_headerSweepButton->setVisible(false);
    m_headerRunButton->setVisible(false);
    m_sweepAction->setVisible(false);
    m_runAction->setVisible(false);

    m_headerInfoLabel = new QLabel(this);
    m_headerInfoLabel->setObjectName(QStringLiteral("headerInfo"));
    m_headerInfoLabel->setTextFormat(Qt::PlainText);
    m_infoAction = addItem(m_headerInfoLabel);
}

void HeaderBar::addWindowItems()
{
    m_calBadge = new QPushButton(QStringLiteral("RAW"), this);
    m_calBadge->setObjectName(QStringLiteral("headerBadge"));
    m_calBadge->setCursor(Qt::PointingHandCursor);
    m_calBadge->setToolTip(QStringLiteral("Calibration state \u2014 click to open the Calibrate panel"));
    m_calBadge->setStyleSheet(QStringLiteral(
        "QPushButton { background:transparent; border:none; color:#ffcc66; font-weight:700; padding:0px 6px; }"
        "QPushButton:hover { text-decoration:underline; }"));
    m_badgeAction = addItem(m_calBadge);

    m_themeCombo = setUpHeaderCombo(new QComboBox(this), QStringLiteral("Theme"));
    // The key travels as item data, so showChoices() can find an item whatever its name reads in
    // the current language.
    for (Theme theme : {Theme::Auto, Theme::Light, Theme::Dark})
        m_themeCombo->addItem(uiThemeName(theme), uiThemeKey(theme));
    m_themeAction = addItem(m_themeCombo);

    m_languageCombo = setUpHeaderCombo(new LanguageCombo(this), QStringLiteral("Language"));
    populateLanguageCombo(m_languageCombo);
    m_languageAction = addItem(m_languageCombo);

    m_headerMenuButton = new QToolButton(this);
    m_headerMenuButton->setText(QStringLiteral("\u2630"));
    m_headerMenuButton->setObjectName(QStringLiteral("headerMenuBtn"));
    m_headerMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_headerMenuButton->setToolTip(QStringLiteral("Menu"));
    m_menuAction = addItem(m_headerMenuButton);

    m_minimiseButton = makeWindowButton(QStringLiteral("\u2014"), QStringLiteral("Minimise"));
    m_maximiseButton = makeWindowButton(QStringLiteral("\u25A2"), QStringLiteral("Maximise / restore"));
    m_closeButton = makeWindowButton(QStringLiteral("\u2715"), QStringLiteral("Close"));
    // Replaces the name makeWindowButton() gave, so that a style can treat this button
    // differently.
    m_closeButton->setObjectName(QStringLiteral("winClose"));
    // These actions are not kept, as nothing here hides them.
    addItem(m_minimiseButton);
    addItem(m_maximiseButton);
    addItem(m_closeButton);
}

QAction *HeaderBar::addItem(QWidget *item)
{
    // addAction() makes the bar call createWidget(), which refuses an item whose parent is not
    // this bar.
    auto *action = new HeaderItemAction(item, this);
    addAction(action);
    return action;
}

QToolButton *HeaderBar::makeWindowButton(const QString &glyph, const QString &tip)
{
    auto *button = new QToolButton(this);
    button->setText(glyph);
    button->setToolTip(tip);
    button->setCursor(Qt::ArrowCursor);
    button->setObjectName(QStringLiteral("winBtn"));
    return button;
}

void HeaderBar::setMenu(QMenu *menu)
{
    m_headerMenuButton->setMenu(menu);
}

void HeaderBar::setRunChecked(bool on)
{
    // Without the block the toggled handler would run as well; this call only mirrors a state
    // decided elsewhere.
    const QSignalBlocker block(m_headerRunButton);
    m_headerRunButton->setChecked(on);
    setTranslatableText(m_headerRunButton, on ? QStringLiteral("Stop") : QStringLiteral("Run"));
}

void HeaderBar::showSweepCounts(int points, qint64 records)
{
    // Joined from words translated now, so after a language change it has to be built again. For
    // 201 points and 5 records the English text is "201 pts · 5 records".
    m_headerInfoLabel->setText(QStringLiteral("%1 %2 \u00B7 %3 %4")
                                   .arg(points)
                                   .arg(uiTr(QStringLiteral("pts")))
                                   .arg(records)
                                   .arg(uiTr(QStringLiteral("records"))));
}

void HeaderBar::showDeviceTexts(const DeviceInfoTexts &t)
{
    if (t.headerStateArgs.isEmpty()) {
        setTranslatableText(m_headerStateLabel, t.headerState);
    } else {
        QStringList args = t.headerStateArgs;
        // The first part can itself be a text to translate, while the others go in unchanged. The
        // list is not empty in this branch, so index 0 exists.
        if (t.headerStateNamed)
            args[0] = uiTr(args[0]);
        // Not the walk's to translate: the parts would be lost.
        m_headerStateLabel->setProperty(kEnTextProperty, QVariant());
        m_headerStateLabel->setProperty(kAppliedTextProperty, QVariant());
        m_headerStateLabel->setText(uiTrArgs(t.headerState, args));
    }
    // Without counts the label is emptied, and the next fitHeaderBar() then hides its action too.
    if (t.headerCounts)
        showSweepCounts(t.headerCounts->points, t.headerCounts->records);
    else
        m_headerInfoLabel->clear();
    setConnectText(t.headerConnectText);
    // The English source and the translation on show are both stored, so a language change can
    // start again from the English.
    m_headerConnectButton->setProperty(kEnTipProperty, t.headerConnectTip);
    m_headerConnectButton->setProperty(kAppliedTipProperty, uiTr(t.headerConnectTip));
    m_headerConnectButton->setToolTip(uiTr(t.headerConnectTip));
}

void HeaderBar::setConnectText(const QString &english)
{
    setTranslatableText(m_headerConnectButton, english);
}

void HeaderBar::showChoices(const QString &languageKey, const QString &themeKey)
{
    selectComboData(m_languageCombo, languageKey);
    selectComboData(m_themeCombo, themeKey);
}

void HeaderBar::fitHeaderBar(bool deviceOpen, bool deviceReady)
{
    // A bar without a width has nothing to fit yet, and a call that comes back in while items are
    // changing must not start a second pass.
    if (width() <= 0 || m_headerFitting)
        return;
    m_headerFitting = true;

    // Start from the full set for this state, so items that an earlier, narrower fit hid come back
    // when the window grows.
    setActionVisible(m_simulatorAction, !deviceOpen);
    setActionVisible(m_sweepAction, deviceReady);
    setActionVisible(m_runAction, deviceReady);
    setActionVisible(m_logoAction, true);
    setActionVisible(m_stateAction, true);
    setActionVisible(m_connectAction, true);
    setActionVisible(m_infoAction, !m_headerInfoLabel->text().isEmpty());
    for (QAction *action : {m_badgeAction, m_themeAction, m_languageAction, m_menuAction})
        setActionVisible(action, true);
    // The layout caches its size hint; without this the loop would compare the width with the
    // previous set of items.
    layout()->invalidate();

    for (const auto &item : qAsConst(m_headerFitOrder)) {
        // Measured again after each item. At a width of 900 with a hint of 1000, the information
        // label goes first; if the hint is then 880, the loop stops. An item already hidden is
        // passed over.
        if (width() >= sizeHint().width())
            break;
        if (item.second->isVisible()) {
            item.second->setVisible(false);
            layout()->invalidate();
        }
    }
    m_headerFitting = false;
}

bool HeaderBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this && watched != m_headerStateLabel)
        return QToolBar::eventFilter(watched, event);
    QWidget *top = window();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        // A maximised window is not dragged, though its press is still consumed.
        m_headerDragging = !top->isMaximized();
        // Where in the window the press landed. Pressed at (500, 310) with the frame at (400,
        // 300), the offset is (100, 10); a move to (520, 330) then puts the window at (420, 320).
        m_headerDragOffset = me->globalPosition().toPoint() - top->frameGeometry().topLeft();
        m_headerSystemMoveTried = false;
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_headerDragging = false;
        return true;
    case QEvent::MouseButtonDblClick:
        emit maximizeRequested();
        return true;
    case QEvent::MouseMove:
        if (m_headerDragging) {
            // The window system moves the window where it can (snapping, other
            // screens); asked at the first move, so that a double click still
            // arrives. Moving by hand is the fallback.
            if (!m_headerSystemMoveTried) {
                m_headerSystemMoveTried = true;
                if (top->windowHandle() && top->windowHandle()->startSystemMove()) {
                    // The window system has taken over the move; moving by hand as well would work
                    // against it.
                    m_headerDragging = false;
                    return true;
                }
            }
            top->move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - m_headerDragOffset);
            return true;
        }
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, event);
}
