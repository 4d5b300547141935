/*
 * Gives the base sink empty reactions, so it works silently.
 */
#include "Codec/CProgress.h"

namespace Ostrel::Codec
{
void CProgress::SetPercent(double) {}

void CProgress::Print(const wxString&) {}
} // namespace Ostrel::Codec
