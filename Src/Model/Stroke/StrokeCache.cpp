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

CStrokeProxy* CStrokeCache::FindOrLoad(CCommonStroke& stroke, const wxString* path)
{
    // At most one entry has a given id: an entry is added only when none was found.
    if (const auto found = m_byGlobalID.find(stroke.m_globalID);
        found != m_byGlobalID.end() && found->second->GetGlobalID() == stroke.m_globalID)
        return found->second;
    auto proxy = path ? std::make_unique<CStrokeProxy>(&stroke, *path) : std::make_unique<CStrokeProxy>(&stroke);
    m_used += proxy->GetMemorySize();
    // The new proxy is not in the list yet, so it is never evicted here, even when it alone exceeds
    // the budget.
    while (m_used > m_budget && !m_proxies.empty())
    {
        m_used -= m_proxies.front()->GetMemorySize();
        Unindex(*m_proxies.front());
        m_proxies.pop_front();
    }
    m_byGlobalID[proxy->GetGlobalID()] = proxy.get();
    m_proxies.push_back(std::move(proxy));
    return m_proxies.back().get();
}

void CStrokeCache::Unindex(const CStrokeProxy& proxy)
{
    if (const auto entry = m_byGlobalID.find(proxy.GetGlobalID());
        entry != m_byGlobalID.end() && entry->second == &proxy)
    {
        m_byGlobalID.erase(entry);
        return;
    }
    // Its stroke's id changed after it was cached: the entry is under the old id.
    for (auto entry = m_byGlobalID.begin(); entry != m_byGlobalID.end(); ++entry)
        if (entry->second == &proxy)
        {
            m_byGlobalID.erase(entry);
            return;
        }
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

void CStrokeCache::Preload(CCommonStroke* stroke, const wxString& path)
{
    if (stroke)
        FindOrLoad(*stroke, &path);
}

void CStrokeCache::Clear()
{
    m_byGlobalID.clear();
    m_proxies.clear();
    m_used = 0;
}
