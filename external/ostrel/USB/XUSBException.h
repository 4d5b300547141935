#pragma once

#include <cstdint>
#include <exception>
#include <wx/string.h>

namespace Ostrel::USB
{
// USB error codes. Operations of the USB layer throw them in XUSBException; results from the
// USB threads travel as SResult pairs. Each has a stable name (GetErrorName) and a text (GetText).
enum EUSBError : int32_t
{
    USBSuccess = 0,
    USBOpenFailed = 1,            // the device cannot be opened (system error says why)
    USBDeviceBusy = 2,            // another program holds the device
    USBReadCancelled = 3,
    USBWriteCancelled = 4,
    USBReadAlreadyPending = 5,    // only one bulk read per port at a time
    USBInterruptCancelled = 6,
    USBReadFailed = 7,
    USBWriteFailed = 8,           // also a write time-out and a block too long for a transfer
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
    USBUnknownResult = 34,        // the default of an unset result
};

// The cause in a text when the device left while open (system error ENODEV), and when the system
// gives none.
inline constexpr const char* DisconnectedReason = "the instrument was disconnected";
inline constexpr const char* UnknownReason = "unknown cause";

// A USB error code with the system error (an errno value, 0 for none) that caused it.
struct SResult
{
    int32_t code = USBUnknownResult;
    int32_t systemError = 0;
};

class XUSBException : public std::exception
{
public:
    explicit XUSBException(int32_t code = USBUnknownResult, int32_t systemError = 0)
        : m_code(code), m_systemError(systemError)
    {
    }

    int32_t GetCode() const { return m_code; }
    int32_t GetSystemError() const { return m_systemError; }
    SResult GetResult() const { return {m_code, m_systemError}; }
    // The user's text of this exception's code and system error.
    wxString GetText() const { return GetText(m_code, m_systemError); }
    const char* what() const noexcept override;

    // The text of a code; "%s" in it becomes the system's message for systemError,
    // DisconnectedReason for ENODEV and UnknownReason when there is none. A new string for each call: any thread may call it.
    static wxString GetText(int32_t code, int32_t systemError = 0);
    // Stable name of a code for logs ("USBDeviceBusy"); "USBUnknownResult" for unknown codes.
    static const char* GetErrorName(int32_t code);

private:
    int32_t m_code;
    int32_t m_systemError;
};
} // namespace Ostrel::USB
