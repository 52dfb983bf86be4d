/*
 * Builds the DFU window and runs its operations: a device and a file are picked on the GUI thread,
 * and a FirmwareUpdater on a thread of its own carries out the upload or restart. Both requests go
 * through beginOperation, which makes sure the worker exists, locks the two action buttons and
 * starts the timing, before a call is queued to the updater. The updater's signals come back to
 * slots here, and onFinished unlocks the buttons. m_operation is the state they share: its running
 * flag turns away a second request, and its timing feeds the status line.
 */
#include "app/dialogs/firmwaredialog.h"

#include "app/qtuserprompts.h"
#include "core/monotonicclock.h"
#include "firmware/dfudevice.h"
#include "firmware/firmwareupdater.h"
#include "i18n/retranslate.h"
#include "i18n/uitr.h"
#include "ui/dialogchrome.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// No device has this id, so the first refresh always counts as a change.
const QString initialDeviceId = QStringLiteral("<initial>");
const QString firmwareFilter = QStringLiteral("Firmware (*.dfu *.hex *.bin);;All files (*)");
constexpr int dialogWidth = 440;
constexpr int dialogHeight = 280;
// Counts twice for the hint label, as its bottom margin and within its minimum height, so that the
// margin takes no room from the text.
constexpr int hintBottomMargin = 10;

// Inside a QDialog a push button is auto-default unless told otherwise, so this window's buttons
// are made here.
QPushButton *makeButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Enter in the path field must not start an upload.
    button->setAutoDefault(false);
    return button;
}

} // namespace

FirmwareDialog::FirmwareDialog(QWidget *parent, UserPrompts *prompts, MonotonicClock *clock, UsbBackend *usb)
    : QDialog(parent),
      m_prompts(prompts),
      m_clock(clock ? clock : MonotonicClock::system()),
      m_usb(usb),
      m_lastDeviceIds{initialDeviceId}
{
    // m_prompts then points at the object m_ownPrompts holds, so browse() need not know who
    // supplied it.
    if (!m_prompts) {
        m_ownPrompts = std::make_unique<QtUserPrompts>(this);
        m_prompts = m_ownPrompts.get();
    }
    setWindowTitle(QStringLiteral("Firmware update (DFU)"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);

    auto *deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel(QStringLiteral("DFU device"), this));
    m_deviceCombo = new QComboBox(this);
    m_deviceCombo->setMinimumWidth(260);
    deviceRow->addWidget(m_deviceCombo, 1);
    m_refreshButton = makeButton(QStringLiteral("Refresh"), this);
    deviceRow->addWidget(m_refreshButton);
    layout->addLayout(deviceRow);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Firmware"), this));
    m_pathEdit = new QLineEdit(this);
    fileRow->addWidget(m_pathEdit, 1);
    auto *browseButton = makeButton(QStringLiteral("Browse..."), this);
    fileRow->addWidget(browseButton);
    layout->addLayout(fileRow);

    auto *actionRow = new QHBoxLayout;
    m_uploadButton = makeButton(QStringLiteral("Upload"), this);
    actionRow->addWidget(m_uploadButton, 1);
    m_restartButton = makeButton(QStringLiteral("Restart device"), this);
    m_restartButton->setToolTip(QStringLiteral("Leave DFU mode and start the firmware that is on the device"));
    actionRow->addWidget(m_restartButton);
    layout->addLayout(actionRow);

    m_progressBar = new QProgressBar(this);
    // The updater's progress is shown as a percentage without scaling, and onFinished sets 100 on
    // success.
    m_progressBar->setRange(0, 100);
    m_progressBar->setMinimumHeight(16);
    layout->addWidget(m_progressBar);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("dimLabel"));
    // It shows the updater's messages, which carry device and file names.
    m_statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_statusLabel);

    m_logView = new QPlainTextEdit(this);
    m_logView->setReadOnly(true);
    m_logView->setMinimumHeight(80);
    layout->addWidget(m_logView, 1);

    auto *hint = new QLabel(QStringLiteral("Put the device in DFU mode (restart with the jog/button held, or use its "
                                           "`dfu` command), then Refresh."),
                            this);
    hint->setWordWrap(true);
    hint->setMaximumWidth(400);
    // The chrome takes the layout's bottom margin away: the hint keeps its
    // own, so that its last line does not touch the window's frame.
    hint->setContentsMargins(0, 0, 0, hintBottomMargin);
    // Room for two wrapped lines, a little slack and the margin: with a line spacing of 16 this
    // gives 16 * 2 + 6 + 10 = 48 pixels.
    hint->setMinimumHeight(hint->fontMetrics().lineSpacing() * 2 + 6 + hintBottomMargin);
    layout->addWidget(hint);

    // Keeps the elapsed time moving while the updater reports nothing. It stays idle until
    // beginOperation starts it, and onFinished stops it.
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(dfuStatusIntervalMs);
    connect(m_refreshButton, &QPushButton::clicked, this, &FirmwareDialog::refreshDevices);
    connect(browseButton, &QPushButton::clicked, this, &FirmwareDialog::browse);
    connect(m_uploadButton, &QPushButton::clicked, this, &FirmwareDialog::upload);
    connect(m_restartButton, &QPushButton::clicked, this, &FirmwareDialog::restartDevice);
    connect(m_statusTimer, &QTimer::timeout, this, &FirmwareDialog::updateStatus);

    applyDialogChrome(this);
    resize(dialogWidth, dialogHeight);
    // Comes last because it fills the combo, sets the Upload button and writes to the log, which
    // must all exist by then.
    refreshDevices();
}

