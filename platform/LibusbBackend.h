#pragma once

#include "platform/UsbBackend.h"

#include <cstdint>
#include <memory>

namespace Velloria::Platform
{
// The backend for real instruments over libusb-1.0. vendorId 0 matches by a manufacturer string
// beginning with "Tessary". Returns nullptr when libusb cannot start (logged).
std::unique_ptr<IUsbBackend> CreateLibusbBackend(uint16_t vendorId);
// The layer's code for a libusb error code: LIBUSB_ERROR_BUSY is Busy (another program claimed
// the device), LIBUSB_ERROR_ACCESS is NoPermission (no udev rule); unexpected ones are logged
// with their raw value and answered as Other.
EUsbResult LibusbErrorToResult(int libusbError);
} // namespace Velloria::Platform
