/*
 * Builds the column of connection, status, device-setting and diagnostic widgets, and keeps it in
 * step with the window's models in both directions. User edits go from widget signals straight to
 * the connection or settings object, and those objects' change signals come back to the show
 * methods, which read the current state again and write it to the widgets. Show methods that write
 * to a control with a wired change signal block that signal first, so a value coming from the
 * model isn't sent back as an edit. The page therefore holds no device state of its own. Widgets
 * are created first, then filled, and connected last.
 */
#include "app/pages/devicepage.h"
#include "ui/numberentry.h"

#include "app/devicescreenshotdialog.h"
#include "core/valuetext.h"
#include "i18n/retranslate.h"
#include "i18n/uitext.h"
#include "i18n/uitr.h"
#include "workflow/rules/devicecontrols.h"
#include "workflow/windowmodels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Layout distances and widths are in pixels; the two decimals constants are digits after the
// point.
constexpr int pageSpacing = 4;
constexpr int portComboMinWidth = 140;
constexpr int frequencyDecimals = 6;
constexpr int keldorPowerDecimals = 2;

// Labels that show what a device says: never read as rich text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Qt's default format guesses from the content, so a device string that looks like markup
    // would be rendered instead of shown as it is.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Selects the entry whose item data equals the value, not the entry at that position. A value that
// is not in the list leaves the selection as it was. Signals are blocked during the write because
// the combos passed here have currentIndexChanged wired to setters in the settings, and would
// otherwise report the model's own value back to it.
void selectData(QComboBox *combo, int value)
{
    const int index = combo->findData(value);
    if (index >= 0 && index != combo->currentIndex()) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
}

// Refills a combo with bandwidths in Hz, selecting the chosen one.
void fillBandwidths(QComboBox *combo, const QList<int> &hz, int chosen)
{
    // The combo's own item data serves as the record of what it lists, so no second copy of the
    // list has to be kept in step.
    QList<int> listed;
    for (int i = 0; i < combo->count(); ++i)
        listed.append(combo->itemData(i).toInt());
    // Clearing, adding the first item and selecting each move the current index, so the blocker
    // has to cover everything down to the end of the function.
    const QSignalBlocker block(combo);
    // The items are rebuilt only when the values or their order differ. With 1000 and 3000 listed
    // and the same two passed in, just the selection below is updated.
    if (listed != hz) {
        combo->clear();
        for (int value : hz)
            combo->addItem(formatFrequency(value, frequencyDecimals), value);
    }
    // A chosen value missing from the list falls back to the first entry, and an empty list gives
    // no selection. For 1000 and 3000 with 2000 chosen, findData returns -1 and index 0 is
    // selected; with no items the result is -1.
    const int index = combo->findData(chosen);
    combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
}

void setShown(QWidget *widget, bool shown)
{
    // isHidden reads the widget's own hidden flag, not whether it is on screen, so the test also
    // works while the page or its window is not showing. The two being equal means a change is
    // due: hidden (true) with shown true calls setVisible(true), while hidden with shown false
    // does nothing.
    if (widget->isHidden() == shown)
        widget->setVisible(shown);
}

} // namespace

// The order matters: the build methods create the widgets that the show methods dereference, and
// the signals are connected only when all of them hold the model's values.
DevicePage::DevicePage(WindowModels *models, UserPrompts *prompts, QWidget *parent)
    : QWidget(parent),
      m_models(models),
      m_prompts(prompts)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(pageSpacing);

    // Built from top to bottom: the order of creation is the tab order.
    buildConnectionRows();
    buildStatusRows();
    buildSettingRows();
    buildDiagnostics();
    // The stretch takes the spare height, so the rows stay packed at the top, also when some of
    // them are hidden.
    m_content->addStretch(1);

    // Enter in a field never presses a button of the page.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    // Brings the new widgets to the models' present state, since change signals sent before the
    // page existed were not received. The status label is not included: it keeps its built-in text
    // until the first statusText signal.
    showPorts();
    showConnectButton();
    showOptions();
    showSimDut(m_models->settings.simulatorDut());
    showInfoTexts();
    showControls();
    // Connected last on purpose. Adding the first item to an empty combo moves its index from -1
    // to 0, so an earlier connection would pass that default to the settings as if the user had
    // chosen it.
    connectControls();
}

