/*
 * Turns the code and firmware version an instrument reports into a rules object, and keeps the
 * current one in a process-wide state. Create does the choosing; SetProduct stores its result,
 * while CreateForDisplay and GetVersionRange build temporary objects that leave the current
 * product alone. Codes with several firmware generations go through RunCascade, which tries model
 * classes in the order listed. GetProduct falls back to a static plain product whenever the state
 * holds none.
 */
#include "Product/CProductFactory.h"

#include "Product/CBrisca.h"
#include "Product/CGeneric.h"
#include "Product/CLumeo3.h"
#include "Product/CLumeo4.h"
#include "Product/CLumeo5.h"
#include "Product/CMovar.h"
#include "Product/CMovar2.h"
#include "Product/CProductBase.h"
#include "Product/CTarsi.h"
#include "Product/CZ7.h"

#include <functional>
#include <initializer_list>

namespace Ostrel::Product
{
namespace
{
// Product codes as the instruments report them.
enum EProductCode : uint32_t
{
    CodeMovar = 3,
    CodeBrisca = 5,
    CodeLumeo3 = 7,
    CodeMovarXT = 8,
    CodeZ7 = 9,
    CodeLumeo3RT = 11,
    CodeZ7D = 12,
    CodeTarsi = 32,
    CodeMovar2 = 33,
    CodeTarsi2 = 34,
    CodeLumeo4 = 35,
    CodeLumeo5 = 39,
    CodeTarsi3 = 40,
};

// Development firmware reports version 1, build 1 and is taken by the newest class of a cascade.
constexpr uint32_t DevelopmentVersion = 1;
constexpr uint32_t DevelopmentBuild = 1;

// The code is kept apart from the product because it outlives a refusal: after a failed SetProduct
// the pointer is null but the code is still that of the refused key.
struct SFactoryState
{
    std::unique_ptr<CProductBase> m_product;
    uint32_t m_productCode = 0;
    // Codes without a model give the generic model instead of being refused; nothing sets it.
    const bool m_allowGeneric = false;
    const bool m_bankCheckDisabled = false;
};

SFactoryState& State()
{
    // A function-local static is built on first use, so the state does not depend on the
    // initialisation order of other files.
    static SFactoryState state;
    return state;
}

// The product of the start-up, and of the time after a refused instrument.
CProductBase& StartupProduct()
{
    static CProductBase generic("Generic", SProductKey{});
    return generic;
}

using CMaker = std::function<std::unique_ptr<CProductBase>(const SProductKey&)>;

// Wraps the constructor in a function so that a cascade can list its classes without building
// them; an older model is constructed only after the newer ones were passed over.
template <class T> CMaker Make()
{
    return [](const SProductKey& key) { return std::unique_ptr<CProductBase>(std::make_unique<T>(key)); };
}

// Candidates from the newest to the oldest: the first whose minimum the firmware reaches wins.
int RunCascade(const SProductKey& key, std::initializer_list<CMaker> candidates, std::unique_ptr<CProductBase>& out)
{
    bool isFirst = true;
    for (const CMaker& make : candidates)
    {
        // The minimum version is set by the model's constructor, so a candidate has to be built
        // before it can be tested; a rejected one is destroyed at the end of the pass.
        std::unique_ptr<CProductBase> candidate = make(key);
        const bool isDevelopment = key.osVersion == DevelopmentVersion && key.build == DevelopmentBuild;
        // For CTarsi2, the single candidate of its code with minimum 100, version 100 is accepted,
        // version 1 build 1 is accepted as development firmware, and version 1 build 2 is refused.
        // The isFirst test keeps development firmware from needing any minimum, but only for the
        // head of the list.
        if ((isFirst && isDevelopment) || key.osVersion >= candidate->GetMinVersion())
        {
            out = std::move(candidate);
            return CProductFactory::ProductOk;
        }
        isFirst = false;
    }
    out.reset();
    return CProductFactory::VersionNotSupported;
}

SProductKey DisplayKey(uint32_t code)
{
    // The Lumeo 4 exists only in variants 1 to 3.
    return SProductKey{code, NoMaxVersion, NoMaxVersion, 0, code == CodeLumeo4 ? 1u : 0u};
}

template <class T> uint32_t ReadVersion(uint32_t (CProductBase::*get)() const, uint32_t code)
{
    // Builds the named class directly instead of through Create, because a cascade run with a
    // display key would not reach the older classes. The getter is virtual, so an override in T is
    // respected.
    const T product(SProductKey{code, UnknownVersion, UnknownVersion, 0, 0});
    return (product.*get)();
}
} // namespace

int CProductFactory::Create(const SProductKey& key, std::unique_ptr<CProductBase>& out)
{
    out.reset();
    // Only the codes passed to RunCascade have their firmware compared with a minimum here; the
    // other models are built whatever version the key carries.
    switch (key.code)
    {
    case CodeMovar:
        return RunCascade(key, {Make<CMovar>(), Make<CMovar_PreVPNOv5>(), Make<CMovarPreV400>()}, out);
    case CodeBrisca:
        out = std::make_unique<CBrisca>(key);
        return ProductOk;
    case CodeLumeo3:
        return RunCascade(key, {Make<CLumeo3>(), Make<CLumeo3_PreVPNOv5>()}, out);
    case CodeMovarXT:
        return RunCascade(key, {Make<CMovarXT>(), Make<CMovarXT_PreVPNOv5>()}, out);
    case CodeZ7:
        out = std::make_unique<CZ7>(key);
        return ProductOk;
    case CodeLumeo3RT:
        out = std::make_unique<CLumeo3RT>(key);
        return ProductOk;
    case CodeZ7D:
        out = std::make_unique<CZ7D>(key);
        return ProductOk;
    case CodeTarsi:
        out = std::make_unique<CTarsi>(key);
        return ProductOk;
    case CodeMovar2:
        out = std::make_unique<CMovar2>(key);
        return ProductOk;
    case CodeTarsi2:
        return RunCascade(key, {Make<CTarsi2>()}, out);
    case CodeLumeo4:
        // The variant is tested before construction, and out is still null from the reset above
        // when the key is refused.
        if (key.variant < 1 || key.variant > 3)
            return ProductNotSupported;
        out = std::make_unique<CLumeo4>(key);
        return ProductOk;
    case CodeLumeo5:
        out = std::make_unique<CLumeo5>(key);
        return ProductOk;
    case CodeTarsi3:
        out = std::make_unique<CTarsi3>(key);
        return ProductOk;
    default:
        if (!State().m_allowGeneric)
            return ProductNotSupported;
        out = std::make_unique<CGeneric>(key);
        return ProductOk;
    }
}

int CProductFactory::SetProduct(const SProductKey& key)
{
    SFactoryState& state = State();
    // The old product is destroyed before the new one is tried, so pointers from an earlier
    // GetProduct are invalid even when this call fails.
    state.m_product.reset();
    state.m_productCode = key.code;
    return Create(key, state.m_product);
}

CProductBase* CProductFactory::GetProduct()
{
    CProductBase* product = State().m_product.get();
    return product ? product : &StartupProduct();
}

uint32_t CProductFactory::GetProductType()
{
    return State().m_productCode;
}

bool CProductFactory::IsBankCheckDisabled()
{
    return State().m_bankCheckDisabled;
}

int CProductFactory::GetVersionRange(uint32_t code, uint32_t& minVersion, uint32_t& recommendedVersion)
{
    // For codes with several classes the lowest accepted firmware belongs to the last class of the
    // cascade and the recommended one to the first, so the two numbers come from different
    // objects. A class added at either end of a cascade in Create must be reflected here.
    switch (code)
    {
    case CodeMovar:
        minVersion = ReadVersion<CMovarPreV400>(&CProductBase::GetMinVersion, code);
        recommendedVersion = ReadVersion<CMovar>(&CProductBase::GetRecommendedVersion, code);
        return ProductOk;
    case CodeMovarXT:
        minVersion = ReadVersion<CMovarXT_PreVPNOv5>(&CProductBase::GetMinVersion, code);
        recommendedVersion = ReadVersion<CMovarXT>(&CProductBase::GetRecommendedVersion, code);
        return ProductOk;
    case CodeLumeo3:
        minVersion = ReadVersion<CLumeo3_PreVPNOv5>(&CProductBase::GetMinVersion, code);
        recommendedVersion = ReadVersion<CLumeo3>(&CProductBase::GetRecommendedVersion, code);
        return ProductOk;
    default:
        break;
    }
    std::unique_ptr<CProductBase> product;
    // ProductOk is 0, so a nonzero result is an error; both output values are then left as the
    // caller had them. For code 40 the call succeeds and gives 1 and 100, as set by CTarsi3.
    if (const int result = Create(DisplayKey(code), product))
        return result;
    minVersion = product->GetMinVersion();
    recommendedVersion = product->GetRecommendedVersion();
    return ProductOk;
}

bool CProductFactory::IsVersionRangeKnown(uint32_t code, uint32_t& minVersion, uint32_t& recommendedVersion)
{
    return GetVersionRange(code, minVersion, recommendedVersion) == ProductOk;
}

std::unique_ptr<CProductBase> CProductFactory::CreateForDisplay(uint32_t code)
{
    std::unique_ptr<CProductBase> product;
    static_cast<void>(Create(DisplayKey(code), product)); // a code without a model leaves it null
    return product;
}
} // namespace Ostrel::Product
