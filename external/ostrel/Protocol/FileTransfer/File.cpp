/*
 * Converts file data between its wire form and the program's form, and keeps the file items found
 * on an instrument. Text passes through Windows-1252, type codes are four such characters packed
 * into a number, and times change between seconds and milliseconds. CFileMap owns its items and
 * orders them by partition, bank and location. SPartInfo holds the properties of one partition and
 * its banks.
 */
#include "Protocol/FileTransfer/File.h"

#include <cstring>

#include <wx/strconv.h>

namespace Ostrel::Protocol::FileTransfer
{
namespace
{
constexpr char UndefinedName[] = "Undefined";
// Wire seconds at and above this are written as unknown.
constexpr int64_t MaxWireSeconds = 0x7FFFFFFF;

// The first character lands in the top byte, so "vpno" gives 0x76706E6F; shorter text leaves the
// low bytes zero. The characters are unsigned because a sign-extended one would set the bytes
// above its own.
uint32_t PackFourCC(const unsigned char* chars, size_t count)
{
    uint32_t type = 0;
    for (size_t i = 0; i < count && i < 4; ++i)
        type |= uint32_t(chars[i]) << (24 - 8 * i);
    return type;
}

wxCSConv& Windows1252()
{
    static wxCSConv conv("windows-1252");
    return conv;
}

// The five bytes that the code page leaves without a character decode as the code point of the same
// value; they must encode back to that byte, or a name read from the instrument would come back
// changed.
bool IsUndefinedWindows1252Byte(uint32_t value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}
} // namespace

// Converts one character at a time, so that a character without a Windows-1252 byte becomes '?'
// and the rest of the text survives. The result has exactly one byte for each character of the
// text.
std::string ToWindows1252(const wxString& text)
{
    std::string bytes;
    bytes.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        if (c.IsAscii())
        {
            bytes += static_cast<char>(c.GetValue());
            continue;
        }
        if (IsUndefinedWindows1252Byte(c.GetValue()))
        {
            bytes += static_cast<char>(c.GetValue());
            continue;
        }
        const wxString one(c);
        const wxCharBuffer narrow = one.mb_str(Windows1252());
        bytes += narrow.length() == 1 ? narrow[0] : '?';
    }
    return bytes;
}

// Stops at the first zero byte or at the given length, so a fixed-width field needs no terminator
// when it is full.
wxString FromWindows1252(const char* bytes, size_t length)
{
    if (!bytes)
        return wxString();
    size_t count = 0;
    while (count < length && bytes[count] != '\0')
        ++count;
    wxString text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
        {
            text += wxUniChar(static_cast<unsigned>(b));
            continue;
        }
        const wxString one(bytes + i, Windows1252(), 1);
        // A byte that does not convert to a single character is kept as the code point of the same
        // value, the counterpart of the test in ToWindows1252.
        text += one.length() == 1 ? one[0] : wxUniChar(static_cast<unsigned>(b));
    }
    return text;
}

