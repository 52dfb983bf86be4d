// The read-out panels below the charts: Markers (the marker table) and
// Analysis (the measurement text) side by side in a splitter, and the Log
// panel that shows the program's log lines from any thread. Each can float
// over the chart area. GUI thread.
#pragma once

#include "core/logsink.h"
#include "i18n/uitext.h"
#include "workflow/rules/markertable.h"

#include <QColor>
#include <QList>
#include <QPoint>

#include <QObject>

class PanelHost;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;
class QWidget;

class ReadoutPanels : public QObject {
    Q_OBJECT

public:
    // The read-out splitter, then the Log panel, are made as children of
    // `column` (a splitter takes them as its panes in that order); panels
    // float over `floatAnchor`.
    ReadoutPanels(QWidget *column, QWidget *floatAnchor);
    ~ReadoutPanels() override;

    void appendLog(LogLevel level, const QString &text);
    // 0 both panels, 1 Markers alone, 2 Analysis alone; asking for the one
    // shown alone again shows both.
    void setReadoutExpansion(int mode);
    int readoutExpansion() const { return m_readoutExpansion; }
    // The Analysis text, kept and shown again in a new language.
    void setMeasureText(const UiText &text);
    // The marker table and the Markers panel's title from the markers' table,
    // kept and shown again in a new language.
    void showMarkerTable(const MarkerTable &table);
    void redockPanels();
    void toggleFloating(PanelHost *panel);
    void setLogVisible(bool on);
    // The panels, the marker table's header and the Analysis view take the
    // colours of the theme now in force.
    void refreshTheme();
    void styleTableHeader();

    PanelHost *markersPanel() const { return m_markersPanel; }
    PanelHost *analysisPanel() const { return m_analysisPanel; }
    PanelHost *logPanel() const { return m_logPanel; }
    QSplitter *readoutSplit() const { return m_readoutSplit; }
    QTableWidget *markerTable() const { return m_markerTable; }
    QPlainTextEdit *measureView() const { return m_measureView; }
    QPlainTextEdit *logView() const { return m_logView; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A panel floated, docked or changed its expansion.
    void sessionChanged();
    void expansionChanged();
    void logPanelClosed();
    // A click on a table row, and the table's context menu (marker number of
    // the row under the cursor, -1 when none).
    void markerRowClicked(int row);
    void markerTableMenuRequested(QPoint globalPos, int markerNumber);

private:
    void buildMarkerTable();
    void installLogSink();
    void styleMeasureView();
    void showMeasureText();
    void showShownTable();
    // Its steps: the column headers with their trace colours (returned per
    // trace column), then the cells, written only where they change.
    QList<QColor> showTableHeaders(const MarkerTable &table);
    void showTableCells(const MarkerTable &table, const QList<QColor> &columnColours);

    PanelHost *m_markersPanel = nullptr;
    PanelHost *m_analysisPanel = nullptr;
    PanelHost *m_logPanel = nullptr;
    QSplitter *m_readoutSplit = nullptr;
    QTableWidget *m_markerTable = nullptr;
    QPlainTextEdit *m_measureView = nullptr;
    QPlainTextEdit *m_logView = nullptr;
    int m_readoutExpansion = 0;
    UiText m_measureText;
    MarkerTable m_shownTable;
};
