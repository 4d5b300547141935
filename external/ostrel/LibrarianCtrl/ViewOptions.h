#pragma once

#include "FileManager/IFormatEntry.h"

#include <array>
#include <map>
#include <wx/string.h>

namespace Ostrel::LibrarianCtrl
{
// The location formatter used until a partition's own one is set: every location reads empty.
class CFormatDummy : public Ostrel::FileManager::IFormatEntry
{
  public:
    wxString FormatLocation(int) const override { return wxString(); }
    static const CFormatDummy& Get();
};

// How a partition's lists look and behave; set per partition by the page that shows it. The
// formatter is not owned and outlives the lists (it belongs to the connected product).
struct SViewOptions
{
    enum EFlag : int
    {
        FlagShowDate = 0,
        FlagShowCategory = 1,
        FlagShowVersion = 2,
        FlagHasCategories = 3,
        FlagSelectInInstrument = 4,
        FlagProgramsWithDependencies = 5,
        FlagCancelCleanFormat = 6,
        FlagManagerChoosesBank = 7,
        FlagUnused8 = 8,
        FlagFourLocations = 9,
        FlagSecondListUpdates = 10,
        FlagSoundsUsedByPrograms = 11,
        FlagCount = 12,
    };

    SViewOptions() { m_flags[FlagShowVersion] = true; }

    bool Has(int flag) const { return flag >= 0 && flag < FlagCount && m_flags[flag]; }

    const Ostrel::FileManager::IFormatEntry* m_formatter = &CFormatDummy::Get();
    std::array<bool, FlagCount> m_flags{};
    std::map<int, wxString> m_categories;
};

// The category's name from the map, "Undefined" when the number is not in it.
wxString CategoryName(const std::map<int, wxString>& categories, int number);
} // namespace Ostrel::LibrarianCtrl
