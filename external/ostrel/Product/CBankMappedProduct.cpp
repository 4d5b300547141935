/*
 * Joins a model's bank table and keyboard range to the shared rules: both methods hand this
 * object's own fields to a helper in detail. Derived constructors supply the table and may replace
 * the extension list; both keys stay 0 until SelectKeyRange accepts a variant.
 */
#include "Product/CBankMappedProduct.h"

namespace Ostrel::Product
{
CBankMappedProduct::CBankMappedProduct(const wxString& name, const SProductKey& key, const detail::SBankMapping& banks)
    : CProductBase(name, key), m_banks(banks)
{
}

int CBankMappedProduct::Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location,
                                int32_t& newBank, int32_t& newLocation) const
{
    return detail::ConvertByBankMapping(m_converterExtensions, m_banks, typeTag, containerKind, bank, location, newBank,
                                        newLocation);
}

int CBankMappedProduct::SelectKeyRange(std::initializer_list<detail::SKeyRange> ranges, uint32_t variant)
{
    return detail::ApplyVariant(ranges, variant, m_lowestKey, m_highestKey);
}
} // namespace Ostrel::Product
