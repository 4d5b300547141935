/*
 * Builds the rule sets of partitions and answers questions about locations and file types from
 * them. Base constructors run first, so a derived constructor overrides the flags they set, while
 * checks pile up in the order of the constructor chain. File checks pass the question to
 * m_fileTypes and translate its answer into file status codes.
 */
#include "Product/SPartition.h"

#include "Common/SharedConstants.h"

namespace Ostrel::Product
{
bool SDependencySlots::Add(const wxString& name, const wxString& slotName, const std::vector<wxString>& targets)
{
    if (m_count >= MaxSlots)
        return false;
    // Gives the index of an equal text or appends a new one: slots "Piano"/"Slot A" and
    // "Piano"/"Slot B" share name index 0 and get slot indexes 0 and 1.
    auto intern = [](std::vector<wxString>& list, const wxString& text)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == text)
                return int(i);
        list.push_back(text);
        return int(list.size() - 1);
    };
    SSlot& slot = m_slots[m_count];
    slot.nameIndex = intern(m_names, name);
    slot.slotIndex = intern(m_slotNames, slotName);
    slot.targets = targets;
    // One slot name switches the flag for the whole set, so GetDisplayText then adds the blank
    // even for a slot whose own slot name is empty.
    if (!slotName.empty())
        m_usesSlotNames = true;
    ++m_count;
    return true;
}

wxString SDependencySlots::GetDisplayText(int slot) const
{
    if (slot < 0 || slot >= m_count)
        return wxString();
    const SSlot& entry = m_slots[slot];
    wxString text = m_names[entry.nameIndex];
    if (m_usesSlotNames)
        text << ' ' << m_slotNames[entry.slotIndex];
    return text;
}

SPartition::SPartition(const wxString& name) : m_name(name), m_displayName(name) {}

SPartition::~SPartition() = default;

wxString SPartition::FormatLocation(int location) const
{
    return wxString::Format("%d", m_zeroBased ? location : location + 1);
}

wxString SPartition::GetFileFilter() const
{
    wxString patterns;
    for (const auto& type : m_fileTypes)
    {
        if (!patterns.empty())
            patterns << ';';
        patterns << "*." << type->m_extension;
    }
    return wxString::Format("%s files (%s)|%s", m_displayName, patterns, patterns);
}

int SPartition::CheckFileType(const wxString& extension) const
{
    // Any answer but Accepted counts as a wrong type here, since no version is known.
    return m_fileTypes.CheckType(extension) == CFileTypeList::Accepted ? FileAccepted : FileTypeNotSupported;
}

int SPartition::CheckFile(const wxString& extension, int32_t version) const
{
    switch (m_fileTypes.CheckTypeAndVersion(extension, version))
    {
    case CFileTypeList::Accepted:
        return FileAccepted;
    case CFileTypeList::TypeNotAccepted:
        return FileTypeNotSupported;
    case CFileTypeList::VersionNotAccepted:
        return FileVersionNotSupported;
    default:
        return FileCheckError;
    }
}

SPartitionNative::SPartitionNative(const wxString& name) : SPartition(name)
{
    m_fileTypes.Add(CFileType::AnyExtension);
    m_zeroBased = true;
    m_keepsFileDates = true;
}

SPartitionFlash::SPartitionFlash(const wxString& name, const CFileType& type) : SPartition(name)
{
    m_fileTypes.Add(type);
    AddCheck(std::make_unique<CCheckFileStatus>());
}

SPartitionROMFlash::SPartitionROMFlash(const wxString& name, const CFileType& type) : SPartitionFlash(name, type)
{
    // Runs after the status check, which the SPartitionFlash constructor has already appended.
    AddCheck(std::make_unique<CCheckFileCntNonZero>());
    m_showDates = false;
}

SPartitionUserE2P::SPartitionUserE2P(const wxString& name, const CFileType& type) : SPartition(name)
{
    m_fileTypes.Add(type);
    AddCheck(std::make_unique<CCheckFileStatus>());
    m_backup = true;
    m_hidden = false;
    m_showDates = false;
}

// Adds no check and leaves m_hidden at its default of true.
SPartitionHiddenE2P::SPartitionHiddenE2P(const wxString& name, const CFileType& type) : SPartition(name)
{
    m_fileTypes.Add(type);
    m_backup = true;
    m_showDates = false;
    m_categorized = false;
}

SPartitionSettings::SPartitionSettings(const wxString& name, const CFileType& type) : SPartitionHiddenE2P(name, type)
{
    m_settingsPartition = true;
}

SPartitionPiano::SPartitionPiano(const CFileType& type) : SPartitionFlash(PartitionNamePiano, type)
{
    // The flash base leaves backup off and the partition hidden, so both are switched here.
    m_backup = true;
    m_hidden = false;
    m_bankRestricted = true;
    m_showDates = false;
    m_categorized = false;
    m_soundPartition = true;
}

SPartitionSampLib::SPartitionSampLib(const CFileType& type) : SPartitionFlash(PartitionNameSampLib, type)
{
    m_backup = true;
    m_hidden = false;
    m_showDates = false;
    m_categorized = false;
    m_soundPartition = true;
    m_keepsFileDates = true;
}

// Stays hidden and out of backups, because neither base constructor changes those defaults.
SPartitionPedal::SPartitionPedal(const CFileType& type) : SPartitionROMFlash("Piano Pedal", type)
{
    m_showDates = false;
    m_categorized = false;
}

SPartition& GetDefaultPartition()
{
    // One object shared by every caller and handed out as non-const, so a change made through one
    // reference shows everywhere.
    static SPartition defaultPartition{wxString()};
    return defaultPartition;
}
} // namespace Ostrel::Product
