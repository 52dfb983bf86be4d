/*
 * Builds the marker table, the analysis text and the log, each in a PanelHost, and fills them. The
 * table and the text are kept as records, m_shownTable and m_measureText, and drawn from there, so
 * a language change can draw them again without new data. Log lines take another way: a sink posts
 * them to the GUI thread, where appendLog writes them. m_readoutExpansion holds which of the two
 * panels in the splitter is expanded.
 */
#include "app/readoutpanels.h"

#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "ui/panelhost.h"
#include "ui/theme.h"
#include "ui/traceheader.h"

#include <QEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTime>

namespace {

constexpr int logMaxLines = 5000;
constexpr int panelMinHeight = 120;
constexpr int logMinHeight = 100;
constexpr int logViewMinHeight = 80;
const char *const measurePlaceholder = "No sweep data yet.";

} // namespace

// The panel titles are English here and translated, like every other text, by
// the window's retranslation walk: a title translated at construction would
// be taken for the English source, and a later language change would keep it.
ReadoutPanels::ReadoutPanels(QWidget *column, QWidget *floatAnchor) : QObject(column)
{
    // Every widget is made in its final parent, the panels' contents in
    // their panel: a widget moved into another parent is styled again with
    // all it holds (and, once polished, has its style sheets parsed again).
    m_readoutSplit = new QSplitter(Qt::Horizontal, column);
    m_readoutSplit->setObjectName(QStringLiteral("readoutSplit"));

    m_markersPanel = new PanelHost(QStringLiteral("Markers"), nullptr, m_readoutSplit);
    buildMarkerTable();
    m_markersPanel->setContent(m_markerTable);
    m_markersPanel->setMinimumHeight(panelMinHeight);
    m_markersPanel->setFloatAnchor(floatAnchor);
    m_markersPanel->setExpandable(true);

    m_analysisPanel = new PanelHost(QStringLiteral("Analysis"), nullptr, m_readoutSplit);
    m_measureView = new QPlainTextEdit(m_analysisPanel);
    m_measureView->setReadOnly(true);
    m_measureView->setFrameShape(QFrame::NoFrame);
    m_measureView->setObjectName(QStringLiteral("measureView"));
    styleMeasureView();
    // Held as a translatable text and not as a finished string, so that showMeasureText can
    // translate it again.
    m_measureText = UiText::translated(QString::fromUtf8(measurePlaceholder));
    showMeasureText();
    // The walk does not reach a text view nor table cells: they follow a
    // language change here, from the records they show.
    m_measureView->installEventFilter(this);
    m_markerTable->installEventFilter(this);

    m_analysisPanel->setContent(m_measureView);
    m_analysisPanel->setColors(uiPalette()[UiColour::ChartBackground], uiPalette()[UiColour::ChartText]);
    m_analysisPanel->setMinimumHeight(panelMinHeight);
    m_analysisPanel->setFloatAnchor(floatAnchor);
    m_analysisPanel->setExpandable(true);

    // Both panels joined the splitter when they were made as its children; adding them again fixes
    // their order, which the stretch factors and sizes count by: markers 0, analysis 1.
    m_readoutSplit->addWidget(m_markersPanel);
    m_readoutSplit->addWidget(m_analysisPanel);
    m_readoutSplit->setStretchFactor(0, 3);
    m_readoutSplit->setStretchFactor(1, 2);
    m_readoutSplit->setSizes({600, 400});
    m_readoutSplit->setChildrenCollapsible(false);

    m_logPanel = new PanelHost(QStringLiteral("Log"), nullptr, column);
    m_logView = new QPlainTextEdit(m_logPanel);
    m_logView->setReadOnly(true);
    // Past this count the oldest lines are dropped, so a long session does not grow the log
    // without end.
    m_logView->document()->setMaximumBlockCount(logMaxLines);
    m_logView->setMinimumHeight(logViewMinHeight);
    m_logView->setObjectName(QStringLiteral("logView"));
    m_logPanel->setContent(m_logView);
    m_logPanel->setClosable(true);
    m_logPanel->setMinimumHeight(logMinHeight);
    m_logPanel->setFloatAnchor(floatAnchor);
    m_logPanel->hide();

    connect(m_logPanel, &PanelHost::closed, this, &ReadoutPanels::logPanelClosed);
    for (PanelHost *panel : {m_markersPanel, m_logPanel, m_analysisPanel})
        connect(panel, &PanelHost::floatingChanged, this, &ReadoutPanels::sessionChanged);
    connect(m_markersPanel, &PanelHost::expandRequested, this, [this] { setReadoutExpansion(1); });
    connect(m_analysisPanel, &PanelHost::expandRequested, this, [this] { setReadoutExpansion(2); });

    styleTableHeader();
    // Installed last, so that the log view exists before a line can arrive.
    installLogSink();
}

