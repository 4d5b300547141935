#pragma once

#include "Product/CBankMappedProduct.h"

namespace Ostrel::Product
{
// The Lumeo 3 family (product code 7); the generations differ in the piano file versions they accept.
class CLumeo3Base : public CBankMappedProduct
{
  public:
    [[nodiscard]] int SetVariant(uint32_t variant) override;

  protected:
    explicit CLumeo3Base(const SProductKey& key);
};

// Firmware 1.00 to 2.49.
class CLumeo3_PreVPNOv5 : public CLumeo3Base
{
  public:
    explicit CLumeo3_PreVPNOv5(const SProductKey& key);
};

// Firmware 2.50 and later.
class CLumeo3 : public CLumeo3Base
{
  public:
    explicit CLumeo3(const SProductKey& key);
};

// Lumeo 3 RT (product code 11).
class CLumeo3RT : public CBankMappedProduct
{
  public:
    explicit CLumeo3RT(const SProductKey& key);

    [[nodiscard]] int SetVariant(uint32_t variant) override;
};
} // namespace Ostrel::Product
