/*
 * Drives an electronic calibration session from a dialog: connect a module, pick a coefficient set
 * and the port mapping, then calibrate. Requests are direct calls to the session, and its signals
 * bring back the outcome for the set list, status line and progress bar. A successful run accepts
 * the dialog and leaves the result in the session. While the session is busy, closing is put off
 * until the connect or the run has ended.
 */
#include "app/dialogs/ecaldialog.h"
#include "ui/numberentry.h"

#include "calibration/fennixprotocol.h"
#include "i18n/uitr.h"
#include "ui/dialogchrome.h"
#include "workflow/models/ecalsession.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int dialogWidth = 500;
constexpr int gridHSpacing = 6;
constexpr int gridVSpacing = 4;
constexpr int rowSpacing = 4;
constexpr int labelColumnWidth = 84;
constexpr int progressMinHeight = 16;
constexpr int powerDecimals = 2;
constexpr double powerStepDb = 0.25;
constexpr int modulePorts = 4;

QLabel *subHeader(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("subHeader"));
    return label;
}

// Created without a parent; the layout it is added to takes ownership.
QGridLayout *grid()
{
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(gridHSpacing);
    g->setVerticalSpacing(gridVSpacing);
    g->setColumnMinimumWidth(0, labelColumnWidth);
    g->setColumnStretch(1, 1);
    return g;
}

QHBoxLayout *row()
{
    auto *r = new QHBoxLayout;
    r->setSpacing(rowSpacing);
    return r;
}

// The argument is a port number counted from 1, so 2 selects index 1. The number is also kept as
// item data, which runCalibration reads instead of the label.
QComboBox *portCombo(QWidget *parent, int initial)
{
    auto *combo = new QComboBox(parent);
    for (int port = 1; port <= modulePorts; ++port)
        combo->addItem(QString::number(port), port);
    combo->setCurrentIndex(initial - 1);
    return combo;
}

// The module's USB identity as four lower-case hexadecimal digits.
QString usbId(quint16 id)
{
    // Short values are padded with zeros: 0x483 becomes 0483.
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

ECalDialog::ECalDialog(EcalSession *session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Electronic calibration (Fennix)"));
    auto *layout = new QVBoxLayout(this);
    buildModuleRows(layout);
    buildCalibrationRows(layout);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QStringLiteral("%p%"));
    m_progressBar->setMinimumHeight(progressMinHeight);
    m_progressBar->setTextVisible(true);
    layout->addWidget(m_progressBar);

    QHBoxLayout *buttons = new QHBoxLayout;
    m_calibrateButton = new QPushButton(QStringLiteral("Calibrate"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *b : {m_calibrateButton, close}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    layout->addLayout(buttons);
    connect(m_calibrateButton, &QPushButton::clicked, this, &ECalDialog::runCalibration);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    connect(m_session, &EcalSession::moduleConnectFinished, this, &ECalDialog::onConnectFinished);
    connect(m_session, &EcalSession::setsListed, this, [this](const QStringList &sets) {
        m_setCombo->clear();
        m_setCombo->addItems(sets);
    });
    connect(m_session, &EcalSession::setsFailed, this, [this](const QString &error) {
        m_statusLabel->setText(uiTr(QStringLiteral("Error:")) + QLatin1Char(' ') + error);
    });
    connect(m_session, &EcalSession::step, this, &ECalDialog::onStep);
    connect(m_session, &EcalSession::runFinished, this, &ECalDialog::onRunFinished);

    // Runs before the combo's index signal is connected below, so this first filling of the list
    // does not start a connection by itself.
    refreshPorts();
    // The placeholder for an empty list also makes a count of 1, but its data is empty.
    if (m_moduleCombo->count() == 1 && !m_moduleCombo->itemData(0).toString().isEmpty()) {
        // A single module connects by itself once the dialog runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Tested again because this runs later from the event loop; if a module were
                // connected by then, toggleConnect would disconnect it.
                if (!moduleConnected())
                    toggleConnect();
            },
            Qt::QueuedConnection);
    }
    // Choosing a port connects at once. The index is -1 while the list is cleared, and the
    // placeholder has no port name; neither starts a connection.
    connect(m_moduleCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!moduleConnected() && index >= 0 && !m_moduleCombo->itemData(index).toString().isEmpty())
            toggleConnect();
    });

    applyDialogChrome(this);
    resize(dialogWidth, layout->sizeHint().height());
}

