// The Stimulus page: frequency range, points, sweep mode, averaging, CW
// frequency, the Sweep and Continuous buttons and the band presets. The page
// holds no logic; its handlers live in workflow/stimulus.cpp.
#include "app/mainwindow.h"

#include "i18n/uitr.h"
#include "workflow/settingsprofile.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Pixel distances for the page's grids: the first pair serves the frequency and sweep grids, the
// second the band buttons.
constexpr int gridHSpacing = 6;
constexpr int gridVSpacing = 2;
constexpr int presetHSpacing = 4;
constexpr int presetVSpacing = 3;
constexpr int presetColumns = 3;
// The fields are in MHz, so six decimals resolve a single hertz: 0.000001 MHz is 1 Hz.
constexpr int frequencyDecimals = 6;
constexpr int frequencyMinWidth = 90;
// Center 455 with span 890 describes 10 to 900 MHz (455 minus and plus 445). Start and stop come
// from the default profile instead, so the four fields agree at first only while that profile
// holds the same range.
constexpr double initialCenterMHz = 455.0;
constexpr double initialSpanMHz = 890.0;
constexpr double initialCwMHz = 435.0;
constexpr int maxPointsField = 65535;
const int averagingChoices[] = {1, 2, 4, 8, 16, 32};

// The three headings share one object name, which gives a style sheet a single selector for them.
// The label belongs to `parent`.
QLabel *subHeader(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("subHeader"));
    return label;
}

} // namespace

// Puts a label in column 0 and its field in column 1 of `row`, and returns the field for the
// caller to keep. The widget that holds the grid owns both.
QDoubleSpinBox *MainWindow::addFrequencyRow(QGridLayout *grid, const QString &label, int row)
{
    QWidget *parent = grid->parentWidget();
    grid->addWidget(new QLabel(label, parent), row, 0);
    auto *spin = new QDoubleSpinBox(parent);
    // The device limits are in Hz and the field is in MHz: 100000 Hz becomes 0.1.
    spin->setRange(deviceMinFrequency() / 1e6, deviceMaxFrequency() / 1e6);
    // This has to precede any setValue(): the spin box rounds a value to its current decimals, two
    // by default, so 455.123456 would be stored as 455.12.
    spin->setDecimals(frequencyDecimals);
    spin->setMinimumWidth(frequencyMinWidth);
    // With tracking on, typing 455 could report 4, 45 and 455 in turn, and each would run the edit
    // handler. Now the value is reported once the entry is finished.
    spin->setKeyboardTracking(false);
    grid->addWidget(spin, row, 1);
    return spin;
}

