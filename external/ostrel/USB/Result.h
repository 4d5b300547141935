#pragma once

#include "platform/UsbBackend.h"

#include <cstdint>
#include <wx/string.h>

namespace Ostrel::USB
{
// The USB layer's operations, named by what failed. Each has a stable name (GetResultName) and,
// with the cause, a sentence (GetResultText).
enum EUSBError : int32_t
{
    USBSuccess = 0,
    USBOpenFailed = 1, // the device cannot be opened (the cause says why)
    USBDeviceBusy = 2, // another program holds the device
    USBReadCancelled = 3,
    USBWriteCancelled = 4,
    USBReadAlreadyPending = 5, // only one bulk read per port at a time
    USBInterruptCancelled = 6,
    USBReadFailed = 7,
    USBWriteFailed = 8, // also a write time-out and a block too long for a transfer
    USBInterruptReadFailed = 9,
    USBInternalError = 10,
    USBNoMatchingTransfer = 11,   // a completion that belongs to no transfer of the port
    USBUndefinedProductType = 12, // a device listed under an interface row the program lacks
    USBDeviceNotSupported = 13,   // the device cannot carry the program's messages
    USBPostFailed = 14,
    USBWaitFailed = 15,
    USBBuildDeviceListFailed = 16,
    USBRegisterEventFailed = 17,
    USBUnregisterEventFailed = 18,
    USBCompletionPortFailed = 19,
    USBUnknownError = 33,
    USBUnknownResult = 34, // the default of an unset result
};

// The cause in a sentence when the device left while open, and when none is named.
inline constexpr const char* DisconnectedReason = Velloria::Platform::UsbDisconnectedText;
inline constexpr const char* UnknownReason = "unknown cause";

// What the USB layer reports: the operation that failed and the backend's result that made it
// fail, as the backend answered it (Success: no cause).
struct SResult
{
    int32_t code = USBUnknownResult;
    Velloria::Platform::EUsbResult cause = Velloria::Platform::EUsbResult::Success;
};

// The user's sentence for a result: the operation's text, with "%s" in it replaced by the cause's
// words (Velloria::Platform::UsbResultText), or UnknownReason when there is none. A new string for
// each call: any thread may call it.
wxString GetResultText(const SResult& result);
// Stable name of a code for logs ("USBDeviceBusy"); "USBUnknownResult" for unknown codes.
const char* GetResultName(int32_t code);
} // namespace Ostrel::USB