FirmwareDialog::~FirmwareDialog()
{
    // The thread is a child of this window and must have ended before QObject deletes it. quit()
    // takes effect once the running slot returns to the event loop, so wait() blocks the GUI
    // thread until that operation is over.
    if (m_updaterThread) {
        m_updaterThread->quit();
        m_updaterThread->wait();
    }
}

// The "No DFU device found" entry carries no data, so its type differs and the answer is false.
// `device` is then left untouched.
bool FirmwareDialog::selectedDevice(DfuDevice *device) const
{
    const QVariant data = m_deviceCombo->currentData();
    if (data.metaType() != QMetaType::fromType<DfuDevice>())
        return false;
    *device = data.value<DfuDevice>();
    return true;
}

void FirmwareDialog::refreshDevices()
{
    // The choice has to be read before clear() drops the items that hold it.
    DfuDevice previous;
    const bool hadDevice = selectedDevice(&previous);

    m_deviceCombo->clear();
    const QList<DfuDevice> devices = listDfuDevices(m_usb);
    QStringList ids;
    for (const DfuDevice &device : devices) {
        m_deviceCombo->addItem(dfuDeviceLabel(device), QVariant::fromValue(device));
        ids.append(device.instanceId);
    }
    if (devices.isEmpty())
        m_deviceCombo->addItem(QStringLiteral("No DFU device found"));
    // Devices are matched by instanceId, since their positions may have shifted. If the earlier
    // one is gone, the combo stays on its first entry.
    if (hadDevice) {
        for (int i = 0; i < m_deviceCombo->count(); ++i) {
            const QVariant data = m_deviceCombo->itemData(i);
            if (data.metaType() == QMetaType::fromType<DfuDevice>()
                && data.value<DfuDevice>().instanceId == previous.instanceId) {
                m_deviceCombo->setCurrentIndex(i);
                break;
            }
        }
    }
    // Refresh stays usable during an operation, but it never re-enables
    // Upload then: a second write would be queued behind the running one.
    m_uploadButton->setEnabled(dfuUploadEnabled(!devices.isEmpty(), m_operation.running));
    retranslateWidgets(m_deviceCombo);

    // Logs when the list differs from the last one, order included. With nothing plugged in, the
    // first refresh compares an empty list with the initial id and logs 0 devices; the second
    // compares empty with empty and stays silent.
    if (ids != m_lastDeviceIds) {
        m_lastDeviceIds = ids;
        onLog(uiTrArgs(QStringLiteral("Found {0} DFU device(s)."), {QString::number(devices.size())}));
    }
}

// A cancelled choice gives an empty path, which leaves the path already entered in place.
void FirmwareDialog::browse()
{
    const QString path =
        m_prompts->openFileName(UiText::translated(QStringLiteral("Choose firmware")), QString(), firmwareFilter);
    if (!path.isEmpty())
        m_pathEdit->setText(path);
}