ReadoutPanels::~ReadoutPanels()
{
    // The sink holds this object's address, so it has to go before the object does. Lines already
    // queued are dropped by Qt, as this object is the context of their calls.
    setLogSink({});
}

void ReadoutPanels::styleMeasureView()
{
    QPalette measurePalette = m_measureView->palette();
    // All three groups are set, else the view could change colour when its window loses focus or
    // the view is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        measurePalette.setBrush(group, QPalette::Base, uiPalette()[UiColour::WindowBg]);
        measurePalette.setBrush(group, QPalette::Text, uiPalette()[UiColour::Text]);
    }
    m_measureView->setPalette(measurePalette);
}

void ReadoutPanels::styleTableHeader()
{
    m_markerTable->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; border: none; border-bottom: 1px solid %2; "
                       "padding: 3px 6px; font-weight: bold; }")
            .arg(uiPalette()[UiColour::PanelBg].name(), uiPalette()[UiColour::Border].name()));
}

void ReadoutPanels::refreshTheme()
{
    for (PanelHost *panel : {m_markersPanel, m_analysisPanel, m_logPanel})
        panel->refreshTheme();
    m_analysisPanel->setColors(uiPalette()[UiColour::ChartBackground], uiPalette()[UiColour::ChartText]);
    styleMeasureView();
    // After the panels: a docked panel's own restyle clears its table
    // header's style sheet.
    styleTableHeader();
}

void ReadoutPanels::buildMarkerTable()
{
    m_markerTable = new QTableWidget(0, 4, m_markersPanel);
    // showTableHeaders casts the header to TraceHeader without a check, so another header class
    // must not be set here.
    m_markerTable->setHorizontalHeader(new TraceHeader(m_markerTable));
    m_markerTable->verticalHeader()->hide();
    m_markerTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_markerTable->verticalHeader()->setMinimumSectionSize(20);
    m_markerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_markerTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_markerTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_markerTable->setMinimumHeight(60);
    m_markerTable->setAlternatingRowColors(false);
    m_markerTable->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_markerTable, &QTableWidget::cellClicked, this, [this](int row) { emit markerRowClicked(row); });
    connect(m_markerTable, &QTableWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_markerTable->indexAt(pos);
        // A click below the last row has no valid index: the signal still goes out, with -1 for no
        // marker. Markers count from 0 in the table and from 1 in the signal, so marker 0 is sent
        // as 1.
        const int row = index.isValid() && index.column() >= 0 ? index.row() : -1;
        const int number = row >= 0 && row < m_shownTable.rows.size() ? m_shownTable.rows[row].marker + 1 : -1;
        emit markerTableMenuRequested(m_markerTable->viewport()->mapToGlobal(pos), number);
    });
}

void ReadoutPanels::showMarkerTable(const MarkerTable &table)
{
    // The copy serves the context menu and a language change, when no new table comes in.
    m_shownTable = table;
    showShownTable();
}

void ReadoutPanels::showShownTable()
{
    // Headers go first: they set the column count that the cells need and give back the trace
    // colours.
    const QList<QColor> columnColours = showTableHeaders(m_shownTable);
    showTableCells(m_shownTable, columnColours);
    QString title = uiTr(QStringLiteral("Markers"));
    // A number of 2 adds "Δ M2" to the title; zero or less leaves it plain.
    if (m_shownTable.deltaTitleNumber > 0)
        title += QStringLiteral(" \u00B7 \u0394 M%1").arg(m_shownTable.deltaTitleNumber);
    m_markersPanel->setTitle(title);
}

