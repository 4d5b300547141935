#pragma once

#include <cstdint>

namespace Ostrel::Product
{
// A firmware version of 0xEFFFFFFF as a maximum means none; in keys the program builds itself
// (for display), 0xFFFFFFFF and 0xEFFFFFFF stand for "no version known".
inline constexpr uint32_t NoMaxVersion = 0xEFFFFFFF;
inline constexpr uint32_t UnknownVersion = 0xFFFFFFFF;

// What the instrument reports about itself, as the product factory needs it.
struct SProductKey
{
    uint32_t code = 0;                // product code (USB product id of the control interface)
    uint32_t osVersion = 0;           // firmware version in hundredths (504 = 5.04)
    uint32_t build = 0;               // firmware build number
    uint32_t fileTransferVersion = 0; // file-transfer protocol version; 0 in keys built for display
    uint32_t variant = 0;             // keyboard variant (vendor request 0)
};
} // namespace Ostrel::Product
