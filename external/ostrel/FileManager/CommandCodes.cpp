/*
 * Builds the English texts for command names and for jobs cut off by a disconnect, the full
 * disconnect text being joined from the other two functions.
 */
#include "FileManager/CommandCodes.h"

#include "USB/XUSBException.h"

#include <iterator>

namespace Ostrel::FileManager
{
wxString GetCommandName(int command)
{
    // Indexed by ECommand value, so entries must keep that order; the null ones hold places 10 and
    // 11 and get the unknown text.
    static const char* const names[] = {
        "Begin",  "End",          "Download",     "Upload", "Delete",  "Swap",           "Move",
        "Rename", "Clean",        "Format",       nullptr,  nullptr,   "Get dependency", "Set dependency",
        "Select", "Get Selected", "Set category", "Copy",   "Convert",
    };
    if (command < 0 || command >= int(std::size(names)) || !names[command])
        return "Unknown command";
    return names[command];
}

wxString GetDisconnectedReason()
{
    return wxString(Ostrel::USB::DisconnectedReason) + ".";
}

wxString GetDisconnectedText(int command)
{
    return GetCommandName(command) + " failed: " + GetDisconnectedReason();
}
} // namespace Ostrel::FileManager
