#pragma once

#include "Product/CProductBase.h"

namespace Ostrel::Product
{
// The organ models: categories exist, but no partition shows them.
class CZ7 : public CProductBase
{
  public:
    explicit CZ7(const SProductKey& key);
    bool HasCategories(const SPartition& partition) const override;
};

class CZ7D : public CProductBase
{
  public:
    explicit CZ7D(const SProductKey& key);
    bool HasCategories(const SPartition& partition) const override;
};
} // namespace Ostrel::Product
