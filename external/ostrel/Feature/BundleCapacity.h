#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Ostrel::FileManager
{
class ICommandEx;
}

namespace Ostrel::Feature
{
class CBundleFileList;

// Whether a bundle fits the chosen bank and the sound partitions, and why not.
struct SCapacityCheck
{
    bool fits = true;     // everything fits: "Download" may be pressed
    bool sizeFits = true; // every sound partition has room
    bool bankFits = true; // the bank has room for the programs
    wxString sizeText;
    wxString bankText;
    wxString summary;
};

// Checks the bundle's programs against the bank (its free slots when adding, all its slots when
// replacing) and the sounds the instrument lacks against their partitions' free and deleted space,
// all counted in 64 bits. A partition the instrument does not have is reported as such.
SCapacityCheck CheckCapacity(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list, int bank,
                             bool isReplace);
// Files the partition cache holds in the bank.
int CountBankFiles(const Ostrel::FileManager::ICommandEx& command, int partition, int bank);
// "%s (%d program%s)" for each bank of the bundle's program partition; empty without one.
wxArrayString GetBankChoices(const Ostrel::FileManager::ICommandEx& command, const CBundleFileList& list);
} // namespace Ostrel::Feature
