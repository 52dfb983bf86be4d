/*
 * Lets the user edit the traces, their scales, the stored and imported references and the
 * time-domain transform, with DisplayModel as the keeper of those settings. An edit goes from a
 * widget into the model, and the model's change signals lead back to the sync and rebuild methods,
 * which fill the widgets again. Where such a refill could be mistaken for an edit, the widget's
 * signals are blocked. The choice of layout and the storing of a memory leave the page as signals
 * instead, and the layout returns through setChartLayout. All sections must be built before the
 * first sync, because one sync may reach into several of them.
 */
#include "app/pages/displaypage.h"
#include "ui/numberentry.h"

#include "app/pages/pagewidgets.h"

#include "app/layouticon.h"
#include "charts/chartlayouts.h"
#include "core/traceformat.h"
#include "core/tracemodes.h"
#include "i18n/uitr.h"
#include "ui/scalespinbox.h"
#include "workflow/models/displaymodel.h"
#include "workflow/rules/displayrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int pageSpacing = 4;
constexpr int traceButtonWidth = 46;
constexpr int swatchWidth = 26;
constexpr int referenceColourWidth = 22;
constexpr int scaleSpacing = 3;
constexpr int gridHSpacing = 6;
constexpr int gridVSpacing = 2;
constexpr int memoryHSpacing = 4;
constexpr int memoryVSpacing = 3;
constexpr int referenceSpacing = 2;
constexpr double scaleLimit = 1e12;
// The lower limit is above zero, so a scale of 0 per division, which would span nothing, cannot be
// entered.
constexpr double perDivMinimum = 1e-12;
constexpr int refPosDecimals = 2;
constexpr double maxDistanceLimit = 1000000.0;
// The step below needs these two decimals: a spin box rounds to its decimals, so a finer step
// would be lost.
constexpr int velocityDecimals = 2;
constexpr double velocityStep = 0.01;
constexpr int distanceDecimals = 1;
// The position is the S-parameter number that the combos carry as item data, so 1 is S21 and 2 is
// S12. Changing the order would relabel the traces without changing what they measure.
const char *const sParamNames[] = {"S11", "S21", "S12", "S22"};

// QColor::name() gives #rrggbb without alpha, so pure red becomes "background:#ff0000;".
QString swatchStyle(const QColor &colour)
{
    return QStringLiteral("background:%1;").arg(colour.name());
}

// Selects by item data and not by position, since the lists vary in length and order. Data that is
// not in the list gives -1 from findData, which leaves the combo without a selection. Signals are
// blocked, so the handlers do not take this for a choice by the user.
void selectData(QComboBox *combo, int data)
{
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(combo->findData(data));
}

// An equal value is left alone so that the text in the field is not rewritten under the user's
// cursor. The comparison is exact: a model value with more decimals than the spin box keeps
// differs each time and is simply set again, without a signal.
void showValue(QDoubleSpinBox *spin, double value)
{
    if (spin->value() == value)
        return;
    const QSignalBlocker block(spin);
    spin->setValue(value);
}

// Enter in a field never presses a button of the page.
void noAutoDefault(QWidget *root)
{
    // In a dialog, push buttons are auto-default unless told otherwise. findChildren sees only
    // buttons that exist at the time of the call, so rebuildReferenceList calls this again for
    // each row it creates.
    for (QPushButton *button : root->findChildren<QPushButton *>())
        button->setAutoDefault(false);
}

} // namespace

// The layout index is clamped before anything is built, because buildLayoutSection selects it in
// the combo and layoutCharts looks it up in the layout table. An index of -1, for example, starts
// the page on layout 0.
DisplayPage::DisplayPage(DisplayModel *model, int chartLayout, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_chartLayout(qBound(0, chartLayout, chartLayoutCount - 1))
{
    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(pageSpacing);

    // Built from top to bottom: the order of creation is the tab order.
    buildLayoutSection(content);
    buildTracesSection(content);
    buildMemorySection(content);
    buildReferenceSection(content);
    buildTimeDomainSection(content);
    buildChartsSection(content);
    noAutoDefault(this);

    // Filling has to wait for the last section: syncScaleEditor goes on to syncMemoryUi, which
    // writes to widgets made in buildMemorySection. The format and chart combos of the trace rows
    // are still empty until syncTraceRow runs.
    for (int i = 0; i < DisplayModel::traceCount; ++i)
        syncTraceRow(i);
    syncScaleEditor();
    rebuildReferenceList();
    syncTimeDomain();

    // These connections come last because an empty combo selects its first entry, and signals it,
    // as soon as one is added. Connected earlier, filling the memory math list would write that
    // entry into the model as if the user had chosen it.
    connectControls();
    connectModel();
}

void DisplayPage::buildLayoutSection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Layout"), this), 0);
    m_layoutCombo = new QComboBox(this);
    // The leading :: names the free function that looks up the layout table. The layout number is
    // stored as item data, which is what layoutChosen later carries.
    for (int i = 0; i < chartLayoutCount; ++i)
        m_layoutCombo->addItem(layoutIcon(i), QString::fromLatin1(::chartLayout(i).name), i);
    m_layoutCombo->setCurrentIndex(m_chartLayout);
    content->addWidget(m_layoutCombo, 0);
}

