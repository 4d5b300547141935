// Choosing the instrument's pipes from a configuration of any shape, as libusb hands it over from
// a device's descriptors: any number of interfaces, alternate settings and endpoints with any
// addresses, types and classes. The choice is either none or an interface whose bulk IN and OUT
// endpoints it really lists.
//
// Input: byte 0 the interface count (0..7); per interface: alternate settings (0..2), and per
// setting its class, number, string index, endpoint count (0..15) and two bytes per endpoint
// (address, attributes).
#include "platform/detail/LibusbPipes.h"

#include "common/FuzzSeeds.h"

#include <cstdio>
#include <vector>

using Velloria::Platform::detail::ChoosePipes;

std::vector<FuzzInput> VelloriaFuzzSeeds()
{
    // One vendor interface with bulk IN, bulk OUT and interrupt IN; then a second configuration
    // whose first interface lacks a bulk OUT.
    FuzzInput vendor = {1, 1, 0xFF, 0, 4, 3, 0x81, 2, 0x02, 2, 0x83, 3};
    FuzzInput two = {2, 1, 0x03, 0, 0, 1, 0x81, 2, 1, 0xFF, 1, 5, 2, 0x82, 2, 0x01, 2};
    return {vendor, two};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    auto byte = [&] { return at < size ? data[at++] : uint8_t(0); };
    // Arrays sized to the counts, as libusb makes them.
    std::vector<libusb_interface> interfaces(byte() % 8);
    std::vector<std::vector<libusb_interface_descriptor>> settings(interfaces.size());
    std::vector<std::vector<std::vector<libusb_endpoint_descriptor>>> endpoints(interfaces.size());
    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        settings[i].resize(byte() % 3);
        endpoints[i].resize(settings[i].size());
        for (size_t s = 0; s < settings[i].size(); ++s)
        {
            libusb_interface_descriptor& setting = settings[i][s];
            setting = {};
            setting.bInterfaceClass = byte();
            setting.bInterfaceNumber = byte();
            setting.iInterface = byte();
            endpoints[i][s].resize(byte() % 16);
            for (libusb_endpoint_descriptor& endpoint : endpoints[i][s])
            {
                endpoint = {};
                endpoint.bEndpointAddress = byte();
                endpoint.bmAttributes = byte();
            }
            setting.bNumEndpoints = static_cast<uint8_t>(endpoints[i][s].size());
            setting.endpoint = endpoints[i][s].empty() ? nullptr : endpoints[i][s].data();
        }
        interfaces[i].num_altsetting = static_cast<int>(settings[i].size());
        interfaces[i].altsetting = settings[i].empty() ? nullptr : settings[i].data();
    }
    libusb_config_descriptor config{};
    config.bNumInterfaces = static_cast<uint8_t>(interfaces.size());
    config.interface = interfaces.empty() ? nullptr : interfaces.data();

    const auto pipes = ChoosePipes(config);
    if (!pipes)
        return 0;
    // The chosen endpoints are a bulk IN and a bulk OUT of one listed first setting.
    for (size_t i = 0; i < interfaces.size(); ++i)
    {
        if (settings[i].empty() || settings[i][0].bInterfaceNumber != pipes->interfaceNumber)
            continue;
        bool hasIn = false, hasOut = false;
        for (const libusb_endpoint_descriptor& endpoint : endpoints[i][0])
        {
            const bool isBulk = (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK;
            hasIn |= isBulk && endpoint.bEndpointAddress == pipes->bulkIn && (endpoint.bEndpointAddress & 0x80);
            hasOut |= isBulk && endpoint.bEndpointAddress == pipes->bulkOut && !(endpoint.bEndpointAddress & 0x80);
        }
        if (hasIn && hasOut)
            return 0;
    }
    std::fprintf(stderr, "pipes chosen that the configuration does not list\n");
    __builtin_trap();
}
