/*
 * Checks the small value types that USB results travel in, with no device or backend involved. The
 * first three tests run tables of cases through the result texts and the device filter. The other
 * three fill a record or an event, then clear, copy or clone it and check what was kept. Several
 * expectations pin down the different values that stand for "not known" or "empty", which are not
 * the same from type to type.
 */
#include "USB/CDeviceFilter.h"
#include "USB/Events.h"
#include "USB/XUSBException.h"
#include "USBManager/DeviceInfo.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace Ostrel::USB;
using Ostrel::USBManager::SDeviceInfo;
using Ostrel::USBManager::SInstrumentInfo;
using Velloria::Platform::EUsbResult;

namespace
{
TEST(XUSBException, EveryCodeHasItsTextAndName)
{
    struct SCase
    {
        int32_t code;
        const char* text;
    };
    // The codes from 0 to 19 that are absent here have texts ending in a cause and are covered by
    // the next test. Code 33 has a text of its own, while 20, 34 and -1 fall back to the common
    // one.
    const SCase cases[] = {
        {0, "Success"},
        {2, "Device already opened by another application"},
        {3, "Bulk pipe read cancelled"},
        {4, "Bulk pipe write cancelled"},
        {5, "Unable to start an async bulk read: A read already sent out"},
        {6, "Interrupt pipe read cancelled"},
        {10, "Unknown internal error"},
        {11, "No matching overlapped structure"},
        {12, "Undefined product type"},
        {13, "Device not supported"},
        {20, "Unknown result"},
        {33, "Unknown error"},
        {34, "Unknown result"},
        {-1, "Unknown result"},
    };
    for (const SCase& test : cases)
    {
        SCOPED_TRACE(test.code);
        EXPECT_EQ(GetResultText({test.code}), test.text);
    }
    // The range runs over the gap from 20 to 32 and one past 33. Each code without a name of its
    // own must still give the fallback name and a text that is not empty.
    for (int32_t code = 0; code <= 34; ++code)
    {
        SCOPED_TRACE(code);
        const bool isKnown = code <= 19 || code == 33;
        EXPECT_EQ(std::string(GetResultName(code)) == "USBUnknownResult", !isKnown);
        EXPECT_FALSE(GetResultText({code}).empty());
    }
}

TEST(XUSBException, SystemMessageFillsThePlaceholder)
{
    const struct
    {
        int32_t code;
        const char* prefix;
    } cases[] = {
        {1, "Unable to open device: "},   {7, "Bulk pipe read failed: "},
        {8, "Bulk pipe write failed: "},  {9, "Interrupt pipe read failed: "},
        {14, "PostMessage failed: "},     {15, "WaitForMultiple failed: "},
        {16, "BuildDeviceList failed: "}, {17, "RegisterEvent failed: "},
        {18, "UnregisterEvent failed: "}, {19, "Unable to create IOCompletionPort: "},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.code);
        // The expected ending is taken from strerror at run time because its wording depends on
        // the platform.
        EXPECT_EQ(GetResultText({test.code, EUsbResult::Io}), wxString(test.prefix) + std::strerror(EIO));
        // The cause is always named: a device gone in the user's words, none as unknown.
        EXPECT_EQ(GetResultText({test.code, EUsbResult::Success}), wxString(test.prefix) + "unknown cause");
        EXPECT_EQ(GetResultText({test.code, EUsbResult::Disconnected}),
                  wxString(test.prefix) + "the instrument was disconnected");
    }
    // An exception made without arguments carries the fallback code 34 and no cause.
    const XUSBException error;
    EXPECT_EQ(error.GetCode(), 34);
    EXPECT_EQ(error.GetCause(), EUsbResult::Success);
}

// The two ways to build a filter take their arguments in opposite order: the list form has the
// processor kind first, then the products, while the single form has the product first. So (0, {5,
// 7}) accepts product 7 on processor 0, and (35, 1) accepts product 35 on processor 1. Any,
// wherever it stands in the list, admits every product, as 40 shows, and it also matches the -1 of
// a cleared record.
TEST(CDeviceFilter, MatchesByProductListAndCpuKind)
{
    const struct
    {
        const char* name;
        CDeviceFilter filter;
        int32_t product;
        int32_t cpu;
        bool matches;
    } cases[] = {
        {"any, cleared device", CDeviceFilter(CDeviceFilter::Any, CDeviceFilter::Any), -1, -1, true},
        {"listed product, unknown cpu", CDeviceFilter(0, {5, 7}), 5, -1, false},
        {"listed product, main cpu", CDeviceFilter(0, {5, 7}), 7, 0, true},
        {"unlisted product", CDeviceFilter(0, {5, 7}), 11, 0, false},
        {"any after a code", CDeviceFilter(CDeviceFilter::Any, {5, CDeviceFilter::Any}), 40, 2, true},
        {"single product", CDeviceFilter(35, 1), 35, 1, true},
        {"single product, other cpu", CDeviceFilter(35, 1), 35, 0, false},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.filter.Matches(test.product, test.cpu), test.matches);
    }
}