void DisplayPage::buildTracesSection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Traces"), this), 0);
    for (int i = 0; i < DisplayModel::traceCount; ++i)
        buildTraceRow(i, content);
    content->addWidget(buildScaleEditor(), 0);
}

void DisplayPage::buildMemorySection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Memory (stored traces)"), this), 0);
    auto *memoryGrid = new QGridLayout;
    memoryGrid->setHorizontalSpacing(memoryHSpacing);
    memoryGrid->setVerticalSpacing(memoryVSpacing);
    // Slot k takes column k, with its store button above its clear button. The two lists are
    // filled in step, so showMemoryButtonTexts can use one index for both. Clearing goes straight
    // to the model, while storing is only requested from whoever listens to the page.
    for (int k = 0; k < DisplayModel::memorySlots; ++k) {
        auto *store = new QPushButton(this);
        auto *clear = new QPushButton(this);
        memoryGrid->addWidget(store, 0, k);
        memoryGrid->addWidget(clear, 1, k);
        m_storeButtons.append(store);
        m_clearButtons.append(clear);
        connect(store, &QPushButton::clicked, this, [this, k] { emit storeMemoryRequested(k); });
        connect(clear, &QPushButton::clicked, m_model, [this, k] { m_model->clearMemory(k); });
    }
    content->addLayout(memoryGrid);
    showMemoryButtonTexts();
    auto *memoryRow = new QHBoxLayout;
    m_memoryTraceLabel = new QLabel(QStringLiteral("TR1 shows"), this);
    m_memorySlotCombo = new QComboBox(this);
    m_memoryMathCombo = new QComboBox(this);
    // The MemoryMath value travels as item data, so the entries can be reordered here without
    // changing what the model receives. The minus sign is not ASCII, hence fromUtf8 below.
    const std::pair<const char *, int> mathItems[] = {
        {"Data", MemoryMath::None},
        {"Data / memory", MemoryMath::DividedByMemory},
        {"Data + memory", MemoryMath::PlusMemory},
        {"Data \u2212 memory", MemoryMath::MinusMemory},
        {"Normalize", MemoryMath::MinusFirst},
        {"Normalize peak", MemoryMath::NormalisedToPeak},
    };
    for (const auto &item : mathItems)
        m_memoryMathCombo->addItem(QString::fromUtf8(item.first), item.second);
    memoryRow->addWidget(m_memoryTraceLabel);
    memoryRow->addWidget(m_memorySlotCombo);
    memoryRow->addWidget(m_memoryMathCombo);
    content->addLayout(memoryRow);
}

void DisplayPage::buildReferenceSection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Reference files"), this), 0);
    m_importButton = new QPushButton(QStringLiteral("Import .s1p/.s2p..."), this);
    content->addWidget(m_importButton, 0);
    // The rows get a container and layout of their own, so that rebuildReferenceList can empty it
    // completely without touching the rest of the page.
    m_referenceList = new QWidget(this);
    m_referenceListLayout = new QVBoxLayout(m_referenceList);
    m_referenceListLayout->setContentsMargins(0, 0, 0, 0);
    m_referenceListLayout->setSpacing(referenceSpacing);
    content->addWidget(m_referenceList, 0);
}

