/*
 * Defaults for a device without bulk pipes: no interface is found, so the backend refuses the
 * claim before any bulk transfer.
 */
#include "tests/support/fakeusbdevicemodel.h"

FakeUsbDeviceModel::~FakeUsbDeviceModel() = default;

int FakeUsbDeviceModel::bulkInterface(quint8, quint8)
{
    return -1;
}

quint32 FakeUsbDeviceModel::bulkOut(quint8, const QByteArray &, int *accepted)
{
    *accepted = 0;
    return UsbError::InvalidParameter;
}

quint32 FakeUsbDeviceModel::bulkIn(quint8, int, int, QByteArray *data)
{
    data->clear();
    return UsbError::InvalidParameter;
}
