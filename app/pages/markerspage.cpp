/*
 * Builds the marker controls and binds them to the marker model, which owns the selection, the
 * frequencies and the search results. User actions call the model. It answers with controlsChanged
 * and tableChanged, on which the page reads a complete snapshot and updates the widgets that
 * differ from it. Checkable buttons and combos are updated with their signals blocked, so showing
 * a state is not taken for user input. The constructor builds the sections first, then connects
 * them and shows the first state, because the sync methods use widgets from several sections.
 */
#include "app/pages/markerspage.h"

#include "core/markersearch.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "ui/theme.h"
#include "workflow/models/markers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <iterator>

namespace {

constexpr int pageSpacing = 4;
constexpr int markerRowSpacing = 3;
constexpr int rowSpacing = 4;
constexpr int buttonMinHeight = 26;
constexpr int stepButtonWidth = 24;
constexpr int stepButtonMinHeight = 24;
constexpr int gridHSpacing = 6;
constexpr int gridVSpacing = 4;
constexpr int labelColumnMinWidth = 76;
constexpr int summaryMinHeight = 46;
constexpr int operationSpacing = 3;
// Grey text for the button of a marker that is off; syncMarkerControls clears the style again when
// the marker is on.
const QString offMarkerStyle = QStringLiteral("color:#707078;");

// A combo entry: the UTF-8 text shown and the number handed to the model when it is chosen.
struct Item {
    const char *text;
    int data;
};

// "No tracking" has to stay first: syncMarkerControls falls back to index 0 when the model's
// tracking value has no entry here.
const Item trackingItems[] = {
    {"No tracking", -1},
    {"Max", MarkerSearchMode::Max},
    {"Min", MarkerSearchMode::Min},
    {"Peak \u25C0", MarkerSearchMode::PeakLeft},
    {"Peak \u25B6", MarkerSearchMode::PeakRight},
    {"Valley \u25C0", MarkerSearchMode::ValleyLeft},
    {"Valley \u25B6", MarkerSearchMode::ValleyRight},
};

// The same modes as for tracking, without the -1 entry, because a search started by the button
// needs a mode.
const Item searchItems[] = {
    {"Max", MarkerSearchMode::Max},
    {"Min", MarkerSearchMode::Min},
    {"Peak left", MarkerSearchMode::PeakLeft},
    {"Peak right", MarkerSearchMode::PeakRight},
    {"Valley left", MarkerSearchMode::ValleyLeft},
    {"Valley right", MarkerSearchMode::ValleyRight},
};

struct Operation {
    const char *text;
    const char *tip;
};

// The position in this table is the operation number: buildOperations passes it to markerOperation
// and compares it with MarkerOperation::ToDelay. Reordering the rows without the enumeration would
// make buttons run the wrong operation.
const Operation operations[] = {
    {"To start", "Set the sweep start to this marker"},
    {"To stop", "Set the sweep stop to this marker"},
    {"To centre", "Centre the sweep on this marker"},
    {"To span", "Span between this marker and the delta reference (or the centre)"},
    {"To delay", "Add the group delay at the marker to the electrical delay"},
};

// Tool buttons have no auto-default behaviour, so the constructor's loop over the push buttons
// does not need to reach them.
QToolButton *panelTool(const QString &text, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("panelTool"));
    button->setText(text);
    return button;
}

// The texts are decoded as UTF-8 because some of them hold arrow characters outside ASCII.
void fillCombo(QComboBox *combo, const Item *items, int count)
{
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromUtf8(items[i].text), items[i].data);
}

} // namespace

MarkersPage::MarkersPage(Markers *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(pageSpacing);
    buildMarkerButtons(content);
    m_markerEnabledBox = new QCheckBox(QStringLiteral("Enabled"), this);
    content->addWidget(m_markerEnabledBox);

    buildFrequencyRow(content);
    buildSearchRows(content);
    buildSummary(content);
    buildOperations(content);
    content->addStretch(1);
    // Enter in a field never presses a button of the page.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    // This must follow the build methods, since it connects widgets that they create. The two
    // calls after it show the model's present state without waiting for its first change signal.
    connectControls();
    syncMarkerControls();
    showSummary();
}

