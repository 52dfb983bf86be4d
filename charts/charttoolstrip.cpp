/*
 * Builds the widgets of a chart pane's header and passes messages between them and the pane. The
 * constructor makes one strip for the chart kind, scale or Smith tools, and one with the view
 * tools. What the user does leaves as a signal, while the setters write state back into the
 * widgets without signalling it again. Pointers of the chart kind that was not built stay null, so
 * the setters for those tools check theirs first; the view buttons exist in both kinds and are
 * used unchecked.
 */
#include "charts/charttoolstrip.h"

#include "charts/chartcommon.h"
#include "core/readouttext.h"
#include "core/traceformat.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int toolSpacing = 2;
constexpr int traceComboMinWidth = 76;
constexpr int traceComboMaxWidth = 130;
constexpr int comboMinimumContents = 7;

// The layout installs itself on the strip, so strip->layout() in the builders is this row, and
// widgets stand from left to right in the order they are added.
QWidget *newStrip(QWidget *pane)
{
    auto *strip = new QWidget(pane);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(toolSpacing);
    return strip;
}

} // namespace

// The pane is the parent of this object and of both strips, so Qt deletes them with it. The two
// Smith arguments are ignored for a plot pane.
ChartToolStrip::ChartToolStrip(QWidget *pane, bool smith, int smithReadout, bool admittance) : QObject(pane)
{
    chartStrip = smith ? buildSmithTools(pane, smithReadout, admittance) : buildScaleTools(pane);
    viewStrip = buildViewTools(pane);
}

// Appends to the strip's row, so the strip must come from newStrip() and the order of calls is the
// order on screen. No focus policy means that a click leaves the keyboard focus where it was.
QToolButton *ChartToolStrip::makeButton(QWidget *strip, const QString &text, const QString &tip)
{
    auto *button = new QToolButton(strip);
    button->setObjectName(QStringLiteral("chartTool"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setText(text);
    button->setToolTip(tip);
    strip->layout()->addWidget(button);
    return button;
}

// The code is captured by value, so one signal serves all the scale buttons and the receiver tells
// them apart by its argument.
QToolButton *ChartToolStrip::makeScaleButton(QWidget *strip, const QString &text, const QString &tip, int code)
{
    QToolButton *button = makeButton(strip, text, tip);
    connect(button, &QToolButton::clicked, this, [this, code] { emit scaleActionClicked(code); });
    return button;
}

QWidget *ChartToolStrip::buildScaleTools(QWidget *pane)
{
    scaleStrip = newStrip(pane);
    traceCombo = new QComboBox(scaleStrip);
    traceCombo->setObjectName(QStringLiteral("chartScale"));
    traceCombo->setFocusPolicy(Qt::NoFocus);
    traceCombo->setMinimumContentsLength(comboMinimumContents);
    // The size hint comes from the minimum contents length, not from the longest entry, so a new
    // trace list does not change the width of the header.
    traceCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    traceCombo->setToolTip(QStringLiteral("Trace the scale tools act on"));
    traceCombo->setMinimumWidth(traceComboMinWidth);
    traceCombo->setMaximumWidth(traceComboMaxWidth);
    scaleStrip->layout()->addWidget(traceCombo);
    makeScaleButton(scaleStrip, QStringLiteral("\u2212"),
                    QStringLiteral("Zoom out (scale/div up) \u00B7 wheel down over the Y-axis labels"),
                    ScaleAction::ZoomOut);
    makeScaleButton(scaleStrip, QStringLiteral("+"),
                    QStringLiteral("Zoom in (scale/div down) \u00B7 wheel up over the Y-axis labels"),
                    ScaleAction::ZoomIn);
    makeScaleButton(scaleStrip, QStringLiteral("\u25B2"),
                    QStringLiteral("Move trace up \u00B7 Shift+wheel or drag in the Y-axis gutter"),
                    ScaleAction::MoveUp);
    makeScaleButton(scaleStrip, QStringLiteral("\u25BC"),
                    QStringLiteral("Move trace down \u00B7 Shift+wheel or drag in the Y-axis gutter"),
                    ScaleAction::MoveDown);
    autoButton = makeScaleButton(scaleStrip, QStringLiteral("Auto"), QStringLiteral("Auto scale"), ScaleAction::Auto);
    autoButton->setCheckable(true);
    autoButton->setChecked(true);
    // An index of -1, as an emptied list gives, becomes 0 and is dropped, as only positive trace
    // numbers are sent on. setTraces() and chooseTrace() block the combo, so their changes do not
    // arrive here.
    connect(traceCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int number = index >= 0 ? traceCombo->itemData(index).toInt() : 0;
        if (number > 0)
            emit traceChosen(number);
    });
    // Hidden explicitly, the strip stays hidden when the pane is shown, until
    // setScaleToolsVisible(true).
    scaleStrip->hide();
    return scaleStrip;
}

QWidget *ChartToolStrip::buildSmithTools(QWidget *pane, int smithReadout, bool admittance)
{
    QWidget *strip = newStrip(pane);
    readoutCombo = new QComboBox(strip);
    readoutCombo->setObjectName(QStringLiteral("chartScale"));
    readoutCombo->setFocusPolicy(Qt::NoFocus);
    readoutCombo->setMinimumContentsLength(comboMinimumContents);
    readoutCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    readoutCombo->setToolTip(QStringLiteral("Smith marker readout"));
    for (const SmithReadoutModeName &mode : smithReadoutModeNames())
        readoutCombo->addItem(mode.label, mode.mode);
    // A mode that is not in the list leaves the first entry chosen. This runs before the
    // connections below, so the initial state is not reported as a user's choice.
    const int current = readoutCombo->findData(smithReadout);
    if (current >= 0)
        readoutCombo->setCurrentIndex(current);

    admittanceButton = new QToolButton(strip);
    admittanceButton->setObjectName(QStringLiteral("chartTool"));
    admittanceButton->setFocusPolicy(Qt::NoFocus);
    admittanceButton->setText(QStringLiteral("Y"));
    admittanceButton->setToolTip(QStringLiteral("Show admittance grid"));
    admittanceButton->setCheckable(true);
    admittanceButton->setChecked(admittance);

    strip->layout()->addWidget(readoutCombo);
    strip->layout()->addWidget(admittanceButton);

    connect(readoutCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            emit smithReadoutChosen(readoutCombo->itemData(index).toInt());
    });
    // toggled also fires on setChecked(), unlike clicked, which is why setSmithAdmittance() has to
    // block the button.
    connect(admittanceButton, &QToolButton::toggled, this, &ChartToolStrip::admittanceToggled);
    return strip;
}

