/*
 * Lays out the widgets that set up a sweep and ties them to the StimulusModel in both directions.
 * An edit goes to a slot of the model; the model's change signals call the show functions, which
 * write its values back with the widget's signals blocked, so that showing a value is not taken
 * for an edit. The constructor builds the widgets, fills them and only then connects them. Limits
 * are set before values, since a spin box cuts a value to its range. Sweep requests leave as
 * signals of the page, past the model.
 */
#include "app/pages/stimuluspage.h"

#include "app/pages/pagewidgets.h"

#include "core/valuetext.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "ui/numberentry.h"
#include "workflow/models/stimulusmodel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int pageSpacing = 4;
constexpr int gridHSpacing = 6;
constexpr int gridVSpacing = 2;
constexpr int presetHSpacing = 4;
constexpr int presetVSpacing = 3;
constexpr int presetColumns = 3;
constexpr int frequencyDecimals = 6;
constexpr int frequencyMinWidth = 90;
constexpr int frequencyTextDecimals = 6;
constexpr double minRangeMHz = 1e-6;

// Equal values are left alone, so a change of one field does not rewrite the others. Where the
// value differs, an unblocked setValue would emit valueChanged, and the model would take its own
// value, rounded to the box's decimals, for an edit.
void showValue(QDoubleSpinBox *spin, double value)
{
    if (spin->value() == value)
        return;
    const QSignalBlocker block(spin);
    spin->setValue(value);
}

} // namespace

StimulusPage::StimulusPage(StimulusModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(pageSpacing);

    // Built from top to bottom: the order of creation is the tab order.
    buildFrequencySection(content);
    buildSweepSection(content);
    buildBandPresets(content);
    content->addStretch(1);
    // Enter in a field never presses a button of the page.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    // showLimits needs the spin boxes and the preset buttons, so it runs after the sections are
    // built. It comes before the values because a QDoubleSpinBox starts with a range that ends at
    // 99.99, and a frequency set earlier would be cut to that. It also fills range, CW and points
    // itself.
    showLimits();
    showRange();
    showPoints();
    showMode();
    showCw();
    showAveraging();
    updateStimulusHints();

    // Connected last: filling the combos and boxes emits change signals, which would otherwise
    // reach the model as edits.
    connectEdits();
    connectModel();
}

void StimulusPage::buildFrequencySection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Frequency"), this), 0);
    auto *frequencyGrid = new QGridLayout;
    frequencyGrid->setHorizontalSpacing(gridHSpacing);
    frequencyGrid->setVerticalSpacing(gridVSpacing);
    content->addLayout(frequencyGrid);
    m_startSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Start (MHz)"), 0);
    m_stopSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Stop (MHz)"), 1);
    m_centerSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Center (MHz)"), 2);
    m_spanSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Span (MHz)"), 3);

    m_stimulusHintLabel = new QLabel(this);
    m_stimulusHintLabel->setObjectName(QStringLiteral("hint"));
    m_stimulusHintLabel->setWordWrap(true);
    content->addWidget(m_stimulusHintLabel, 0);

    auto *zoomRow = new QHBoxLayout;
    auto *zoomOut = new QPushButton(QStringLiteral("Span \u00D72"), this);
    auto *zoomIn = new QPushButton(QStringLiteral("Span /2"), this);
    auto *shiftLeft = new QPushButton(QStringLiteral("\u25C0"), this);
    auto *shiftRight = new QPushButton(QStringLiteral("\u25B6"), this);
    for (QPushButton *b : {zoomOut, zoomIn, shiftLeft, shiftRight})
        zoomRow->addWidget(b);
    content->addLayout(zoomRow);
    connect(zoomOut, &QPushButton::clicked, m_model, &StimulusModel::onZoomOut);
    connect(zoomIn, &QPushButton::clicked, m_model, &StimulusModel::onZoomIn);
    connect(shiftLeft, &QPushButton::clicked, m_model, &StimulusModel::onShiftLeft);
    connect(shiftRight, &QPushButton::clicked, m_model, &StimulusModel::onShiftRight);
}