void MarkersPage::buildMarkerButtons(QVBoxLayout *content)
{
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(markerRowSpacing);
    for (int n = 0; n < Markers::count; ++n) {
        QToolButton *button = panelTool(QStringLiteral("M%1").arg(n + 1), this);
        // Checkable so that the button can show the selection. There is no exclusive button group;
        // syncMarkerControls decides which one is checked.
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(buttonMinHeight);
        buttonRow->addWidget(button, 1);
        m_markerButtons.append(button);
        // Uses pressed rather than clicked, so the marker is chosen as soon as the mouse goes
        // down. The index is captured by value, because the loop variable is gone when the signal
        // arrives.
        connect(button, &QToolButton::pressed, m_model, [this, n] { m_model->onMarkerChosen(n); });
        // The button toggles itself on its click; the model says what it shows.
        connect(button, &QToolButton::clicked, this, &MarkersPage::syncMarkerControls);
        // Buttons have no double-click signal, so eventFilter picks the event up before the button
        // handles it.
        button->installEventFilter(this);
    }
    // Called after the loop because it works on the finished button list.
    showMarkerToolTips();
    content->addLayout(buttonRow);
}

void MarkersPage::buildFrequencyRow(QVBoxLayout *content)
{
    auto *frequencyRow = new QHBoxLayout;
    frequencyRow->setSpacing(rowSpacing);
    frequencyRow->addWidget(new QLabel(QStringLiteral("Frequency"), this));
    // The field has no validator: any text can be entered, and the model interprets it when
    // editing ends.
    m_markerFrequencyEdit = new QLineEdit(this);
    m_markerFrequencyEdit->setPlaceholderText(QStringLiteral("433M / 100MHz"));
    m_markerFrequencyEdit->setToolTip(QStringLiteral("Marker frequency: digits in MHz, or a kHz/MHz/GHz suffix"));
    frequencyRow->addWidget(m_markerFrequencyEdit, 1);
    m_stepDownButton = panelTool(QStringLiteral("\u25C0"), this);
    m_stepDownButton->setToolTip(QStringLiteral("Move the marker one sweep point down"));
    m_stepUpButton = panelTool(QStringLiteral("\u25B6"), this);
    m_stepUpButton->setToolTip(QStringLiteral("Move the marker one sweep point up"));
    for (QToolButton *step : {m_stepDownButton, m_stepUpButton}) {
        step->setFixedWidth(stepButtonWidth);
        step->setMinimumHeight(stepButtonMinHeight);
        frequencyRow->addWidget(step, 0);
    }
    content->addLayout(frequencyRow);
}

void MarkersPage::buildSearchRows(QVBoxLayout *content)
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(gridHSpacing);
    grid->setVerticalSpacing(gridVSpacing);
    grid->setColumnMinimumWidth(0, labelColumnMinWidth);
    m_markerTraceCombo = new QComboBox(this);
    // Trace names, not words: a language change leaves them.
    m_markerTraceCombo->setProperty(kNoTranslateProperty, true);
    m_markerTrackingCombo = new QComboBox(this);
    fillCombo(m_markerTrackingCombo, trackingItems, int(std::size(trackingItems)));
    auto addLabelledRow = [this, grid](const QString &label, QWidget *widget, int row) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(widget, row, 1);
        grid->setColumnStretch(1, 1);
    };
    addLabelledRow(QStringLiteral("Search on"), m_markerTraceCombo, 0);
    addLabelledRow(QStringLiteral("Tracking"), m_markerTrackingCombo, 1);
    content->addLayout(grid);
    // Connected while the combo is still empty. syncMarkerControls fills it later and must block
    // its signals for that, or the filling would select a trace in the model.
    connect(m_markerTraceCombo, &QComboBox::currentIndexChanged, m_model,
            [this] { m_model->setSelectedTrace(m_markerTraceCombo->currentData().toInt()); });
    // This combo already has its items, so filling it did not set a tracking mode in the model.
    connect(m_markerTrackingCombo, &QComboBox::currentIndexChanged, m_model,
            [this] { m_model->setSelectedTracking(m_markerTrackingCombo->currentData().toInt()); });

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(rowSpacing);
    m_markerSearchCombo = new QComboBox(this);
    // Read when Search is pressed.
    m_markerSearchCombo->setObjectName(QStringLiteral("markerSearchCombo"));
    fillCombo(m_markerSearchCombo, searchItems, int(std::size(searchItems)));
    searchRow->addWidget(m_markerSearchCombo, 1);
    m_searchButton = new QPushButton(QStringLiteral("Search"), this);
    m_deltaRefButton = new QPushButton(QStringLiteral("\u0394 ref"), this);
    m_deltaRefButton->setCheckable(true);
    m_deltaRefButton->setToolTip(QStringLiteral("Show every marker relative to the \u0394 reference"));
    m_allOffButton = new QPushButton(QStringLiteral("All off"), this);
    for (QPushButton *button : {m_searchButton, m_deltaRefButton, m_allOffButton})
        searchRow->addWidget(button, 0);
    content->addLayout(searchRow);
}