void DevicePage::buildConnectionRows()
{
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(QStringLiteral("Port"), this), 0);
    m_portCombo = new QComboBox(this);
    m_portCombo->setMinimumWidth(portComboMinWidth);
    portRow->addWidget(m_portCombo, 1);
    m_refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    portRow->addWidget(m_refreshButton, 0);
    m_content->addLayout(portRow);

    m_connectButton = new QPushButton(QStringLiteral("Connect"), this);
    // Checkable so that the button can stay pressed; showConnectButton decides the checked state
    // from the connection.
    m_connectButton->setCheckable(true);
    m_content->addWidget(m_connectButton, 0);

    // A container widget rather than a bare layout, because showControls hides the button and the
    // combo together through it.
    m_simulatorRow = new QWidget(this);
    auto *simulatorLayout = new QHBoxLayout(m_simulatorRow);
    simulatorLayout->setContentsMargins(0, 0, 0, 0);
    m_simulatorButton = new QPushButton(QStringLiteral("Simulator"), m_simulatorRow);
    simulatorLayout->addWidget(m_simulatorButton, 0);
    m_simDutCombo = new QComboBox(m_simulatorRow);
    // The model's id is stored as item data, and that id, not the position, is what goes to the
    // settings and what showSimDut looks up.
    for (const SimulatorChoice &model : simulatorChoices())
        m_simDutCombo->addItem(model.name, model.id);
    simulatorLayout->addWidget(m_simDutCombo, 1);
    m_content->addWidget(m_simulatorRow, 0);

    m_keldorDemoButton = new QPushButton(QStringLiteral("Keldor demo"), this);
    m_content->addWidget(m_keldorDemoButton, 0);
    m_importDutButton = new QPushButton(QStringLiteral("Import .s1p/.s2p (simulator)"), this);
    m_importDutButton->setToolTip(QStringLiteral("Replay a measured Touchstone file as the simulated DUT"));
    m_content->addWidget(m_importDutButton, 0);
    m_simNoteLabel = plainLabel(uiTrText(m_models->settings.simNote()), this);
    m_simNoteLabel->setObjectName(QStringLiteral("dimLabel"));
    m_simNoteLabel->setWordWrap(true);
    // Starts hidden; showControls decides when the note appears, while showSimNote only changes
    // its text.
    m_simNoteLabel->hide();
    m_content->addWidget(m_simNoteLabel, 0);

    m_dfuFirmwareButton = new QPushButton(QStringLiteral("Firmware update (DFU)..."), this);
    m_dfuFirmwareButton->setToolTip(QStringLiteral("Flash the bootloader of a VNA that is in DFU mode"));
    m_content->addWidget(m_dfuFirmwareButton, 0);
    m_keldorFirmwareButton = new QPushButton(QStringLiteral("Keldor firmware update\u2026"), this);
    m_keldorFirmwareButton->hide();
    m_content->addWidget(m_keldorFirmwareButton, 0);
}

void DevicePage::buildStatusRows()
{
    m_statusLabel = plainLabel(QStringLiteral("Not connected"), this);
    m_statusLabel->setWordWrap(true);
    m_content->addWidget(m_statusLabel, 0);
    m_deviceInfoLabel = plainLabel(QString(), this);
    m_deviceInfoLabel->setWordWrap(true);
    m_deviceInfoLabel->setObjectName(QStringLiteral("dimLabel"));
    m_content->addWidget(m_deviceInfoLabel, 0);
    m_transportInfoLabel = plainLabel(QString(), this);
    m_transportInfoLabel->setWordWrap(true);
    m_transportInfoLabel->setObjectName(QStringLiteral("dimLabel"));
    m_content->addWidget(m_transportInfoLabel, 0);

    auto *batteryRow = new QHBoxLayout;
    m_readBatteryButton = new QPushButton(QStringLiteral("Read battery"), this);
    batteryRow->addWidget(m_readBatteryButton, 0);
    // Takes the current text here because batteryTextChanged reports later changes only. The same
    // holds for the busy state of the screenshot button below.
    m_batteryLabel = plainLabel(m_models->settings.batteryText(), this);
    batteryRow->addWidget(m_batteryLabel, 1);
    m_content->addLayout(batteryRow);
    m_screenshotButton = new QPushButton(QStringLiteral("Screenshot"), this);
    m_screenshotButton->setEnabled(!m_models->settings.screenshotBusy());
    m_content->addWidget(m_screenshotButton, 0);
    m_setClockButton = new QPushButton(QStringLiteral("Set clock"), this);
    m_content->addWidget(m_setClockButton, 0);
}

