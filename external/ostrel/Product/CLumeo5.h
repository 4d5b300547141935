/*
 * Declares a bank-mapped model whose keyboard range is chosen through SetVariant after
 * construction.
 */
#pragma once

#include "Product/CBankMappedProduct.h"

namespace Ostrel::Product
{
// Lumeo 5 (product code 39).
class CLumeo5 : public CBankMappedProduct
{
  public:
    explicit CLumeo5(const SProductKey& key);

    [[nodiscard]] int SetVariant(uint32_t variant) override;
};
} // namespace Ostrel::Product