void StimulusPage::buildSweepSection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Sweep"), this), 0);
    auto *sweepGrid = new QGridLayout;
    sweepGrid->setHorizontalSpacing(gridHSpacing);
    sweepGrid->setVerticalSpacing(gridVSpacing);
    content->addLayout(sweepGrid);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Points"), this), 0, 0);
    m_pointsPresetCombo = new QComboBox(this);
    sweepGrid->addWidget(m_pointsPresetCombo, 0, 1);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Custom points"), this), 1, 0);
    m_pointsSpin = new NumberEntrySpinBox(this);
    sweepGrid->addWidget(m_pointsSpin, 1, 1);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Mode"), this), 2, 0);
    m_sweepModeCombo = new QComboBox(this);
    // The mode is kept as item data, so that showMode and connectEdits go by the value and not by
    // the item's place or its translated text.
    m_sweepModeCombo->addItem(QStringLiteral("Linear"), SweepLinear);
    m_sweepModeCombo->addItem(QStringLiteral("Logarithmic"), SweepLogarithmic);
    m_sweepModeCombo->addItem(QStringLiteral("CW (zero span)"), SweepCw);
    sweepGrid->addWidget(m_sweepModeCombo, 2, 1);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Sweep averaging"), this), 3, 0);
    m_averagingCombo = new QComboBox(this);
    for (int n : StimulusModel::averagingChoices())
        m_averagingCombo->addItem(n == 1 ? QStringLiteral("Off") : QString::number(n), n);
    sweepGrid->addWidget(m_averagingCombo, 3, 1);
    m_cwLabel = new QLabel(QStringLiteral("CW frequency"), this);
    sweepGrid->addWidget(m_cwLabel, 4, 0);
    m_cwSpin = new NumberEntryDoubleSpinBox(this);
    m_cwSpin->setDecimals(frequencyDecimals);
    m_cwSpin->setKeyboardTracking(false);
    sweepGrid->addWidget(m_cwSpin, 4, 1);

    m_logSweepNoteLabel = new QLabel(
        QStringLiteral("The device sweeps linearly; log sweeps are made from short linear segments and take longer."),
        this);
    m_logSweepNoteLabel->setWordWrap(true);
    content->addWidget(m_logSweepNoteLabel, 0);

    auto *sweepRow = new QHBoxLayout;
    m_sweepButton = new QPushButton(QStringLiteral("Sweep"), this);
    m_continuousButton = new QPushButton(QStringLiteral("Continuous"), this);
    m_continuousButton->setCheckable(true);
    sweepRow->addWidget(m_sweepButton);
    sweepRow->addWidget(m_continuousButton);
    content->addLayout(sweepRow);
}

void StimulusPage::buildBandPresets(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Band presets"), this), 0);
    auto *presetGrid = new QGridLayout;
    presetGrid->setHorizontalSpacing(presetHSpacing);
    presetGrid->setVerticalSpacing(presetVSpacing);
    content->addLayout(presetGrid);
    const QList<BandPreset> &table = bandPresetTable();
    for (int n = 0; n < table.size(); ++n) {
        BandPreset preset = table[n];
        auto *button = new QPushButton(preset.name, this);
        // Kept with its English source, so that a later language change
        // translates it again.
        if (preset.usableMax)
            setTranslatableText(button, preset.name);
        presetGrid->addWidget(button, n / presetColumns, n % presetColumns);
        preset.button = button;
        m_bandPresets.append(preset);
        // The lambda keeps its own copy of the preset, since the loop variable is gone by the time
        // of a click. The model is the context object, so Qt drops the connection when the model
        // is destroyed.
        connect(button, &QPushButton::clicked, m_model,
                [this, preset] { m_model->onBandPreset(preset.lowHz, preset.highHz, preset.usableMax); });
    }
}

