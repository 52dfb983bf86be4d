// The Calibrate page: the standard-capture buttons of both ports, the
// calibration badge with Reset, Done (apply) and Discard, the display and
// device options, electronic calibration, the kit coefficients, the port
// extension and the named calibration slots, bound to the calibration session
// and the slot store. It keeps no state beyond its widgets and the two guards
// that keep its own writes from reading back as edits. GUI thread.
#pragma once

#include <QList>
#include <QWidget>

class CalSlotStore;
class CalibrationSession;
class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class CalibratePage : public QWidget {
    Q_OBJECT

public:
    CalibratePage(CalibrationSession *session, CalSlotStore *store, QWidget *parent = nullptr);

    QPushButton *openButton() const { return m_openButton; }
    QPushButton *shortButton() const { return m_shortButton; }
    QPushButton *loadButton() const { return m_loadButton; }
    QPushButton *isolationButton() const { return m_isolationButton; }
    QPushButton *thruButton() const { return m_thruButton; }
    QWidget *port2StandardGroup() const { return m_port2StandardGroup; }
    const QList<QPushButton *> &port2StandardButtons() const { return m_port2StandardButtons; }
    QLabel *calStatusLabel() const { return m_calStatusLabel; }
    QPushButton *calResetButton() const { return m_calResetButton; }
    QPushButton *calApplyButton() const { return m_calApplyButton; }
    QPushButton *calDiscardButton() const { return m_calDiscardButton; }
    QCheckBox *applyCalibrationBox() const { return m_applyCalibrationBox; }
    QCheckBox *deviceCalibrationBox() const { return m_deviceCalibrationBox; }
    QCheckBox *enhancedResponseBox() const { return m_enhancedResponseBox; }
    QPushButton *ecalButton() const { return m_ecalButton; }
    const QList<QDoubleSpinBox *> &kitFieldSpins() const { return m_kitFieldSpins; }
    QCheckBox *loadCapFirstBox() const { return m_loadCapFirstBox; }
    QLabel *kitNameLabel() const { return m_kitNameLabel; }
    QDoubleSpinBox *s11DelaySpin() const { return m_s11DelaySpin; }
    QDoubleSpinBox *s11ExtensionSpin() const { return m_s11ExtensionSpin; }
    QDoubleSpinBox *s11DcLossSpin() const { return m_s11DcLossSpin; }
    QDoubleSpinBox *s11LossSpin() const { return m_s11LossSpin; }
    QDoubleSpinBox *s11LossFreqSpin() const { return m_s11LossFreqSpin; }
    QDoubleSpinBox *s22DelaySpin() const { return m_s22DelaySpin; }
    QDoubleSpinBox *s22ExtensionSpin() const { return m_s22ExtensionSpin; }
    QDoubleSpinBox *s22DcLossSpin() const { return m_s22DcLossSpin; }
    QDoubleSpinBox *s22LossSpin() const { return m_s22LossSpin; }
    QDoubleSpinBox *s22LossFreqSpin() const { return m_s22LossFreqSpin; }
    QDoubleSpinBox *portExtVelocitySpin() const { return m_portExtVelocitySpin; }
    QDoubleSpinBox *s21DelaySpin() const { return m_s21DelaySpin; }
    QDoubleSpinBox *s21OffsetSpin() const { return m_s21OffsetSpin; }
    QWidget *port2ExtensionGroup() const { return m_port2ExtensionGroup; }
    QLineEdit *calSlotNameEdit() const { return m_calSlotNameEdit; }
    QWidget *calSlotList() const { return m_calSlotList; }

protected:
    // Texts built from the model (marks, state, tooltips, the slot list) are
    // built again in the new language.
    void changeEvent(QEvent *event) override;

signals:
    // "Electronic calibration..." was pressed; the window runs the dialog.
    void ecalRequested();

private:
    void buildStandards(QVBoxLayout *page);
    // The badge, apply, discard, reset and the calibration switches.
    void buildApplyRows(QVBoxLayout *page);
    void buildKit(QVBoxLayout *page);
    void buildPortExtension(QVBoxLayout *page);
    void buildSlots(QVBoxLayout *page);
    void connectPortExtensionFields();
    QDoubleSpinBox *addSpinRow(QGridLayout *grid, QWidget *parent, const QString &label, int row, double minimum,
                               double maximum, int decimals);

    // Model to widgets.
    void updateCalBadge();
    void syncDeviceControls();
    void syncCalibratedToggle();
    // The apply, enhanced and device-calibration boxes as the session holds them.
    void showSwitches();
    void writeKitFields();
    void showKitName();
    void syncPortExtensionWidgets();
    void rebuildCalSlotList();
    // Widgets to model.
    void onKitFieldChanged();
    void applyPortExtension();
    void onPortExtDelay(QDoubleSpinBox *delay, QDoubleSpinBox *length);
    void onPortExtLength(QDoubleSpinBox *length, QDoubleSpinBox *delay);
    void onVelocityFactorChanged();
    void onSaveCalSlotClicked();

    CalibrationSession *m_session;
    CalSlotStore *m_store;

    QPushButton *m_openButton = nullptr;
    QPushButton *m_shortButton = nullptr;
    QPushButton *m_loadButton = nullptr;
    QPushButton *m_isolationButton = nullptr;
    QPushButton *m_thruButton = nullptr;
    QWidget *m_port2StandardGroup = nullptr;
    QList<QPushButton *> m_port2StandardButtons;
    QLabel *m_calStatusLabel = nullptr;
    QPushButton *m_calResetButton = nullptr;
    QPushButton *m_calApplyButton = nullptr;
    QPushButton *m_calDiscardButton = nullptr;
    QCheckBox *m_applyCalibrationBox = nullptr;
    QCheckBox *m_deviceCalibrationBox = nullptr;
    QCheckBox *m_enhancedResponseBox = nullptr;
    QPushButton *m_ecalButton = nullptr;
    QList<QDoubleSpinBox *> m_kitFieldSpins;
    QCheckBox *m_loadCapFirstBox = nullptr;
    QLabel *m_kitNameLabel = nullptr;
    QDoubleSpinBox *m_s11DelaySpin = nullptr;
    QDoubleSpinBox *m_s11ExtensionSpin = nullptr;
    QDoubleSpinBox *m_s11DcLossSpin = nullptr;
    QDoubleSpinBox *m_s11LossSpin = nullptr;
    QDoubleSpinBox *m_s11LossFreqSpin = nullptr;
    QDoubleSpinBox *m_s22DelaySpin = nullptr;
    QDoubleSpinBox *m_s22ExtensionSpin = nullptr;
    QDoubleSpinBox *m_s22DcLossSpin = nullptr;
    QDoubleSpinBox *m_s22LossSpin = nullptr;
    QDoubleSpinBox *m_s22LossFreqSpin = nullptr;
    QDoubleSpinBox *m_portExtVelocitySpin = nullptr;
    QDoubleSpinBox *m_s21DelaySpin = nullptr;
    QDoubleSpinBox *m_s21OffsetSpin = nullptr;
    QWidget *m_port2ExtensionGroup = nullptr;
    QLineEdit *m_calSlotNameEdit = nullptr;
    QWidget *m_calSlotList = nullptr;
    QVBoxLayout *m_calSlotListLayout = nullptr;

    // Set while the page writes the fields itself.
    bool m_kitFieldsGuard = false;
    bool m_portExtensionGuard = false;
};
