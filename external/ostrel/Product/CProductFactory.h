#pragma once

#include "Product/ProductKey.h"

#include <cstdint>
#include <memory>

namespace Ostrel::Product
{
class CProductBase;

// The process-wide holder of the connected instrument's rules. It creates the model class from the
// product code and firmware version the instrument reports, and temporary rules objects for display.
// Until an instrument is recognised, and after one was refused, the current product is the plain
// "Generic" product (no partitions, no categories, key range 0 to 0). GUI thread only.
class CProductFactory
{
  public:
    // Results of Create and SetProduct.
    enum EResult : int
    {
        ProductOk = 0,
        ProductNotSupported = 1, // a code without a model, or a Lumeo 4 variant other than 1 to 3
        VersionNotSupported = 2, // firmware below every candidate model of the code
    };

    CProductFactory() = delete;

    // A new rules object for the key; `out` is null on failure.
    [[nodiscard]] static int Create(const SProductKey& key, std::unique_ptr<CProductBase>& out);
    // Replaces the current product by one created for the key; the key's code is remembered also
    // on failure, and the current product falls back to "Generic".
    [[nodiscard]] static int SetProduct(const SProductKey& key);
    // The current product; never null. The pointer stays valid until the next SetProduct.
    static CProductBase* GetProduct();
    // Product code of the last key given to SetProduct; 0 before the first.
    static uint32_t GetProductType();
    // The bank rules of the download and move checks are skipped (never set).
    static bool IsBankCheckDisabled();
    // Minimum and recommended firmware versions to show for a product code: 0, or the error of Create.
    static int GetVersionRange(uint32_t code, uint32_t& minVersion, uint32_t& recommendedVersion);
    static bool IsVersionRangeKnown(uint32_t code, uint32_t& minVersion, uint32_t& recommendedVersion);
    // The newest model of the code, for naming it; null for a code without a model.
    static std::unique_ptr<CProductBase> CreateForDisplay(uint32_t code);
};
} // namespace Ostrel::Product
