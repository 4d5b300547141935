/*
 * Declares three sibling models whose rules are filled in by their constructors; CTarsi2 and
 * CTarsi3 add their own choice of key range, while CTarsi keeps the SetVariant it inherits.
 */
#pragma once

#include "Product/CBankMappedProduct.h"

namespace Ostrel::Product
{
// Tarsi (product code 32).
class CTarsi : public CBankMappedProduct
{
  public:
    explicit CTarsi(const SProductKey& key);
};

// Tarsi 2 (product code 34).
class CTarsi2 : public CBankMappedProduct
{
  public:
    explicit CTarsi2(const SProductKey& key);

    [[nodiscard]] int SetVariant(uint32_t variant) override;
};

// Tarsi 3 (product code 40).
class CTarsi3 : public CBankMappedProduct
{
  public:
    explicit CTarsi3(const SProductKey& key);

    [[nodiscard]] int SetVariant(uint32_t variant) override;
};
} // namespace Ostrel::Product
