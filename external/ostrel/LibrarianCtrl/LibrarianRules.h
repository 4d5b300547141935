#pragma once

#include "FileManager/FileLocation.h"
#include "LibrarianCtrl/ListModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

namespace Ostrel::Product
{
struct SDependencySlots;
}

// The librarian's decisions that need no window: the context menu, the drop rules, the drag record
// and the texts of its questions.
namespace Ostrel::LibrarianCtrl
{
// Context menu command ids.
enum EMenuId : int
{
    MenuUpload = 20020,
    MenuDelete = 20021,
    MenuRename = 20022,
    MenuDownload = 20023,
    MenuSelectInInstrument = 20024,
    MenuDeleteFromQueue = 20027,
    MenuReplace = 20028,
    MenuRelink = 20029,
    MenuUploadToBundle = 20031,
    MenuRelinkEntry = 25000, // 25000 to 25003
};

struct SMenuEntry
{
    enum EKind
    {
        Item,
        Separator,
        Submenu,
    };
    EKind m_kind = Item;
    int m_id = 0;
    wxString m_text;
    bool m_enabled = true;
    std::vector<SMenuEntry> m_children; // a submenu's entries
};

// What the menu depends on: the modes, the partition, and the selection.
struct SMenuInput
{
    bool m_queueMode = false;
    SViewOptions m_options;
    bool m_deleteSupported = false;
    bool m_renameSupported = false;
    size_t m_selected = 0;      // selected rows, empty ones included
    size_t m_selectedFiles = 0; // selected rows that are files
    bool m_anyTransferFlag = false;
    bool m_allQueued = false;              // every selected file has transfer flag 1
    bool m_mayDelete = false;              // see MayDelete
    int m_users = 0;                       // programs using the single selected sound
    std::vector<SMenuEntry> m_relinkMenus; // "Relink %s" submenus (BuildRelinkMenus)
};

std::vector<SMenuEntry> BuildContextMenu(const SMenuInput& input);

// "Relink %s" submenus of a program partition's dependency slots; label(u) gives the text of entry u
// for a single selected program.
std::vector<SMenuEntry> BuildRelinkMenus(const Ostrel::Product::SDependencySlots& slots, size_t selected,
                                         const std::function<wxString(int)>& label);

// The selection may be deleted: at least one file, and in queue mode only files with transfer flag 0
// or 1.
bool MayDelete(const std::vector<const CItem*>& selection, bool queueMode);

// The drag record "IDListFormat": partition, count, then (bank, location) pairs, each a 32-bit
// unsigned number, most significant byte first.
struct SDragRecord
{
    int32_t m_partition = -1;
    std::vector<std::pair<int32_t, int32_t>> m_entries;
};
std::vector<uint8_t> EncodeDragRecord(const SDragRecord& record);
// Accepts data of at least 8 bytes whose count matches its length.
bool DecodeDragRecord(const uint8_t* data, size_t size, SDragRecord& record);

// Drag data comes from any client of the display: every entry must name a slot of this partition
// (bank below the bank count, location inside the bank) that holds a file.
bool IsDragRecordValid(const SDragRecord& record, int32_t partition, const std::vector<uint32_t>& slotCounts,
                       bool flashFileSystem, const std::function<bool(int32_t, int32_t)>& hasFile);

// Destinations of n items dropped at (bank, location): the slots after it, counted through the
// banks one after another. Empty with the refusal "Files will not fit in this bank." when one lies
// in another bank than the first while a single bank is shown, or beyond the last bank.
bool ComputeDestinations(const std::vector<uint32_t>& slotCounts, int32_t bank, int32_t location, size_t count,
                         bool allBanks, std::vector<std::pair<int32_t, int32_t>>& destinations);

// The outcome of dropping list items.
struct SItemDrop
{
    enum EKind
    {
        Nothing, // nothing to do, silently
        Refused, // m_message says why
        Move,
        Swap,
        Copy,
    };
    EKind m_kind = Nothing;
    wxString m_message;
    Ostrel::FileManager::CFileLocations m_sources;
    Ostrel::FileManager::CFileLocations m_destinations;
};

// What the list knows of its slots for the drop rules.
struct SSlotQuery
{
    std::function<bool(int32_t, int32_t)> m_hasFile;
    std::function<bool(int32_t, int32_t)> m_isHead;         // a four-location program
    std::function<bool(int32_t, int32_t)> m_isContinuation; // a slot after a four-location program
    std::function<uint32_t(int32_t)> m_slotCount;           // slots of a bank
};

// Turns a drop of sources onto destinations (same length) into a move, swap or copy, or a refusal.
// A copy needs every destination empty, a source's own slot included.
SItemDrop DecideItemDrop(int32_t partition, const std::vector<std::pair<int32_t, int32_t>>& sources,
                         const std::vector<std::pair<int32_t, int32_t>>& destinations, bool copy,
                         const SPartitionFlags& flags, bool fourLocations, const SSlotQuery& slots);

// The sentence about programs that use sounds being deleted: n locations, u of them in use, p users.
wxString InUseWarning(size_t n, size_t u, size_t p);
// "Are you sure you want to delete ..." with the warning and the tip when there is one.
wxString DeleteQuestion(const wxString& objectText, bool fromQueue, const wxString& warning);
// The question when one PC file is dropped on a sound that programs may use.
wxString ReplaceQuestion(const wxString& oldName, int users, const wxString& newName);

// Categories offered by the rename dialog: the product's map in number order, then every other
// number the files carry ("Undefined").
std::vector<std::pair<int, wxString>> BuildCategoryList(const std::map<int, wxString>& categories,
                                                        const Ostrel::Protocol::FileTransfer::CFileMap& files);

// Dropped PC paths: a folder becomes every regular file below it (symbolic links are neither
// followed nor sent); a path that is neither a folder nor a file is left out.
wxArrayString ExpandDroppedPaths(const wxArrayString& paths);
} // namespace Ostrel::LibrarianCtrl
