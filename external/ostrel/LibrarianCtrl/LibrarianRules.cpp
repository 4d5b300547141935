/*
 * Works out what a file list offers and asks: its context menu, the outcome of a drop and the
 * wording of its questions. The functions keep no state, open no window and send no command; they
 * return values for the caller to act on. A drag inside the list passes through them in sequence:
 * EncodeDragRecord packs the sources, DecodeDragRecord and IsDragRecordValid unpack and check
 * them, ComputeDestinations finds a target slot for each, and DecideItemDrop picks copy, move,
 * swap or refusal. Menus are built in two steps as well, since BuildContextMenu takes the finished
 * relink submenus as input. Only ExpandDroppedPaths and its helper read the disk.
 */
#include "LibrarianCtrl/LibrarianRules.h"

#include "FileSystem/FileSystem.h"
#include "Product/SPartition.h"

#include <algorithm>
#include <sys/stat.h>

namespace Ostrel::LibrarianCtrl
{
using Ostrel::FileManager::SFileLocation;
using CSlot = std::pair<int32_t, int32_t>;

namespace
{
// Leaves m_kind at its default, so that default has to mean an ordinary entry.
SMenuEntry Entry(int id, const wxString& text, bool enabled)
{
    SMenuEntry entry;
    entry.m_id = id;
    entry.m_text = text;
    entry.m_enabled = enabled;
    return entry;
}

SMenuEntry Separator()
{
    SMenuEntry entry;
    entry.m_kind = SMenuEntry::Separator;
    return entry;
}
} // namespace

// A feature the list lacks leaves its entry out, while one that merely doesn't fit the selection
// is shown disabled. With one file selected, rename and delete supported and no option flags, the
// result is Upload, a disabled Download, separator, Rename, separator, Delete.
std::vector<SMenuEntry> BuildContextMenu(const SMenuInput& input)
{
    std::vector<SMenuEntry> menu;
    // Also true when nothing at all is selected.
    const bool onlyEmpty = input.m_selectedFiles == 0;
    const SViewOptions& options = input.m_options;
    if (input.m_queueMode)
    {
        // Queue mode yields one entry at most. A transfer flag in the selection takes precedence
        // over plain deletion, and with neither case met the menu comes back empty.
        if (input.m_anyTransferFlag)
            menu.push_back(Entry(MenuDeleteFromQueue, "Delete From Download Queue", input.m_allQueued));
        else if (input.m_deleteSupported)
            menu.push_back(Entry(MenuDelete, "Delete", !onlyEmpty && input.m_mayDelete));
        return menu;
    }
    // Both counts are needed: a file selected along with an empty slot gives 2 and 1, which is not
    // a single selection.
    const bool single = input.m_selected == 1 && input.m_selectedFiles == 1;
    if (options.Has(SViewOptions::FlagSelectInInstrument))
    {
        menu.push_back(Entry(MenuSelectInInstrument, "Select In Instrument", !onlyEmpty));
        menu.push_back(Separator());
    }
    menu.push_back(Entry(MenuUpload, "Upload...", !onlyEmpty));
    if (options.Has(SViewOptions::FlagProgramsWithDependencies))
        menu.push_back(Entry(MenuUploadToBundle, "Upload To Bundle...", !onlyEmpty));
    // The reverse of Upload: a download needs a selection without files.
    menu.push_back(Entry(MenuDownload, "Download...", onlyEmpty));
    // Remembers whether a separator already opened the group that Rename joins, so that Rename
    // doesn't get a second one.
    bool separated = false;
    if (options.Has(SViewOptions::FlagSoundsUsedByPrograms))
    {
        // Relinking needs exactly one sound, and at least one program that uses it.
        const bool relink = single && input.m_users >= 1;
        menu.push_back(Separator());
        menu.push_back(Entry(MenuReplace, "Replace...", !onlyEmpty && single));
        menu.push_back(Entry(MenuRelink, "Relink Programs...", !onlyEmpty && relink));
        separated = true;
    }
    else if (options.Has(SViewOptions::FlagProgramsWithDependencies) && !onlyEmpty)
    {
        menu.push_back(Separator());
        for (const SMenuEntry& submenu : input.m_relinkMenus)
            menu.push_back(submenu);
        separated = true;
    }
    if (input.m_renameSupported)
    {
        if (!separated)
            menu.push_back(Separator());
        menu.push_back(Entry(MenuRename, "Rename...", !onlyEmpty));
    }
    if (input.m_deleteSupported)
    {
        menu.push_back(Separator());
        menu.push_back(Entry(MenuDelete, "Delete", !onlyEmpty));
    }
    return menu;
}

// Makes one submenu per dependency name. Each entry's id is MenuRelinkEntry plus an index into
// m_slots, so the handler gets the slot back by subtraction: slot 5 has the id MenuRelinkEntry +
// 5.
std::vector<SMenuEntry> BuildRelinkMenus(const Ostrel::Product::SDependencySlots& slots, size_t selected,
                                         const std::function<wxString(int)>& label)
{
    // Caps the count at MaxSlots, so a larger m_count can't lead the search past that limit.
    const int count = std::min(slots.m_count, Ostrel::Product::SDependencySlots::MaxSlots);
    // Finds the lowest matching slot. A negative slotIndex matches any slot with that name, which
    // serves the case without slot names.
    auto firstSlot = [&](int nameIndex, int slotIndex)
    {
        for (int u = 0; u < count; ++u)
            if (slots.m_slots[u].nameIndex == nameIndex && (slotIndex < 0 || slots.m_slots[u].slotIndex == slotIndex))
                return u;
        return 0;
    };
    // One program's label can't describe several, so label is called only when at most one item is
    // selected.
    auto text = [&](int u) { return selected > 1 ? wxString("(For entire selection)") : label(u); };
    std::vector<SMenuEntry> menus;
    for (size_t n = 0; n < slots.m_names.size(); ++n)
    {
        SMenuEntry submenu;
        submenu.m_kind = SMenuEntry::Submenu;
        submenu.m_text = wxString::Format("Relink %s", slots.m_names[n]);
        if (slots.m_usesSlotNames)
            for (size_t s = 0; s < slots.m_slotNames.size(); ++s)
            {
                const int u = firstSlot(static_cast<int>(n), static_cast<int>(s));
                submenu.m_children.push_back(
                    Entry(MenuRelinkEntry + u, wxString::Format("%s:  %s", slots.m_slotNames[s], text(u)), true));
            }
        else
        {
            const int u = firstSlot(static_cast<int>(n), -1);
            submenu.m_children.push_back(Entry(MenuRelinkEntry + u, text(u), true));
        }
        menus.push_back(std::move(submenu));
    }
    return menus;
}

// Needs at least one file, and empty slots neither help nor hinder. In queue mode a single file
// with a transfer flag other than 0 or 1 blocks the whole selection: flags 0, 1 and 2 together
// give false.
bool MayDelete(const std::vector<const CItem*>& selection, bool queueMode)
{
    bool anyFile = false;
    for (const CItem* item : selection)
    {
        if (!item->IsFile())
            continue;
        anyFile = true;
        if (queueMode && item->GetTransferFlag() != 0 && item->GetTransferFlag() != 1)
            return false;
    }
    return anyFile;
}

namespace
{
// Writes the highest byte first, whatever the machine's byte order: 0x01020304 becomes 01 02 03
// 04. Has to stay the mirror image of GetWord.
void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Reads four bytes without a length check, so the caller has to make sure they exist. The casts
// come before the shifts because a byte of 0x80 or more, promoted to int, would overflow when
// shifted by 24.
uint32_t GetWord(const uint8_t* data)
{
    return (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | uint32_t(data[3]);
}
} // namespace

// Layout in 32-bit words: partition, number of entries, then bank and location for each entry. Two
// entries take 8 + 16 = 24 bytes. Negative numbers survive the trip through uint32_t and back.
std::vector<uint8_t> EncodeDragRecord(const SDragRecord& record)
{
    std::vector<uint8_t> out;
    out.reserve(8 + 8 * record.m_entries.size());
    PutWord(out, static_cast<uint32_t>(record.m_partition));
    PutWord(out, static_cast<uint32_t>(record.m_entries.size()));
    for (const auto& [bank, location] : record.m_entries)
    {
        PutWord(out, static_cast<uint32_t>(bank));
        PutWord(out, static_cast<uint32_t>(location));
    }
    return out;
}

// On failure the entries are empty but m_partition keeps its former value, so the record may be
// used only after true.
bool DecodeDragRecord(const uint8_t* data, size_t size, SDragRecord& record)
{
    record.m_entries.clear();
    if (data == nullptr || size < 8)
        return false;
    const uint32_t count = GetWord(data + 4);
    // Compares the count with the actual size before anything is read, which bounds the loop
    // below. The division rounds down: a count of 2 fits sizes 24 to 31.
    if (count != (size - 8) / 8)
        return false;
    record.m_partition = static_cast<int32_t>(GetWord(data));
    for (uint32_t i = 0; i < count; ++i)
        record.m_entries.emplace_back(static_cast<int32_t>(GetWord(data + 8 + 8 * i)),
                                      static_cast<int32_t>(GetWord(data + 12 + 8 * i)));
    return true;
}

// All or nothing: one bad entry rejects the whole record, as does an empty record or one from
// another partition.
bool IsDragRecordValid(const SDragRecord& record, int32_t partition, const std::vector<uint32_t>& slotCounts,
                       bool flashFileSystem, const std::function<bool(int32_t, int32_t)>& hasFile)
{
    if (record.m_partition != partition || record.m_entries.empty())
        return false;
    for (const auto& [bank, location] : record.m_entries)
    {
        // Has to come before slotCounts is indexed, since a negative bank cast to size_t would
        // become a huge index.
        if (bank < 0 || static_cast<size_t>(bank) >= slotCounts.size() || location < 0)
            return false;
        // A flash file system accepts one location past the listed slots. With 100 listed,
        // location 100 passes there and 101 fails; elsewhere 99 is the last. Working in 64 bits
        // leaves room for the added one.
        const int64_t limit =
            int64_t(ListedSlotCount(slotCounts[static_cast<size_t>(bank)])) + (flashFileSystem ? 1 : 0);
        // hasFile is asked only about locations within the limit, so it needs no range check for
        // this caller.
        if (location >= limit || !hasFile(bank, location))
            return false;
    }
    return true;
}

// Lays count consecutive slots from the drop point on, running on into later banks if allBanks is
// set. With two banks of 10 listed slots, bank 0, location 8 and count 3 give (0,8), (0,9), (1,0);
// without allBanks the same call fails. A count of 0 succeeds with an empty list.
bool ComputeDestinations(const std::vector<uint32_t>& slotCounts, int32_t bank, int32_t location, size_t count,
                         bool allBanks, std::vector<CSlot>& destinations)
{
    destinations.clear();
    if (bank < 0 || static_cast<size_t>(bank) >= slotCounts.size() || location < 0)
        return false;
    // Position counted from the first slot of bank 0, in 64 bits so that the sum over the banks
    // has room.
    int64_t start = location;
    for (int32_t b = 0; b < bank; ++b)
        start += ListedSlotCount(slotCounts[static_cast<size_t>(b)]);
    for (size_t i = 0; i < count; ++i)
    {
        int64_t absolute = start + static_cast<int64_t>(i);
        size_t b = 0;
        // Turns the absolute position back into bank and location by taking off one bank after
        // another. A bank with no listed slots takes off nothing and is passed over.
        while (b < slotCounts.size() && absolute >= int64_t(ListedSlotCount(slotCounts[b])))
            absolute -= ListedSlotCount(slotCounts[b++]);
        // Fails if the run passes the last bank or, without allBanks, leaves the bank of its first
        // slot. The list is emptied so that no partial result gets used.
        if (b >= slotCounts.size() || (!destinations.empty() && !allBanks && int32_t(b) != destinations.front().first))
        {
            destinations.clear();
            return false;
        }
        destinations.emplace_back(static_cast<int32_t>(b), static_cast<int32_t>(absolute));
    }
    return true;
}

namespace
{
// Tells whether the three slots behind this one exist and are empty, the room a four-location file
// needs beyond its first slot. In a bank of 8 slots, slot 4 can pass but slot 5 can't, because 5 +
// 3 is already outside.
bool FreeAfter(const CSlot& slot, const SSlotQuery& slots)
{
    for (int32_t k = 1; k <= 3; ++k)
        if (slot.second + k >= int32_t(slots.m_slotCount(slot.first)) || slots.m_hasFile(slot.first, slot.second + k))
            return false;
    return true;
}

// Relies on DecideItemDrop having checked that both lists are non-empty and equally long. Two
// shapes can swap: one slot with one slot, or a complete four-location file with whatever lies at
// its destination.
bool SwapPossible(const std::vector<CSlot>& sources, const std::vector<CSlot>& destinations, bool fourLocations,
                  const SSlotQuery& slots)
{
    if (sources.size() == 1)
    {
        const CSlot& s = sources[0];
        const CSlot& d = destinations[0];
        if (!slots.m_hasFile(s.first, s.second) || !slots.m_hasFile(d.first, d.second))
            return false;
        // A four-location file at the destination would come to lie at the source, so the three
        // slots behind the source have to be free for it.
        return !(fourLocations && slots.m_isHead(d.first, d.second)) || FreeAfter(s, slots);
    }
    if (!fourLocations || sources.size() != 4 || !slots.m_isHead(sources[0].first, sources[0].second))
        return false;
    // The other three sources have to be the head's continuations in ascending order; a gap or a
    // different order rules out the swap.
    for (int32_t k = 1; k <= 3; ++k)
        if (sources[k] != CSlot{sources[0].first, sources[0].second + k} ||
            !slots.m_isContinuation(sources[k].first, sources[k].second))
            return false;
    // Only the slots behind the first destination have to be free, since the first itself may hold
    // the file that is swapped back.
    return FreeAfter(destinations[0], slots);
}
} // namespace

// Sources and destinations are paired by index. Empty lists, lists of unequal length and a drop
// onto itself return the untouched default result; a refusal carries the message for the user.
SItemDrop DecideItemDrop(int32_t partition, const std::vector<CSlot>& sources, const std::vector<CSlot>& destinations,
                         bool copy, const SPartitionFlags& flags, bool fourLocations, const SSlotQuery& slots)
{
    SItemDrop drop;
    if (sources.empty() || sources.size() != destinations.size() || sources == destinations)
        return drop;
    auto isSource = [&](const CSlot& slot) { return std::find(sources.begin(), sources.end(), slot) != sources.end(); };
    auto refuse = [&](const char* text)
    {
        drop.m_kind = SItemDrop::Refused;
        drop.m_message = text;
        return drop;
    };
    if (copy)
    {
        // A destination that is itself a source would be overwritten by the copy of another source.
        const bool allEmpty = std::none_of(destinations.begin(), destinations.end(),
                                           [&](const CSlot& d) { return slots.m_hasFile(d.first, d.second); });
        // Tested before the copy flag, so an occupied destination is reported even where copying
        // isn't supported.
        if (!allEmpty)
            return refuse("Destination is not empty. Please delete file first.");
        if (!flags.m_copy)
            return refuse("Copy is not supported on this file system.");
        drop.m_kind = SItemDrop::Copy;
    }
    else
    {
        // A destination may hold a file if that file is moving away too. Moving slots 3 and 4 to 4
        // and 5 counts as a move when 5 is empty, because 4 is itself a source.
        const bool freeOrSources =
            std::all_of(destinations.begin(), destinations.end(),
                        [&](const CSlot& d) { return isSource(d) || !slots.m_hasFile(d.first, d.second); });
        if (freeOrSources)
        {
            if (!flags.m_move)
                return refuse("Move is not supported on this file system.");
            drop.m_kind = SItemDrop::Move;
        }
        else if (SwapPossible(sources, destinations, fourLocations, slots))
        {
            if (!flags.m_swap)
                return refuse("Swap is not supported on this file system.");
            drop.m_kind = SItemDrop::Swap;
        }
        else
            return refuse("Desired move / swap operation not possible. Please try again.");
    }
    // Reduces slots to files: the pair of a head stands for its whole four-location file, so
    // selecting slots 4 to 7 of such a file leaves the single pair for slot 4.
    for (size_t i = 0; i < sources.size(); ++i)
    {
        const CSlot& s = sources[i];
        const CSlot& d = destinations[i];
        if (fourLocations)
        {
            if (slots.m_isContinuation(s.first, s.second))
                continue;
            // Drops the pair of an ordinary file that would land on a continuation. A head is let
            // through, since its destination can be a continuation of the very file being moved,
            // as when slot 4 moves to slot 5.
            if (slots.m_isContinuation(d.first, d.second) && !slots.m_isHead(s.first, s.second))
                continue;
        }
        drop.m_sources.push_back({partition, s.first, s.second});
        drop.m_destinations.push_back({partition, d.first, d.second});
    }
    // Every pair may have been filtered out, for instance when only continuations were dragged.
    if (drop.m_sources.empty())
    {
        drop.m_kind = SItemDrop::Nothing;
        return drop;
    }
    // Order matters for moves alone, since a copy has only empty destinations by now. The first
    // pair shows the direction: for 3 to 4 and 4 to 5 the reversed lists move 4 first, which frees
    // it for 3.
    if (drop.m_kind == SItemDrop::Move)
    {
        const SFileLocation& s = drop.m_sources.front();
        const SFileLocation& d = drop.m_destinations.front();
        // Overlapping moves run from the far end, so no file is overwritten before it has moved.
        if (s.m_bank < d.m_bank || (s.m_bank == d.m_bank && s.m_location < d.m_location))
        {
            std::reverse(drop.m_sources.begin(), drop.m_sources.end());
            std::reverse(drop.m_destinations.begin(), drop.m_destinations.end());
        }
    }
    return drop;
}

// Of n sounds, u are in use by p programs. The values 1, 1 and 2 give "This sound is in use. If
// you proceed, the 2 programs using this sound will be incomplete." With u at 0 the text is empty,
// which DeleteQuestion takes as no warning.
wxString InUseWarning(size_t n, size_t u, size_t p)
{
    if (u == 0)
        return wxString();
    wxString text;
    if (n == 1)
        text = "This sound is in use.";
    else if (u == n)
        text = "These sounds are in use.";
    else
        text = wxString::Format(" %d of these sounds are in use.", static_cast<int>(u));
    text += wxString::Format(" If you proceed, the %d program%s using th%s sound%s will be incomplete.",
                             static_cast<int>(p), p > 1 ? "s" : "", u > 1 ? "ese" : "is", u > 1 ? "s" : "");
    return text;
}

// objectText is placed in mid-sentence as it stands, so it has to read well after "delete". The
// tip about replacing appears only along with a warning.
wxString DeleteQuestion(const wxString& objectText, bool fromQueue, const wxString& warning)
{
    wxString text =
        wxString::Format("Are you sure you want to delete %s%s?", objectText, fromQueue ? " from download queue" : "");
    if (!warning.empty())
        text << "\n\n"
             << warning
             << "\n\nTip: If you want to replace a sound with another, and relink the programs using the old sound "
                "to use the new sound, please use the \"Replace\" command from the toolbar.";
    return text;
}

// The names are passed as format arguments, so a percent sign in one of them is printed literally.
wxString ReplaceQuestion(const wxString& oldName, int users, const wxString& newName)
{
    if (users > 0)
        return wxString::Format("The sound \"%s\" is used by %d program%s.\n\nDo you wish to replace this sound with "
                                "\"%s\", and relink the programs using the old sound to use the new sound?",
                                oldName, users, users > 1 ? "s" : "", newName);
    return wxString::Format("The sound \"%s\" is currently unused.\n\nDo you wish to replace this sound with \"%s\"?",
                            oldName, newName);
}

// Known categories come first, in ascending number as the map holds them, then numbers found only
// in files. The search covers entries already added, so each number appears once: categories 1 and
// 2 with files in 2, 7 and 7 give 1, 2, 7.
std::vector<std::pair<int, wxString>> BuildCategoryList(const std::map<int, wxString>& categories,
                                                        const Ostrel::Protocol::FileTransfer::CFileMap& files)
{
    std::vector<std::pair<int, wxString>> list(categories.begin(), categories.end());
    for (const auto& [key, file] : files)
    {
        const int number = file->GetCategory();
        if (std::none_of(list.begin(), list.end(), [&](const auto& entry) { return entry.first == number; }))
            list.emplace_back(number, CategoryName(categories, number));
    }
    return list;
}

namespace
{
// A path that doesn't exist or can't be examined counts as no regular file. Without followLink a
// symbolic link is judged as a link and so fails.
bool IsRegularFile(const wxString& path, bool followLink)
{
    struct stat st;
    // Held in a variable so that the converted path outlives the system call that reads it.
    const wxScopedCharBuffer native = path.fn_str();
    const int result = followLink ? ::stat(native, &st) : ::lstat(native, &st);
    return result == 0 && S_ISREG(st.st_mode);
}
} // namespace

// Keeps the order of the dropped paths and replaces each folder with the files GetAllFiles finds
// for it. A link dropped directly is followed to its file, while links found through a folder are
// left out. Paths that are neither folder nor regular file vanish without a message, so the result
// can be empty.
wxArrayString ExpandDroppedPaths(const wxArrayString& paths)
{
    wxArrayString result;
    for (const wxString& path : paths)
    {
        if (Ostrel::FileSystem::DirExists(path))
        {
            // Filled because GetAllFiles takes both lists; only the files are used.
            wxArrayString folders;
            wxArrayString files;
            Ostrel::FileSystem::GetAllFiles(path, folders, files);
            // Sorting within each folder makes the order independent of how GetAllFiles lists
            // them.
            files.Sort();
            for (const wxString& file : files)
                if (IsRegularFile(file, false))
                    result.Add(file);
        }
        else if (IsRegularFile(path, true))
            result.Add(path);
    }
    return result;
}
} // namespace Ostrel::LibrarianCtrl