// The fields are first set away from their cleared values, so the checks prove that Clear resets
// them. The version returns to 0, not to the 0xFFFF left by a failed query, and the port index
// survives.
TEST(SDeviceInfo, ClearedRecordHasTheNotKnownValues)
{
    SDeviceInfo info(3);
    info.SetVersion(504);
    info.SetInterfaceText("Trace");
    info.SetOldDriver(true);
    info.SetInUse(true);
    info.Clear();
    EXPECT_EQ(info.GetCpuKind(), -1);
    EXPECT_EQ(info.GetProductCode(), -1);
    EXPECT_EQ(info.GetVersion(), 0);
    EXPECT_EQ(info.GetPortIndex(), 3);
    EXPECT_FALSE(info.IsOldDriver());
    EXPECT_FALSE(info.IsInUse());
    EXPECT_EQ(info.GetInterfaceText(), "Trace"); // Clear leaves the interface text
    EXPECT_TRUE(info.MatchesFilter(CDeviceFilter(CDeviceFilter::Any, CDeviceFilter::Any)));
    EXPECT_FALSE(info.MatchesFilter(CDeviceFilter(0, {5, 7})));
}

TEST(SInstrumentInfo, KeepsDeviceFieldsAndStartsWithEmptyTable)
{
    SDeviceInfo device(4);
    device.SetProductCode(35);
    device.SetCpuKind(0);
    device.SetVersion(312);
    device.SetSerialText("A1");
    device.SetMaxMessageSize(0x4000);
    SInstrumentInfo instrument(device);
    EXPECT_EQ(instrument.GetProductCode(), 35);
    EXPECT_EQ(instrument.GetVersion(), 312);
    EXPECT_EQ(instrument.GetSerialText(), "A1");
    EXPECT_EQ(instrument.GetPortIndex(), 4);
    // The table covers the ids 0 to 14.
    for (int id = 0; id < 15; ++id)
    {
        EXPECT_FALSE(instrument.IsProtocolPresent(id));
        EXPECT_EQ(instrument.GetProtocolVersion(id), 0);
    }
    instrument.SetProtocolPresent(12, true);
    instrument.SetProtocolVersion(12, 10);
    EXPECT_TRUE(instrument.IsProtocolPresent(12));
    EXPECT_EQ(instrument.GetProtocolVersion(12), 10);
    // Id 15 is the first one outside the table and must answer false.
    EXPECT_FALSE(instrument.IsProtocolPresent(15));

    // The shared empty device record has 0 for product and processor, unlike a cleared record,
    // which has -1. Code that looks for -1 will not recognise it. Port index 255 means no port.
    EXPECT_EQ(Ostrel::USBManager::GetEmptyInstrumentInfo().GetPortIndex(), 255);
    EXPECT_EQ(Ostrel::USBManager::GetEmptyDeviceInfo().GetProductCode(), 0);
    EXPECT_EQ(Ostrel::USBManager::GetEmptyDeviceInfo().GetCpuKind(), 0);
    EXPECT_TRUE(Ostrel::USBManager::GetEmptyDeviceInfo().GetProductText().empty());
}

TEST(Events, DefaultsAndCloneKeepOwnData)
{
    const CResultEvent result;
    EXPECT_EQ(result.GetCode(), 34);
    EXPECT_EQ(result.GetCause(), EUsbResult::Success);
    const CIOEvent empty;
    EXPECT_EQ(empty.GetSequence(), -1);
    EXPECT_EQ(empty.GetCookie(), 0);
    EXPECT_EQ(empty.GetSize(), 0u);

    uint8_t buffer[4] = {1, 2, 3, 4};
    CIOEvent event(wxEVT_USB_STREAM_READ, 9, 2, nullptr, {0});
    event.SetData(buffer, sizeof(buffer));
    event.SetSize(sizeof(buffer));
    event.SetText("text");
    // Clone returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<wxEvent> clone(event.Clone());
    buffer[0] = 99; // the port's read buffer is reused by the next read
    // The cast relies on Clone giving back a full CIOEvent. A clone of a base type would lose the
    // data, the text and the port index checked below.
    auto& copy = static_cast<CIOEvent&>(*clone);
    EXPECT_EQ(copy.GetData(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(copy.GetPortIndex(), 2);
    EXPECT_EQ(copy.GetId(), 9);
    EXPECT_EQ(copy.GetText(), "text");
    EXPECT_EQ(copy.GetEventType(), wxEVT_USB_STREAM_READ);
}
} // namespace
