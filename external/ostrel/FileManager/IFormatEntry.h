#pragma once

#include <wx/string.h>

namespace Ostrel::FileManager
{
// Writes a location number as the librarian lists show it ("02:3", "1A"). Implemented by the
// product's partition descriptions; called on the GUI thread.
class IFormatEntry
{
  public:
    virtual wxString FormatLocation(int location) const = 0;
    virtual ~IFormatEntry() = default;
};
} // namespace Ostrel::FileManager
