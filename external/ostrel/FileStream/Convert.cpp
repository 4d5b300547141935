/*
 * Supplies a converter that declines every item and writes neither output reference.
 */
#include "FileStream/Convert.h"

namespace Ostrel::FileStream
{
int CConvert::Convert(const wxString&, int, int32_t, int32_t, int32_t&, int32_t&) const
{
    return 1;
}
} // namespace Ostrel::FileStream
