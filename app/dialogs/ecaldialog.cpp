#include "app/dialogs/ecaldialog.h"
#include "ui/numberentry.h"

#include "calibration/ecalrun.h"
#include "core/logsink.h"
#include "devices/deviceservice.h"
#include "i18n/uitr.h"
#include "ui/dialogchrome.h"

#include <QComboBox>
#include <QCoreApplication>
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
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

ECalDialog::ECalDialog(DeviceService *service, double startHz, double stopHz, int points, QWidget *parent,
                       const SerialPortLister *ports, MonotonicClock *clock)
    : QDialog(parent),
      m_service(service),
      m_startHz(startHz),
      m_stopHz(stopHz),
      m_points(points),
      m_ports(ports),
      m_clock(clock)
{
    m_module.clock = clock;
    setWindowTitle(QStringLiteral("Electronic calibration (Fennix)"));
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(subHeader(QStringLiteral("Module"), this));
    QGridLayout *moduleGrid = grid();
    moduleGrid->addWidget(new QLabel(QStringLiteral("Port"), this), 0, 0);
    QHBoxLayout *portRow = row();
    m_moduleCombo = new QComboBox(this);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), this);
    m_connectButton = new QPushButton(QStringLiteral("Connect"), this);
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
    if (m_service->isKeldorOpen()) {
        const DeviceInfo info = m_service->deviceInfo();
        calGrid->addWidget(new QLabel(QStringLiteral("Power (dBm)"), this), 2, 0);
        m_powerSpin = new NumberEntryDoubleSpinBox(this);
        m_powerSpin->setRange(info.minPowerDbm, info.maxPowerDbm);
        m_powerSpin->setDecimals(powerDecimals);
        m_powerSpin->setSingleStep(powerStepDb);
        m_powerSpin->setValue(m_service->keldorPowerDbm());
        calGrid->addWidget(m_powerSpin, 2, 1);
    } else {
        port2Label->hide();
        m_port2Combo->hide();
    }
    layout->addLayout(calGrid);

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

    connect(refresh, &QPushButton::clicked, this, &ECalDialog::refreshPorts);
    connect(m_connectButton, &QPushButton::clicked, this, &ECalDialog::toggleConnect);
    connect(refreshSetsButton, &QPushButton::clicked, this, &ECalDialog::refreshSets);
    connect(m_calibrateButton, &QPushButton::clicked, this, &ECalDialog::runCalibration);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    refreshPorts();
    if (m_moduleCombo->count() == 1 && !m_moduleCombo->itemData(0).toString().isEmpty()) {
        // A single module connects by itself once the dialog runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!moduleConnected())
                    toggleConnect();
            },
            Qt::QueuedConnection);
    }
    connect(m_moduleCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!moduleConnected() && index >= 0 && !m_moduleCombo->itemData(index).toString().isEmpty())
            toggleConnect();
    });

    applyDialogChrome(this);
    resize(dialogWidth, layout->sizeHint().height());
}

ECalDialog::~ECalDialog() = default;

bool ECalDialog::moduleConnected() const
{
    return m_module.link.port.isOpen();
}

void ECalDialog::setStep(const QString &text)
{
    m_statusLabel->setText(uiTr(text));
}

void ECalDialog::refreshPorts()
{
    const QString remembered = m_moduleCombo->currentData().toString();
    m_moduleCombo->clear();
    const QStringList names = m_ports ? listFennixPorts(*m_ports) : listFennixPorts();
    for (const QString &name : names)
        m_moduleCombo->addItem(QStringLiteral("%1  (Fennix)").arg(name), name);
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

void ECalDialog::toggleConnect()
{
    if (m_busy)
        return;
    if (moduleConnected()) {
        m_module.close();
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
    m_busy = true;
    QString error;
    const bool ok = m_module.connectPort(port, &error);
    m_busy = false;
    if (!ok) {
        m_connectButton->setChecked(false);
        m_statusLabel->setText(uiTrArgs(QStringLiteral("Error: {0} - {1}"), {port, error}));
        return;
    }
    m_connectButton->setChecked(true);
    m_connectButton->setText(QStringLiteral("Disconnect"));
    m_statusLabel->setText(uiTr(QStringLiteral("Connected")) + QStringLiteral(": ") + m_module.identity);
    refreshSets();
}

void ECalDialog::refreshSets()
{
    if (!moduleConnected())
        return;
    QStringList sets;
    QString error;
    if (!m_module.listCoefficientSets(&sets, &error)) {
        m_statusLabel->setText(uiTr(QStringLiteral("Error:")) + QLatin1Char(' ') + error);
        return;
    }
    m_setCombo->clear();
    m_setCombo->addItems(sets);
}

void ECalDialog::runCalibration()
{
    if (m_busy)
        return;
    if (!moduleConnected()) {
        setStep(QStringLiteral("Connect Fennix first"));
        return;
    }
    ecal::Request request;
    request.coefficientSet = m_setCombo->currentText().trimmed();
    request.port1 = m_port1Combo->currentData().toInt();
    request.port2 = m_port2Combo->currentData().toInt();
    request.startHz = m_startHz;
    request.stopHz = m_stopHz;
    request.points = m_points;
    request.twoPort = m_service->isKeldorOpen();
    QString invalid;
    if (!request.validate(&invalid)) {
        setStep(invalid);
        return;
    }

    const bool wasBusy = m_busy;
    m_busy = true;
    const bool twoPort = request.twoPort;
    const double powerBefore = m_service->keldorPowerDbm();
    const QString serial = m_service->serialNumber();
    const double power = m_powerSpin ? m_powerSpin->value() : powerBefore;

    DeviceService *service = m_service;
    const ecal::SweepFunction sweep = [service, twoPort, serial, power](double startHz, double stopHz, int points,
                                                                        QString *error) -> QList<SweepPoint> {
        if (!service->isConnected() || (twoPort && service->serialNumber() != serial)) {
            if (error)
                *error = uiTr(QStringLiteral("The VNA disconnected during the calibration."));
            return {};
        }
        if (twoPort)
            service->setKeldorPowerDbm(power);
        SweepRequest r;
        r.startHz = startHz;
        r.stopHz = stopHz;
        r.points = points;
        r.mode = SweepLinear;
        r.averaging = 1;
        r.cwHz = 0.0;
        r.continuous = false;
        r.raw = true; // the device's own calibration off
        return service->sweep(r, error);
    };
    const ecal::StepFunction step = [this](const ecal::StepText &text, int percent) {
        m_statusLabel->setText(uiTrArgs(text.text, text.args));
        m_progressBar->setValue(percent);
        // The window repaints and timers run; clicks wait until the run is over.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    const ecal::RunResult result = ecal::run(m_module, request, sweep, step, m_clock);
    if (result.ok) {
        m_calibration = result.calibration;
        m_twelveTerm = result.twelveTerm;
        m_progressBar->setValue(100);
        accept();
    } else if (result.errorStep.text.isEmpty()) {
        setStep(result.error.isEmpty() ? QStringLiteral("Calibration failed") : result.error);
    } else {
        m_statusLabel->setText(uiTrArgs(result.errorStep.text, result.errorStep.args));
    }

    // The Keldor's own power, unless another device took its place.
    if (twoPort && m_service->isKeldorOpen() && m_service->serialNumber() == serial)
        m_service->setKeldorPowerDbm(powerBefore);
    QString releaseError;
    if (!m_module.releasePorts(&releaseError))
        logMessage(LogLevel::Warning, QStringLiteral("Could not reset Fennix relays: %1").arg(releaseError));
    m_busy = wasBusy;
}