QWidget *ChartToolStrip::buildViewTools(QWidget *pane)
{
    QWidget *strip = newStrip(pane);
    png = makeButton(strip, QStringLiteral("PNG"), QStringLiteral("Save chart as PNG"));
    maximize = makeButton(strip, QStringLiteral("\u25A3"), QStringLiteral("Fill chart area"));
    maximize->setCheckable(true);
    // A framed screen, from the program's own font.
    fullscreen = makeButton(strip, QStringLiteral("\u2B1A"), QStringLiteral("Fullscreen"));
    // Both setters use their buttons unchecked, so they can run only once the three buttons above
    // exist.
    setMaximized(false);
    setFullscreenActive(false);
    connect(png, &QToolButton::clicked, this, &ChartToolStrip::pngClicked);
    // A click flips the checkable button before this signal goes out; the symbol and tooltip
    // change only when setMaximized() is called with the resulting state.
    connect(maximize, &QToolButton::clicked, this, &ChartToolStrip::maximizeClicked);
    connect(fullscreen, &QToolButton::clicked, this, &ChartToolStrip::fullscreenClicked);
    return strip;
}

// Rebuilds the list and picks the entry in three steps. With TR3 chosen, a new list of TR1 and TR2
// and activeTrace 2, the search for 3 gives -1, the search for 2 gives index 1, and TR2 is chosen.
void ChartToolStrip::setTraces(const QList<TraceSettings> &traces, int activeTrace)
{
    if (!traceCombo)
        return;
    // Read before clear(), which would lose it; invalid when nothing was chosen.
    const QVariant remembered = traceCombo->currentData();
    // Clearing, adding the first item and setting the index each can change the current index.
    // None of that is signalled, even when another trace ends up chosen, so a caller that needs
    // the result asks chosenTrace().
    const QSignalBlocker block(traceCombo);
    traceCombo->clear();
    for (const TraceSettings &t : traces) {
        if (t.traceNumber > 0 && isRectangularTrace(t))
            traceCombo->addItem(QStringLiteral("TR%1 %2").arg(t.traceNumber).arg(traceFormatInfo(t.format).name),
                                t.traceNumber);
    }
    int index = remembered.isValid() ? traceCombo->findData(remembered) : -1;
    if (index < 0 && activeTrace > 0)
        index = traceCombo->findData(activeTrace);
    if (index < 0 && traceCombo->count() > 0)
        index = 0;
    // Still -1 when no trace qualified, which leaves the combo without a choice and chosenTrace()
    // at 0.
    traceCombo->setCurrentIndex(index);
}

int ChartToolStrip::chosenTrace() const
{
    if (traceCombo && traceCombo->count() > 0) {
        const int data = traceCombo->currentData().toInt();
        if (data > 0)
            return data;
    }
    return 0;
}

void ChartToolStrip::chooseTrace(int traceNumber)
{
    if (!traceCombo)
        return;
    const int index = traceCombo->findData(traceNumber);
    if (index >= 0) {
        const QSignalBlocker block(traceCombo);
        traceCombo->setCurrentIndex(index);
    }
}

void ChartToolStrip::setScaleToolsVisible(bool on)
{
    if (scaleStrip)
        scaleStrip->setVisible(on);
}

// A click on the checkable button has already flipped it, so this call brings it into line with
// the actual scale state, on or off.
void ChartToolStrip::showAutoScale(bool on)
{
    if (!autoButton)
        return;
    {
        const QSignalBlocker block(autoButton);
        autoButton->setChecked(on);
    }
    autoButton->setToolTip(on ? QStringLiteral("Auto scale is on \u2014 click to keep the current range")
                              : QStringLiteral("Auto scale \u2014 fit the trace to the chart"));
}

void ChartToolStrip::setMaximized(bool on)
{
    const QSignalBlocker block(maximize);
    maximize->setChecked(on);
    maximize->setText(on ? QStringLiteral("\u2750") : QStringLiteral("\u25A3"));
    maximize->setToolTip(on ? QStringLiteral("Restore layout") : QStringLiteral("Fill chart area"));
}

// The button is not checkable, so the tooltip alone shows the state.
void ChartToolStrip::setFullscreenActive(bool on)
{
    fullscreen->setToolTip(on ? QStringLiteral("Leave fullscreen (Esc)") : QStringLiteral("Fullscreen"));
}

// A mode missing from the list keeps the present choice.
void ChartToolStrip::setSmithReadout(int mode)
{
    if (!readoutCombo)
        return;
    const QSignalBlocker block(readoutCombo);
    const int index = readoutCombo->findData(mode);
    if (index >= 0)
        readoutCombo->setCurrentIndex(index);
}

void ChartToolStrip::setSmithAdmittance(bool on)
{
    if (!admittanceButton)
        return;
    const QSignalBlocker block(admittanceButton);
    admittanceButton->setChecked(on);
}
