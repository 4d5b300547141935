#pragma once

#include "FileStream/Convert.h"
#include "Product/CProductBase.h"

namespace Ostrel::Product
{
// Lumeo 4 (product code 35) in its three keyboard variants; variant 1 is the D model.
class CLumeo4 : public CProductBase, public Ostrel::FileStream::IConvert
{
public:
    explicit CLumeo4(const SProductKey& key);

    int SetVariant(uint32_t variant) override;
    int GetLowestKey() const override { return m_lowestKey; }
    int GetHighestKey() const override { return m_highestKey; }
    const Ostrel::FileStream::IConvert* GetConverter() const override { return this; }
    int Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location, int32_t& newBank,
                int32_t& newLocation) const override;

private:
    wxString m_converterExtension = "vpno";
    int m_lowestKey = 0;
    int m_highestKey = 0;
};
} // namespace Ostrel::Product