void DisplayPage::buildTimeDomainSection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Time domain (TDR/DTF)"), this), 0);
    // This box has to exist before buildTimeDomainGrid runs, because that method connects it
    // together with the grid's own widgets.
    m_timeDomainCheck = new QCheckBox(QStringLiteral("Transform rectangular traces to time domain"), this);
    content->addWidget(m_timeDomainCheck, 0);
    buildTimeDomainGrid(content);
    auto *lowPassNote = new QLabel(QStringLiteral("Low-pass modes need a sweep that starts near 0 Hz with evenly "
                                                  "spaced points (e.g. 50 kHz \u2013 1 GHz); the data is resampled "
                                                  "onto a harmonic grid."),
                                   this);
    lowPassNote->setWordWrap(true);
    content->addWidget(lowPassNote, 0);
    m_logFreqCheck = new QCheckBox(QStringLiteral("Logarithmic frequency axis"), this);
    m_logFreqCheck->setChecked(m_model->logX());
    content->addWidget(m_logFreqCheck, 0);
}

void DisplayPage::buildChartsSection(QVBoxLayout *content)
{
    content->addWidget(subHeader(QStringLiteral("Charts"), this), 0);
    m_chartSummaryLabel = new QLabel(this);
    m_chartSummaryLabel->setWordWrap(true);
    m_chartSummaryLabel->setObjectName(QStringLiteral("dimLabel"));
    content->addWidget(m_chartSummaryLabel, 0);
}

void DisplayPage::connectControls()
{
    // The choice is only passed on; m_chartLayout stays as it is until setChartLayout is called.
    // That method selects the entry with signals blocked, so the answer does not set off another
    // request. An index below 0 means that nothing is selected and is ignored.
    connect(m_layoutCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            emit layoutChosen(m_layoutCombo->itemData(index).toInt());
    });
    connect(m_memorySlotCombo, &QComboBox::currentIndexChanged, m_model, [this](int index) {
        if (index >= 0)
            m_model->setMemorySlot(m_memorySlotCombo->itemData(index).toInt());
    });
    connect(m_memoryMathCombo, &QComboBox::currentIndexChanged, m_model, [this](int index) {
        if (index >= 0)
            m_model->setMemoryMath(m_memoryMathCombo->itemData(index).toInt());
    });
    connect(m_importButton, &QPushButton::clicked, m_model, [this] { m_model->importReference(); });
    connect(m_logFreqCheck, &QCheckBox::toggled, m_model, &DisplayModel::setLogX);
}

void DisplayPage::connectModel()
{
    // The scale editor shows just the active trace, so a change to another trace only needs its
    // row refreshed.
    connect(m_model, &DisplayModel::traceChanged, this, [this](int i) {
        syncTraceRow(i);
        if (i == m_model->activeTrace())
            syncScaleEditor();
    });
    connect(m_model, &DisplayModel::traceParamsChanged, this, &DisplayPage::rebuildTraceParams);
    connect(m_model, &DisplayModel::activeTraceChanged, this, &DisplayPage::syncScaleEditor);
    connect(m_model, &DisplayModel::memoriesChanged, this, &DisplayPage::syncMemoryUi);
    connect(m_model, &DisplayModel::referencesChanged, this, &DisplayPage::rebuildReferenceList);
    connect(m_model, &DisplayModel::referenceChanged, this, &DisplayPage::syncReferenceColour);
    connect(m_model, &DisplayModel::timeDomainChanged, this, &DisplayPage::syncTimeDomain);
    // Blocked so that a change reported by the model is not sent back to it through setLogX.
    connect(m_model, &DisplayModel::logXChanged, this, [this](bool on) {
        const QSignalBlocker block(m_logFreqCheck);
        m_logFreqCheck->setChecked(on);
    });
}