void DevicePage::buildSettingRows()
{
    m_ifAverageRow = addComboRow(QStringLiteral("IF averaging"), &m_ifAverageCombo);
    // Each entry shows the factor and carries it as data: for n = 4 the text is 4 followed by a
    // multiplication sign and the data is 4, which is what the settings receive.
    for (int n : DeviceSettings::ifAverageChoices())
        m_ifAverageCombo->addItem(QStringLiteral("%1\u00D7").arg(n), n);
    m_tamsIfBandwidthRow = addComboRow(QStringLiteral("IF bandwidth"), &m_tamsIfBandwidthCombo);
    m_tamsIfBandwidthCombo->setToolTip(QStringLiteral("Tamsel IF bandwidth (firmware menu entries)"));
    // The entries are frequencies formatted from numbers by fillBandwidths, not phrases to look up
    // in a translation table.
    m_tamsIfBandwidthCombo->setProperty(kNoTranslateProperty, true);
    m_tamsPowerRow = addComboRow(QStringLiteral("Power"), &m_tamsPowerCombo);
    // The item data is the power code passed to the settings, so Auto can stand first without its
    // code having to match its position.
    m_tamsPowerCombo->addItem(QStringLiteral("Auto"), TamselPowerAuto);
    m_tamsPowerCombo->addItem(QStringLiteral("0"), 0);
    m_tamsPowerCombo->addItem(QStringLiteral("1"), 1);
    m_tamsPowerCombo->addItem(QStringLiteral("2"), 2);
    m_tamsPowerCombo->addItem(QStringLiteral("3 (max)"), 3);
    m_orvaPowerLfRow = addComboRow(QStringLiteral("Power <100 MHz"), &m_orvaPowerLfCombo);
    m_orvaPowerHfRow = addComboRow(QStringLiteral("Power >100 MHz"), &m_orvaPowerHfCombo);
    // Both bands offer the same codes, each carried as item data, so the two combos can be read
    // and selected in the same way.
    for (int code : DeviceSettings::orvanePowerChoices()) {
        m_orvaPowerLfCombo->addItem(QString::number(code), code);
        m_orvaPowerHfCombo->addItem(QString::number(code), code);
    }
    m_orvaChannelsRow = addComboRow(QStringLiteral("Channels"), &m_orvaChannelsCombo);
    m_orvaChannelsCombo->addItem(QStringLiteral("S11 + S21"), 0);
    m_orvaChannelsCombo->addItem(QStringLiteral("S11 only"), 1);
    m_orvaChannelsCombo->addItem(QStringLiteral("S21 only"), 2);
    m_keldPowerRow = addPowerRow();
    // Range and decimals come before the value, because the spin box clamps and rounds what it is
    // given. The value set here is provisional: showOptions replaces it with the one from the
    // settings before the constructor ends.
    m_keldPowerSpin->setRange(m_models->settings.keldorPowerMinDbm(), m_models->settings.keldorPowerMaxDbm());
    m_keldPowerSpin->setDecimals(keldorPowerDecimals);
    m_keldPowerSpin->setSingleStep(m_models->settings.keldorPowerStepDbm());
    m_keldPowerSpin->setValue(-10.0);
    // Only finished values reach the device: typing -25 never sets -2 on the way.
    m_keldPowerSpin->setKeyboardTracking(false);
    m_keldIfBandwidthRow = addComboRow(QStringLiteral("IF bandwidth (Hz)"), &m_keldIfBandwidthCombo);
    m_keldIfBandwidthCombo->setProperty(kNoTranslateProperty, true);
}

void DevicePage::buildDiagnostics()
{
    auto *diagnostics = new QLabel(QStringLiteral("Diagnostics"), this);
    diagnostics->setObjectName(QStringLiteral("subHeader"));
    m_content->addWidget(diagnostics, 0);
    m_showLogCheck = new QCheckBox(QStringLiteral("Show log"), this);
    m_content->addWidget(m_showLogCheck, 0);
    m_commsMonitorCheck = new QCheckBox(QStringLiteral("Comms monitor (hex log of every transfer)"), this);
    m_commsMonitorCheck->setToolTip(QStringLiteral("Log every serial transfer as hex bytes in the log dock"));
    m_content->addWidget(m_commsMonitorCheck, 0);
}