QList<QColor> ReadoutPanels::showTableHeaders(const MarkerTable &table)
{
    QTableWidget *view = m_markerTable;
    const int columns = int(table.headers.size());
    bool headersDiffer = view->columnCount() != columns;
    if (headersDiffer) {
        view->setColumnCount(columns);
        for (int c = 0; c < columns; ++c)
            view->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    } else {
        for (int c = 0; c < columns && !headersDiffer; ++c) {
            const QTableWidgetItem *item = view->horizontalHeaderItem(c);
            // A different source means other columns, a different shown text a new language. The
            // labels are rewritten for either and otherwise left alone, as this runs for each
            // table shown.
            headersDiffer = !item || item->data(kHeaderSourceRole).toString() != table.headers[c]
                || item->text() != uiTr(table.headers[c]);
        }
    }
    if (headersDiffer) {
        QStringList labels;
        for (const QString &header : table.headers)
            labels.append(uiTr(header));
        // Creates the header items that do not exist yet, so the loop below can use them without a
        // check.
        view->setHorizontalHeaderLabels(labels);
        // The English source, for the window's retranslation walk.
        for (int c = 0; c < columns; ++c)
            view->horizontalHeaderItem(c)->setData(kHeaderSourceRole, table.headers[c]);
    }

    auto *header = static_cast<TraceHeader *>(view->horizontalHeader());
    QHash<int, QColor> colours;
    QList<QColor> columnColours;
    for (int k = 0; k < table.traceColumns.size(); ++k) {
        const MarkerTableColumn &column = table.traceColumns[k];
        const QColor colour = themedTraceColor(column.colour);
        columnColours.append(colour);
        // The first two sections belong to no trace: trace 0 colours section 2, trace 1 section 3.
        colours.insert(2 + k, colour);
        if (QTableWidgetItem *item = view->horizontalHeaderItem(2 + k))
            item->setToolTip(column.tooltip);
    }
    // The whole map is replaced, so a column that is gone leaves no colour behind. The assignment
    // alone repaints nothing, hence the update after it.
    header->sectionColours = colours;
    header->viewport()->update();
    return columnColours;
}

void ReadoutPanels::showTableCells(const MarkerTable &table, const QList<QColor> &columnColours)
{
    QTableWidget *view = m_markerTable;
    const int columns = int(table.headers.size());
    const int rows = int(table.rows.size());
    if (view->rowCount() != rows)
        view->setRowCount(rows);
    const bool dark = uiThemeIsDark();
    // A tint of the accent, light or dark as the theme: the trace colours of
    // the value cells stay readable on it (the full accent left some of them
    // below 2:1 in the dark theme).
    const QBrush selectedBackground(dark ? QColor(44, 54, 92) : QColor(216, 228, 255));
    const QBrush plainBackground(Qt::transparent);
    const QBrush labelText(uiPalette()[dark ? UiColour::TextBright : UiColour::Text]);
    // Cells are reused and written only where they change. The writes are
    // made with the model's signals held and the view told once after: each
    // signal has the view re-measure every cell for the sections sized to
    // their contents, which for a whole table written cell by cell after
    // every sweep was most of the window's time.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < table.rows[r].cells.size() && c < columns; ++c) {
            // New items are put in before the signals are held, within the same bounds as the
            // writing loop below, which therefore finds an item in each cell it visits.
            if (!view->item(r, c))
                view->setItem(r, c, new QTableWidgetItem);
        }
    }
    const QString nothingFound = uiTr(QString::fromLatin1(kNothingFoundText));
    bool changed = false;
    {
        const QSignalBlocker hold(view->model());
        for (int r = 0; r < rows; ++r) {
            const MarkerTableRow &row = table.rows[r];
            const QBrush &background = row.selected ? selectedBackground : plainBackground;
            for (int c = 0; c < row.cells.size() && c < columns; ++c) {
                QTableWidgetItem *item = view->item(r, c);
                const QString text = markerCellText(row, c, nothingFound);
                if (item->text() != text) {
                    item->setText(text);
                    changed = true;
                }
                // Column 3 takes trace colour 1. For a column beyond the traces, value() gives a
                // default colour where a plain index would run past the list.
                const QBrush foreground = c < 2 ? labelText : QBrush(columnColours.value(c - 2));
                if (item->foreground() != foreground) {
                    item->setForeground(foreground);
                    changed = true;
                }
                if (item->background() != background) {
                    item->setBackground(background);
                    changed = true;
                }
            }
        }
    }
    // One notice for the whole table: the sections sized to their contents
    // (ResizeToContents) measure it once, when the view next lays out.
    if (changed) {
        QAbstractItemModel *model = view->model();
        // A change implies at least one row and one column, so both corner indexes are valid. The
        // blocker has gone out of scope by now; while it held, this signal would be lost.
        emit model->dataChanged(model->index(0, 0), model->index(rows - 1, columns - 1));
    }
}

