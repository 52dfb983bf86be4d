// The Device page: the port and Connect, the simulator and what it
// simulates, the firmware windows' buttons, the status and device
// information, battery, screenshot and clock, the options of each device
// family and two diagnostics. Bound to the connection and device-settings
// models; it keeps no state beyond its widgets. GUI thread.
#pragma once

#include "core/screenshot.h"

#include <QWidget>

// Forward declarations are enough here because this header uses these classes only through
// pointers. A source file that calls into one of them has to include its full header.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class UserPrompts;
class WindowModels;

// Q_OBJECT below is what makes the signal and the page's tr context work, so moc has to process
// this header.
class DevicePage : public QWidget {
    Q_OBJECT

public:
    // The prompts choose where a device screenshot is saved.
    DevicePage(WindowModels *models, UserPrompts *prompts, QWidget *parent = nullptr);

    // "Show log" follows the Log panel without asking it again.
    void setShowLogChecked(bool on);
    // The models' status line in the current language.
    void showStatus();
    // The replayed file's note in the current language.
    void showSimNote();

    // These accessors hand out the page's own widgets, so a change made through one shows on the
    // page at once. They are const yet return non-const pointers, so even a const page lets its
    // caller alter the widgets. Deleting a widget obtained here would leave the matching member
    // dangling.
    QComboBox *portCombo() const { return m_portCombo; }
    QPushButton *refreshButton() const { return m_refreshButton; }
    QPushButton *connectButton() const { return m_connectButton; }
    QWidget *simulatorRow() const { return m_simulatorRow; }
    QPushButton *simulatorButton() const { return m_simulatorButton; }
    QComboBox *simDutCombo() const { return m_simDutCombo; }
    QPushButton *keldorDemoButton() const { return m_keldorDemoButton; }
    QPushButton *importDutButton() const { return m_importDutButton; }
    QLabel *simNoteLabel() const { return m_simNoteLabel; }
    QPushButton *dfuFirmwareButton() const { return m_dfuFirmwareButton; }
    QPushButton *keldorFirmwareButton() const { return m_keldorFirmwareButton; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *deviceInfoLabel() const { return m_deviceInfoLabel; }
    QLabel *transportInfoLabel() const { return m_transportInfoLabel; }
    QPushButton *readBatteryButton() const { return m_readBatteryButton; }
    QLabel *batteryLabel() const { return m_batteryLabel; }
    QPushButton *screenshotButton() const { return m_screenshotButton; }
    QPushButton *setClockButton() const { return m_setClockButton; }
    // A device option has two accessors: one for the row as a whole and one for the editor that
    // holds the value. Hiding a row widget hides its children with it, so an option can disappear
    // together with its label.
    QWidget *ifAverageRow() const { return m_ifAverageRow; }
    QComboBox *ifAverageCombo() const { return m_ifAverageCombo; }
    QWidget *tamsIfBandwidthRow() const { return m_tamsIfBandwidthRow; }
    QComboBox *tamsIfBandwidthCombo() const { return m_tamsIfBandwidthCombo; }
    QWidget *tamsPowerRow() const { return m_tamsPowerRow; }
    QComboBox *tamsPowerCombo() const { return m_tamsPowerCombo; }
    QWidget *orvaPowerLfRow() const { return m_orvaPowerLfRow; }
    QComboBox *orvaPowerLfCombo() const { return m_orvaPowerLfCombo; }
    QWidget *orvaPowerHfRow() const { return m_orvaPowerHfRow; }
    QComboBox *orvaPowerHfCombo() const { return m_orvaPowerHfCombo; }
    QWidget *orvaChannelsRow() const { return m_orvaChannelsRow; }
    QComboBox *orvaChannelsCombo() const { return m_orvaChannelsCombo; }
    // This power is edited in a QDoubleSpinBox and read with value(), whereas the other power
    // options are combos and are read through their selected entry.
    QWidget *keldPowerRow() const { return m_keldPowerRow; }
    QDoubleSpinBox *keldPowerSpin() const { return m_keldPowerSpin; }
    QWidget *keldIfBandwidthRow() const { return m_keldIfBandwidthRow; }
    QComboBox *keldIfBandwidthCombo() const { return m_keldIfBandwidthCombo; }
    QCheckBox *showLogCheck() const { return m_showLogCheck; }
    QCheckBox *commsMonitorCheck() const { return m_commsMonitorCheck; }

signals:
    // The page holds no pointer to a Log panel, so it can only announce the wanted state here.
    // setShowLogChecked is the way back.
    void showLogToggled(bool on);

protected:
    // Qt delivers QEvent::LanguageChange through this handler. Texts composed in code do not
    // follow a new language by themselves and have to be set again.
    void changeEvent(QEvent *event) override;

private:
    // The sections of the page, in their order on it.
    void buildConnectionRows();
    void buildStatusRows();
    void buildSettingRows();
    void buildDiagnostics();
    // There are two results, so the row is returned and the combo comes back through the out
    // pointer, which takes the address of a member such as &m_ifAverageCombo.
    QWidget *addComboRow(const QString &label, QComboBox **combo);
    QWidget *addPowerRow();
    void connectControls();
    void showPorts();
    void showConnectButton();
    void showControls();
    void showOptions();
    void showInfoTexts();
    void showSimDut(int dut);
    // The reference is only good for the length of the call, so anything needed later must be
    // copied.
    void showDeviceScreenshot(const Screenshot &shot);

    // Unlike the widget pointers below, these two have no default value, so the constructor must
    // set both.
    WindowModels *m_models;
    UserPrompts *m_prompts;
    // The build methods take no layout argument, so they share the page's column through this
    // member. It has to be set before the first of them adds anything.
    QVBoxLayout *m_content = nullptr;
    // The widget pointers start as null, so an accessor called before its widget is built returns
    // null and not an indeterminate address.
    QComboBox *m_portCombo = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QPushButton *m_connectButton = nullptr;
    QWidget *m_simulatorRow = nullptr;
    QPushButton *m_simulatorButton = nullptr;
    QComboBox *m_simDutCombo = nullptr;
    QPushButton *m_keldorDemoButton = nullptr;
    QPushButton *m_importDutButton = nullptr;
    QLabel *m_simNoteLabel = nullptr;
    QPushButton *m_dfuFirmwareButton = nullptr;
    QPushButton *m_keldorFirmwareButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_deviceInfoLabel = nullptr;
    QLabel *m_transportInfoLabel = nullptr;
    QPushButton *m_readBatteryButton = nullptr;
    QLabel *m_batteryLabel = nullptr;
    QPushButton *m_screenshotButton = nullptr;
    QPushButton *m_setClockButton = nullptr;
    QWidget *m_ifAverageRow = nullptr;
    QComboBox *m_ifAverageCombo = nullptr;
    QWidget *m_tamsIfBandwidthRow = nullptr;
    QComboBox *m_tamsIfBandwidthCombo = nullptr;
    QWidget *m_tamsPowerRow = nullptr;
    QComboBox *m_tamsPowerCombo = nullptr;
    QWidget *m_orvaPowerLfRow = nullptr;
    QComboBox *m_orvaPowerLfCombo = nullptr;
    QWidget *m_orvaPowerHfRow = nullptr;
    QComboBox *m_orvaPowerHfCombo = nullptr;
    QWidget *m_orvaChannelsRow = nullptr;
    QComboBox *m_orvaChannelsCombo = nullptr;
    QWidget *m_keldPowerRow = nullptr;
    QDoubleSpinBox *m_keldPowerSpin = nullptr;
    QWidget *m_keldIfBandwidthRow = nullptr;
    QComboBox *m_keldIfBandwidthCombo = nullptr;
    QCheckBox *m_showLogCheck = nullptr;
    QCheckBox *m_commsMonitorCheck = nullptr;
};