void DisplayPage::buildTraceRow(int i, QVBoxLayout *content)
{
    const TraceSettings &t = m_model->traces[i];
    auto *row = new QHBoxLayout;
    auto *button = new QPushButton(QStringLiteral("TR%1").arg(i + 1), this);
    button->setCheckable(true);
    button->setChecked(i == m_model->activeTrace());
    button->setFixedWidth(traceButtonWidth);
    auto *sParam = new QComboBox(this);
    // Only the S-parameter list is filled here. The format and chart lists depend on the trace's
    // settings and the layout, and are left to syncTraceRow.
    for (int p : offeredSParams(m_model->traceParamsTwoPort()))
        sParam->addItem(QString::fromLatin1(sParamNames[p]), p);
    sParam->setCurrentIndex(sParam->findData(t.sParam));
    auto *format = new QComboBox(this);
    auto *chart = new QComboBox(this);
    auto *colour = new QPushButton(this);
    colour->setFixedWidth(swatchWidth);
    colour->setToolTip(QStringLiteral("Trace colour"));
    colour->setStyleSheet(swatchStyle(t.colour));
    row->addWidget(button);
    row->addWidget(sParam);
    row->addWidget(format, 1);
    row->addWidget(chart);
    row->addWidget(colour);
    content->addLayout(row);
    m_traceButtons.append(button);
    m_traceSParamCombos.append(sParam);
    m_traceFormatCombos.append(format);
    m_traceChartCombos.append(chart);
    m_traceColourButtons.append(colour);

    connect(button, &QPushButton::clicked, m_model, [this, i] {
        m_model->setActiveTrace(i + 1);
        // A click on the checked button would uncheck it.
        syncScaleEditor();
    });
    // The model refills the row's combos; that runs once the combo that
    // changed has returned from its signal.
    connect(sParam, &QComboBox::currentIndexChanged, this, [this, i, sParam](int index) {
        if (index < 0)
            return;
        const int value = sParam->itemData(index).toInt();
        QMetaObject::invokeMethod(
            m_model, [this, i, value] { m_model->setTraceSParam(i, value); }, Qt::QueuedConnection);
    });
    connect(format, &QComboBox::currentIndexChanged, this, [this, i, format](int index) {
        if (index < 0)
            return;
        const int value = format->itemData(index).toInt();
        QMetaObject::invokeMethod(
            m_model, [this, i, value] { m_model->setTraceFormat(i, value); }, Qt::QueuedConnection);
    });
    connect(chart, &QComboBox::currentIndexChanged, this, [this, i, chart](int index) {
        if (index < 0)
            return;
        const int value = chart->itemData(index).toInt();
        QMetaObject::invokeMethod(
            m_model, [this, i, value] { m_model->setTraceChart(i, value); }, Qt::QueuedConnection);
    });
    // Queued as well, so that the button's click has been fully handled before the colour is
    // picked.
    connect(colour, &QPushButton::clicked, this, [this, i] {
        QMetaObject::invokeMethod(
            m_model, [this, i] { m_model->pickTraceColour(i); }, Qt::QueuedConnection);
    });
}

