#pragma once

#include "Product/SPartition.h"

// Program and sample-library partitions whose location texts follow the instrument's own numbering.
// Locations are numbered from 0.
namespace Ostrel::Product
{
// Banks of five: "%02d:%d" with location / 5 + 1 and location % 5 + 1 (7 gives "02:3").
struct CPartitionProgramVM2 : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};

struct CPartitionProgramVT2 : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};

// Banks of five as two digits: location / 5 and location % 5 + 1 (7 gives "13").
struct CPartitionProgramVT3 : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};

// Banks of four: "%02d:%d" with location / 4 + 1 and location % 4 + 1 (7 gives "02:4").
struct CPartitionProgramL4 : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};

struct CPartitionProgramL3RT : public SPartitionUserE2P
{
    using SPartitionUserE2P::SPartitionUserE2P;
    wxString FormatLocation(int location) const override;
};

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
