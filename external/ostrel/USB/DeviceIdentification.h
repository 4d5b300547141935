#pragma once

#include "platform/UsbBackend.h"

#include <array>
#include <cstdint>
#include <string>

namespace Ostrel::USBManager
{
struct SDeviceInfo;
}

// Who a newly found device is: the interface rows the instrument's devices are listed under, the
// USB setup packets of the identification requests, and the query that fills a port slot's
// device information.

namespace Ostrel::USB
{
class IFactoryCallback;

// The maker's USB vendor id, reported for a device whose descriptor cannot be read.
inline constexpr uint16_t MakerVendorId = 0x2F5A;

// Defaults of one interface row, used before (and where) the device does not answer.
struct SInterfaceRow
{
    int row; // 1..4, listing order
    const char* productText;
    const char* interfaceText;
    bool hasInterruptEvents;
    int32_t productCode;
};
inline constexpr std::array<SInterfaceRow, 4> InterfaceRows = {{
    {1, "Tessary Generic USB Driver", "Control", true, 3},
    {2, "Tessary Generic Trace USB Driver", "Trace", true, 0xFFFF},
    {3, "Vokra Lattice Q4", "Control", true, 2},
    {4, "Vokra Lumeo", "Control", false, 1},
}};
// The row's defaults, or nullptr for a row the program does not know.
const SInterfaceRow* FindInterfaceRow(int row);

// Vendor requests (device-to-host, value 0) and the exact lengths of their answers.
inline constexpr uint8_t VendorRequestVariant = 0;        // device, 2 bytes
inline constexpr uint8_t VendorRequestValue1 = 1;         // device, 2 bytes
inline constexpr uint8_t VendorRequestImageKind = 2;      // device, 2 bytes
inline constexpr uint8_t VendorRequestBuildKind = 3;      // device, 2 bytes
inline constexpr uint8_t VendorRequestVersion = 4;        // device, 2 bytes
inline constexpr uint8_t VendorRequestBuild = 5;          // device, 2 bytes
inline constexpr uint8_t VendorRequestDeviceName = 6;     // interface, up to 255 bytes
inline constexpr uint8_t VendorRequestMaxMessageSize = 8; // device, 4 bytes
inline constexpr uint8_t VendorRequestCpuKind = 9;        // interface, 2 bytes

// Language of every string descriptor asked for: English (United States).
inline constexpr uint16_t StringLanguage = 0x0409;
inline constexpr uint8_t DescriptorTypeDevice = 1;
inline constexpr uint8_t DescriptorTypeString = 3;

using SetupPacket = std::array<uint8_t, 8>;
// Standard GET_DESCRIPTOR (device-to-host) or SET_DESCRIPTOR; the language goes into the index
// field for string descriptors only.
SetupPacket BuildDescriptorSetup(bool isDeviceToHost, uint8_t type, uint8_t index, uint16_t length, uint16_t language);
SetupPacket BuildVendorDeviceSetup(bool isDeviceToHost, uint8_t request, uint16_t length, uint16_t value);
SetupPacket BuildVendorInterfaceSetup(bool isDeviceToHost, uint8_t request, uint16_t index, uint16_t length,
                                      uint16_t value);

enum EQueryResult : int
{
    QueryFilled = 0, // the record holds what the device answered (or the row's defaults)
    QueryInUse = 1,  // another program holds the device; the record is untouched
    QueryFailed = 2, // any other failure; the record is untouched
};

// Opens the device at path briefly for queries and fills info from the driver's and the device's
// answers (row: its interface row). A row the program lacks is reported as
// USBUndefinedProductType through listener (which may be nullptr); a device the user may not
// open is reported as USBOpenFailed with cause NoPermission, whose text names the udev rule.
// Blocks for the queries (a second or so at most). GUI thread.
[[nodiscard]] int QueryDeviceCapabilities(Velloria::Platform::IUsbBackend& backend, const std::string& path, int row,
                                          Ostrel::USBManager::SDeviceInfo& info, IFactoryCallback* listener);
} // namespace Ostrel::USB