void ReadoutPanels::installLogSink()
{
    // Called on any thread: the text is copied and the line reaches the view
    // through the GUI event loop, in the order it was posted.
    setLogSink([this](LogLevel level, const QString &text) {
        // A plain QString copy could share a buffer that the caller gives up after the call;
        // building from pointer and length copies the characters.
        const QString copy(text.constData(), text.size());
        QMetaObject::invokeMethod(
            this, [this, level, copy] { appendLog(level, copy); }, Qt::QueuedConnection);
    });
}

void ReadoutPanels::appendLog(LogLevel level, const QString &text)
{
    QString tag = QStringLiteral("INF");
    QString colour = QStringLiteral("#c8c8ce");
    switch (level) {
    case LogLevel::Warning:
        tag = QStringLiteral("WRN");
        colour = QStringLiteral("#ffcc66");
        break;
    case LogLevel::Error:
        tag = QStringLiteral("ERR");
        colour = QStringLiteral("#ff7070");
        break;
    case LogLevel::Tx:
        tag = QStringLiteral("TX");
        colour = QStringLiteral("#8ab4ff");
        break;
    case LogLevel::Rx:
        tag = QStringLiteral("RX");
        colour = QStringLiteral("#7fd4a8");
        break;
    default:
        break;
    }
    // The time is that of writing in the GUI thread; a line that waited in the queue shows a
    // slightly later one than its event.
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // Escaping keeps a less-than sign in the text from being read as markup. The single arg call
    // with four values leaves a %1 inside the text as it is.
    m_logView->appendHtml(
        QStringLiteral("<span style=\"color:#707078\">%1</span> <span style=\"color:%2\">%3 %4</span>")
            .arg(time, colour, tag, text.toHtmlEscaped()));
}

void ReadoutPanels::setReadoutExpansion(int mode)
{
    // Asking again for the panel that is already expanded goes back to the split view, so the same
    // request opens and closes it.
    if ((mode == 1 || mode == 2) && mode == m_readoutExpansion)
        mode = 0;
    m_readoutExpansion = mode;
    // A panel is hidden to make room for the other one in the splitter; a floating one takes no
    // room there and stays in sight.
    m_markersPanel->setVisible(!(mode == 2 && !m_markersPanel->isFloating()));
    m_markersPanel->setExpanded(mode == 1);
    m_analysisPanel->setVisible(!(mode == 1 && !m_analysisPanel->isFloating()));
    m_analysisPanel->setExpanded(mode == 2);
    if (mode != 1 && mode != 2) {
        const int width = m_readoutSplit->width();
        // Back to the 3 to 2 split of the constructor: 1000 pixels become 600 and 400.
        m_readoutSplit->setSizes({width * 3 / 5, width * 2 / 5});
    }
    emit expansionChanged();
}

bool ReadoutPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (watched == m_measureView)
            showMeasureText();
        else if (watched == m_markerTable)
            showShownTable();
    }
    return QObject::eventFilter(watched, event);
}

void ReadoutPanels::setMeasureText(const UiText &text)
{
    m_measureText = text;
    showMeasureText();
}

void ReadoutPanels::showMeasureText()
{
    const QString text = uiTrText(m_measureText);
    // setPlainText drops the selection and the scroll position, so an unchanged text is not set
    // again.
    if (m_measureView->toPlainText() == text)
        return;
    QScrollBar *bar = m_measureView->verticalScrollBar();
    // Kept so that an updated text leaves the reader at the same place; the bar cuts the value to
    // its range when the new text is shorter.
    const int value = bar ? bar->value() : 0;
    m_measureView->setPlainText(text);
    if (bar)
        bar->setValue(value);
}

void ReadoutPanels::redockPanels()
{
    for (PanelHost *panel : {m_markersPanel, m_analysisPanel, m_logPanel}) {
        if (panel->isFloating())
            panel->setFloating(false);
    }
}

void ReadoutPanels::toggleFloating(PanelHost *panel)
{
    // A hidden panel, such as a closed log or one put away by an expansion, is shown first;
    // otherwise it would change place unseen.
    if (panel->isHidden())
        panel->show();
    panel->setFloating(!panel->isFloating());
}

void ReadoutPanels::setLogVisible(bool on)
{
    m_logPanel->setVisible(on);
    if (on)
        m_logPanel->raise();
}
