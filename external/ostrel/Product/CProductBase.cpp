/*
 * Implements the shared store behind the instrument models: derived constructors fill the
 * partition and category maps through the protected Add methods, and the public getters read them.
 * FindPartition is the single lookup; GetPartition and SetFileTypeRange both go through it and
 * differ in how they treat a missing name.
 */
#include "Product/CProductBase.h"

#include "FileStream/Convert.h"
#include "Product/SPartition.h"

namespace Ostrel::Product
{
CProductBase::CProductBase(const wxString& name, const SProductKey&) : m_name(name) {}

CProductBase::~CProductBase() = default;

SPartition* CProductBase::GetPartition(const wxString& name) const
{
    if (SPartition* partition = FindPartition(name))
        return partition;
    // The fallback hides that the name was unknown; code that must tell the two cases apart calls
    // FindPartition, which gives null.
    return &GetDefaultPartition();
}

int CProductBase::SetVariant(uint32_t)
{
    return VariantAccepted;
}

const Ostrel::FileStream::IConvert* CProductBase::GetConverter() const
{
    static const Ostrel::FileStream::CConvert neverApplies;
    return &neverApplies;
}

bool CProductBase::HasCategories(const SPartition& partition) const
{
    return !GetCategories().empty() && partition.m_categorized;
}

SPartition* CProductBase::FindPartition(const wxString& name) const
{
    const auto it = m_partitions.find(name);
    return it == m_partitions.end() ? nullptr : it->second.get();
}

void CProductBase::AddPartition(std::unique_ptr<SPartition> partition)
{
    if (!partition)
        return;
    // The key is copied first because the same call moves the pointer away. When the name is
    // already stored, the new description is discarded.
    const wxString name = partition->m_name;
    m_partitions.emplace(name, std::move(partition));
}

void CProductBase::AddCategory(int number)
{
    m_categories.emplace(number, GetCategoryName(number));
}

void CProductBase::AddCategory(int number, const wxString& name)
{
    m_categories.emplace(number, name);
}

bool CProductBase::SetFileTypeRange(const wxString& partitionName, const wxString& extension, int32_t minVersion,
                                    int32_t maxVersion, const wxString& label)
{
    SPartition* partition = FindPartition(partitionName);
    if (!partition)
        return false;
    // Add only appends, so the old entry must go first or its version range would stay in the list
    // beside the new one.
    if (partition->m_fileTypes.CheckType(extension) == CFileTypeList::Accepted)
        partition->m_fileTypes.Remove(CFileType(extension));
    partition->m_fileTypes.Add(CFileType(extension, label, minVersion, maxVersion));
    return true;
}
} // namespace Ostrel::Product
