// Writing one command to a serial analyser: logged as sent traffic, handed to
// the port in one write and pushed out without waiting for the event loop.
// Used by the serial drivers and the probe on the device worker thread.
#pragma once

#include "devices/seriallink.h"

#include <QByteArray>

void writeSerialCommand(SerialLink &link, const QByteArray &bytes);
