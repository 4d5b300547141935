/*
 * Turns an identity into the bytes of its USB descriptors and vendor answers. Multi-byte values go
 * out low byte first, unlike the big-endian frames. The builders return full answers and leave
 * refusing and cutting to the engine; an empty optional marks an unknown index or request, which
 * the engine turns into a stall.
 */
#include "engine/Identity.h"

namespace VirtualInstrument
{
namespace
{
void AppendU16LE(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Each byte of text becomes one 16-bit unit, without any UTF-8 decoding: "Vokra" gives 2 + 2 * 5 =
// 12 bytes.
std::vector<uint8_t> StringDescriptor(const std::string& text)
{
    // bLength is one byte: at most 126 code units fit.
    const size_t units = std::min<size_t>(text.size(), 126);
    // 126 units give 254; 127 would need 256, which wraps to 0 in one byte.
    std::vector<uint8_t> out{static_cast<uint8_t>(2 + 2 * units), 3};
    // The cast to unsigned keeps a byte such as 0xE9 from being sign-extended to 0xFFE9.
    for (size_t i = 0; i < units; ++i)
        AppendU16LE(out, static_cast<uint8_t>(text[i]));
    return out;
}
} // namespace

std::vector<uint8_t> BuildDeviceDescriptor(const SIdentity& identity)
{
    // The first byte states the total size, 2 + 2 + 4 + 6 + 4 = 18, and must follow any change to
    // the fields below.
    std::vector<uint8_t> out{18, 1};
    AppendU16LE(out, 0x0200);             // USB 2.0
    out.insert(out.end(), {0, 0, 0, 64}); // class per interface, control endpoint of 64 bytes
    AppendU16LE(out, identity.vendorId);
    AppendU16LE(out, identity.productId);
    AppendU16LE(out, identity.deviceRelease);
    out.insert(out.end(), {StringIndexManufacturer, StringIndexProduct, StringIndexSerial, 1 /* configurations */});
    return out;
}

std::optional<std::vector<uint8_t>> BuildStringDescriptor(const SIdentity& identity, uint8_t index)
{
    switch (index)
    {
    case 0:
        return std::vector<uint8_t>{4, 3, 0x09, 0x04}; // English (United States)
    case StringIndexManufacturer:
        return StringDescriptor(identity.manufacturer);
    case StringIndexProduct:
        return StringDescriptor(identity.product);
    case StringIndexSerial:
        return StringDescriptor(identity.serial);
    case StringIndexInterface:
        return StringDescriptor(identity.interfaceText);
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> BuildVendorAnswer(const SIdentity& identity, uint8_t request)
{
    std::vector<uint8_t> out;
    switch (request)
    {
    case RequestVariant:
        AppendU16LE(out, identity.variant);
        break;
    case RequestValue1:
        AppendU16LE(out, identity.value1);
        break;
    case RequestImageKind:
        AppendU16LE(out, identity.imageKind);
        break;
    case RequestBuildKind:
        AppendU16LE(out, identity.buildKind);
        break;
    case RequestVersion:
        AppendU16LE(out, identity.version);
        break;
    case RequestBuild:
        AppendU16LE(out, identity.build);
        break;
    case RequestCpuKind:
        AppendU16LE(out, identity.cpuKind);
        break;
    case RequestMaxMessageSize:
        // Low half first, so 0x4000 goes out as 00 40 00 00.
        AppendU16LE(out, static_cast<uint16_t>(identity.maxMessageSize));
        AppendU16LE(out, static_cast<uint16_t>(identity.maxMessageSize >> 16));
        break;
    case RequestDeviceName:
        out.assign(identity.deviceName.begin(), identity.deviceName.end());
        // The terminating zero is part of the answer: "Vokra" takes 6 bytes, and a shorter asked
        // length cuts the zero off first.
        out.push_back(0);
        break;
    default:
        return std::nullopt;
    }
    return out;
}
} // namespace VirtualInstrument
