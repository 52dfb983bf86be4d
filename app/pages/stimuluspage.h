// The Stimulus page: frequency range, points, sweep mode, averaging, CW
// frequency, the Sweep and Continuous buttons and the band presets, bound to
// the stimulus model. It keeps no state beyond its widgets. GUI thread.
#pragma once

#include "workflow/rules/stimuluslimits.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class StimulusModel;

class StimulusPage : public QWidget {
    Q_OBJECT

public:
    explicit StimulusPage(StimulusModel *model, QWidget *parent = nullptr);

    // The Continuous button follows the sweep loop without asking it again.
    void setContinuousChecked(bool on);

    QDoubleSpinBox *startSpin() const { return m_startSpin; }
    QDoubleSpinBox *stopSpin() const { return m_stopSpin; }
    QDoubleSpinBox *centerSpin() const { return m_centerSpin; }
    QDoubleSpinBox *spanSpin() const { return m_spanSpin; }
    QDoubleSpinBox *cwSpin() const { return m_cwSpin; }
    QLabel *cwLabel() const { return m_cwLabel; }
    QSpinBox *pointsSpin() const { return m_pointsSpin; }
    QComboBox *pointsPresetCombo() const { return m_pointsPresetCombo; }
    QComboBox *sweepModeCombo() const { return m_sweepModeCombo; }
    QComboBox *averagingCombo() const { return m_averagingCombo; }
    QLabel *stimulusHintLabel() const { return m_stimulusHintLabel; }
    QLabel *logSweepNoteLabel() const { return m_logSweepNoteLabel; }
    QPushButton *sweepButton() const { return m_sweepButton; }
    QPushButton *continuousButton() const { return m_continuousButton; }
    const QList<BandPreset> &bandPresets() const { return m_bandPresets; }

signals:
    void sweepRequested();
    void continuousToggled(bool on);

protected:
    // The hint is text from the model: built again in the new language.
    void changeEvent(QEvent *event) override;

private:
    // The sections of the page, in their order on it, and its bindings.
    void buildFrequencySection(QVBoxLayout *content);
    void buildSweepSection(QVBoxLayout *content);
    void buildBandPresets(QVBoxLayout *content);
    void connectEdits();
    void connectModel();
    QDoubleSpinBox *addFrequencyRow(QGridLayout *grid, const QString &label, int row);
    void showRange();
    void showPoints();
    void showMode();
    void showAveraging();
    void showCw();
    void showLimits();
    void syncPointsPreset();
    void updateStimulusHints();
    void onPointsPreset(int index);

    StimulusModel *m_model;
    QDoubleSpinBox *m_startSpin = nullptr;
    QDoubleSpinBox *m_stopSpin = nullptr;
    QDoubleSpinBox *m_centerSpin = nullptr;
    QDoubleSpinBox *m_spanSpin = nullptr;
    QLabel *m_stimulusHintLabel = nullptr;
    QComboBox *m_pointsPresetCombo = nullptr;
    QSpinBox *m_pointsSpin = nullptr;
    QComboBox *m_sweepModeCombo = nullptr;
    QComboBox *m_averagingCombo = nullptr;
    QLabel *m_cwLabel = nullptr;
    QDoubleSpinBox *m_cwSpin = nullptr;
    QLabel *m_logSweepNoteLabel = nullptr;
    QPushButton *m_sweepButton = nullptr;
    QPushButton *m_continuousButton = nullptr;
    QList<BandPreset> m_bandPresets;
};