void ECalDialog::buildModuleRows(QVBoxLayout *layout)
{
    layout->addWidget(subHeader(QStringLiteral("Module"), this));
    QGridLayout *moduleGrid = grid();
    moduleGrid->addWidget(new QLabel(QStringLiteral("Port"), this), 0, 0);
    QHBoxLayout *portRow = row();
    m_moduleCombo = new QComboBox(this);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_connectButton = new QPushButton(QStringLiteral("Connect"), this);
    // A click flips the checked state before toggleConnect runs, so a connection that fails has to
    // clear it again.
    m_connectButton->setCheckable(true);
    portRow->addWidget(m_moduleCombo, 1);
    portRow->addWidget(refresh);
    portRow->addWidget(m_connectButton);
    moduleGrid->addLayout(portRow, 0, 1);
    moduleGrid->addWidget(new QLabel(QStringLiteral("Status"), this), 1, 0);
    m_statusLabel = new QLabel(QStringLiteral("Not connected"), this);
    m_statusLabel->setWordWrap(true);
    // Module identities and error texts come from outside: shown as they are.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    moduleGrid->addWidget(m_statusLabel, 1, 1);
    layout->addLayout(moduleGrid);
    connect(refresh, &QPushButton::clicked, this, &ECalDialog::refreshPorts);
    connect(m_connectButton, &QPushButton::clicked, this, &ECalDialog::toggleConnect);
}

void ECalDialog::buildCalibrationRows(QVBoxLayout *layout)
{
    layout->addWidget(subHeader(QStringLiteral("Calibration"), this));
    QGridLayout *calGrid = grid();
    calGrid->addWidget(new QLabel(QStringLiteral("Coefficient set"), this), 0, 0);
    QHBoxLayout *setRow = row();
    m_setCombo = new QComboBox(this);
    auto *refreshSetsButton = new QPushButton(QStringLiteral("Refresh sets"), this);
    setRow->addWidget(m_setCombo, 1);
    setRow->addWidget(refreshSetsButton);
    calGrid->addLayout(setRow, 0, 1);
    calGrid->addWidget(new QLabel(QStringLiteral("Port mapping"), this), 1, 0);
    QHBoxLayout *mapRow = row();
    m_port1Combo = portCombo(this, 1);
    m_port2Combo = portCombo(this, 2);
    auto *port2Label = new QLabel(QStringLiteral("Port 2"), this);
    mapRow->addWidget(new QLabel(QStringLiteral("Port 1"), this));
    mapRow->addWidget(m_port1Combo, 1);
    mapRow->addWidget(port2Label);
    mapRow->addWidget(m_port2Combo, 1);
    calGrid->addLayout(mapRow, 1, 1);
    // Only a two-port session gets a power field, and runCalibration tests for it. Otherwise the
    // second port's combo is hidden but still exists, and its starting value 2 is still passed to
    // the run.
    if (m_session->twoPort()) {
        calGrid->addWidget(new QLabel(QStringLiteral("Power (dBm)"), this), 2, 0);
        m_powerSpin = new NumberEntryDoubleSpinBox(this);
        // The range and decimals come before the value, because a spin box bounds and rounds a
        // value when it is set: within Qt's default range of 0 to 99.99, -10 dBm would become 0.
        m_powerSpin->setRange(m_session->minPowerDbm(), m_session->maxPowerDbm());
        m_powerSpin->setDecimals(powerDecimals);
        m_powerSpin->setSingleStep(powerStepDb);
        m_powerSpin->setValue(m_session->powerDbm());
        calGrid->addWidget(m_powerSpin, 2, 1);
    } else {
        port2Label->hide();
        m_port2Combo->hide();
    }
    layout->addLayout(calGrid);
    connect(refreshSetsButton, &QPushButton::clicked, this, &ECalDialog::refreshSets);
}

ECalDialog::~ECalDialog() = default;

const CalSlot &ECalDialog::calibration() const
{
    return m_session->calibration();
}

const std::optional<TwelveTermCal> &ECalDialog::twelveTerm() const
{
    return m_session->twelveTerm();
}

bool ECalDialog::busy() const
{
    return m_session->busy();
}

bool ECalDialog::moduleConnected() const
{
    return m_session->moduleConnected();
}

void ECalDialog::setStep(const QString &text)
{
    m_statusLabel->setText(uiTr(text));
}

// The Close button, Escape and the window's own close all end here. While the session is busy the
// wish is only noted; rejectIfAsked carries it out later.
void ECalDialog::reject()
{
    if (busy()) {
        m_rejectAfterRun = true;
        return;
    }
    QDialog::reject();
}