// Adds a labelled row at the end of the page and hands back two things: the combo through the
// pointer, for filling and reading, and the row as the result, so that label and combo can be
// hidden as one. The pointer must not be null. Both widgets are owned through their Qt parents.
QWidget *DevicePage::addComboRow(const QString &label, QComboBox **combo)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row), 0);
    *combo = new QComboBox(row);
    layout->addWidget(*combo, 1);
    m_content->addWidget(row, 0);
    return row;
}

// Same shape as addComboRow, but it stores the spin box directly in its member, which must exist
// before buildSettingRows sets the range.
QWidget *DevicePage::addPowerRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Power (dBm)"), row), 0);
    m_keldPowerSpin = new NumberEntryDoubleSpinBox(row);
    layout->addWidget(m_keldPowerSpin, 1);
    m_content->addWidget(row, 0);
    return row;
}

// Wires widgets to models first, then models to widgets. Several lambdas have a model as context
// yet capture the page; their senders are children of the page, so those connections end when the
// page's widgets are destroyed.
void DevicePage::connectControls()
{
    DeviceConnection *connection = &m_models->connection;
    DeviceSettings *settings = &m_models->settings;

    connect(m_refreshButton, &QPushButton::clicked, connection, &DeviceConnection::refreshPorts);
    // An index of -1 means that nothing is selected, and there is no port id to pass on.
    connect(m_portCombo, &QComboBox::currentIndexChanged, this, [this, connection](int index) {
        if (index >= 0)
            connection->selectPort(m_portCombo->itemData(index).toString());
    });
    // A click flips a checkable button by itself, before the connection has done anything. Showing
    // the state again after toggleConnect makes the button match the connection even if the
    // attempt changed nothing. Using clicked, which setChecked does not emit, keeps that write
    // from toggling the connection again.
    connect(m_connectButton, &QPushButton::clicked, connection, [this, connection] {
        connection->toggleConnect();
        showConnectButton();
    });
    connect(m_simulatorButton, &QPushButton::clicked, connection, &DeviceConnection::connectSimulator);
    connect(m_keldorDemoButton, &QPushButton::clicked, connection, [connection] { connection->connectDemo(true); });
    connect(m_simDutCombo, &QComboBox::currentIndexChanged, settings, [this, settings](int index) {
        if (index >= 0)
            settings->setSimDut(m_simDutCombo->itemData(index).toInt());
    });
    connect(m_importDutButton, &QPushButton::clicked, settings, &DeviceSettings::chooseSimulatorDut);
    connect(m_readBatteryButton, &QPushButton::clicked, settings, &DeviceSettings::onReadBattery);
    connect(m_screenshotButton, &QPushButton::clicked, settings, &DeviceSettings::onCaptureDeviceScreen);
    connect(m_setClockButton, &QPushButton::clicked, settings, &DeviceSettings::setDeviceClock);
    connect(m_ifAverageCombo, &QComboBox::currentIndexChanged, settings,
            [this, settings] { settings->onIfAverageChanged(m_ifAverageCombo->currentData().toInt()); });
    connect(m_tamsIfBandwidthCombo, &QComboBox::currentIndexChanged, settings,
            [this, settings] { settings->onIfBandwidthHzChanged(m_tamsIfBandwidthCombo->currentData().toInt()); });
    connect(m_tamsPowerCombo, &QComboBox::currentIndexChanged, settings,
            [this, settings] { settings->onPowerCodeChanged(m_tamsPowerCombo->currentData().toInt()); });
    // The settings take both band powers in one call, so a change in either combo sends the
    // current codes of both.
    const auto orvanePower = [this, settings] {
        settings->onBandPowerChanged(m_orvaPowerLfCombo->currentData().toInt(),
                                     m_orvaPowerHfCombo->currentData().toInt());
    };
    connect(m_orvaPowerLfCombo, &QComboBox::currentIndexChanged, settings, orvanePower);
    connect(m_orvaPowerHfCombo, &QComboBox::currentIndexChanged, settings, orvanePower);
    connect(m_orvaChannelsCombo, &QComboBox::currentIndexChanged, settings,
            [this, settings] { settings->onChannelsChanged(m_orvaChannelsCombo->currentData().toInt()); });
    // Keyboard tracking is off for this field, so a typed value arrives once, when Enter is
    // pressed or the field loses focus; the arrow buttons report each step.
    connect(m_keldPowerSpin, &QDoubleSpinBox::valueChanged, settings, &DeviceSettings::onPowerDbmChanged);
    connect(m_keldIfBandwidthCombo, &QComboBox::currentIndexChanged, settings, [this, settings](int index) {
        if (index >= 0)
            settings->onIfBandwidthChanged(m_keldIfBandwidthCombo->itemData(index).toInt());
    });
    connect(m_showLogCheck, &QCheckBox::toggled, this, &DevicePage::showLogToggled);
    connect(m_commsMonitorCheck, &QCheckBox::toggled, settings, &DeviceSettings::onCommsMonitorToggled);

    connect(connection, &DeviceConnection::portsChanged, this, &DevicePage::showPorts);
    connect(connection, &DeviceConnection::connectButtonChanged, this, &DevicePage::showConnectButton);
    connect(connection, &DeviceConnection::deviceControlsChanged, this, &DevicePage::showControls);
    connect(connection, &DeviceConnection::deviceInfoTextsChanged, this, &DevicePage::showInfoTexts);
    connect(m_models, &WindowModels::statusText, this, &DevicePage::showStatus);
    connect(settings, &DeviceSettings::optionsChanged, this, &DevicePage::showOptions);
    connect(settings, &DeviceSettings::batteryTextChanged, m_batteryLabel, &QLabel::setText);
    connect(settings, &DeviceSettings::screenshotBusyChanged, m_screenshotButton,
            [this](bool busy) { m_screenshotButton->setEnabled(!busy); });
    connect(settings, &DeviceSettings::screenshotArrived, this, &DevicePage::showDeviceScreenshot);
    connect(settings, &DeviceSettings::simDutChanged, this, &DevicePage::showSimDut);
    connect(settings, &DeviceSettings::simNoteChanged, this, &DevicePage::showSimNote);
}

