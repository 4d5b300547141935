#include "platform/LibusbBackend.h"

namespace Velloria::Platform
{
std::unique_ptr<IUsbBackend> CreateLibusbBackend(uint16_t /*vendorId*/)
{
    LogUsb("libusb: backend not available");
    return nullptr;
}
} // namespace Velloria::Platform
