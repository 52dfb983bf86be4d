// The Measure page: the analysis shown in the Analysis panel and the cable's
// velocity factor, and the limit test: on or off, the trace under test and
// the points of the upper and the lower limit line, bound to the analysis
// and limit-line models. It keeps no state beyond its widgets. GUI thread.
#pragma once

#include <QString>
#include <QWidget>

class AnalysisModel;
class LimitLines;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QVBoxLayout;

class MeasurePage : public QWidget {
    Q_OBJECT

public:
    MeasurePage(AnalysisModel *analysis, LimitLines *limits, QWidget *parent = nullptr);

    QComboBox *analysisCombo() const { return m_analysisCombo; }
    QDoubleSpinBox *analysisVelocityFactorSpin() const { return m_analysisVelocityFactorSpin; }
    QCheckBox *limitTestBox() const { return m_limitTestBox; }
    QComboBox *limitTraceCombo() const { return m_limitTraceCombo; }
    QWidget *upperLimitEditor() const { return m_upperLimitEditor; }
    QWidget *lowerLimitEditor() const { return m_lowerLimitEditor; }
    QVBoxLayout *upperLimitRows() const { return m_upperLimitRows; }
    QVBoxLayout *lowerLimitRows() const { return m_lowerLimitRows; }

    // Both editors built again from the lines (after a point was added or
    // removed, or the tested trace's unit changed).
    void rebuildLimitEditors();

private:
    // The sections of the page, in their order on it, each with its bindings.
    void buildAnalysisSection(QVBoxLayout *content);
    void buildLimitTestSection(QVBoxLayout *content);
    void addLimitGroup(QVBoxLayout *page, const QString &heading, bool upper);
    void rebuildLimitEditor(QVBoxLayout *rows, bool upper);
    void showTraceItems();
    void showAnalysisSettings();
    void showLimitTest();

    AnalysisModel *m_analysis;
    LimitLines *m_limits;
    QComboBox *m_analysisCombo = nullptr;
    QDoubleSpinBox *m_analysisVelocityFactorSpin = nullptr;
    QCheckBox *m_limitTestBox = nullptr;
    QComboBox *m_limitTraceCombo = nullptr;
    QWidget *m_upperLimitEditor = nullptr;
    QWidget *m_lowerLimitEditor = nullptr;
    QVBoxLayout *m_upperLimitRows = nullptr;
    QVBoxLayout *m_lowerLimitRows = nullptr;
    // The unit the editors' value boxes were built with.
    QString m_editorUnit;
};