void ECalDialog::refreshPorts()
{
    // Clearing the list loses the selection, so it is remembered by port name and restored if that
    // port is still there.
    const QString remembered = m_moduleCombo->currentData().toString();
    m_moduleCombo->clear();
    const QStringList names = m_session->modulePorts();
    for (const QString &name : names)
        m_moduleCombo->addItem(QStringLiteral("%1  (Fennix)").arg(name), name);
    // The empty item data is how the other methods see that no port can be chosen.
    if (names.isEmpty())
        m_moduleCombo->addItem(QStringLiteral("(no Fennix found)"), QString());
    const int index = m_moduleCombo->findData(remembered);
    if (!remembered.isEmpty() && index >= 0)
        m_moduleCombo->setCurrentIndex(index);
    if (names.isEmpty())
        m_statusLabel->setText(uiTrArgs(QStringLiteral("No Fennix on a COM port (VID {0}:{1}). Plug it in and press "
                                                       "Refresh."),
                                        {usbId(FennixVendorId), usbId(FennixProductId)}));
}

// A disconnect is completed here, but a connect is only started; the button's text and the status
// follow in onConnectFinished. Clicks while the session is busy have no effect.
void ECalDialog::toggleConnect()
{
    if (busy())
        return;
    if (moduleConnected()) {
        m_session->disconnectModule();
        m_connectButton->setChecked(false);
        m_connectButton->setText(QStringLiteral("Connect"));
        m_statusLabel->setText(uiTr(QStringLiteral("Disconnected")));
        return;
    }
    connectModule();
}

void ECalDialog::connectModule()
{
    const QString port = m_moduleCombo->currentData().toString();
    if (port.isEmpty()) {
        m_connectButton->setChecked(false);
        m_statusLabel->setText(uiTr(QStringLiteral("No Fennix found on a COM port - plug it in and press Refresh.")));
        return;
    }
    m_session->connectModule(port);
}

// A close asked for during the connect comes first, even when the connection succeeded. Otherwise
// the button is set to match the outcome, whoever started the attempt.
void ECalDialog::onConnectFinished(bool ok, const QString &port, const QString &error)
{
    if (rejectIfAsked())
        return;
    if (!ok) {
        m_connectButton->setChecked(false);
        m_statusLabel->setText(uiTrArgs(QStringLiteral("Error: {0} - {1}"), {port, error}));
        return;
    }
    m_connectButton->setChecked(true);
    m_connectButton->setText(QStringLiteral("Disconnect"));
    m_statusLabel->setText(uiTr(QStringLiteral("Connected")) + QStringLiteral(": ") + m_session->identity());
    // The sets are requested once a module is connected; the answer arrives through setsListed or
    // setsFailed.
    refreshSets();
}

void ECalDialog::refreshSets()
{
    m_session->refreshSets();
}

// Starts a run and returns; progress then comes through onStep and the end through onRunFinished.
// If the session does not start, its reason is shown in the status line, and an empty reason
// leaves the line unchanged.
void ECalDialog::runCalibration()
{
    if (busy())
        return;
    QString refusal;
    // Without a power field the session's own value is handed back to it.
    const double power = m_powerSpin ? m_powerSpin->value() : m_session->powerDbm();
    const bool started = m_session->run(m_setCombo->currentText(), m_port1Combo->currentData().toInt(),
                                        m_port2Combo->currentData().toInt(), power, &refusal);
    if (!started && !refusal.isEmpty())
        setStep(refusal);
}

void ECalDialog::onStep(const ecal::StepText &text, int percent)
{
    m_statusLabel->setText(uiTrArgs(text.text, text.args));
    m_progressBar->setValue(percent);
}

// Success outweighs a close asked for during the run: the wish is dropped and the dialog is
// accepted, so the result is not lost to the caller. After a failure the message is set and a
// waiting close is then carried out.
void ECalDialog::onRunFinished(bool ok, const UiText &failure)
{
    if (ok) {
        m_rejectAfterRun = false;
        m_progressBar->setValue(100);
        accept();
        return;
    }
    m_statusLabel->setText(uiTrText(failure));
    rejectIfAsked();
}

// Returns true when the dialog was closed, telling the caller to leave the widgets alone.
bool ECalDialog::rejectIfAsked()
{
    if (!m_rejectAfterRun)
        return false;
    // Cleared before closing, so that an old wish cannot close the dialog when it is used again.
    // The base class is called directly, because this class's own reject would put the close off
    // again if the session still reported busy.
    m_rejectAfterRun = false;
    QDialog::reject();
    return true;
}