QWidget *DisplayPage::buildScaleEditor()
{
    m_scaleEditor = new QWidget(this);
    auto *column = new QVBoxLayout(m_scaleEditor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(scaleSpacing);
    m_scaleTitleLabel = new QLabel(m_scaleEditor);
    m_scaleTitleLabel->setObjectName(QStringLiteral("subHeader"));
    column->addWidget(m_scaleTitleLabel);

    auto *buttons = new QHBoxLayout;
    m_autoScaleCheck = new QCheckBox(QStringLiteral("Auto scale"), m_scaleEditor);
    m_autoOnceButton = new QPushButton(QStringLiteral("Auto once"), m_scaleEditor);
    m_defaultScaleButton = new QPushButton(QStringLiteral("Default"), m_scaleEditor);
    buttons->addWidget(m_autoScaleCheck);
    buttons->addWidget(m_autoOnceButton);
    buttons->addWidget(m_defaultScaleButton);
    column->addLayout(buttons);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(gridHSpacing);
    grid->setVerticalSpacing(gridVSpacing);
    m_perDivLabel = new QLabel(m_scaleEditor);
    m_perDivSpin = new ScaleSpinBox(m_scaleEditor);
    m_perDivSpin->setRange(perDivMinimum, scaleLimit);
    m_refValueLabel = new QLabel(m_scaleEditor);
    m_refValueSpin = new ScaleSpinBox(m_scaleEditor);
    m_refValueSpin->setRange(-scaleLimit, scaleLimit);
    m_refPosSpin = new NumberEntryDoubleSpinBox(m_scaleEditor);
    m_refPosSpin->setRange(0, chartDivisions);
    m_refPosSpin->setDecimals(refPosDecimals);
    // With keyboard tracking off, valueChanged waits for Enter or for the field to lose focus.
    // Typing 12 therefore does not apply a scale of 1 on the way. The casts give the list one
    // common pointer type, without which the loop would not compile.
    for (QDoubleSpinBox *spin :
         {static_cast<QDoubleSpinBox *>(m_perDivSpin), static_cast<QDoubleSpinBox *>(m_refValueSpin), m_refPosSpin})
        spin->setKeyboardTracking(false);
    grid->addWidget(m_perDivLabel, 0, 0);
    grid->addWidget(m_perDivSpin, 0, 1);
    grid->addWidget(m_refValueLabel, 1, 0);
    grid->addWidget(m_refValueSpin, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ref position (div)"), m_scaleEditor), 2, 0);
    grid->addWidget(m_refPosSpin, 2, 1);
    column->addLayout(grid);

    // Connected after the ranges are set, since setRange moves a value that lies outside the new
    // range and signals it.
    connect(m_autoScaleCheck, &QCheckBox::toggled, this, &DisplayPage::readTraceScaleWidgets);
    for (QDoubleSpinBox *spin :
         {static_cast<QDoubleSpinBox *>(m_perDivSpin), static_cast<QDoubleSpinBox *>(m_refValueSpin), m_refPosSpin})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &DisplayPage::readTraceScaleWidgets);
    connect(m_autoOnceButton, &QPushButton::clicked, m_model, &DisplayModel::autoScaleOnce);
    connect(m_defaultScaleButton, &QPushButton::clicked, m_model, &DisplayModel::defaultScale);
    return m_scaleEditor;
}

void DisplayPage::buildTimeDomainGrid(QVBoxLayout *content)
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(gridHSpacing);
    grid->setVerticalSpacing(gridVSpacing);
    // The item data is the position in the list: for Window, 0 is the minimum, 1 the normal and 2
    // the maximum entry. syncTimeDomain and readTimeDomainWidgets exchange these numbers with the
    // model, so inserting or moving an entry changes the meaning of the numbers after it.
    auto addCombo = [this, grid](int row, const char *label, std::initializer_list<const char *> items) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        auto *combo = new QComboBox(this);
        int data = 0;
        for (const char *item : items)
            combo->addItem(QString::fromUtf8(item), data++);
        grid->addWidget(combo, row, 1);
        return combo;
    };
    m_tdModeCombo = addCombo(0, "Mode", {"Low-pass impulse", "Low-pass step", "Band-pass"});
    m_tdWindowCombo = addCombo(1, "Window", {"Minimum (rect)", "Normal (Kaiser 6)", "Maximum (Kaiser 13)"});
    grid->addWidget(new QLabel(QStringLiteral("Velocity factor"), this), 2, 0);
    m_tdVelocityFactorSpin = new NumberEntryDoubleSpinBox(this);
    // The factor is a fraction of the speed of light in vacuum, so 1.0 is its physical upper
    // limit. The lower limit keeps it away from zero.
    m_tdVelocityFactorSpin->setRange(0.1, 1.0);
    m_tdVelocityFactorSpin->setDecimals(velocityDecimals);
    m_tdVelocityFactorSpin->setSingleStep(velocityStep);
    grid->addWidget(m_tdVelocityFactorSpin, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Max distance (m, 0 = all)"), this), 3, 0);
    m_tdMaxDistanceSpin = new NumberEntryDoubleSpinBox(this);
    m_tdMaxDistanceSpin->setRange(0, maxDistanceLimit);
    m_tdMaxDistanceSpin->setDecimals(distanceDecimals);
    m_tdMaxDistanceSpin->setToolTip(QStringLiteral("0 = all"));
    grid->addWidget(m_tdMaxDistanceSpin, 3, 1);
    m_tdXAxisCombo = addCombo(4, "X axis", {"Time", "Distance"});
    m_tdYAxisCombo = addCombo(5, "Y axis", {"Linear \u03C1", "dB", "Impedance (step)"});
    content->addLayout(grid);

    // By now the combos have their entries and the spin boxes their ranges, so none of that setup
    // reaches the model as an edit.
    connect(m_timeDomainCheck, &QCheckBox::toggled, this, &DisplayPage::readTimeDomainWidgets);
    for (QComboBox *combo : {m_tdModeCombo, m_tdWindowCombo, m_tdXAxisCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, &DisplayPage::readTimeDomainWidgets);
    for (QDoubleSpinBox *spin : {m_tdVelocityFactorSpin, m_tdMaxDistanceSpin})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &DisplayPage::readTimeDomainWidgets);
    // The Y axis has its own entry point in the model and does not go through
    // readTimeDomainWidgets, which still reads it so that other edits keep it.
    connect(m_tdYAxisCombo, &QComboBox::currentIndexChanged, m_model, [this](int index) {
        if (index >= 0)
            m_model->onTimeDomainYAxisChanged(m_tdYAxisCombo->itemData(index).toInt());
    });
}

