#pragma once

#include "LibrarianCtrl/ViewOptions.h"
#include "Protocol/FileTransfer/File.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <wx/string.h>

// The file list's rows and the plain rules that build, filter and order them. Nothing here needs a
// window, so the rules are tested and measured on their own.
namespace Ostrel::LibrarianCtrl
{
struct SSortState;

// One row of a file list: a file, an empty slot, or one of the three slots after a four-location
// program (a continuation row).
class CItem : public Ostrel::Protocol::FileTransfer::CFile
{
  public:
    // An empty slot.
    CItem(int32_t partition, int32_t bank, int32_t location);
    // A file row.
    explicit CItem(const Ostrel::Protocol::FileTransfer::CFile& file);

    bool IsEmpty() const { return m_isEmpty; }
    bool IsContinuation() const { return m_isContinuation; }
    bool IsHead() const { return m_isHead; }
    // A file (neither an empty slot nor a continuation row).
    bool IsFile() const { return !m_isEmpty && !m_isContinuation; }
    int32_t GetOwnerBank() const { return m_ownerBank; }
    int32_t GetOwnerLocation() const { return m_ownerLocation; }

    void MarkHead() { m_isHead = true; }
    void MarkContinuation(int32_t ownerBank, int32_t ownerLocation);
    // Takes a file's data; the row becomes a plain file row again.
    void Update(const Ostrel::Protocol::FileTransfer::CFile& file);

  private:
    bool m_isEmpty = false;
    bool m_isContinuation = false;
    bool m_isHead = false;
    int32_t m_ownerBank = -1;
    int32_t m_ownerLocation = -1;
};

using CItems = std::vector<std::unique_ptr<CItem>>;

// The part of a partition's description that the lists use.
struct SPartitionFlags
{
    bool m_delete = false;
    bool m_rename = false;
    bool m_download = false;
    bool m_keepsDates = false;
    bool m_copy = false;
    bool m_move = false;
    bool m_swap = false;
    bool m_sizesHidden = false;
    bool m_flashFileSystem = false;
    uint32_t m_maxNameLength = 0;
};

// (bank index, slot count) of a bank whose slots a list shows.
using CBankSlots = std::vector<std::pair<int32_t, uint32_t>>;

// The slot count of a bank as the lists use it: never above 1024.
uint32_t ListedSlotCount(uint32_t slotCount);

// Columns of the file list.
enum EColumn : int
{
    ColumnBank = 0,
    ColumnLocation = 1,
    ColumnName = 2,
    ColumnCategory = 3,
    ColumnSize = 4,
    ColumnVersion = 5,
    ColumnDate = 6,
    ColumnNote = 7,
    ColumnCount = 8,
};

// Order of a list: the key column, the direction and the custom bank order of up to six banks.
struct SSortState
{
    static constexpr int OrderSize = 6;

    // The order replaces the first min(count, 6) entries; "given" when present and count above 0.
    // Answers the number of entries copied.
    int SetBankOrder(const int32_t* order, int count);
    void SetKey(int key, int direction);
    // The same key toggles the direction; a new key keeps it.
    void SelectKey(int key);
    // Sort key of a bank: its place in the custom order while that is active.
    int32_t BankKey(int32_t bank) const;

    int m_key = ColumnBank;
    int m_direction = 0;
    bool m_orderGiven = false;
    bool m_orderActive = false;
    int32_t m_order[OrderSize] = {0, 1, 2, 3, 4, 5};
};

// Bank chooser positions to bank indices: the valid entries of a given custom order first (each
// bank once), then the remaining banks in ascending order. With no order given, position i is bank
// i. Never longer than the bank count, so no position names a bank that does not exist.
std::vector<int32_t> BankPositions(const SSortState& state, int32_t bankCount);
// The bank of a chooser position: a position at or beyond the bank count is "All" (the bank count).
int32_t BankAtPosition(const std::vector<int32_t>& positions, int32_t bankCount, int position);

// The note text of a row, as the list shows it.
using CNoteText = std::function<wxString(const CItem&)>;

// Orders the rows by the state's key and direction; equal keys keep ascending location order.
// noteText is asked once per row, and only for the note key.
void SortRows(std::vector<CItem*>& rows, const SSortState& state, const CNoteText& noteText);

// Texts of the cells.
// Bytes on the partition as "%d B", "%.0f KB" or "%.1f MB"; empty for an unknown size (-1).
wxString SizeText(int64_t bytesOnPartition, int32_t fileSize);
wxString VersionText(int32_t version);
// Local time with "%c"; empty for an unknown time.
wxString DateText(int64_t milliseconds);
// Note of a file by its status; statusNote is the text for a sound file in good order.
wxString StatusNoteText(int32_t status, const wxString& statusNote);

// Whether a file passes the search (lowerNeedle already in lower case; empty passes everything):
// its name, then its category name (only with the category column), then its note text.
bool MatchesSearch(const Ostrel::Protocol::FileTransfer::CFile& file, const wxString& lowerNeedle,
                   const SViewOptions& options, const std::function<wxString()>& noteText);

// Rows of a list: the files of the map that pass (chosen bank, or every bank when allBanks; the
// search), continuation rows after four-location programs when fourLocations is set, and, when
// withEmpty, an empty row for every free slot of the listed banks. Rows come in (bank, location)
// order. matchCount receives the number of passing files.
struct SRowRequest
{
    int32_t m_partition = -1;
    int32_t m_bank = 0;
    bool m_allBanks = false;
    CBankSlots m_banks;
    bool m_withEmpty = false;
    bool m_fourLocations = false;
    wxString m_lowerNeedle;
};
CItems BuildRows(const Ostrel::Protocol::FileTransfer::CFileMap& files, const SRowRequest& request,
                 const SViewOptions& options,
                 const std::function<wxString(const Ostrel::Protocol::FileTransfer::CFile&)>& noteText,
                 size_t& matchCount);

// "Found %s matches" with "no" below one.
wxString FoundText(size_t count);
} // namespace Ostrel::LibrarianCtrl
