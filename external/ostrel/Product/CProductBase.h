#pragma once

#include "Product/Categories.h"
#include "Product/ProductKey.h"

#include <cstdint>
#include <map>
#include <memory>

#include <wx/string.h>

namespace Ostrel::FileStream
{
class IConvert;
}

namespace Ostrel::Product
{
struct SPartition;
class CFileType;

// The rules of one instrument model: name, firmware versions, backup naming, categories,
// partitions and keyboard range. Built complete by the model's constructor; afterwards only
// SetVariant changes the key range. GUI thread only.
class CProductBase
{
  public:
    // Partition name → description, compared exactly.
    using CPartitionMap = std::map<wxString, std::unique_ptr<SPartition>>;

    // Results of SetVariant.
    enum EVariantResult : int
    {
        VariantAccepted = 0,
        VariantNotSupported = 5,
    };

    // The key is for the models; the base ignores it.
    CProductBase(const wxString& name, const SProductKey& key);
    CProductBase(const CProductBase&) = delete;
    CProductBase& operator=(const CProductBase&) = delete;
    virtual ~CProductBase();

    virtual wxString GetName() const { return m_name; }
    virtual uint32_t GetMinVersion() const { return m_minVersion; }
    virtual uint32_t GetRecommendedVersion() const { return m_recommendedVersion; }
    virtual uint32_t GetMaxVersion() const { return m_maxVersion; }
    // The description stored under exactly that name; the default description (hidden, no file
    // types) for any other name. Never null.
    virtual SPartition* GetPartition(const wxString& name) const;
    virtual wxString GetBackupExtension() const { return m_backupExtension; }
    virtual wxString GetBackupName() const { return m_backupName; }
    // Chooses the key range of a keyboard variant (compared as 16 bits): VariantAccepted, or
    // VariantNotSupported with the range unchanged. The base accepts everything and changes nothing.
    [[nodiscard]] virtual int SetVariant(uint32_t variant);
    // MIDI notes of the keyboard's ends; 0 and 0 when not known.
    virtual int GetLowestKey() const { return 0; }
    virtual int GetHighestKey() const { return 0; }
    // The location converter for the stream factory; the base gives one that never applies.
    virtual const Ostrel::FileStream::IConvert* GetConverter() const;
    virtual const CCategoryMap& GetCategories() const { return m_categories; }
    // The model has categories and the partition's files carry them.
    virtual bool HasCategories(const SPartition& partition) const;

    // The stored description or null.
    SPartition* FindPartition(const wxString& name) const;
    // Every description, ordered by name.
    const CPartitionMap& GetPartitions() const { return m_partitions; }

  protected:
    // Stores the description under its name; a name already stored keeps its first description.
    void AddPartition(std::unique_ptr<SPartition> partition);
    // Adds the standard name (or the given one); a number already present keeps its name.
    void AddCategory(int number);
    void AddCategory(int number, const wxString& name);
    // Replaces the partition's entry of the type's extension (when the list accepts it; a "*" entry
    // stays) by the given type, appended at the end. False when the partition does not exist.
    bool SetFileTypeRange(const wxString& partitionName, const wxString& extension, int32_t minVersion,
                          int32_t maxVersion, const wxString& label);

    wxString m_name;
    uint32_t m_minVersion = 0;
    uint32_t m_recommendedVersion = 0;
    uint32_t m_maxVersion = NoMaxVersion; // read by nothing
    CPartitionMap m_partitions;
    wxString m_backupExtension; // without dot
    wxString m_backupName;
    CCategoryMap m_categories;
};
} // namespace Ostrel::Product
