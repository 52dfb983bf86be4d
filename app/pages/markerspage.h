// The Markers page: the eight marker buttons, switching a marker on and off,
// its frequency typed or stepped, the trace it searches and what it tracks,
// the search, the delta reference, the marker operations and the selected
// marker's summary, bound to the markers model. It keeps no state beyond its
// widgets. GUI thread.
#pragma once

#include <QList>
#include <QWidget>

class Markers;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

class MarkersPage : public QWidget {
    Q_OBJECT

public:
    explicit MarkersPage(Markers *model, QWidget *parent = nullptr);

    const QList<QToolButton *> &markerButtons() const { return m_markerButtons; }
    QCheckBox *markerEnabledBox() const { return m_markerEnabledBox; }
    QLineEdit *markerFrequencyEdit() const { return m_markerFrequencyEdit; }
    QToolButton *stepDownButton() const { return m_stepDownButton; }
    QToolButton *stepUpButton() const { return m_stepUpButton; }
    QComboBox *markerTraceCombo() const { return m_markerTraceCombo; }
    QComboBox *markerTrackingCombo() const { return m_markerTrackingCombo; }
    QComboBox *markerSearchCombo() const { return m_markerSearchCombo; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *deltaRefButton() const { return m_deltaRefButton; }
    QPushButton *allOffButton() const { return m_allOffButton; }
    const QList<QToolButton *> &operationButtons() const { return m_operationButtons; }
    QLabel *markerSummaryLabel() const { return m_markerSummaryLabel; }

    // The summary follows the marker table; the theme colours it.
    void showSummary();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The marker tooltips are built from a translated template: built again
    // after the window's retranslation walk.
    void changeEvent(QEvent *event) override;

private:
    // The page in the order it is built (the tab order follows it).
    void buildMarkerButtons(QVBoxLayout *content);
    void buildFrequencyRow(QVBoxLayout *content);
    void buildSearchRows(QVBoxLayout *content);
    void buildSummary(QVBoxLayout *content);
    void buildOperations(QVBoxLayout *content);
    void connectControls();
    void showMarkerToolTips();
    void syncMarkerControls();
    void showFrequency(bool evenWithFocus);
    void onFrequencyEdited();

    Markers *m_model;
    QList<QToolButton *> m_markerButtons;
    QCheckBox *m_markerEnabledBox = nullptr;
    QLineEdit *m_markerFrequencyEdit = nullptr;
    QToolButton *m_stepDownButton = nullptr;
    QToolButton *m_stepUpButton = nullptr;
    QComboBox *m_markerTraceCombo = nullptr;
    QComboBox *m_markerTrackingCombo = nullptr;
    QComboBox *m_markerSearchCombo = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_deltaRefButton = nullptr;
    QPushButton *m_allOffButton = nullptr;
    QList<QToolButton *> m_operationButtons;
    QLabel *m_markerSummaryLabel = nullptr;
};
