/*
 * Turns a map of files into list rows, orders those rows and produces the texts of their cells.
 * BuildRows filters through MatchesSearch and returns rows it has allocated. SortRows then
 * rearranges plain pointers to such rows and owns nothing. The sort key, direction and custom bank
 * order live in SSortState. An order set with SetBankOrder affects BankPositions at once, but row
 * sorting only after the next SelectKey.
 */
#include "LibrarianCtrl/ListModel.h"

#include <algorithm>
#include <set>
#include <wx/datetime.h>

namespace Ostrel::LibrarianCtrl
{
using Ostrel::Protocol::FileTransfer::CFile;
using Ostrel::Protocol::FileTransfer::CFileMap;

// The single instance is built on the first call and shared by every caller, so the returned
// reference can be kept.
const CFormatDummy& CFormatDummy::Get()
{
    static const CFormatDummy dummy;
    return dummy;
}

wxString CategoryName(const std::map<int, wxString>& categories, int number)
{
    const auto it = categories.find(number);
    return it == categories.end() ? wxString("Undefined") : it->second;
}

CItem::CItem(int32_t partition, int32_t bank, int32_t location) : CFile(partition, bank, location), m_isEmpty(true) {}

// The flags keep their defaults, so the row starts as a plain file row with owner -1, -1 until it
// is marked.
CItem::CItem(const CFile& file) : CFile(file) {}

void CItem::MarkContinuation(int32_t ownerBank, int32_t ownerLocation)
{
    m_isContinuation = true;
    m_ownerBank = ownerBank;
    m_ownerLocation = ownerLocation;
}

void CItem::Update(const CFile& file)
{
    // Assigning through the base reference replaces only the CFile part. The row's own flags
    // survive that, so they are reset one by one below.
    static_cast<CFile&>(*this) = file;
    m_isEmpty = false;
    m_isContinuation = false;
    m_isHead = false;
    m_ownerBank = -1;
    m_ownerLocation = -1;
}

// The cap also makes the cast to int32_t in BuildRows lossless.
uint32_t ListedSlotCount(uint32_t slotCount)
{
    return std::min<uint32_t>(slotCount, 1024);
}

int SSortState::SetBankOrder(const int32_t* order, int count)
{
    m_orderGiven = order != nullptr && count > 0;
    if (!m_orderGiven)
        return 0;
    // A short order overwrites only the leading entries; those behind it keep their previous
    // values.
    const int copied = std::min(count, OrderSize);
    std::copy(order, order + copied, m_order);
    return copied;
}

void SSortState::SetKey(int key, int direction)
{
    m_key = key;
    m_direction = direction;
}

void SSortState::SelectKey(int key)
{
    // The comparison must come before m_key is overwritten, otherwise each selection would look
    // like a repeat and flip the direction.
    if (key == m_key)
        m_direction = m_direction == 0 ? 1 : 0;
    m_key = key;
    m_orderActive = m_orderGiven;
}

int32_t SSortState::BankKey(int32_t bank) const
{
    if (m_orderActive && bank >= 0 && bank < OrderSize)
        return m_order[bank];
    return bank;
}

std::vector<int32_t> BankPositions(const SSortState& state, int32_t bankCount)
{
    std::vector<int32_t> positions;
    if (bankCount <= 0)
        return positions;
    std::vector<bool> taken(static_cast<size_t>(bankCount), false);
    // Entries that are out of range or repeated are skipped, and the loop below adds whatever is
    // left. With 4 banks and an order starting 2, 0, 9, 0, this pass yields 2, 0 and the next
    // appends 1, 3.
    if (state.m_orderGiven)
        for (int i = 0; i < SSortState::OrderSize && i < bankCount; ++i)
        {
            const int32_t bank = state.m_order[i];
            if (bank >= 0 && bank < bankCount && !taken[static_cast<size_t>(bank)])
            {
                taken[static_cast<size_t>(bank)] = true;
                positions.push_back(bank);
            }
        }
    for (int32_t bank = 0; bank < bankCount; ++bank)
        if (!taken[static_cast<size_t>(bank)])
            positions.push_back(bank);
    return positions;
}

int32_t BankAtPosition(const std::vector<int32_t>& positions, int32_t bankCount, int position)
{
    // A negative position also answers the bank count, and the size check keeps the lookup in
    // range if the list is shorter than that count.
    if (position < 0 || position >= bankCount || static_cast<size_t>(position) >= positions.size())
        return bankCount;
    return positions[static_cast<size_t>(position)];
}

namespace
{
// Comparing instead of subtracting avoids overflow for values far apart.
template <class T> int Compare(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareLocation(const CItem& a, const CItem& b, const SSortState& state)
{
    if (const int bank = Compare(state.BankKey(a.GetBank()), state.BankKey(b.GetBank())))
        return bank;
    return Compare(a.GetLocation(), b.GetLocation());
}

// Empty slots count as time 0, so with newest first they follow every file that has a positive
// time.
int64_t SortTime(const CItem& item)
{
    return item.IsEmpty() ? 0 : item.GetTime();
}

struct SRow
{
    CItem* item;
    wxString note;
};

// The natural order of the key; 0 for equal keys.
int CompareKey(const SRow& a, const SRow& b, const SSortState& state)
{
    const CItem& x = *a.item;
    const CItem& y = *b.item;
    switch (state.m_key)
    {
    case ColumnName:
        return x.GetName().CmpNoCase(y.GetName());
    case ColumnCategory:
        return Compare(x.GetCategory(), y.GetCategory());
    case ColumnSize:
        return Compare(x.GetSize(), y.GetSize());
    case ColumnVersion:
        return Compare(x.GetVersion(), y.GetVersion());
    case ColumnDate:
        return Compare(SortTime(x), SortTime(y));
    // Status decides first, then the note text without regard to case, then the transfer flag.
    case ColumnNote:
        if (const int status = Compare(x.GetStatus(), y.GetStatus()))
            return status;
        if (const int note = a.note.CmpNoCase(b.note))
            return note;
        return Compare(x.GetTransferFlag(), y.GetTransferFlag());
    // Both the bank and the location column end up here, so they give the same order.
    default:
        return CompareLocation(x, y, state);
    }
}
} // namespace

void SortRows(std::vector<CItem*>& rows, const SSortState& state, const CNoteText& noteText)
{
    std::vector<SRow> keyed;
    keyed.reserve(rows.size());
    for (CItem* item : rows)
        keyed.push_back({item, state.m_key == ColumnNote && noteText ? noteText(*item) : wxString()});
    // Dates sort newest first in direction 0; every other key ascending.
    const bool descending = state.m_key == ColumnDate ? state.m_direction == 0 : state.m_direction == 1;
    // std::sort needs a strict order, so descending tests key > 0 rather than negating the
    // ascending result; equal rows must never compare as less. Because std::sort is not stable,
    // the location settles ties, and it does so in ascending order whatever the direction.
    std::sort(keyed.begin(), keyed.end(),
              [&](const SRow& a, const SRow& b)
              {
                  const int key = CompareKey(a, b, state);
                  if (key != 0)
                      return descending ? key > 0 : key < 0;
                  return CompareLocation(*a.item, *b.item, state) < 0;
              });
    for (size_t i = 0; i < keyed.size(); ++i)
        rows[i] = keyed[i].item;
}

// fileSize only tells whether the size is known; the number shown comes from bytesOnPartition.
// 1023 gives "1023 B", 2048 gives "2 KB" and 1572864 gives "1.5 MB".
wxString SizeText(int64_t bytesOnPartition, int32_t fileSize)
{
    if (fileSize == -1)
        return wxString();
    if (bytesOnPartition < 1024)
        return wxString::Format("%d B", static_cast<int>(bytesOnPartition));
    if (bytesOnPartition < 1048576)
        return wxString::Format("%.0f KB", static_cast<double>(bytesOnPartition) / 1024.0);
    return wxString::Format("%.1f MB", static_cast<double>(bytesOnPartition) / 1048576.0);
}

wxString VersionText(int32_t version)
{
    if (version == -1)
        return wxString();
    // The last two digits become the decimals: 205 reads "2.05" and 100 reads "1.00", while 99
    // stays "99".
    if (version >= 100)
        return wxString::Format("%d.%02d", version / 100, version % 100);
    return wxString::Format("%d", version);
}

wxString DateText(int64_t milliseconds)
{
    // Only negative values count as unknown; 0 is a real time, the start of 1970 in UTC.
    if (milliseconds < 0)
        return wxString();
    const wxDateTime time{wxLongLong(milliseconds)};
    return time.IsValid() ? time.Format("%c") : wxString();
}

// statusNote is used for StatusOk alone; any other status replaces it with a fixed text.
wxString StatusNoteText(int32_t status, const wxString& statusNote)
{
    switch (status)
    {
    case CFile::StatusOk:
        return statusNote;
    case CFile::StatusUnknown:
        return "Unknown file status";
    case CFile::StatusBrokenChecksum:
        return "Broken - Invalid checksum";
    case CFile::StatusUnsupportedVersion:
        return "Unsupported version";
    case CFile::StatusUnsupportedType:
        return "Unsupported type";
    default:
        return "Unknown state";
    }
}

bool MatchesSearch(const CFile& file, const wxString& lowerNeedle, const SViewOptions& options,
                   const std::function<wxString()>& noteText)
{
    if (lowerNeedle.empty())
        return true;
    if (file.GetName().Lower().Contains(lowerNeedle))
        return true;
    // A number missing from the map is searched as "Undefined", so the needle "undef" finds such
    // files.
    if (options.Has(SViewOptions::FlagShowCategory) &&
        CategoryName(options.m_categories, file.GetCategory()).Lower().Contains(lowerNeedle))
        return true;
    // The note is asked for last, so its text is built only when name and category have failed. An
    // empty function counts as no match.
    return noteText && noteText().Lower().Contains(lowerNeedle);
}

CItems BuildRows(const CFileMap& files, const SRowRequest& request, const SViewOptions& options,
                 const std::function<wxString(const CFile&)>& noteText, size_t& matchCount)
{
    CItems rows;
    matchCount = 0;
    std::set<std::pair<int32_t, int32_t>> occupied;
    for (const auto& [key, file] : files)
    {
        if (!request.m_allBanks && file->GetBank() != request.m_bank)
            continue;
        // item is an explicit capture because lambdas cannot capture structured bindings before
        // C++20.
        if (!MatchesSearch(*file, request.m_lowerNeedle, options,
                           [&, &item = *file] { return noteText ? noteText(item) : wxString(); }))
            continue;
        ++matchCount;
        auto row = std::make_unique<CItem>(*file);
        // The reference stays valid after the move and when the vector grows, since only the
        // pointer moves and not the row.
        CItem& head = *row;
        rows.push_back(std::move(row));
        occupied.emplace(head.GetBank(), head.GetLocation());
        if (request.m_fourLocations && head.GetAttribute() == 4)
        {
            head.MarkHead();
            // A head at location 8 gets continuation rows at 9, 10 and 11. They are entered in
            // occupied, so no empty rows appear there, but they do not add to matchCount.
            for (int32_t offset = 1; offset <= 3; ++offset)
            {
                // The cast picks the constructor taking a CFile. A copy of the CItem would carry
                // over the head mark set just above.
                auto continuation = std::make_unique<CItem>(static_cast<const CFile&>(head));
                continuation->MarkContinuation(head.GetBank(), head.GetLocation());
                continuation->SetLocation(head.GetLocation() + offset);
                continuation->SetAttribute(0);
                occupied.emplace(continuation->GetBank(), continuation->GetLocation());
                rows.push_back(std::move(continuation));
            }
        }
    }
    if (request.m_withEmpty)
    {
        for (const auto& [bank, slots] : request.m_banks)
            for (int32_t location = 0; location < static_cast<int32_t>(ListedSlotCount(slots)); ++location)
                if (!occupied.count({bank, location}))
                    rows.push_back(std::make_unique<CItem>(request.m_partition, bank, location));
        // Empty rows were appended after all files, so they have to be merged into place. Without
        // them no sort runs and rows keep the map's order, each head directly followed by its
        // continuations.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b)
                         {
                             if (a->GetBank() != b->GetBank())
                                 return a->GetBank() < b->GetBank();
                             return a->GetLocation() < b->GetLocation();
                         });
    }
    return rows;
}

wxString FoundText(size_t count)
{
    return wxString::Format("Found %s matches", count < 1 ? wxString("no") : wxString::Format("%zu", count));
}
} // namespace Ostrel::LibrarianCtrl