// Number of charts in the current layout, which syncTraceRow uses to decide the charts a trace can
// be put on.
int DisplayPage::layoutCharts() const
{
    return ::chartLayout(m_chartLayout).charts;
}

// An index outside the table is clamped to the nearest layout. The rows are synced after
// m_chartLayout is set, because their chart choices are worked out from the new layout's chart
// count.
void DisplayPage::setChartLayout(int layout)
{
    m_chartLayout = qBound(0, layout, chartLayoutCount - 1);
    selectData(m_layoutCombo, m_chartLayout);
    for (int i = 0; i < m_traceChartCombos.size(); ++i)
        syncTraceRow(i);
}

void DisplayPage::setChartSummary(const QString &text)
{
    m_chartSummaryLabel->setText(text);
}

void DisplayPage::showMemoryButtonTexts()
{
    for (int k = 0; k < m_storeButtons.size(); ++k) {
        const QString letter = memorySlotLetter(k);
        m_storeButtons[k]->setText(uiTrArgs(QStringLiteral("Store {0}"), {letter}));
        m_clearButtons[k]->setText(uiTrArgs(QStringLiteral("Clear {0}"), {letter}));
    }
}

// Texts composed through uiTr hold the language of the moment they were set, so they are made
// again here. The refilled combos take their selection from the model, so the user's choices
// survive the change.
void DisplayPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        showMemoryButtonTexts();
        for (int i = 0; i < m_traceFormatCombos.size(); ++i)
            syncTraceRow(i);
        syncScaleEditor();
        syncMemoryUi();
        rebuildReferenceList();
    }
    QWidget::changeEvent(event);
}

// Refills one row from the model. The index check covers both the widgets and the model's traces,
// since either list could be the shorter one.
void DisplayPage::syncTraceRow(int i)
{
    if (i < 0 || i >= m_traceFormatCombos.size() || i >= m_model->traces.size())
        return;
    const TraceSettings &t = m_model->traces[i];
    selectData(m_traceSParamCombos[i], t.sParam);

    QComboBox *format = m_traceFormatCombos[i];
    {
        // clear() and the first addItem both change the current index. Unblocked, they would queue
        // format changes that the user never made.
        const QSignalBlocker block(format);
        format->clear();
        // The formats on offer depend on the S-parameter, so the list is rebuilt even when only
        // that has changed. A format that is not among them leaves the combo blank.
        for (int id : traceFormatsFor(t.sParam))
            format->addItem(traceFormatInfo(id).name, id);
        format->setCurrentIndex(format->findData(t.format));
    }
    QComboBox *chart = m_traceChartCombos[i];
    {
        const QSignalBlocker block(chart);
        chart->clear();
        // Charts are numbered from 0 in the model and from 1 on screen, so 0 reads C1. A negative
        // number stands for a trace that is switched off.
        for (int c : traceChartChoices(layoutCharts(), t.chart))
            chart->addItem(c < 0 ? uiTr(QStringLiteral("Off")) : QStringLiteral("C%1").arg(c + 1), c);
        chart->setCurrentIndex(chart->findData(t.chart));
    }
    m_traceColourButtons[i]->setStyleSheet(swatchStyle(t.colour));
}

// Runs when the set of offered S-parameters changes. The lists are emptied, so syncTraceRow has to
// follow to select each trace's parameter again; a parameter no longer offered shows as blank.
void DisplayPage::rebuildTraceParams()
{
    const QList<int> offered = offeredSParams(m_model->traceParamsTwoPort());
    for (int i = 0; i < m_traceSParamCombos.size(); ++i) {
        QComboBox *combo = m_traceSParamCombos[i];
        {
            const QSignalBlocker block(combo);
            combo->clear();
            for (int p : offered)
                combo->addItem(QString::fromLatin1(sParamNames[p]), p);
        }
        syncTraceRow(i);
    }
    syncScaleEditor();
}

