#include "Model/Stroke/StrokeCache.h"

#include "Model/CommonStroke.h"
#include "Model/Stroke/StrokeProxy.h"

namespace
{
CStrokeCache* g_cache = nullptr;
}

void CStrokeCache::Create()
{
    if (!g_cache)
        g_cache = new CStrokeCache();
}

void CStrokeCache::Destroy()
{
    delete g_cache;
    g_cache = nullptr;
}

CStrokeCache* CStrokeCache::Get()
{
    return g_cache;
}

CStrokeCache::CStrokeCache(int64_t budget) : m_budget(budget) {}

CStrokeCache::~CStrokeCache()
{
    Clear();
}

CStrokeProxy* CStrokeCache::FindOrLoad(CCommonStroke& stroke)
{
    for (auto it = m_proxies.rbegin(); it != m_proxies.rend(); ++it)
        if ((*it)->GetGlobalID() == stroke.m_globalID)
            return it->get();
    auto proxy = std::make_unique<CStrokeProxy>(&stroke);
    m_used += proxy->GetMemorySize();
    // The new proxy is not in the list yet, so it is never evicted here, even when it alone exceeds
    // the budget.
    while (m_used > m_budget && !m_proxies.empty())
    {
        m_used -= m_proxies.front()->GetMemorySize();
        m_proxies.pop_front();
    }
    m_proxies.push_back(std::move(proxy));
    return m_proxies.back().get();
}

CStrokeProxy* CStrokeCache::GetProxy(CCommonStroke* stroke)
{
    return stroke ? new CStrokeProxy(*FindOrLoad(*stroke)) : nullptr;
}

void CStrokeCache::Preload(CCommonStroke* stroke)
{
    if (stroke)
        FindOrLoad(*stroke);
}

void CStrokeCache::Clear()
{
    m_proxies.clear();
    m_used = 0;
}
