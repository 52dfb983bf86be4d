/*
 * Opens the DFU and serial flash dialogs, building each at its first request and reusing it
 * afterwards. Requests come from the connection's signals or from direct calls, and both end in
 * the same open methods. Each opening first brings the dialog's device data up to date, then shows
 * it in front.
 */
#include "app/firmwarewindows.h"

#include "app/dialogs/firmwaredialog.h"
#include "app/dialogs/serialflashdialog.h"
#include "devices/deviceservice.h"
#include "i18n/retranslate.h"
#include "workflow/models/deviceconnection.h"
#include "workflow/models/serialflashsession.h"
#include "workflow/models/sweepcontrol.h"

FirmwareWindows::FirmwareWindows(QWidget *window, DeviceService *service, SweepControl *sweep,
                                 DeviceConnection *connection)
    : QObject(window),
      m_window(window),
      m_service(service),
      m_sweep(sweep),
      m_connection(connection)
{
    connect(connection, &DeviceConnection::firmwareWindowWanted, this, &FirmwareWindows::openDfu);
    connect(connection, &DeviceConnection::serialFlashWindowWanted, this, &FirmwareWindows::openSerialFlash);
}

void FirmwareWindows::openDfu()
{
    if (!m_dfu) {
        m_dfu = new FirmwareDialog(m_window, nullptr, nullptr, m_service->usbBackend());
        m_dfu->setModal(false);
        // Closing only hides the dialog, so the pointer stays good for the next request.
        m_dfu->setAttribute(Qt::WA_DeleteOnClose, false);
        retranslateWidgets(m_dfu);
    }
    m_dfu->refreshDevices();
    m_dfu->show();
    m_dfu->raise();
    m_dfu->activateWindow();
}

void FirmwareWindows::openSerialFlash()
{
    // Continuous mode goes off first, so the stop below ends a sweep no longer set to repeat.
    if (m_sweep->continuousMode())
        m_sweep->toggleContinuous(false);
    m_sweep->stopSweeping();
    if (!m_serialFlash) {
        m_serialFlash = new SerialFlashDialog(m_service, m_window);
        m_serialFlash->setAttribute(Qt::WA_DeleteOnClose, false);
        // A flash starting or ending changes which device options may be used.
        connect(&m_serialFlash->session(), &SerialFlashSession::changed, m_connection,
                &DeviceConnection::syncDeviceControls);
        retranslateWidgets(m_serialFlash);
    }
    // Decided at each opening, before show(): Qt ignores a modality change while the window is
    // visible.
    m_serialFlash->setModal(serialFlashWindowOpening(serialFlashTarget(m_service)).modal);
    m_serialFlash->setDeviceStatus(m_service->deviceInfo().name);
    m_serialFlash->show();
    m_serialFlash->raise();
    m_serialFlash->activateWindow();
}

void FirmwareWindows::onSerialFlashButton()
{
    // Only the button asks this rule; the connection's signal goes straight to openSerialFlash().
    if (serialFlashWindowOpening(serialFlashTarget(m_service)).fromButton)
        openSerialFlash();
}
