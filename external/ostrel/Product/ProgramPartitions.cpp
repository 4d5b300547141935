/*
 * Turns a location counted from 0 into display text, with the quotient giving the bank or group
 * and the remainder the place in it.
 */
#include "Product/ProgramPartitions.h"

namespace Ostrel::Product
{
namespace
{
// The Lumeo 5 sample library numbers its first 99 locations, then lettered groups of ten.
constexpr int NumberedLocations = 99;
} // namespace

template <int SlotsPerBank> wxString CPartitionProgramBanks<SlotsPerBank>::FormatLocation(int location) const
{
    return wxString::Format("%02d:%d", location / SlotsPerBank + 1, location % SlotsPerBank + 1);
}
// The header declares both instantiations extern, so their code has to be generated here.
template struct CPartitionProgramBanks<5>;
template struct CPartitionProgramBanks<4>;

wxString CPartitionProgramVT3::FormatLocation(int location) const
{
    return wxString::Format("%1d%d", location / 5, location % 5 + 1);
}

wxString CPartitionProgramL3::FormatLocation(int location) const
{
    return wxString::Format("%d%c", location / 2 + 1, char('A' + location % 2));
}

wxString SPartitionSampLibLumeo5::FormatLocation(int location) const
{
    // Relies on the base class counting from 1, which holds while m_zeroBased is false: location
    // 98 gives "99".
    if (location < NumberedLocations)
        return SPartitionSampLib::FormatLocation(location);
    const int n = location - NumberedLocations;
    return wxString::Format("%c%d", wxUniChar('A' + n / 10), n % 10);
}
} // namespace Ostrel::Product