// Creates the thread and updater once; later operations reuse both. m_updater is null until then,
// so this must run before any call is queued to it.
void FirmwareDialog::startWorker()
{
    if (m_updaterThread)
        return;
    m_updaterThread = new QThread(this);
    // Made without a parent, because QObject refuses to move an object that has one to another
    // thread. The finished connection below deletes it instead.
    m_updater = new FirmwareUpdater(m_clock, m_usb);
    m_updater->moveToThread(m_updaterThread);
    connect(m_updaterThread, &QThread::finished, m_updater, &QObject::deleteLater);
    // The updater lives on the other thread, so these signals arrive queued and the slots touch
    // the widgets on the GUI thread.
    connect(m_updater, &FirmwareUpdater::progress, this, &FirmwareDialog::onProgress);
    connect(m_updater, &FirmwareUpdater::log, this, &FirmwareDialog::onLog);
    connect(m_updater, &FirmwareUpdater::finished, this, &FirmwareDialog::onFinished);
    m_updaterThread->start();
}

// Callers check the running flag and their inputs first, since from here on the buttons stay
// locked until onFinished.
void FirmwareDialog::beginOperation(const QString &step)
{
    startWorker();
    m_uploadButton->setEnabled(false);
    m_restartButton->setEnabled(false);
    // The start time comes from m_clock, and the later readings must use the same clock for the
    // elapsed time to make sense.
    m_operation.start(step, m_clock->nowMs());
    m_statusTimer->start();
}

void FirmwareDialog::upload()
{
    // One operation at a time, however the request came.
    if (m_operation.running)
        return;
    DfuDevice device;
    const QString path = m_pathEdit->text();
    // A refused request returns before beginOperation, so the buttons, the bar and the old log
    // stay as they were.
    if (!selectedDevice(&device) || path.isEmpty()) {
        onLog(uiTr(QStringLiteral("Select a DFU device and a firmware file first.")));
        return;
    }
    beginOperation(QString());
    m_progressBar->setValue(0);
    // Cleared before the "Uploading" line is logged, or that line would be lost with the previous
    // log.
    m_logView->clear();
    onLog(uiTrArgs(QStringLiteral("Uploading {0} to {1}..."), {path, dfuDeviceLabel(device)}));
    // An upload from this window is always verified.
    QMetaObject::invokeMethod(m_updater, "write", Qt::QueuedConnection, Q_ARG(DfuDevice, device), Q_ARG(QString, path),
                              Q_ARG(bool, true));
}

void FirmwareDialog::restartDevice()
{
    if (m_operation.running)
        return;
    DfuDevice device;
    if (!selectedDevice(&device)) {
        onLog(uiTr(QStringLiteral("Select a DFU device first.")));
        return;
    }
    beginOperation(QStringLiteral("Restarting the device..."));
    // Shows the restart step at once instead of waiting for the timer's first tick.
    updateStatus();
    // Queued, so this returns at once and "leave" runs on the updater's thread with its own copy
    // of the device.
    QMetaObject::invokeMethod(m_updater, "leave", Qt::QueuedConnection, Q_ARG(DfuDevice, device));
}

// The operation takes in the new percentage and step before updateStatus builds the text from
// them, so the line does not lag one report behind.
void FirmwareDialog::onProgress(int percent, const QString &step)
{
    m_progressBar->setValue(percent);
    m_operation.progress(percent, step);
    updateStatus();
}

void FirmwareDialog::onLog(const QString &line)
{
    m_logView->appendPlainText(line);
}

void FirmwareDialog::onFinished(bool ok, const QString &message)
{
    // Stopped first, so that no later tick replaces the final message with a running status.
    m_statusTimer->stop();
    m_uploadButton->setEnabled(true);
    m_restartButton->setEnabled(true);
    // After a failure the bar stays where the operation got to.
    if (ok)
        m_progressBar->setValue(100);
    onLog(dfuFinishedLogLine(ok, message));
    // Reads the elapsed time before finish() closes the operation below.
    m_statusLabel->setText(dfuFinishedStatus(ok, message, m_operation.elapsedSeconds(m_clock->nowMs())));
    m_operation.finish();
}

void FirmwareDialog::updateStatus()
{
    m_statusLabel->setText(m_operation.statusText(m_clock->nowMs()));
}
