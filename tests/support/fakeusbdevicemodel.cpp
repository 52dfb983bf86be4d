#include "tests/support/fakeusbdevicemodel.h"

FakeUsbDeviceModel::~FakeUsbDeviceModel() = default;