void MarkersPage::buildSummary(QVBoxLayout *content)
{
    m_markerSummaryLabel = new QLabel(this);
    m_markerSummaryLabel->setObjectName(QStringLiteral("markerSummary"));
    m_markerSummaryLabel->setWordWrap(true);
    // Fixed to rich text because showSummary supplies HTML; the label then does not have to guess
    // the format from the content.
    m_markerSummaryLabel->setTextFormat(Qt::RichText);
    m_markerSummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keeps the height steady for summaries that need less room than this, so the operations below
    // do not move with them.
    m_markerSummaryLabel->setMinimumHeight(summaryMinHeight);
    content->addWidget(m_markerSummaryLabel);
}

void MarkersPage::buildOperations(QVBoxLayout *content)
{
    auto *operationsHeader = new QLabel(QStringLiteral("Operations"), this);
    operationsHeader->setObjectName(QStringLiteral("subHeader"));
    content->addWidget(operationsHeader);
    auto *operationGrid = new QGridLayout;
    operationGrid->setSpacing(operationSpacing);
    for (int k = 0; k < int(std::size(operations)); ++k) {
        QToolButton *button = panelTool(QString::fromUtf8(operations[k].text), this);
        button->setToolTip(QString::fromUtf8(operations[k].tip));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(buttonMinHeight);
        // The delay operation takes the whole third row. The others fill two columns from the
        // left: k = 0 to 3 give the cells (0,0), (0,1), (1,0) and (1,1).
        if (k == MarkerOperation::ToDelay)
            operationGrid->addWidget(button, 2, 0, 1, 2);
        else
            operationGrid->addWidget(button, k / 2, k % 2);
        m_operationButtons.append(button);
        connect(button, &QToolButton::clicked, m_model, [this, k] { m_model->markerOperation(k); });
    }
    operationGrid->setColumnStretch(0, 1);
    operationGrid->setColumnStretch(1, 1);
    content->addLayout(operationGrid);
}

void MarkersPage::connectControls()
{
    connect(m_markerEnabledBox, &QCheckBox::toggled, m_model, &Markers::onMarkerEnabledToggled);
    // editingFinished comes on Enter and when the field loses the focus, but not from setText.
    // That is why showFrequency can write the field without blocking its signals.
    connect(m_markerFrequencyEdit, &QLineEdit::editingFinished, this, &MarkersPage::onFrequencyEdited);
    connect(m_stepDownButton, &QToolButton::clicked, m_model, [this] { m_model->stepMarker(-1); });
    connect(m_stepUpButton, &QToolButton::clicked, m_model, [this] { m_model->stepMarker(+1); });
    // The mode is read at the moment of the click, so changing the search combo alone does nothing
    // to the marker.
    connect(m_searchButton, &QPushButton::clicked, m_model,
            [this] { m_model->searchMarker(m_markerSearchCombo->currentData().toInt()); });
    // Reacts to toggled, which setChecked also emits; syncMarkerControls therefore blocks the
    // button when it shows the model's delta state.
    connect(m_deltaRefButton, &QPushButton::toggled, m_model, &Markers::toggleDelta);
    connect(m_allOffButton, &QPushButton::clicked, m_model, &Markers::clearMarkers);

    connect(m_model, &Markers::controlsChanged, this, &MarkersPage::syncMarkerControls);
    connect(m_model, &Markers::tableChanged, this, &MarkersPage::showSummary);
}

