#include "Product/detail/FactoryNames.h"

namespace Ostrel::Product::detail
{
// The program ships no factory name data: the names of factory sounds are learned from the
// instrument's own partitions (and kept in the name cache), and until then they show as unknown.
SFactoryNames GetFactoryPianoNames()
{
    return {nullptr, 0};
}

SFactoryNames GetFactorySampLibNames()
{
    return {nullptr, 0};
}
} // namespace Ostrel::Product::detail
