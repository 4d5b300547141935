#pragma once

#include "platform/UsbBackend.h"

#include <cstddef>

namespace Velloria::Platform::detail
{
// What every backend answers a bulk transfer before it looks at its own state: only a device
// opened for data moves bulk blocks, and no block exceeds one transfer (tooLong: what a block
// that does is answered). Success when the transfer may go on.
inline EUsbResult CheckBulkTransfer(EUsbOpenMode mode, size_t length, EUsbResult tooLong)
{
    if (mode != EUsbOpenMode::Data)
        return EUsbResult::InvalidArgument;
    if (length > UsbMaxTransferBytes)
        return tooLong;
    return EUsbResult::Success;
}
} // namespace Velloria::Platform::detail
