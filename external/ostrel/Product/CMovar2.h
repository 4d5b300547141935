#pragma once

#include "Product/CBankMappedProduct.h"

namespace Ostrel::Product
{
// Movar 2 (product code 33). With file-transfer protocol 7 or later it has a pedal partition,
// program versions, bundles and dependency slots.
class CMovar2 : public CBankMappedProduct
{
  public:
    explicit CMovar2(const SProductKey& key);

    [[nodiscard]] int SetVariant(uint32_t variant) override;
};
} // namespace Ostrel::Product