// Creates the widgets from top to bottom, gives them their first values and only then connects
// them, so no handler runs while some of the member pointers are still unset. `content` must
// already be the layout of a widget, which becomes the parent of everything here. It is meant to
// run once per window: a second call would replace the pointers and append the band presets again.
void MainWindow::buildStimulusPage(QVBoxLayout *content)
{
    QWidget *page = content->parentWidget();
    const SettingsProfile defaults = defaultSettingsProfile();

    content->addWidget(subHeader(QStringLiteral("Frequency"), page), 0);
    auto *frequencyGrid = new QGridLayout;
    frequencyGrid->setHorizontalSpacing(gridHSpacing);
    frequencyGrid->setVerticalSpacing(gridVSpacing);
    content->addLayout(frequencyGrid);
    // The rows need the grid's parent widget, which it has once added.
    startSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Start (MHz)"), 0);
    stopSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Stop (MHz)"), 1);
    centerSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Center (MHz)"), 2);
    spanSpin = addFrequencyRow(frequencyGrid, QStringLiteral("Span (MHz)"), 3);
    // The shared row starts at the device's lowest frequency, but a span is a width and may be
    // zero. Its upper limit stays the device's highest frequency.
    spanSpin->setMinimum(0);
    startSpin->setValue(defaults.startMHz);
    stopSpin->setValue(defaults.stopMHz);
    centerSpin->setValue(initialCenterMHz);
    spanSpin->setValue(initialSpanMHz);

    stimulusHintLabel = new QLabel(page);
    stimulusHintLabel->setObjectName(QStringLiteral("hint"));
    stimulusHintLabel->setWordWrap(true);
    content->addWidget(stimulusHintLabel, 0);

    auto *zoomRow = new QHBoxLayout;
    // The four buttons are locals: the page owns them, and nothing but the connections at the end
    // refers to them.
    auto *zoomOut = new QPushButton(QStringLiteral("Span \u00D72"), page);
    auto *zoomIn = new QPushButton(QStringLiteral("Span /2"), page);
    auto *shiftLeft = new QPushButton(QStringLiteral("\u25C0"), page);
    auto *shiftRight = new QPushButton(QStringLiteral("\u25B6"), page);
    for (QPushButton *b : {zoomOut, zoomIn, shiftLeft, shiftRight})
        zoomRow->addWidget(b);
    content->addLayout(zoomRow);

    content->addWidget(subHeader(QStringLiteral("Sweep"), page), 0);
    auto *sweepGrid = new QGridLayout;
    sweepGrid->setHorizontalSpacing(gridHSpacing);
    sweepGrid->setVerticalSpacing(gridVSpacing);
    content->addLayout(sweepGrid);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Points"), page), 0, 0);
    pointsPresetCombo = new QComboBox(page);
    sweepGrid->addWidget(pointsPresetCombo, 0, 1);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Custom points"), page), 1, 0);
    pointsSpin = new QSpinBox(page);
    // Two points are the fewest that can mark both a start and a stop.
    pointsSpin->setRange(2, maxPointsField);
    pointsSpin->setValue(defaults.points);
    sweepGrid->addWidget(pointsSpin, 1, 1);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Mode"), page), 2, 0);
    sweepModeCombo = new QComboBox(page);
    // The mode travels as item data, so it can be read without relying on the text or the order of
    // the items. The first item added becomes the current one, so the page starts in linear mode.
    sweepModeCombo->addItem(QStringLiteral("Linear"), SweepLinear);
    sweepModeCombo->addItem(QStringLiteral("Logarithmic"), SweepLogarithmic);
    sweepModeCombo->addItem(QStringLiteral("CW (zero span)"), SweepCw);
    sweepGrid->addWidget(sweepModeCombo, 2, 1);
    sweepGrid->addWidget(new QLabel(QStringLiteral("Sweep averaging"), page), 3, 0);
    averagingCombo = new QComboBox(page);
    // One sweep means no averaging and reads "Off", yet its data is still 1, so the data is a
    // usable sweep count for each item.
    for (int n : averagingChoices)
        averagingCombo->addItem(n == 1 ? QStringLiteral("Off") : QString::number(n), n);
    sweepGrid->addWidget(averagingCombo, 3, 1);
    // The label is kept in a member because the row is hidden as a pair; addFrequencyRow() returns
    // only the field, so this row is built by hand with the same range, decimals and tracking.
    cwLabel = new QLabel(QStringLiteral("CW frequency"), page);
    sweepGrid->addWidget(cwLabel, 4, 0);
    cwSpin = new QDoubleSpinBox(page);
    cwSpin->setRange(deviceMinFrequency() / 1e6, deviceMaxFrequency() / 1e6);
    cwSpin->setDecimals(frequencyDecimals);
    cwSpin->setKeyboardTracking(false);
    cwSpin->setValue(initialCwMHz);
    sweepGrid->addWidget(cwSpin, 4, 1);
    // Hidden to match the initial linear mode, like the note on log sweeps below.
    cwLabel->hide();
    cwSpin->hide();

    logSweepNoteLabel = new QLabel(
        QStringLiteral("The device sweeps linearly; log sweeps are made from short linear segments and take longer."),
        page);
    logSweepNoteLabel->setWordWrap(true);
    logSweepNoteLabel->hide();
    content->addWidget(logSweepNoteLabel, 0);

    auto *sweepRow = new QHBoxLayout;
    sweepButton = new QPushButton(QStringLiteral("Sweep"), page);
    continuousButton = new QPushButton(QStringLiteral("Continuous"), page);
    continuousButton->setCheckable(true);
    sweepRow->addWidget(sweepButton);
    sweepRow->addWidget(continuousButton);
    content->addLayout(sweepRow);

    content->addWidget(subHeader(QStringLiteral("Band presets"), page), 0);
    auto *presetGrid = new QGridLayout;
    presetGrid->setHorizontalSpacing(presetHSpacing);
    presetGrid->setVerticalSpacing(presetVSpacing);
    content->addLayout(presetGrid);
    const QList<BandPreset> &table = bandPresetTable();
    for (int n = 0; n < table.size(); ++n) {
        // A copy, because the button is stored in it and the shared table is const.
        BandPreset preset = table[n];
        // Only names of presets with `usableMax` set go through the translation; the others are
        // shown as they stand in the table.
        auto *button = new QPushButton(preset.usableMax ? uiTr(preset.name) : preset.name, page);
        // Fills the grid row by row: with three columns, preset 4 lands in row 1, column 1.
        presetGrid->addWidget(button, n / presetColumns, n % presetColumns);
        // Set before the append, so that the entry in `bandPresets` knows its button.
        preset.button = button;
        bandPresets.append(preset);
        // The preset is captured by value: the loop variable is gone by the time of a click, and a
        // reference into `bandPresets` could dangle when the list grows.
        connect(button, &QPushButton::clicked, this,
                [this, preset] { onBandPreset(preset.lowHz, preset.highHz, preset.usableMax); });
    }

    // Connected after the initial setValue() calls, which would otherwise run the edit handlers
    // with the related fields only partly filled.
    connect(startSpin, &QDoubleSpinBox::valueChanged, this, &MainWindow::onStartEdited);
    connect(stopSpin, &QDoubleSpinBox::valueChanged, this, &MainWindow::onStopEdited);
    connect(centerSpin, &QDoubleSpinBox::valueChanged, this, &MainWindow::onCenterEdited);
    connect(spanSpin, &QDoubleSpinBox::valueChanged, this, &MainWindow::onSpanEdited);
    connect(zoomOut, &QPushButton::clicked, this, &MainWindow::onZoomOut);
    connect(zoomIn, &QPushButton::clicked, this, &MainWindow::onZoomIn);
    connect(shiftLeft, &QPushButton::clicked, this, &MainWindow::onShiftLeft);
    connect(shiftRight, &QPushButton::clicked, this, &MainWindow::onShiftRight);
    // This signal also fires when code changes the index. From here on that includes
    // syncPointsPreset() below, unless it blocks the signal.
    connect(pointsPresetCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onPointsPreset);
    connect(pointsSpin, &QSpinBox::valueChanged, this, &MainWindow::onPointsChanged);
    connect(sweepModeCombo, &QComboBox::currentIndexChanged, this, &MainWindow::onSweepModeChanged);
    connect(cwSpin, &QDoubleSpinBox::valueChanged, this, &MainWindow::onCwEdited);
    syncPointsPreset();
    refreshRangeLabels();
    // Takes up the spare height, so the rows stay together at the top.
    content->addStretch(1);
}
