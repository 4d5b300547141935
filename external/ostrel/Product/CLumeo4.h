#pragma once

#include "Product/CBankMappedProduct.h"

namespace Ostrel::Product
{
// Lumeo 4 (product code 35) in its three keyboard variants; variant 1 is the D model.
class CLumeo4 : public CBankMappedProduct
{
  public:
    explicit CLumeo4(const SProductKey& key);

    [[nodiscard]] int SetVariant(uint32_t variant) override;
};
} // namespace Ostrel::Product
