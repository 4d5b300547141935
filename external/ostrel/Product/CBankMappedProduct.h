#pragma once

#include "FileStream/Convert.h"
#include "Product/CProductBase.h"
#include "Product/detail/ModelRules.h"

#include <initializer_list>
#include <vector>

namespace Ostrel::Product
{
// A model that is its own location converter: its piano files move to the bank its table names,
// and its keyboard range follows the variant chosen.
class CBankMappedProduct : public CProductBase, public Ostrel::FileStream::IConvert
{
  public:
    int GetLowestKey() const override { return m_lowestKey; }
    int GetHighestKey() const override { return m_highestKey; }
    const Ostrel::FileStream::IConvert* GetConverter() const override { return this; }
    [[nodiscard]] int Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location,
                              int32_t& newBank, int32_t& newLocation) const override;

  protected:
    CBankMappedProduct(const wxString& name, const SProductKey& key, const detail::SBankMapping& banks);

    // The range of the variant from the model's list: VariantAccepted, or VariantNotSupported with
    // the range unchanged.
    int SelectKeyRange(std::initializer_list<detail::SKeyRange> ranges, uint32_t variant);

    // The file types the bank table applies to, compared ignoring case.
    std::vector<wxString> m_converterExtensions{"vpno"};

  private:
    detail::SBankMapping m_banks;
    int m_lowestKey = 0;
    int m_highestKey = 0;
};
} // namespace Ostrel::Product