// Reads the line from the model instead of taking it from the signal, so that changeEvent can call
// it too and get the text in the current language.
void DevicePage::showStatus()
{
    m_statusLabel->setText(uiTrText(m_models->statusLine()));
}

void DevicePage::showSimNote()
{
    m_simNoteLabel->setText(uiTrText(m_models->settings.simNote()));
}

void DevicePage::changeEvent(QEvent *event)
{
    // After the window's walk, which takes the labels' texts for sources.
    if (event->type() == QEvent::LanguageChange) {
        // With no status line yet, the label still holds its built-in text; writing the empty line
        // would blank it.
        if (m_models->statusLine().kind() != UiText::Kind::Empty)
            showStatus();
        showSimNote();
    }
    QWidget::changeEvent(event);
}

void DevicePage::setShowLogChecked(bool on)
{
    // Blocked so that a state set from outside doesn't come back as showLogToggled; only the
    // user's own click on the box emits it.
    const QSignalBlocker block(m_showLogCheck);
    m_showLogCheck->setChecked(on);
}

void DevicePage::showPorts()
{
    const DeviceConnection &connection = m_models->connection;
    const QList<PortItem> &items = connection.ports();
    // The items are kept when the ids match in number and order. The loop stops at the first
    // difference, and a differing count skips it, so itemData is not asked for rows beyond the
    // combo's own.
    bool same = m_portCombo->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = m_portCombo->itemData(i).toString() == items.at(i).id;
    // Covers the refill and the selection below: without it, clear and addItem would call
    // selectPort with passing entries and overwrite the user's choice in the connection.
    const QSignalBlocker block(m_portCombo);
    if (!same) {
        m_portCombo->clear();
        for (const PortItem &item : items)
            m_portCombo->addItem(item.text, item.id);
        // The placeholder "(no ports)" is translated; port names are not
        // in any table and stay as they are.
        retranslateComboItems(m_portCombo);
    }
    // If the selected port is not in the list, the first entry is displayed. The blocker is still
    // in force, so this is not reported to the connection as a pick.
    const int index = m_portCombo->findData(connection.selectedPort());
    m_portCombo->setCurrentIndex(index >= 0 ? index : 0);
}

void DevicePage::showConnectButton()
{
    const ConnectButtonState &state = m_models->connection.connectButton();
    setTranslatableText(m_connectButton, state.text);
    // The checked state is taken from the connection each time, replacing whatever the click left
    // on the button.
    m_connectButton->setChecked(state.checked);
    m_connectButton->setEnabled(state.enabled);
}

