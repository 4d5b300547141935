/*
 * Identifies a newly found USB device and writes the result into its port slot's record.
 * QueryDeviceCapabilities takes the defaults of the interface row, opens the device, and lets
 * AskDevice replace them through CQuery, one control transfer at a time, wherever the device gives
 * a usable answer. Everything gathers in an SFound first and reaches the record through Store only
 * after the open has succeeded, so a failed query changes nothing there. The setup packets come
 * from the Build functions, which all end in MakeSetup.
 */
#include "USB/DeviceIdentification.h"

#include "USB/Callbacks.h"
#include "USBManager/DeviceInfo.h"

#include <optional>
#include <wx/strconv.h>

namespace Ostrel::USB
{
namespace
{
using namespace Velloria::Platform;

constexpr unsigned ControlTimeoutMs = 1000;
constexpr size_t MaxTextBytes = 255;
// Compared as a prefix, so a driver name that goes on after these letters matches too.
constexpr const char* LegacyDriverPrefix = "TESSAUSB";
constexpr const char* UnknownText = "(unknown)";

void PutU16LE(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

// Fills the eight bytes of a setup packet: request type, request, then value, index and length
// with the low byte first. A length of 18 becomes 0x12, 0x00 in bytes 6 and 7, where
// CQuery::Control reads it back.
SetupPacket MakeSetup(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint16_t length)
{
    SetupPacket setup{requestType, request};
    PutU16LE(&setup[2], value);
    PutU16LE(&setup[4], index);
    PutU16LE(&setup[6], length);
    return setup;
}

// Texts that come from the device are the program's 8-bit code page. The toolkit turns a whole
// text into nothing when one byte is one of the five the code page leaves undefined; those bytes
// become the control characters of the same value instead, so every byte of the text survives.
wxString FromDeviceBytes(const std::string& bytes)
{
    static wxCSConv codePage(wxFONTENCODING_CP1252);
    wxString text(bytes.data(), codePage, bytes.size());
    // An empty result for a non-empty text is the sign that the conversion failed; only then is
    // the byte-by-byte pass below needed.
    if (!text.empty() || bytes.empty())
        return text;
    for (const char byte : bytes)
    {
        const wxString one(&byte, codePage, 1);
        // The cast through uint8_t keeps a signed char from being widened as negative: byte 0x81
        // becomes U+0081, not 0xFFFFFF81.
        text << (one.empty() ? wxString(wxUniChar(static_cast<unsigned>(static_cast<uint8_t>(byte)))) : one);
    }
    return text;
}

// Turns single requests into optional answers, so that an unanswered one leaves a default alone.
// Holds only a reference: the device must stay open while the query is used.
class CQuery
{
  public:
    explicit CQuery(IUsbDevice& device) : m_device(device) {}

    std::optional<std::vector<uint8_t>> Control(const SetupPacket& setup)
    {
        const size_t asked = static_cast<size_t>(setup[6] | (setup[7] << 8));
        std::vector<uint8_t> data(asked);
        size_t length = 0;
        if (m_device.ControlTransfer(setup.data(), data.data(), data.size(), length, ControlTimeoutMs) !=
            EUsbResult::Success)
            return std::nullopt;
        // A device may answer with fewer bytes than asked and still succeed; callers that need an
        // exact length check the size.
        data.resize(length);
        return data;
    }

    // A vendor request whose answer has a fixed length: anything else is a failure.
    std::optional<uint32_t> FixedVendorValue(const SetupPacket& setup)
    {
        auto data = Control(setup);
        const size_t asked = static_cast<size_t>(setup[6] | (setup[7] << 8));
        if (!data || data->size() != asked)
            return std::nullopt;
        // Answers are little-endian, so the bytes are taken from the last to the first: 0x34, 0x12
        // gives 0x12, then 0x1234. The value holds at most four bytes.
        uint32_t value = 0;
        for (size_t i = asked; i-- > 0;)
            value = (value << 8) | (*data)[i];
        return value;
    }

    std::optional<uint16_t> DeviceValue16(uint8_t request)
    {
        auto value = FixedVendorValue(BuildVendorDeviceSetup(true, request, 2, 0));
        return value ? std::optional<uint16_t>(static_cast<uint16_t>(*value)) : std::nullopt;
    }

    // String descriptor: its length first, then the whole; the text is the low byte of each
    // UTF-16 code unit after the 2-byte header, up to the first NUL.
    std::optional<std::string> StringDescriptor(uint8_t index)
    {
        if (index == 0)
            return std::nullopt; // index 0 is the language list, not a text
        auto head = Control(BuildDescriptorSetup(true, DescriptorTypeString, index, 2, StringLanguage));
        if (!head || head->size() < 2)
            return std::nullopt;
        // A length byte of 10 makes the second request ask for 10 bytes: the header and four
        // characters.
        const uint16_t length = std::min<uint16_t>((*head)[0], MaxTextBytes);
        auto whole = Control(BuildDescriptorSetup(true, DescriptorTypeString, index, length, StringLanguage));
        if (!whole || whole->size() <= 2)
            return std::nullopt;
        std::string text;
        for (size_t i = 2; i < whole->size() && (*whole)[i] != 0; i += 2)
            text.push_back(static_cast<char>((*whole)[i]));
        if (text.empty())
            return std::nullopt;
        return text;
    }

    std::optional<std::string> IndexedString(EUsbStringIndex which)
    {
        uint8_t index = 0;
        if (m_device.GetStringIndex(which, index) != EUsbResult::Success)
            return std::nullopt;
        return StringDescriptor(index);
    }

  private:
    IUsbDevice& m_device;
};

// What the query learns, before it is stored; starts as the defaults.
struct SFound
{
    bool isOldDriver = false;
    int32_t maxMessageSize = 0;
    // 0xFFFF stands for a 16-bit value the device did not give.
    uint16_t value1 = 0xFFFF;
    uint16_t imageKind = 0xFFFF;
    uint16_t buildKind = 0xFFFF;
    uint16_t variant = 0xFFFF;
    uint16_t version = 0xFFFF;
    uint16_t build = 0xFFFF;
    uint16_t vendorId = MakerVendorId;
    int32_t productCode = 0xFFFF;
    std::string manufacturer = "Tessary";
    wxString productText = UnknownText;
    wxString interfaceText = UnknownText;
    std::string serialText = UnknownText;
    std::string name = UnknownText;
    uint16_t interfaceNumber = 0;
    // -1 lies outside the 0 to 65535 an answer can give, so it marks a missing one.
    int32_t cpuKind = -1;
    bool hasInterruptEvents = false;
};

void AskDevice(CQuery& query, IUsbDevice& device, SFound& found)
{
    // Only a complete 18-byte device descriptor counts. Vendor and product ids are little-endian
    // at bytes 8 and 10: 0x5A, 0x2F reads as 0x2F5A.
    if (auto descriptor = query.Control(BuildDescriptorSetup(true, DescriptorTypeDevice, 0, 18, StringLanguage));
        descriptor && descriptor->size() == 18)
    {
        found.vendorId = static_cast<uint16_t>((*descriptor)[8] | ((*descriptor)[9] << 8));
        found.productCode = (*descriptor)[10] | ((*descriptor)[11] << 8);
    }
    if (auto text = query.IndexedString(EUsbStringIndex::Manufacturer))
        found.manufacturer = *text;
    if (auto text = query.IndexedString(EUsbStringIndex::Product))
        found.productText = FromDeviceBytes(*text);
    if (auto text = query.IndexedString(EUsbStringIndex::Interface))
        found.interfaceText = FromDeviceBytes(*text);

    // Requests to an interface carry its number in their index field, so without it the CPU kind
    // and the name are not asked for.
    uint16_t interfaceNumber = 0;
    if (device.GetInterfaceNumber(interfaceNumber) == EUsbResult::Success)
    {
        found.interfaceNumber = interfaceNumber;
        if (auto kind =
                query.FixedVendorValue(BuildVendorInterfaceSetup(true, VendorRequestCpuKind, interfaceNumber, 2, 0)))
            found.cpuKind = static_cast<int32_t>(*kind);
        // The name has no fixed length, so Control is used directly. The text ends at the first
        // NUL; without one, find returns npos and substr keeps it all.
        if (auto name = query.Control(
                BuildVendorInterfaceSetup(true, VendorRequestDeviceName, interfaceNumber, MaxTextBytes, 0)))
        {
            std::string text(name->begin(), name->end());
            text = text.substr(0, text.find('\0'));
            if (!text.empty())
                found.name = text;
        }
    }
    if (auto size = query.FixedVendorValue(BuildVendorDeviceSetup(true, VendorRequestMaxMessageSize, 4, 0)))
        found.maxMessageSize = static_cast<int32_t>(*size);
    found.version = query.DeviceValue16(VendorRequestVersion).value_or(found.version);
    found.build = query.DeviceValue16(VendorRequestBuild).value_or(found.build);
    if (auto text = query.IndexedString(EUsbStringIndex::Serial))
        found.serialText = *text;
    found.imageKind = query.DeviceValue16(VendorRequestImageKind).value_or(found.imageKind);
    found.buildKind = query.DeviceValue16(VendorRequestBuildKind).value_or(found.buildKind);
    found.value1 = query.DeviceValue16(VendorRequestValue1).value_or(found.value1);
    found.variant = query.DeviceValue16(VendorRequestVariant).value_or(found.variant);
}

// Manufacturer, serial and name are still device bytes here and are converted now; the product and
// interface texts were converted by AskDevice or came from the row.
void Store(const SFound& found, Ostrel::USBManager::SDeviceInfo& info)
{
    info.SetOldDriver(found.isOldDriver);
    info.SetMaxMessageSize(found.maxMessageSize);
    info.SetValue1(found.value1);
    info.SetImageKind(found.imageKind);
    info.SetBuildKind(found.buildKind);
    info.SetVariant(found.variant);
    info.SetVersion(found.version);
    info.SetBuild(found.build);
    info.SetVendorId(found.vendorId);
    info.SetProductCode(found.productCode);
    info.SetManufacturer(FromDeviceBytes(found.manufacturer));
    info.SetProductText(found.productText);
    info.SetInterfaceText(found.interfaceText);
    info.SetSerialText(FromDeviceBytes(found.serialText));
    info.SetName(FromDeviceBytes(found.name));
    info.SetInterfaceNumber(found.interfaceNumber);
    info.SetCpuKind(found.cpuKind);
    info.SetInterfaceFlag(found.hasInterruptEvents);
}
} // namespace

const SInterfaceRow* FindInterfaceRow(int row)
{
    for (const SInterfaceRow& entry : InterfaceRows)
        if (entry.row == row)
            return &entry;
    return nullptr;
}

// The value field holds the type in its high byte and the index in its low byte: string descriptor
// 2 gives 0x0302.
SetupPacket BuildDescriptorSetup(bool isDeviceToHost, uint8_t type, uint8_t index, uint16_t length, uint16_t language)
{
    return MakeSetup(isDeviceToHost ? 0x80 : 0x00, isDeviceToHost ? 6 : 7, static_cast<uint16_t>(type * 256 + index),
                     type == DescriptorTypeString ? language : 0, length);
}

SetupPacket BuildVendorDeviceSetup(bool isDeviceToHost, uint8_t request, uint16_t length, uint16_t value)
{
    return MakeSetup(isDeviceToHost ? 0xC0 : 0x40, request, value, 0, length);
}

SetupPacket BuildVendorInterfaceSetup(bool isDeviceToHost, uint8_t request, uint16_t index, uint16_t length,
                                      uint16_t value)
{
    return MakeSetup(isDeviceToHost ? 0xC1 : 0x41, request, value, index, length);
}

int QueryDeviceCapabilities(IUsbBackend& backend, const std::string& path, int row,
                            Ostrel::USBManager::SDeviceInfo& info, IFactoryCallback* listener)
{
    SFound found;
    const SInterfaceRow* defaults = FindInterfaceRow(row);
    // Checked before the open, so an unknown row costs no access to the device.
    if (!defaults)
    {
        if (listener)
            listener->OnError({USBUndefinedProductType});
        return QueryFailed;
    }
    found.productText = defaults->productText;
    found.interfaceText = defaults->interfaceText;
    found.hasInterruptEvents = defaults->hasInterruptEvents;
    found.productCode = defaults->productCode;

    std::unique_ptr<IUsbDevice> device;
    const EUsbResult opened = backend.Open(path, EUsbOpenMode::Query, nullptr, device);
    // Busy is told by the return value alone; the listener hears nothing from here.
    if (opened == EUsbResult::Busy)
        return QueryInUse;
    // The record's port index must be set before the call, since the report uses it.
    if (opened == EUsbResult::NoPermission && listener)
        listener->OnPortError(info.GetPortIndex(), {USBOpenFailed, opened});
    if (opened != EUsbResult::Success)
        return QueryFailed;

    std::string driverName;
    // A driver whose name cannot be read is treated like one with the old prefix. compare cuts its
    // range to the name's end, so a shorter name simply differs.
    if (device->GetDriverName(driverName) != EUsbResult::Success ||
        driverName.compare(0, std::char_traits<char>::length(LegacyDriverPrefix), LegacyDriverPrefix) == 0)
        found.isOldDriver = true;
    else
    {
        CQuery query(*device);
        AskDevice(query, *device, found);
    }
    // Product codes 3, 4 and 5 override the row's flag, and this comes after the queries so that
    // the device's own code decides. Row 1 with an old driver keeps its default code 3, so its
    // true becomes false.
    if (found.productCode == 3 || found.productCode == 4 || found.productCode == 5)
        found.hasInterruptEvents = false;
    Store(found, info);
    device->Close();
    return QueryFilled;
}
} // namespace Ostrel::USB