void StimulusPage::connectEdits()
{
    connect(m_startSpin, &QDoubleSpinBox::valueChanged, m_model, &StimulusModel::onStartEdited);
    connect(m_stopSpin, &QDoubleSpinBox::valueChanged, m_model, &StimulusModel::onStopEdited);
    connect(m_centerSpin, &QDoubleSpinBox::valueChanged, m_model, &StimulusModel::onCenterEdited);
    connect(m_spanSpin, &QDoubleSpinBox::valueChanged, m_model, &StimulusModel::onSpanEdited);
    connect(m_pointsPresetCombo, &QComboBox::currentIndexChanged, this, &StimulusPage::onPointsPreset);
    connect(m_pointsSpin, &QSpinBox::valueChanged, m_model, &StimulusModel::onPointsChanged);
    // The signal carries the item's index while the model wants the value, so the lambda reads the
    // data of the current item.
    connect(m_sweepModeCombo, &QComboBox::currentIndexChanged, this,
            [this] { m_model->onSweepModeChanged(m_sweepModeCombo->currentData().toInt()); });
    connect(m_averagingCombo, &QComboBox::currentIndexChanged, this,
            [this] { m_model->setAveraging(m_averagingCombo->currentData().toInt()); });
    connect(m_cwSpin, &QDoubleSpinBox::valueChanged, m_model, &StimulusModel::onCwEdited);
    connect(m_sweepButton, &QPushButton::clicked, this, &StimulusPage::sweepRequested);
    // toggled fires on a click and on setChecked from code alike; setContinuousChecked therefore
    // blocks the signal.
    connect(m_continuousButton, &QPushButton::toggled, this, &StimulusPage::continuousToggled);
}

void StimulusPage::connectModel()
{
    connect(m_model, &StimulusModel::rangeChanged, this, &StimulusPage::showRange);
    connect(m_model, &StimulusModel::pointsChanged, this, &StimulusPage::showPoints);
    connect(m_model, &StimulusModel::modeChanged, this, &StimulusPage::showMode);
    connect(m_model, &StimulusModel::averagingChanged, this, &StimulusPage::showAveraging);
    connect(m_model, &StimulusModel::cwChanged, this, &StimulusPage::showCw);
    connect(m_model, &StimulusModel::limitsChanged, this, &StimulusPage::showLimits);
    // The visibility of the CW field and of the log sweep note hangs on this signal, not on
    // modeChanged: showMode moves the combo alone.
    connect(m_model, &StimulusModel::hintsChanged, this, &StimulusPage::updateStimulusHints);
}

void StimulusPage::setContinuousChecked(bool on)
{
    const QSignalBlocker block(m_continuousButton);
    m_continuousButton->setChecked(on);
}

QDoubleSpinBox *StimulusPage::addFrequencyRow(QGridLayout *grid, const QString &label, int row)
{
    grid->addWidget(new QLabel(label, this), row, 0);
    auto *spin = new NumberEntryDoubleSpinBox(this);
    spin->setDecimals(frequencyDecimals);
    spin->setMinimumWidth(frequencyMinWidth);
    // With tracking on, typing 145 would send 1, 14 and 145 to the model in turn, and the
    // half-typed numbers would change the sweep. Now the value goes out when the entry is
    // finished.
    spin->setKeyboardTracking(false);
    grid->addWidget(spin, row, 1);
    return spin;
}

void StimulusPage::showRange()
{
    showValue(m_startSpin, m_model->startMHz());
    showValue(m_stopSpin, m_model->stopMHz());
    showValue(m_centerSpin, m_model->centerMHz());
    showValue(m_spanSpin, m_model->spanMHz());
}

void StimulusPage::showPoints()
{
    // The combo below is synced even when the count is unchanged, as the model's list of presets
    // may be a new one.
    if (m_pointsSpin->value() != m_model->points()) {
        const QSignalBlocker block(m_pointsSpin);
        m_pointsSpin->setValue(m_model->points());
    }
    syncPointsPreset();
}

void StimulusPage::showMode()
{
    // A mode without an item gives -1, and the combo then shows no selection.
    const int index = m_sweepModeCombo->findData(m_model->mode());
    if (index != m_sweepModeCombo->currentIndex()) {
        const QSignalBlocker block(m_sweepModeCombo);
        m_sweepModeCombo->setCurrentIndex(index);
    }
}

void StimulusPage::showAveraging()
{
    const int index = m_averagingCombo->findData(m_model->averaging());
    // Unlike the mode, an averaging count that is not among the choices leaves the combo as it
    // was; -1 would empty it.
    if (index >= 0 && index != m_averagingCombo->currentIndex()) {
        const QSignalBlocker block(m_averagingCombo);
        m_averagingCombo->setCurrentIndex(index);
    }
}

void StimulusPage::showCw()
{
    showValue(m_cwSpin, m_model->cwMHz());
}