uint32_t FourCCFromString(const wxString& text)
{
    const std::string bytes = ToWindows1252(text.Left(4));
    return PackFourCC(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

uint32_t FourCCFromChars(const char* text)
{
    if (!text)
        return 0;
    // Reads no further than four characters, so a four-character code needs no terminating zero.
    size_t count = 0;
    while (count < 4 && text[count] != '\0')
        ++count;
    return PackFourCC(reinterpret_cast<const unsigned char*>(text), count);
}

// Zero bytes at the end are dropped by FromWindows1252, so short codes come back at their own
// length and type 0 gives the empty text.
wxString FourCCToString(uint32_t type)
{
    const char bytes[4] = {static_cast<char>(type >> 24), static_cast<char>(type >> 16), static_cast<char>(type >> 8),
                           static_cast<char>(type)};
    return FromWindows1252(bytes, 4);
}

int64_t FileTimeFromWire(uint32_t seconds)
{
    // Widened before multiplying, as the product would overflow 32 bits from 4,294,968 seconds on.
    return int64_t(seconds) * 1000;
}

uint32_t FileTimeToWire(int64_t milliseconds)
{
    if (milliseconds < 0)
        return UnknownWireTime;
    // Drops the fraction, so 1999 ms gives 1 second.
    const int64_t seconds = milliseconds / 1000;
    return seconds < MaxWireSeconds ? static_cast<uint32_t>(seconds) : UnknownWireTime;
}

void CopyNameField(char (&target)[NameFieldLength], const char* source)
{
    // Clearing the whole field leaves no old bytes behind a shorter name. The copy then stops one
    // byte early, so a name that is too long is cut and the last byte stays zero.
    std::memset(target, 0, NameFieldLength);
    if (source)
        std::strncpy(target, source, NameFieldLength - 1);
}

bool SFileKeyLess::operator()(const SFileKey& a, const SFileKey& b) const
{
    // Compares as unsigned, so -1 sorts after all the non-negative numbers instead of before them.
    const auto ua = [](int32_t v) { return static_cast<uint32_t>(v); };
    if (a.m_partition != b.m_partition)
        return ua(a.m_partition) < ua(b.m_partition);
    if (a.m_bank != b.m_bank)
        return ua(a.m_bank) < ua(b.m_bank);
    return ua(a.m_location) < ua(b.m_location);
}

CFile::CFile(int32_t partition, int32_t bank, int32_t location)
    : m_partition(partition), m_bank(bank), m_location(location)
{
}

CFile::CFile(int32_t partition, int32_t bank, int32_t location, const wxString& name, int32_t size, uint32_t type,
             int64_t time, int32_t version, int32_t category, int32_t attribute, int32_t status)
    : m_partition(partition), m_bank(bank), m_location(location), m_name(name), m_size(size), m_type(type),
      m_time(time), m_version(version), m_category(category), m_attribute(attribute), m_status(status)
{
}

wxString CFile::GetFileName() const
{
    return m_name + "." + FourCCToString(m_type);
}

wxString CFile::GetTransferFlagText() const
{
    return GetTransferFlagText(m_transferFlag, m_progress);
}

// Progress matters only while downloading; the other texts ignore it.
wxString CFile::GetTransferFlagText(int32_t flag, int32_t progress)
{
    switch (flag)
    {
    case TransferNone:
        return "No flag";
    case TransferQueued:
        return "Queued";
    case TransferDownloading:
        return wxString::Format("Downloading... (%d%%)", progress);
    case TransferCompleted:
        return "Completed";
    default:
        return wxString::Format("Unknown flag: %d", flag);
    }
}

// The map keeps ownership; the pointer is good until the item is erased or its owner destroys it.
CFile* CFileMap::Find(const SFileKey& key) const
{
    const auto it = m_items.find(key);
    return it == m_items.end() ? nullptr : it->second.get();
}

bool CFileMap::Insert(std::unique_ptr<CFile> item)
{
    if (!item)
        return false;
    // The key is a copy taken at insertion, so changing the item's position later does not move it
    // in the map. For a key already present the old item stays, and the new one is destroyed on
    // return.
    const SFileKey key = item->GetKey();
    return m_items.try_emplace(key, std::move(item)).second;
}

std::unique_ptr<CFile> CFileMap::Take(const SFileKey& key)
{
    // Unhooks the entry without destroying the item, so pointers from Find stay valid while the
    // caller keeps it.
    auto node = m_items.extract(key);
    return node.empty() ? nullptr : std::move(node.mapped());
}

bool CFileMap::Erase(const SFileKey& key)
{
    return m_items.erase(key) != 0;
}

void CFileMap::CopyFrom(const CFileMap& other)
{
    // Makes a separate copy of each item, so the two maps share none. Entries already here win
    // over those of the other map.
    for (const auto& [key, item] : other.m_items)
        if (m_items.find(key) == m_items.end())
            m_items.emplace(key, std::make_unique<CFile>(*item));
}

void SPartInfo::Clear()
{
    m_blockSize = 0;
    m_fileOverhead = 0;
    m_transferUnit = 0;
    m_maxNameLength = 0;
    m_flashFileSystem = false;
    m_downloadSupported = false;
    m_deleteSupported = false;
    m_copySupported = false;
    m_moveSupported = false;
    m_swapSupported = false;
    m_renameSupported = false;
    m_duplicateNamesAllowed = false;
    m_keepsFileDates = false;
    m_deletedSpace = false;
    m_dependencyLists = false;
    m_slotCounted = false;
    CopyNameField(m_name, UndefinedName);
    m_bankCount = 0;
    // Resets the whole array and not just the banks in use, so no old bank shows up when the count
    // grows again.
    for (SBankInfo& bank : m_banks)
    {
        bank.m_slotCount = 0;
        CopyNameField(bank.m_name, UndefinedName);
    }
}

uint32_t SPartInfo::GetTotalSlots() const
{
    // The count is limited to the array size, so a larger m_bankCount cannot lead the loop past
    // the last bank.
    const size_t count = m_bankCount < MaxBanks ? m_bankCount : MaxBanks;
    uint32_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += m_banks[i].m_slotCount;
    return total;
}
} // namespace Ostrel::Protocol::FileTransfer
