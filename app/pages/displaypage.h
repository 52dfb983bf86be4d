// The Display page: the chart layout, the eight trace rows (S-parameter,
// format, chart, colour), the scale editor of the active trace, the memory
// slots and the active trace's memory math, the reference files, the
// time-domain view and the logarithmic frequency axis, bound to the display
// model. It keeps no state beyond its widgets. GUI thread.
#pragma once

#include <QList>
#include <QWidget>

class DisplayModel;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ScaleSpinBox;

class DisplayPage : public QWidget {
    Q_OBJECT

public:
    // `chartLayout` is the layout the chart grid starts with.
    DisplayPage(DisplayModel *model, int chartLayout, QWidget *parent = nullptr);

    // The chart grid's layout and summary, as it changes them.
    void setChartLayout(int layout);
    void setChartSummary(const QString &text);

    QComboBox *layoutCombo() const { return m_layoutCombo; }
    const QList<QPushButton *> &traceButtons() const { return m_traceButtons; }
    const QList<QComboBox *> &traceSParamCombos() const { return m_traceSParamCombos; }
    const QList<QComboBox *> &traceFormatCombos() const { return m_traceFormatCombos; }
    const QList<QComboBox *> &traceChartCombos() const { return m_traceChartCombos; }
    const QList<QPushButton *> &traceColourButtons() const { return m_traceColourButtons; }
    QWidget *scaleEditor() const { return m_scaleEditor; }
    QLabel *scaleTitleLabel() const { return m_scaleTitleLabel; }
    QCheckBox *autoScaleCheck() const { return m_autoScaleCheck; }
    QLabel *perDivLabel() const { return m_perDivLabel; }
    QLabel *refValueLabel() const { return m_refValueLabel; }
    ScaleSpinBox *perDivSpin() const { return m_perDivSpin; }
    ScaleSpinBox *refValueSpin() const { return m_refValueSpin; }
    QDoubleSpinBox *refPosSpin() const { return m_refPosSpin; }
    QPushButton *autoOnceButton() const { return m_autoOnceButton; }
    QPushButton *defaultScaleButton() const { return m_defaultScaleButton; }
    const QList<QPushButton *> &storeMemoryButtons() const { return m_storeButtons; }
    const QList<QPushButton *> &clearMemoryButtons() const { return m_clearButtons; }
    QLabel *memoryTraceLabel() const { return m_memoryTraceLabel; }
    QComboBox *memorySlotCombo() const { return m_memorySlotCombo; }
    QComboBox *memoryMathCombo() const { return m_memoryMathCombo; }
    QPushButton *importReferenceButton() const { return m_importButton; }
    QWidget *referenceList() const { return m_referenceList; }
    QCheckBox *timeDomainCheck() const { return m_timeDomainCheck; }
    QComboBox *tdModeCombo() const { return m_tdModeCombo; }
    QComboBox *tdWindowCombo() const { return m_tdWindowCombo; }
    QComboBox *tdXAxisCombo() const { return m_tdXAxisCombo; }
    QComboBox *tdYAxisCombo() const { return m_tdYAxisCombo; }
    QDoubleSpinBox *tdVelocityFactorSpin() const { return m_tdVelocityFactorSpin; }
    QDoubleSpinBox *tdMaxDistanceSpin() const { return m_tdMaxDistanceSpin; }
    QCheckBox *logFreqCheck() const { return m_logFreqCheck; }
    QLabel *chartSummaryLabel() const { return m_chartSummaryLabel; }

signals:
    void layoutChosen(int layout);
    // "Store A" to "Store D": the window stores the last raw sweep.
    void storeMemoryRequested(int slot);

protected:
    // The texts built from translated templates are built again after the
    // window's retranslation walk.
    void changeEvent(QEvent *event) override;

private:
    // The sections of the page, in their order on it, and its bindings.
    void buildLayoutSection(QVBoxLayout *content);
    void buildTracesSection(QVBoxLayout *content);
    void buildMemorySection(QVBoxLayout *content);
    void buildReferenceSection(QVBoxLayout *content);
    void buildTimeDomainSection(QVBoxLayout *content);
    void buildChartsSection(QVBoxLayout *content);
    void connectControls();
    void connectModel();
    void showMemoryButtonTexts();
    void buildTraceRow(int i, QVBoxLayout *content);
    QWidget *buildScaleEditor();
    void buildTimeDomainGrid(QVBoxLayout *content);
    void syncTraceRow(int i);
    void rebuildTraceParams();
    void syncScaleEditor();
    void syncMemoryUi();
    void rebuildReferenceList();
    void syncReferenceColour(int i);
    void syncTimeDomain();
    void readTraceScaleWidgets();
    void readTimeDomainWidgets();
    int layoutCharts() const;

    DisplayModel *m_model;
    int m_chartLayout = 0;
    QComboBox *m_layoutCombo = nullptr;
    QList<QPushButton *> m_traceButtons;
    QList<QComboBox *> m_traceSParamCombos;
    QList<QComboBox *> m_traceFormatCombos;
    QList<QComboBox *> m_traceChartCombos;
    QList<QPushButton *> m_traceColourButtons;
    QWidget *m_scaleEditor = nullptr;
    QLabel *m_scaleTitleLabel = nullptr;
    QCheckBox *m_autoScaleCheck = nullptr;
    QLabel *m_perDivLabel = nullptr;
    QLabel *m_refValueLabel = nullptr;
    ScaleSpinBox *m_perDivSpin = nullptr;
    ScaleSpinBox *m_refValueSpin = nullptr;
    QDoubleSpinBox *m_refPosSpin = nullptr;
    QPushButton *m_autoOnceButton = nullptr;
    QPushButton *m_defaultScaleButton = nullptr;
    QList<QPushButton *> m_storeButtons;
    QList<QPushButton *> m_clearButtons;
    QLabel *m_memoryTraceLabel = nullptr;
    QComboBox *m_memorySlotCombo = nullptr;
    QComboBox *m_memoryMathCombo = nullptr;
    QPushButton *m_importButton = nullptr;
    QWidget *m_referenceList = nullptr;
    QVBoxLayout *m_referenceListLayout = nullptr;
    QCheckBox *m_timeDomainCheck = nullptr;
    QComboBox *m_tdModeCombo = nullptr;
    QComboBox *m_tdWindowCombo = nullptr;
    QComboBox *m_tdXAxisCombo = nullptr;
    QComboBox *m_tdYAxisCombo = nullptr;
    QDoubleSpinBox *m_tdVelocityFactorSpin = nullptr;
    QDoubleSpinBox *m_tdMaxDistanceSpin = nullptr;
    QCheckBox *m_logFreqCheck = nullptr;
    QLabel *m_chartSummaryLabel = nullptr;
};
