// The electronic calibration dialog, a view over an EcalSession: the user
// picks and connects a Fennix module, a coefficient set and the module ports
// wired to the analyser, sets the source power of a Keldor and runs the
// calibration, whose steps the dialog shows as the session reports them. A
// successful run accepts the dialog; a close asked for while the session is
// busy waits for its answer, and is dropped when a run succeeds. GUI thread.
#pragma once

#include "calibration/calrecords.h"
#include "calibration/ecalsteptext.h"
#include "i18n/uitext.h"

#include <QDialog>
#include <optional>

class EcalSession;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class ECalDialog : public QDialog {
    Q_OBJECT

public:
    // The session must outlive the dialog.
    explicit ECalDialog(EcalSession *session, QWidget *parent = nullptr);
    ~ECalDialog() override;

    EcalSession *session() const { return m_session; }
    // The result of the last successful run.
    const CalSlot &calibration() const;
    const std::optional<TwelveTermCal> &twelveTerm() const;

    bool busy() const;
    bool moduleConnected() const;
    QComboBox *moduleCombo() const { return m_moduleCombo; }
    QPushButton *connectButton() const { return m_connectButton; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QComboBox *setCombo() const { return m_setCombo; }
    QComboBox *port1Combo() const { return m_port1Combo; }
    QComboBox *port2Combo() const { return m_port2Combo; }
    // Null unless a Keldor was connected when the session was made.
    QDoubleSpinBox *powerSpin() const { return m_powerSpin; }
    QPushButton *calibrateButton() const { return m_calibrateButton; }
    QProgressBar *progressBar() const { return m_progressBar; }

public slots:
    void refreshPorts();
    void toggleConnect();
    void refreshSets();
    void runCalibration();
    void setStep(const QString &text);
    // Held back while a run goes on: the dialog and its session stay until it ends.
    void reject() override;

private:
    void buildModuleRows(QVBoxLayout *layout);
    void buildCalibrationRows(QVBoxLayout *layout);
    void connectModule();
    void onConnectFinished(bool ok, const QString &port, const QString &error);
    void onStep(const ecal::StepText &text, int percent);
    void onRunFinished(bool ok, const UiText &failure);
    // A close asked for while busy, carried out now; true then.
    bool rejectIfAsked();

    EcalSession *m_session;
    bool m_rejectAfterRun = false;

    QComboBox *m_moduleCombo = nullptr;
    QPushButton *m_connectButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QComboBox *m_setCombo = nullptr;
    QComboBox *m_port1Combo = nullptr;
    QComboBox *m_port2Combo = nullptr;
    QDoubleSpinBox *m_powerSpin = nullptr;
    QPushButton *m_calibrateButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
};
