#pragma once

#include "Product/CListBase.h"

#include <cstdint>
#include <memory>

#include <wx/string.h>

namespace Ostrel::Product
{
// One file type a partition accepts, with the file versions it accepts.
class CFileType
{
  public:
    // Accepts every file type.
    static constexpr const char* AnyExtension = "*";
    // A bound of -1 is no bound.
    static constexpr int32_t NoBound = -1;

    // A type built from an extension alone accepts every version. Implicit, so that a kind can be
    // given just "vpno".
    CFileType(const wxString& extension) : m_extension(extension) {}
    CFileType(const char* extension) : m_extension(extension) {}
    CFileType(const wxString& extension, const wxString& label, int32_t minVersion, int32_t maxVersion)
        : m_extension(extension), m_label(label), m_minVersion(minVersion), m_maxVersion(maxVersion)
    {
    }

    std::unique_ptr<CFileType> Clone() const { return std::make_unique<CFileType>(*this); }

    bool IsAny() const { return m_extension == AnyExtension; }
    // Equal extensions, ignoring case.
    bool IsSameType(const CFileType& other) const { return m_extension.IsSameAs(other.m_extension, false); }
    // "*" or the same extension ignoring case.
    bool Matches(const wxString& extension) const;
    // Both bounds compared unsigned, as the instrument stores versions.
    bool HoldsVersion(int32_t version) const;

    wxString m_extension; // without dot ("vpno"); "*" accepts every type
    wxString m_label;     // names the accepted versions ("4.x or 5.x"); empty without a range
    int32_t m_minVersion = NoBound;
    int32_t m_maxVersion = NoBound;
};

// The accepted file types of a partition, in order.
class CFileTypeList : public CListBase<CFileType>
{
  public:
    enum ETypeResult : int
    {
        Accepted = 0,
        TypeNotAccepted = 1,
        VersionNotAccepted = 2,
    };

    void Add(const CFileType& type) { Append(type.Clone()); }
    // Accepted when an entry is "*" or has the extension (ignoring case), else TypeNotAccepted.
    [[nodiscard]] int CheckType(const wxString& extension) const;
    // TypeNotAccepted, or Accepted when a matching entry's range holds the version, else
    // VersionNotAccepted (a later matching entry can still accept it).
    [[nodiscard]] int CheckTypeAndVersion(const wxString& extension, int32_t version) const;
    // Deletes the first entry of the same type (never a "*" entry by a named type); false when none.
    bool Remove(const CFileType& type);
};
} // namespace Ostrel::Product
