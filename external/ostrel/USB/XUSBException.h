#pragma once

#include "USB/Result.h"

#include <exception>

namespace Ostrel::USB
{
// How an operation of the USB device manager or of a stream fails on the GUI thread. It stays in
// the instrument link: the stream that opens a port posts it as a result event, and the port
// catches it where it writes and reports it as a port result; only a port's Close passes it on.
class XUSBException : public std::exception
{
  public:
    explicit XUSBException(int32_t code = USBUnknownResult,
                           Velloria::Platform::EUsbResult cause = Velloria::Platform::EUsbResult::Success)
        : m_result{code, cause}
    {
    }

    int32_t GetCode() const { return m_result.code; }
    Velloria::Platform::EUsbResult GetCause() const { return m_result.cause; }
    const SResult& GetResult() const { return m_result; }
    wxString GetText() const { return GetResultText(m_result); }
    const char* what() const noexcept override { return GetResultName(m_result.code); }

  private:
    SResult m_result;
};
} // namespace Ostrel::USB
