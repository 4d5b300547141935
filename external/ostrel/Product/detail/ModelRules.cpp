/*
 * Looks up model rules in small tables: the instrument bank for a file's bank, and the key range
 * for a keyboard variant. Outputs are written only on success.
 */
#include "Product/detail/ModelRules.h"

#include "FileStream/Convert.h"
#include "Product/CProductBase.h"

namespace Ostrel::Product::detail
{
int ConvertByBankMapping(std::span<const wxString> fileTypes, const SBankMapping& mapping, const wxString& typeTag,
                         int containerKind, int32_t bank, int32_t location, int32_t& newBank, int32_t& newLocation)
{
    bool isListed = false;
    for (const wxString& type : fileTypes)
        isListed = isListed || typeTag.IsSameAs(type, false);
    const bool isContainer =
        containerKind == Ostrel::FileStream::ContainerBIN || containerKind == Ostrel::FileStream::ContainerVMP;
    if (!isListed || !isContainer)
        return 1;
    // The range test guards the table index, so a bank outside 0 to 7 gets m_other just like an
    // unlisted one. With MovarBanks, bank 3 gives 1 and bank 0 gives 5.
    const bool isInTable = bank >= 0 && bank < 8 && mapping.m_banks[bank] != SBankMapping::BankOther;
    newBank = isInTable ? mapping.m_banks[bank] : mapping.m_other;
    newLocation = location;
    return 0;
}

int ApplyVariant(std::initializer_list<SKeyRange> ranges, uint32_t variant, int& lowestKey, int& highestKey)
{
    // Drops the upper 16 bits, so 0x10002 matches variant 2.
    const auto shortVariant = uint16_t(variant);
    for (const SKeyRange& range : ranges)
    {
        if (range.m_variant == shortVariant)
        {
            lowestKey = range.m_lowestKey;
            highestKey = range.m_highestKey;
            return CProductBase::VariantAccepted;
        }
    }
    return CProductBase::VariantNotSupported;
}
} // namespace Ostrel::Product::detail
