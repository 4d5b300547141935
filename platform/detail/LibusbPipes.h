#pragma once

#include <libusb.h>

#include <cstdint>
#include <optional>

namespace Velloria::Platform::detail
{
// The interface that carries the instrument's pipes: the first with a bulk IN and a bulk OUT
// endpoint, vendor-specific class preferred.
struct SPipes
{
    int interfaceNumber = -1;
    uint8_t interfaceString = 0;
    uint8_t bulkIn = 0;
    uint8_t bulkOut = 0;
    uint8_t interruptIn = 0; // 0: none
};

// The pipes in a configuration as libusb parsed it from the device's descriptors.
std::optional<SPipes> ChoosePipes(const libusb_config_descriptor& config);
} // namespace Velloria::Platform::detail
