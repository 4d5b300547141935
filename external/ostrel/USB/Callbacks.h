#pragma once

#include "USB/Result.h"

#include <cstddef>
#include <cstdint>

// The two listener interfaces through which the USB device manager reports. Their calls come on
// the GUI thread and on the USB layer's own threads; implementations only build an event (copying
// any data) and post it, touching no other shared state.

namespace Ostrel::USB
{
// Device-level news (implemented by the stream factory).
class IFactoryCallback
{
  public:
    virtual ~IFactoryCallback() = default;
    // A device got the port slot portIndex and was identified.
    virtual void OnDeviceArrived(uint8_t portIndex) = 0;
    // The device of portIndex disappeared.
    virtual void OnDeviceRemoved(uint8_t portIndex) = 0;
    // A device failure of one port; code USBDeviceBusy means another program holds it.
    virtual void OnPortError(uint8_t portIndex, SResult result) = 0;
    // A failure that belongs to no port.
    virtual void OnError(SResult result) = 0;
};

// Per-port news (implemented by each open stream).
class IStreamCallback
{
  public:
    virtual ~IStreamCallback() = default;
    // One 16-byte interrupt record (data is nullptr and size 0 with a failed result).
    virtual void OnInterruptData(SResult result, const uint8_t* data, size_t size) = 0;
    // Bytes read; data is the port's read buffer, valid only during the call.
    virtual void OnReadComplete(SResult result, const uint8_t* data, size_t size) = 0;
    // An asynchronous write ended: bytes written, the writer's cookie and its sequence number.
    virtual void OnWriteComplete(SResult result, size_t bytes, intptr_t cookie, int32_t sequence) = 0;
    // An error of the port outside a read or write completion.
    virtual void OnStreamError(SResult result) = 0;
    // The port's device was removed.
    virtual void OnRemoved() = 0;
};
} // namespace Ostrel::USB
