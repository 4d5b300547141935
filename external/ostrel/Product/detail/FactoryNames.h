#pragma once

#include <cstddef>

namespace Ostrel::Product::detail
{
// One built-in factory sound name: 8-bit text ended and filled with zero bytes.
struct SFactoryNameRecord
{
    char m_name[56];
};

// The built-in name arrays, in load order.
struct SFactoryNames
{
    const SFactoryNameRecord* m_records;
    size_t m_count;
};

SFactoryNames GetFactoryPianoNames();
SFactoryNames GetFactorySampLibNames();
} // namespace Ostrel::Product::detail