void DevicePage::showControls()
{
    // All visibility and enabling comes from this one state, so no rule about devices is worked
    // out here. Rows are hidden through their container, while enabling applies to the control
    // inside, which leaves the label of a disabled control readable.
    const DeviceControlState &c = m_models->connection.deviceControls();
    setShown(m_simulatorRow, c.simulatorRowVisible);
    setShown(m_keldorDemoButton, c.simulatorRowVisible);
    setShown(m_importDutButton, c.simulatorRowVisible);
    m_simDutCombo->setEnabled(c.simDutEnabled);
    setShown(m_simNoteLabel, c.simNoteVisible);
    setShown(m_dfuFirmwareButton, c.dfuFirmwareVisible);
    setShown(m_keldorFirmwareButton, c.keldorFirmwareVisible);
    // The casts give the braced list a single element type; buttons and a label together would not
    // compile otherwise.
    for (QWidget *w : {static_cast<QWidget *>(m_readBatteryButton), static_cast<QWidget *>(m_batteryLabel),
                       static_cast<QWidget *>(m_screenshotButton), static_cast<QWidget *>(m_setClockButton)})
        setShown(w, c.deviceToolsVisible);
    setShown(m_ifAverageRow, c.ifAverageRowVisible);
    m_ifAverageCombo->setEnabled(c.ifAverageEnabled);
    m_ifAverageCombo->setToolTip(c.ifAverageTip);
    setShown(m_tamsIfBandwidthRow, c.tamselIfRowVisible);
    setShown(m_tamsPowerRow, c.tamselPowerVisible);
    m_tamsPowerCombo->setEnabled(c.tamselPowerEnabled);
    for (QWidget *row : {m_orvaPowerLfRow, m_orvaPowerHfRow, m_orvaChannelsRow})
        setShown(row, c.orvaneRowsVisible);
    for (QComboBox *combo : {m_orvaPowerLfCombo, m_orvaPowerHfCombo, m_orvaChannelsCombo})
        combo->setEnabled(c.orvaneEnabled);
    setShown(m_keldPowerRow, c.keldorRowsVisible);
    setShown(m_keldIfBandwidthRow, c.keldorRowsVisible);
    m_keldPowerSpin->setEnabled(c.keldorPowerEnabled);
    // While the Keldor rows are hidden, the combo keeps its last enabled state; it is set again
    // the next time the state shows them.
    if (c.keldorRowsVisible)
        m_keldIfBandwidthCombo->setEnabled(c.keldorIfEnabled);
}

// Runs once during construction and then on each optionsChanged. The helpers block signals
// themselves; the spin box needs its own blocker, since it is written directly.
void DevicePage::showOptions()
{
    const DeviceSettings &s = m_models->settings;
    selectData(m_ifAverageCombo, s.ifAverage());
    selectData(m_tamsPowerCombo, s.tamselPower());
    selectData(m_orvaPowerLfCombo, s.orvanePowerLf());
    selectData(m_orvaPowerHfCombo, s.orvanePowerHf());
    selectData(m_orvaChannelsCombo, s.orvaneChannels());
    fillBandwidths(m_tamsIfBandwidthCombo, s.tamselIfBandwidths(), s.tamselIfBandwidthHz());
    fillBandwidths(m_keldIfBandwidthCombo, s.keldorIfBandwidths(), s.keldorIfBandwidthHz());
    // Narrowing the range can clamp the old value and emit valueChanged, which would send a power
    // nobody chose: -10 under a new minimum of -5 becomes -5. The range is set before the value so
    // that the new value is not clamped to the old limits.
    const QSignalBlocker block(m_keldPowerSpin);
    m_keldPowerSpin->setRange(s.keldorPowerMinDbm(), s.keldorPowerMaxDbm());
    m_keldPowerSpin->setSingleStep(s.keldorPowerStepDbm());
    m_keldPowerSpin->setValue(s.keldorPowerDbm());
}

void DevicePage::showInfoTexts()
{
    const DeviceInfoTexts &t = m_models->connection.deviceInfoTexts();
    m_deviceInfoLabel->setText(t.deviceInfo);
    m_transportInfoLabel->setText(t.transport);
}

void DevicePage::showSimDut(int dut)
{
    // Silent through selectData, so a simDutChanged that follows the user's own pick does not call
    // setSimDut a second time.
    selectData(m_simDutCombo, dut);
}

void DevicePage::showDeviceScreenshot(const Screenshot &shot)
{
    // Parented to the top-level window, so the dialog is modal to the whole window and not just to
    // this page. exec runs its own event loop and returns when the dialog closes; until then the
    // page's other slots can still be called.
    DeviceScreenshotDialog dialog(shot, m_prompts, window());
    dialog.exec();
}
