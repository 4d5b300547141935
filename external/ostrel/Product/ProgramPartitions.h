#pragma once

#include "Product/SPartition.h"

// Program and sample-library partitions whose location texts follow the instrument's own numbering.
// Locations are numbered from 0.
namespace Ostrel::Product
{
// Banks of SlotsPerBank locations: "%02d:%d" with location / SlotsPerBank + 1 and
// location % SlotsPerBank + 1.
template <int SlotsPerBank> struct CPartitionProgramBanks : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};
extern template struct CPartitionProgramBanks<5>;
extern template struct CPartitionProgramBanks<4>;

// Banks of five (7 gives "02:3").
using CPartitionProgramVM2 = CPartitionProgramBanks<5>;
using CPartitionProgramVT2 = CPartitionProgramBanks<5>;

// Banks of five as two digits: location / 5 and location % 5 + 1 (7 gives "13").
struct CPartitionProgramVT3 : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};

// Banks of four (7 gives "02:4").
using CPartitionProgramL4 = CPartitionProgramBanks<4>;
using CPartitionProgramL3RT = CPartitionProgramBanks<4>;

// Pairs A and B: location / 2 + 1 and 'A' + location % 2 (3 gives "2B").
struct CPartitionProgramL3 : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};

// Locations 0 to 98 are 1 to 99; from 99 on, with n = location - 99, a letter 'A' + n / 10 and the
// digit n % 10 (99 gives "A0", 125 gives "C6").
struct SPartitionSampLibLumeo5 : public SPartitionSampLib
{
    using SPartitionSampLib::SPartitionSampLib;
    wxString FormatLocation(int location) const override;
};
} // namespace Ostrel::Product