bool MarkersPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // For an object that is not a tool button the cast gives null, which is not in the list,
        // so the index is -1 and the event takes its normal way. A button that is handled would
        // otherwise treat the double click as another press and choose the marker again.
        const int index = m_markerButtons.indexOf(qobject_cast<QToolButton *>(watched));
        if (index >= 0) {
            // Consumed, so that the button sees no second press.
            m_model->onMarkerButtonDoubleClicked(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the widgets in line with one snapshot of the model. The marker buttons and the list of
// traces are updated in any case, the remaining controls only while a marker is selected.
void MarkersPage::syncMarkerControls()
{
    const MarkerControls c = m_model->markerControls();
    for (int i = 0; i < m_markerButtons.size() && i < c.buttonTexts.size(); ++i) {
        QToolButton *button = m_markerButtons[i];
        if (button->text() != c.buttonTexts[i])
            button->setText(c.buttonTexts[i]);
        // At most one button matches, so an index outside the list, such as -1, leaves them all
        // unchecked.
        const bool checked = i == c.checkedButton;
        if (button->isChecked() != checked) {
            const QSignalBlocker block(button);
            button->setChecked(checked);
        }
        // An index without an entry reads as false and gets the grey style. The comparison below
        // matters because setting a style sheet makes Qt work out the widget's style again, even
        // for the same text.
        const QString style = c.buttonOn.value(i) ? QString() : offMarkerStyle;
        if (button->styleSheet() != style)
            button->setStyleSheet(style);
    }

    // The list is rebuilt only if its length, a name or a number differs, which spares an
    // unchanged combo the loss of its current item. The data is compared too, since the same name
    // may stand for another trace number.
    bool itemsDiffer = m_markerTraceCombo->count() != c.traceItems.size();
    for (int i = 0; !itemsDiffer && i < c.traceItems.size(); ++i)
        itemsDiffer = m_markerTraceCombo->itemText(i) != c.traceItems[i]
            || m_markerTraceCombo->itemData(i).toInt() != c.traceItemData[i];
    if (itemsDiffer) {
        // Unblocked, clear() would report the index -1, and the handler would read the missing
        // data as 0 and select trace 0. Adding the first item would then report a second choice
        // the user never made.
        const QSignalBlocker block(m_markerTraceCombo);
        m_markerTraceCombo->clear();
        for (int i = 0; i < c.traceItems.size(); ++i)
            m_markerTraceCombo->addItem(c.traceItems[i], c.traceItemData[i]);
    }
    // Without a selected marker there is nothing to show below, so those controls keep their last
    // values.
    if (!c.markerSelected)
        return;
    // A negative item means there is no entry to select and leaves the combo where it is, which is
    // the first item after a rebuild.
    if (c.traceItem >= 0 && m_markerTraceCombo->currentIndex() != c.traceItem) {
        const QSignalBlocker block(m_markerTraceCombo);
        m_markerTraceCombo->setCurrentIndex(c.traceItem);
    }
    {
        const QSignalBlocker block(m_markerEnabledBox);
        m_markerEnabledBox->setChecked(c.enabled);
    }
    // findData gives -1 for an unknown mode, and qMax turns that into 0, the "No tracking" entry.
    // A tracking value of -1 is itself found at index 0.
    const int tracking = qMax(0, m_markerTrackingCombo->findData(c.tracking));
    if (m_markerTrackingCombo->currentIndex() != tracking) {
        const QSignalBlocker block(m_markerTrackingCombo);
        m_markerTrackingCombo->setCurrentIndex(tracking);
    }
    {
        const QSignalBlocker block(m_deltaRefButton);
        m_deltaRefButton->setChecked(c.deltaChecked);
    }
    showFrequency(false);
}

// Writes the selected marker's frequency to the field. It takes a fresh snapshot, so a caller that
// has just changed the model sees the result; without a selected marker the text stays.
void MarkersPage::showFrequency(bool evenWithFocus)
{
    // The user's typing is not overwritten while the field has the focus.
    if (!evenWithFocus && m_markerFrequencyEdit->hasFocus())
        return;
    const MarkerControls c = m_model->markerControls();
    if (c.markerSelected && m_markerFrequencyEdit->text() != c.frequencyText)
        m_markerFrequencyEdit->setText(c.frequencyText);
}

// After Enter the field still has the focus, and the guard in showFrequency would leave the typed
// text standing. Passing true replaces it with the model's own form of the frequency.
void MarkersPage::onFrequencyEdited()
{
    m_model->applyMarkerFrequency(m_markerFrequencyEdit->text());
    // Unreadable text gives way to the marker's frequency again.
    showFrequency(true);
}

// Builds the summary from the model's table. The colours are collected in the order of the trace
// columns, one for each, so the two lists must stay in step.
void MarkersPage::showSummary()
{
    const MarkerTable &table = m_model->markerTable();
    QList<QColor> colours;
    for (const MarkerTableColumn &column : table.traceColumns)
        colours.append(themedTraceColor(column.colour));
    const QString html =
        markerSummaryHtml(table, m_model->selectedMarker(), colours, uiTr(QString::fromLatin1(kNothingFoundText)));
    // Setting the text drops a selection the user has made with the mouse, so an unchanged summary
    // is left alone.
    if (m_markerSummaryLabel->text() != html)
        m_markerSummaryLabel->setText(html);
}

// The number is passed separately, so all the buttons share one template to translate. It counts
// from 1 while the list counts from 0: index 0 gives "Marker 1".
void MarkersPage::showMarkerToolTips()
{
    for (int n = 0; n < m_markerButtons.size(); ++n)
        m_markerButtons[n]->setToolTip(uiTrArgs(QStringLiteral("Marker {0}"), {QString::number(n + 1)}));
}

// The tooltips and the summary are put together from translated parts and data, so they are built
// anew when the language changes. The base class receives the event in either case.
void MarkersPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        showMarkerToolTips();
        showSummary();
    }
    QWidget::changeEvent(event);
}
