/*
 * Tests a device against a list of accepted product codes and one CPU kind.
 */
#include "USB/CDeviceFilter.h"

namespace Ostrel::USB
{
// The product code comes first here, but the CPU kind comes first in the list constructors.
CDeviceFilter::CDeviceFilter(int32_t productCode, int32_t cpuKind) : m_productCodes{productCode}, m_cpuKind(cpuKind) {}

CDeviceFilter::CDeviceFilter(int32_t cpuKind, std::initializer_list<int32_t> productCodes)
    : m_productCodes(productCodes), m_cpuKind(cpuKind)
{
}

CDeviceFilter::CDeviceFilter(int32_t cpuKind, const std::vector<int32_t>& productCodes)
    : m_productCodes(productCodes), m_cpuKind(cpuKind)
{
}

// Both parts must agree; an empty product list matches nothing.
bool CDeviceFilter::Matches(int32_t productCode, int32_t cpuKind) const
{
    bool isProductAccepted = false;
    for (int32_t code : m_productCodes)
    {
        if (code == Any || code == productCode)
        {
            isProductAccepted = true;
            break;
        }
    }
    return isProductAccepted && (m_cpuKind == Any || m_cpuKind == cpuKind);
}
} // namespace Ostrel::USB
