/*
 * Decides whether a partition takes a file, by extension and then by version. Both list queries go
 * through Matches, so "*" works the same in each; an empty list accepts nothing.
 */
#include "Product/CFileType.h"

namespace Ostrel::Product
{
bool CFileType::Matches(const wxString& extension) const
{
    return IsAny() || m_extension.IsSameAs(extension, false);
}

// Bounds are inclusive: with 400 to 499, version 499 is held and 500 is not. A version of -1 is
// compared as 4294967295, so it fails such a maximum.
bool CFileType::HoldsVersion(int32_t version) const
{
    const auto value = uint32_t(version);
    const bool isAboveMin = m_minVersion == NoBound || value >= uint32_t(m_minVersion);
    const bool isBelowMax = m_maxVersion == NoBound || value <= uint32_t(m_maxVersion);
    return isAboveMin && isBelowMax;
}

int CFileTypeList::CheckType(const wxString& extension) const
{
    for (const auto& type : m_items)
        if (type->Matches(extension))
            return Accepted;
    return TypeNotAccepted;
}

int CFileTypeList::CheckTypeAndVersion(const wxString& extension, int32_t version) const
{
    if (CheckType(extension) != Accepted)
        return TypeNotAccepted;
    // At least one entry matches from here on, so leaving the loop without a return can only mean
    // a version out of range.
    int result = VersionNotAccepted;
    for (const auto& type : m_items)
    {
        if (!type->Matches(extension))
            continue;
        if (type->HoldsVersion(version))
            return Accepted;
    }
    return result;
}

bool CFileTypeList::Remove(const CFileType& type)
{
    for (size_t i = 0; i < m_items.size(); ++i)
    {
        if (m_items[i]->IsSameType(type))
        {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}
} // namespace Ostrel::Product