void DisplayPage::syncScaleEditor()
{
    const int active = m_model->activeTrace();
    // Done before the range check, so an invalid active trace leaves all the buttons unchecked. No
    // blocker is needed, because the page listens to clicked, which setChecked does not emit.
    for (int i = 0; i < m_traceButtons.size(); ++i)
        m_traceButtons[i]->setChecked(i == active);
    if (active < 0 || active >= m_model->traces.size())
        return;
    const TraceSettings &t = m_model->traces[active];
    {
        // Blocking matters more than it seems, because readTraceScaleWidgets sends all four values
        // at once. When switching from a trace with 10 per division to one with 1, a signal from
        // this box would write the old 10 into the new trace before the fields below are updated.
        const QSignalBlocker block(m_autoScaleCheck);
        m_autoScaleCheck->setChecked(t.autoScale);
    }
    showValue(m_perDivSpin, t.perDiv);
    showValue(m_refValueSpin, t.ref);
    showValue(m_refPosSpin, t.refPos);
    m_scaleTitleLabel->setText(uiTrArgs(QStringLiteral("Scale \u2014 TR{0}"), {QString::number(active + 1)}));
    const TraceFormatInfo &info = traceFormatInfo(t.format);
    // Polar formats have no scale per division, so the whole editor is hidden. Its fields are
    // still kept up to date.
    m_scaleEditor->setVisible(!info.polar);
    // The space belongs to the suffix, so a unit of dB gives "Scale/div dB" and a format without a
    // unit gives plain "Scale/div".
    const QString suffix = info.unit.isEmpty() ? QString() : QStringLiteral(" %1").arg(info.unit);
    m_perDivLabel->setText(uiTrArgs(QStringLiteral("Scale/div{0}"), {suffix}));
    m_refValueLabel->setText(uiTrArgs(QStringLiteral("Ref value{0}"), {suffix}));
    syncMemoryUi();
}

void DisplayPage::syncMemoryUi()
{
    const int active = m_model->activeTrace();
    const bool valid = active >= 0 && active < m_model->traces.size();
    {
        const QSignalBlocker block(m_memorySlotCombo);
        m_memorySlotCombo->clear();
        m_memorySlotCombo->addItem(uiTr(QStringLiteral("No memory")), -1);
        // Only filled slots are listed, so an entry's position need not match its slot number:
        // with just slot 2 filled, it stands at position 1. That is why the slot is carried as
        // item data.
        for (int k = 0; k < m_model->memories.size(); ++k) {
            if (!m_model->memories[k].isEmpty())
                m_memorySlotCombo->addItem(uiTrArgs(QStringLiteral("Memory {0}"), {memorySlotLetter(k)}), k);
        }
        const int index = m_memorySlotCombo->findData(valid ? m_model->traces[active].memorySlot : -1);
        // A trace whose slot has no entry, because it is empty or there is no valid trace, falls
        // back to the first entry, "No memory". Only the display changes; with signals blocked,
        // the model keeps its setting.
        m_memorySlotCombo->setCurrentIndex(index >= 0 ? index : 0);
    }
    // The tables know the text for TR1; the trace number is put in its place.
    m_memoryTraceLabel->setText(
        uiTr(QStringLiteral("TR1 shows")).replace(QStringLiteral("TR1"), QStringLiteral("TR%1").arg(active + 1)));
    {
        const QSignalBlocker block(m_memoryMathCombo);
        const int index = m_memoryMathCombo->findData(valid ? m_model->traces[active].mathMode : 0);
        m_memoryMathCombo->setCurrentIndex(index >= 0 ? index : 0);
    }
}

// Any single edit sends all four values for the active trace, so the widgets must already show
// that trace when this runs. syncScaleEditor sees to that.
void DisplayPage::readTraceScaleWidgets()
{
    m_model->setActiveTraceScale(m_autoScaleCheck->isChecked(), m_perDivSpin->value(), m_refValueSpin->value(),
                                 m_refPosSpin->value());
}

