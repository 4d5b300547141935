/*
 * Gives each EUsbResult code its log name, its user text and its errno value, and writes the
 * layer's log lines. Except for two codes with their own wording, UsbResultText passes the value
 * from UsbResultToErrno to the system for its message, so a change in that mapping also changes
 * what the user reads.
 */
#include "platform/UsbBackend.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace Velloria::Platform
{
namespace
{
// Access to the instrument is granted by a udev rule; the README gives it.
constexpr const char* NoPermissionHint =
    "no permission to use the USB device: install the udev rule platform/udev/60-velloria.rules "
    "as the README describes, then plug the instrument in again";
} // namespace

const char* UsbResultName(EUsbResult result)
{
    switch (result)
    {
    case EUsbResult::Success:
        return "success";
    case EUsbResult::NotFound:
        return "not-found";
    case EUsbResult::Busy:
        return "busy";
    case EUsbResult::NoPermission:
        return "no-permission";
    case EUsbResult::Io:
        return "io";
    case EUsbResult::Timeout:
        return "timeout";
    case EUsbResult::Stall:
        return "stall";
    case EUsbResult::Overflow:
        return "overflow";
    case EUsbResult::Disconnected:
        return "disconnected";
    case EUsbResult::Pending:
        return "pending";
    case EUsbResult::Cancelled:
        return "cancelled";
    case EUsbResult::InvalidArgument:
        return "invalid-argument";
    case EUsbResult::TooLong:
        return "too-long";
    case EUsbResult::Other:
        return "other";
    }
    // Reached by a value outside the enumeration, such as the int 14 cast to it.
    return "unknown";
}

std::string UsbResultText(EUsbResult result)
{
    switch (result)
    {
    case EUsbResult::NoPermission:
        return std::string("Permission denied: ") + NoPermissionHint;
    case EUsbResult::Disconnected:
        return UsbDisconnectedText;
    default:
        break;
    }
    // Busy, for example, becomes EBUSY and then the system's message for it. The returned
    // std::string copies the text, so the result does not depend on this local buffer.
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in buffer.
    return ::strerror_r(UsbResultToErrno(result), buffer, sizeof(buffer));
}

int UsbResultToErrno(EUsbResult result)
{
    switch (result)
    {
    case EUsbResult::Success:
        return 0;
    case EUsbResult::NotFound:
        return ENOENT;
    case EUsbResult::Busy:
        return EBUSY;
    case EUsbResult::NoPermission:
        return EACCES;
    case EUsbResult::Io:
        return EIO;
    case EUsbResult::Timeout:
        return ETIMEDOUT;
    case EUsbResult::Stall:
        return EPIPE;
    case EUsbResult::Overflow:
        return EOVERFLOW;
    case EUsbResult::Disconnected:
        return ENODEV;
    case EUsbResult::Pending:
        return EINPROGRESS;
    case EUsbResult::Cancelled:
        return ECANCELED;
    case EUsbResult::InvalidArgument:
        return EINVAL;
    case EUsbResult::TooLong:
        return EMSGSIZE;
    case EUsbResult::Other:
        return EPROTO;
    }
    // A value outside the enumeration ends here and shares EPROTO with Other, so an errno value
    // cannot always be turned back into one code.
    return EPROTO;
}

void LogUsb(const std::string& line)
{
    // std::endl ends the line and flushes it, so callers pass their text without a newline.
    std::cerr << "Velloria::Platform: " << line << std::endl;
}
} // namespace Velloria::Platform
