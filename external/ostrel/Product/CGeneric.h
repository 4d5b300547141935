#pragma once

#include "Product/CProductBase.h"

namespace Ostrel::Product
{
// Any product code without a model: one partition that takes every file, for every name.
class CGeneric : public CProductBase
{
  public:
    explicit CGeneric(const SProductKey& key);
    SPartition* GetPartition(const wxString& name) const override;
};
} // namespace Ostrel::Product
