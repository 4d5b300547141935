#pragma once

#include "platform/UsbBackend.h"

#include <cstdint>
#include <memory>

namespace Velloria::Platform
{
// The backend for real instruments over libusb-1.0. vendorId 0 matches by a manufacturer string
// beginning with "Tessary". Returns nullptr when libusb cannot start (logged).
std::unique_ptr<IUsbBackend> CreateLibusbBackend(uint16_t vendorId);
} // namespace Velloria::Platform
