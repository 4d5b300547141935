#pragma once

#include "Product/CBankMappedProduct.h"

namespace Ostrel::Product
{
// The Movar and Movar XT family (product codes 3 and 8). The generations differ in the piano file
// versions they accept and whether a program occupies four piano locations.
class CMovarBase : public CBankMappedProduct
{
  protected:
    explicit CMovarBase(const SProductKey& key);
    // Clears the four-locations flag of "Piano".
    void SetSingleLocationPrograms();
};

// Firmware 3.12 to 3.99: no "vpno" piano files yet.
class CMovarPreV400 : public CMovarBase
{
  public:
    explicit CMovarPreV400(const SProductKey& key);
};

// Firmware 4.00 to 4.99.
class CMovar_PreVPNOv5 : public CMovarBase
{
  public:
    explicit CMovar_PreVPNOv5(const SProductKey& key);
};

// Firmware 5.00 and later.
class CMovar : public CMovarBase
{
  public:
    explicit CMovar(const SProductKey& key);
};

// Firmware 4.00 to 5.49.
class CMovarXT_PreVPNOv5 : public CMovarBase
{
  public:
    explicit CMovarXT_PreVPNOv5(const SProductKey& key);
};

// Firmware 5.50 and later.
class CMovarXT : public CMovarBase
{
  public:
    explicit CMovarXT(const SProductKey& key);
};
} // namespace Ostrel::Product
