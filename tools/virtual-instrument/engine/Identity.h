#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Who a virtual instrument says it is: what the maker's driver answers about it (driver name,
// string indices, interface number) and what the device answers to the standard descriptor
// requests and the vendor requests.

namespace VirtualInstrument
{
// Vendor requests (device-to-host, value 0) and the exact lengths of their answers.
inline constexpr uint8_t RequestVariant = 0;        // device, 2 bytes
inline constexpr uint8_t RequestValue1 = 1;         // device, 2 bytes
inline constexpr uint8_t RequestImageKind = 2;      // device, 2 bytes: 0 OS, 1 Test, 4 Update
inline constexpr uint8_t RequestBuildKind = 3;      // device, 2 bytes: 0 Release, 1 Debug
inline constexpr uint8_t RequestVersion = 4;        // device, 2 bytes, hundredths
inline constexpr uint8_t RequestBuild = 5;          // device, 2 bytes
inline constexpr uint8_t RequestDeviceName = 6;     // interface, text up to the asked length
inline constexpr uint8_t RequestMaxMessageSize = 8; // device, 4 bytes
inline constexpr uint8_t RequestCpuKind = 9;        // interface, 2 bytes: 0 Main, 1 Trace, 2 DSP

// String descriptor indices the device uses.
inline constexpr uint8_t StringIndexManufacturer = 1;
inline constexpr uint8_t StringIndexProduct = 2;
inline constexpr uint8_t StringIndexSerial = 3;
inline constexpr uint8_t StringIndexInterface = 4;

// Old drivers name themselves with this prefix; the program then asks nothing further.
inline constexpr const char* LegacyDriverName = "TESSAUSB";
// Name the current driver reports.
inline constexpr const char* CurrentDriverName = "TessaryVokraUsb";
// USB vendor id the virtual instruments report.
inline constexpr uint16_t DefaultVendorId = 0x2F5A;

struct SIdentity
{
    // Interface row the instrument is listed under (1 control, 2 trace, 3, 4).
    int interfaceRow = 1;
    // Driver answers. An empty optional means the driver does not answer the query.
    std::optional<std::string> driverName = std::string(CurrentDriverName);
    std::optional<uint16_t> interfaceNumber = uint16_t{0};

    // Device descriptor.
    uint16_t vendorId = DefaultVendorId;
    uint16_t productId = 7;
    uint16_t deviceRelease = 0x0100;

    // String descriptors (sent as UTF-16LE of these bytes).
    std::string manufacturer = "Tessary";
    std::string product = "Vokra";
    std::string serial = "VI0000001";
    std::string interfaceText = "Control";

    // Vendor request answers.
    uint16_t cpuKind = 0;
    std::string deviceName = "Vokra";
    uint32_t maxMessageSize = 0x4000;
    uint16_t version = 100;
    uint16_t build = 1;
    uint16_t imageKind = 0;
    uint16_t buildKind = 0;
    uint16_t value1 = 0;
    uint16_t variant = 0;
};

// The 18-byte standard device descriptor of the identity.
std::vector<uint8_t> BuildDeviceDescriptor(const SIdentity& identity);
// String descriptor `index` (0 = language list), or nothing for an unknown index.
std::optional<std::vector<uint8_t>> BuildStringDescriptor(const SIdentity& identity, uint8_t index);
// The natural answer of a vendor request (before it is cut to the asked length), or nothing for
// a request the device does not know.
std::optional<std::vector<uint8_t>> BuildVendorAnswer(const SIdentity& identity, uint8_t request);
} // namespace VirtualInstrument
