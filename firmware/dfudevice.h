// Devices in the STM32 bootloader's DFU mode (0483:DF11): listing them and
// opening a transport through whichever driver is bound. Listing keeps no
// state and may run on any thread.
#pragma once

#include "firmware/dfutransport.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>

struct DfuDevice {
    QString instanceId;
    QString service; // bound driver as the system reports it; "no" when none
    QString name;    // friendly name, else the description, else empty
};
Q_DECLARE_METATYPE(DfuDevice)

// Every present device whose hardware id names 0483:DF11, in system order.
// Null backend: the system's, here and below.
QList<DfuDevice> listDfuDevices(UsbBackend *backend = nullptr);

// Opens a channel to the device, or null with the reason in `error`.
std::unique_ptr<DfuTransport> openDfuTransport(const DfuDevice &device, QString *error, UsbBackend *backend = nullptr);