void StimulusPage::showLimits()
{
    const StimulusLimits &limits = m_model->stimulusLimits();
    const double lo = limits.minMHz();
    const double hi = limits.maxMHz();
    // The model holds its values within these limits already.
    for (QDoubleSpinBox *spin : {m_startSpin, m_stopSpin, m_centerSpin, m_cwSpin}) {
        // setRange emits valueChanged when it has to move the value, which would come back to the
        // model as an edit made by the user.
        const QSignalBlocker block(spin);
        spin->setRange(lo, hi);
    }
    {
        const QSignalBlocker block(m_spanSpin);
        // The span goes from zero to the width of the band: limits of 1 and 900 MHz give 0 to 899.
        // The floor keeps the range from being empty when both limits are equal.
        m_spanSpin->setRange(0, std::max(hi - lo, minRangeMHz));
    }
    {
        const QSignalBlocker block(m_pointsSpin);
        m_pointsSpin->setRange(2, limits.maxPoints);
        // A number past the range is taken as its end: the range is said here.
        m_pointsSpin->setToolTip(QStringLiteral("%1 \u2013 %2").arg(m_pointsSpin->minimum()).arg(limits.maxPoints));
    }
    for (const BandPreset &preset : qAsConst(m_bandPresets)) {
        // A preset that starts at or above the highest allowed frequency has nothing left to sweep
        // and is hidden: one from 1000 MHz goes away under a limit of 900 MHz. The usableMax
        // preset stays, whatever the limits.
        preset.button->setVisible(preset.usableMax || limits.maxHz > preset.lowHz);
        preset.button->setToolTip(QStringLiteral("%1 \u2013 %2")
                                      .arg(formatFrequency(preset.lowHz, frequencyTextDecimals),
                                           formatFrequency(bandPresetTopHz(preset, limits), frequencyTextDecimals)));
    }
    // A wider range does not bring back a number that a narrower one had cut, so the fields are
    // filled from the model again.
    showRange();
    showCw();
    showPoints();
}

void StimulusPage::syncPointsPreset()
{
    // Held for the whole rebuild. Clearing sets the index to -1 and the first item added becomes
    // current; unblocked, onPointsPreset would send that first preset to the model as if the user
    // had chosen it.
    const QSignalBlocker block(m_pointsPresetCombo);
    m_pointsPresetCombo->clear();
    for (int n : m_model->pointsPresets())
        m_pointsPresetCombo->addItem(QString::number(n), n);
    const QString custom = QStringLiteral("Custom\u2026");
    // -1 marks the entry without a count of its own: onPointsPreset ignores it, and findData does
    // not match it to a real count.
    m_pointsPresetCombo->addItem(uiTr(custom), -1);
    // The items' English sources for the retranslation walk: the numbers as
    // they are, "Custom…" in English.
    QStringList sources;
    QStringList applied;
    for (int i = 0; i < m_pointsPresetCombo->count(); ++i) {
        applied << m_pointsPresetCombo->itemText(i);
        sources << (i == m_pointsPresetCombo->count() - 1 ? custom : applied.last());
    }
    m_pointsPresetCombo->setProperty(kEnItemsProperty, sources);
    m_pointsPresetCombo->setProperty(kAppliedItemsProperty, applied);
    const int index = m_pointsPresetCombo->findData(m_model->points());
    // A count outside the presets selects the last item: with presets 101 and 201, a count of 150
    // is not found and index 2, the custom entry, is shown.
    m_pointsPresetCombo->setCurrentIndex(index >= 0 ? index : m_pointsPresetCombo->count() - 1);
}

void StimulusPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        updateStimulusHints();
    QWidget::changeEvent(event);
}

void StimulusPage::updateStimulusHints()
{
    m_stimulusHintLabel->setText(uiTrText(m_model->hintText()));
    const int mode = m_model->mode();
    m_cwLabel->setVisible(mode == SweepCw);
    m_cwSpin->setVisible(mode == SweepCw);
    m_logSweepNoteLabel->setVisible(mode == SweepLogarithmic);
}

void StimulusPage::onPointsPreset(int index)
{
    if (index < 0)
        return;
    const int points = m_pointsPresetCombo->itemData(index).toInt();
    // The custom entry carries -1 and missing data reads as 0, so neither changes the point count;
    // the user then types one into the spin box.
    if (points > 0)
        m_model->onPointsChanged(points);
}