void DisplayPage::rebuildReferenceList()
{
    // takeAt hands the layout item over to the caller, who has to delete it, but the row widget is
    // separate. It is deleted later, since one of its own controls may be in the middle of a
    // signal. Until then it remains a child of the container, though no longer in the layout.
    while (QLayoutItem *item = m_referenceListLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Row i stands for sweep i, and the handlers below capture that number. After a removal the
    // numbers shift, so the rows must be made anew: without the first of three, the former second
    // is number 0.
    for (int i = 0; i < m_model->referenceSweeps.size(); ++i) {
        auto *row = new QWidget(m_referenceList);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *choice = new QComboBox(row);
        const std::pair<const char *, int> choices[] = {{"Both", ReferenceShow::Both},
                                                        {"S11", ReferenceShow::S11},
                                                        {"S21", ReferenceShow::S21},
                                                        {"Off", ReferenceShow::Off}};
        for (const auto &c : choices)
            choice->addItem(QString::fromLatin1(c.first), c.second);
        // The lists beside the sweeps may be shorter, so each is checked before it is indexed. A
        // value without an entry selects the first one, "Both". All this happens before the
        // connections, so it does not count as an edit.
        const int current = i < m_model->referenceChoices.size() ? m_model->referenceChoices[i] : 0;
        const int index = choice->findData(current);
        choice->setCurrentIndex(index >= 0 ? index : 0);
        auto *colour = new QPushButton(row);
        colour->setFixedWidth(referenceColourWidth);
        colour->setObjectName(QStringLiteral("referenceColour"));
        if (i < m_model->referenceColours.size())
            colour->setStyleSheet(swatchStyle(m_model->referenceColours[i]));
        const QString name = i < m_model->referenceNames.size() ? m_model->referenceNames[i] : QString();
        auto *edit = new QLineEdit(name, row);
        edit->setToolTip(name);
        auto *remove = new QPushButton(QStringLiteral("Remove"), row);
        layout->addWidget(choice);
        layout->addWidget(colour);
        layout->addWidget(edit, 1);
        layout->addWidget(remove);
        noAutoDefault(row);
        m_referenceListLayout->addWidget(row);

        connect(choice, &QComboBox::currentIndexChanged, m_model, [this, i, choice](int at) {
            if (at >= 0)
                m_model->setReferenceChoice(i, choice->itemData(at).toInt());
        });
        connect(colour, &QPushButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(
                m_model, [this, i] { m_model->pickReferenceColour(i); }, Qt::QueuedConnection);
        });
        // Each keystroke goes to the model, so there is no separate step to confirm a name.
        connect(edit, &QLineEdit::textChanged, m_model,
                [this, i](const QString &text) { m_model->setReferenceName(i, text); });
        // Queued because removing a reference can rebuild this list, and with it the button whose
        // click is still being handled.
        connect(remove, &QPushButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(
                m_model, [this, i] { m_model->removeReference(i); }, Qt::QueuedConnection);
        });
    }
}

void DisplayPage::syncReferenceColour(int i)
{
    // The row is found through the layout and not among the container's children, which may still
    // include old rows waiting for deletion. itemAt returns null for an index without a row. The
    // object name tells the colour button from the remove button.
    QLayoutItem *item = m_referenceListLayout->itemAt(i);
    if (!item || !item->widget() || i >= m_model->referenceColours.size())
        return;
    if (auto *button = item->widget()->findChild<QPushButton *>(QStringLiteral("referenceColour")))
        button->setStyleSheet(swatchStyle(m_model->referenceColours[i]));
}

// Each widget is written with its signals blocked because readTimeDomainWidgets collects all of
// them at once. A signal from the first one would send the old values of the rest back and
// overwrite the settings being shown.
void DisplayPage::syncTimeDomain()
{
    const TimeDomainSettings &td = m_model->timeDomainSettings();
    {
        const QSignalBlocker block(m_timeDomainCheck);
        m_timeDomainCheck->setChecked(td.enabled);
    }
    selectData(m_tdModeCombo, td.mode);
    selectData(m_tdWindowCombo, td.window);
    selectData(m_tdXAxisCombo, td.xAxis);
    selectData(m_tdYAxisCombo, td.yAxis);
    showValue(m_tdVelocityFactorSpin, td.velocityFactor);
    showValue(m_tdMaxDistanceSpin, td.maxDistance);
}

void DisplayPage::readTimeDomainWidgets()
{
    // The settings are built from scratch and replace the model's as a whole. A field added to
    // TimeDomainSettings must also be read here, or each edit would reset it to its default. A
    // combo without a selection yields an invalid QVariant, which toInt turns into 0.
    TimeDomainSettings td;
    td.enabled = m_timeDomainCheck->isChecked();
    td.mode = m_tdModeCombo->currentData().toInt();
    td.window = m_tdWindowCombo->currentData().toInt();
    td.xAxis = m_tdXAxisCombo->currentData().toInt();
    td.yAxis = m_tdYAxisCombo->currentData().toInt();
    td.maxDistance = m_tdMaxDistanceSpin->value();
    td.velocityFactor = m_tdVelocityFactorSpin->value();
    m_model->setTimeDomain(td);
}
