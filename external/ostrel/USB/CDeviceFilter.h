#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Ostrel::USB
{
// Which devices a stream may open: a list of product codes and a CPU kind.
class CDeviceFilter
{
  public:
    // In the product list: any product. As the CPU kind: any kind.
    static constexpr int32_t Any = -2;

    CDeviceFilter(int32_t productCode, int32_t cpuKind);
    CDeviceFilter(int32_t cpuKind, std::initializer_list<int32_t> productCodes);
    CDeviceFilter(int32_t cpuKind, const std::vector<int32_t>& productCodes);

    // True when the product code is in the list (or an Any entry comes first while walking it)
    // and the CPU kind is Any or equal.
    bool Matches(int32_t productCode, int32_t cpuKind) const;

    const std::vector<int32_t>& GetProductCodes() const { return m_productCodes; }
    int32_t GetCpuKind() const { return m_cpuKind; }

  private:
    std::vector<int32_t> m_productCodes;
    int32_t m_cpuKind;
};
} // namespace Ostrel::USB
