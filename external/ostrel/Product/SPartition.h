#pragma once

#include "FileManager/IFormatEntry.h"
#include "Product/CCheck.h"
#include "Product/CFileType.h"

#include <cstdint>
#include <vector>

#include <wx/string.h>

namespace Ostrel::Product
{
// The kinds of sound a program of a partition refers to, at most four slots. A slot names a
// dependency ("Piano", or "Piano/SampLib" with its target partitions) and a slot name ("Slot A", or
// empty); both names are kept once in their lists and slots refer to them by index.
struct SDependencySlots
{
    static constexpr int MaxSlots = 4;

    struct SSlot
    {
        int nameIndex = -1;
        int slotIndex = -1;
        std::vector<wxString> targets; // partitions a dependency may point into; empty: the named one
    };

    // False (nothing added) when all four slots are taken.
    bool Add(const wxString& name, const wxString& slotName, const std::vector<wxString>& targets = {});
    // The slot's name, and when slot names are used a blank and its slot name ("Piano Slot A").
    wxString GetDisplayText(int slot) const;

    int m_count = 0;
    bool m_usesSlotNames = false;
    std::vector<wxString> m_names;
    std::vector<wxString> m_slotNames;
    SSlot m_slots[MaxSlots];
};

// The rules of one partition of a model, looked up by the name the instrument reports. The flags
// tell the rest of the program how to treat the partition. A description is built by its model's
// constructor, owned by the product and dies with it.
struct SPartition : public Ostrel::FileManager::IFormatEntry
{
    // Results of CheckFile and CheckFileType: the file status codes of the transfer file item.
    enum EFileResult : int
    {
        FileAccepted = 0,
        FileVersionNotSupported = 3,
        FileTypeNotSupported = 4,
        FileCheckError = 5,
    };
    static constexpr int SortColumnCount = 6;

    explicit SPartition(const wxString& name);
    SPartition(const SPartition&) = delete;
    SPartition& operator=(const SPartition&) = delete;
    ~SPartition() override;

    // The location number counted from 1 ("%d" of number + 1), or from 0 with m_zeroBased.
    wxString FormatLocation(int location) const override;
    // File-dialog filter "<display name> files (<patterns>)|<patterns>", patterns "*.ext" joined by ";".
    wxString GetFileFilter() const;
    // FileAccepted or FileTypeNotSupported.
    [[nodiscard]] int CheckFileType(const wxString& extension) const;
    // FileAccepted, FileVersionNotSupported or FileTypeNotSupported.
    [[nodiscard]] int CheckFile(const wxString& extension, int32_t version) const;

    wxString m_name;        // as the instrument reports it; key of the product's partition map
    wxString m_displayName; // for messages and file dialogs
    CFileTypeList m_fileTypes;
    CCheckList m_checks;
    bool m_zeroBased = false;                  // location texts count from 0
    bool m_backup = false;                     // belongs in backup archives
    bool m_hidden = true;                      // no partition panel; export and replace skip it
    bool m_fourLocations = false;              // program files with info value 4 occupy four consecutive locations
    bool m_hasSortOrder = false;               // m_sortOrder is given to the partition panel
    int32_t m_sortOrder[SortColumnCount] = {}; // custom bank order of the file lists
    bool m_bankRestricted = false;             // files are bound to banks
    bool m_showDates = true;                   // the file lists show dates
    bool m_categorized = true;                 // files carry categories
    bool m_showVersions = true;                // the file lists show versions
    bool m_bundles = false;                    // program bundles can be made from and sent to it
    wxString m_bundleExtension;                // "vm2pb"; empty without bundles
    wxString m_bundleName;                     // "Program Bundle"
    bool m_soundPartition = false;             // holds sounds that programs of other partitions use
    bool m_settingsPartition = false;
    bool m_keepsFileDates = false; // unchanged files can be recognised by name and date
    SDependencySlots m_dependencySlots;
    int32_t m_programVersion = 0; // current program file version; 0 without programs to convert

  protected:
    void AddCheck(std::unique_ptr<CCheck> check) { m_checks.Append(std::move(check)); }
};

// A raw view of the instrument's file system: every type, counted from 0.
struct SPartitionNative : public SPartition
{
    explicit SPartitionNative(const wxString& name);
};

// Flash storage: one type, with the file-status check.
struct SPartitionFlash : public SPartition
{
    SPartitionFlash(const wxString& name, const CFileType& type);
};

// Factory content in flash: the partition must not be empty.
struct SPartitionROMFlash : public SPartitionFlash
{
    SPartitionROMFlash(const wxString& name, const CFileType& type);
};

// User data in the instrument's memory, shown and backed up.
struct SPartitionUserE2P : public SPartition
{
    SPartitionUserE2P(const wxString& name, const CFileType& type);
};

// Hidden data in the instrument's memory, backed up.
struct SPartitionHiddenE2P : public SPartition
{
    SPartitionHiddenE2P(const wxString& name, const CFileType& type);
};

struct SPartitionSettings : public SPartitionHiddenE2P
{
    SPartitionSettings(const wxString& name, const CFileType& type);
};

// "Piano": piano sounds bound to banks.
struct SPartitionPiano : public SPartitionFlash
{
    explicit SPartitionPiano(const CFileType& type);
};

// "Samp Lib": sample-library sounds.
struct SPartitionSampLib : public SPartitionFlash
{
    explicit SPartitionSampLib(const CFileType& type);
};

// "Piano Pedal": pedal sounds.
struct SPartitionPedal : public SPartitionROMFlash
{
    explicit SPartitionPedal(const CFileType& type);
};

// The description handed out for every partition name a product does not know: hidden, no file
// types, no checks. Lives from start-up to exit.
SPartition& GetDefaultPartition();
} // namespace Ostrel::Product
