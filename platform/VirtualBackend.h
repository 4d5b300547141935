#pragma once

#include "platform/UsbBackend.h"

#include <memory>
#include <string>

namespace Velloria::Platform
{
// The backend over the virtual instruments' socket folder (see VirtualInstrumentWire.h).
std::unique_ptr<IUsbBackend> CreateVirtualUsbBackend(const std::string& folder);
} // namespace Velloria::Platform
