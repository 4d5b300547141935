/*
 * Turns result codes into a sentence for the user and a stable name for logs. Both public
 * functions search ErrorTable through FindEntry, and each has its own answer for a code without an
 * entry. The table is constant and nothing else is shared, so calls do not affect each other.
 */
#include "USB/Result.h"

namespace Ostrel::USB
{
namespace
{
struct SErrorEntry
{
    int32_t code;
    const char* name;
    const char* text;
};

// Searched by code, so the order is free. USBUnknownResult has no row: an unset result takes the
// fallback answers of both functions.
constexpr SErrorEntry ErrorTable[] = {
    {USBSuccess, "USBSuccess", "Success"},
    {USBOpenFailed, "USBOpenFailed", "Unable to open device: %s"},
    {USBDeviceBusy, "USBDeviceBusy", "Device already opened by another application"},
    {USBReadCancelled, "USBReadCancelled", "Bulk pipe read cancelled"},
    {USBWriteCancelled, "USBWriteCancelled", "Bulk pipe write cancelled"},
    {USBReadAlreadyPending, "USBReadAlreadyPending", "Unable to start an async bulk read: A read already sent out"},
    {USBInterruptCancelled, "USBInterruptCancelled", "Interrupt pipe read cancelled"},
    {USBReadFailed, "USBReadFailed", "Bulk pipe read failed: %s"},
    {USBWriteFailed, "USBWriteFailed", "Bulk pipe write failed: %s"},
    {USBInterruptReadFailed, "USBInterruptReadFailed", "Interrupt pipe read failed: %s"},
    {USBInternalError, "USBInternalError", "Unknown internal error"},
    {USBNoMatchingTransfer, "USBNoMatchingTransfer", "No matching overlapped structure"},
    {USBUndefinedProductType, "USBUndefinedProductType", "Undefined product type"},
    {USBDeviceNotSupported, "USBDeviceNotSupported", "Device not supported"},
    {USBPostFailed, "USBPostFailed", "PostMessage failed: %s"},
    {USBWaitFailed, "USBWaitFailed", "WaitForMultiple failed: %s"},
    {USBBuildDeviceListFailed, "USBBuildDeviceListFailed", "BuildDeviceList failed: %s"},
    {USBRegisterEventFailed, "USBRegisterEventFailed", "RegisterEvent failed: %s"},
    {USBUnregisterEventFailed, "USBUnregisterEventFailed", "UnregisterEvent failed: %s"},
    {USBCompletionPortFailed, "USBCompletionPortFailed", "Unable to create IOCompletionPort: %s"},
    {USBUnknownError, "USBUnknownError", "Unknown error"},
};

// The cause that fills a text's placeholder: a text never ends in a colon with nothing after it.
wxString CauseText(Velloria::Platform::EUsbResult cause)
{
    if (cause == Velloria::Platform::EUsbResult::Success)
        return UnknownReason;
    return wxString::FromUTF8(Velloria::Platform::UsbResultText(cause));
}

const SErrorEntry* FindEntry(int32_t code)
{
    for (const SErrorEntry& entry : ErrorTable)
        if (entry.code == code)
            return &entry;
    return nullptr;
}
} // namespace

wxString GetResultText(const SResult& result)
{
    const SErrorEntry* entry = FindEntry(result.code);
    if (!entry)
        return "Unknown result";
    wxString text = entry->text;
    // %s is only a mark for Replace, not a printf format; a text without it drops the cause.
    // USBReadFailed with cause Success becomes "Bulk pipe read failed: unknown cause".
    text.Replace("%s", CauseText(result.cause));
    return text;
}

// The pointer leads to a string literal, so it stays valid and is not freed.
const char* GetResultName(int32_t code)
{
    const SErrorEntry* entry = FindEntry(code);
    return entry ? entry->name : "USBUnknownResult";
}
} // namespace Ostrel::USB
