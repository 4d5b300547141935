#pragma once

#include <wx/string.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

class CCommonStroke;
class CStrokeProxy;

// One loaded CStrokeProxy per stroke (by m_globalID) for the whole process, handing out copies that
// share its decoded buffer. A byte budget bounds the buffers it holds: when a newly loaded stroke
// takes the total over it, the oldest loaded entries are evicted first (first in, first out by
// loading time, not by use). A copy handed out keeps its audio after its entry is evicted.
// Entries are found by global id through an index, so filling the cache with a project's strokes
// costs in proportion to their number; a stroke's global id does not change while it is cached.
// GUI thread only.
class CStrokeCache
{
  public:
    static constexpr int64_t DefaultBudget = 0x1F400000; // 524,288,000 bytes

    // The process's single cache: made by the main frame before the document and the focus.
    static void Create();
    // Clears and deletes it.
    static void Destroy();
    // Null before Create and after Destroy.
    static CStrokeCache* Get();

    explicit CStrokeCache(int64_t budget = DefaultBudget);
    CStrokeCache(const CStrokeCache&) = delete;
    CStrokeCache& operator=(const CStrokeCache&) = delete;
    ~CStrokeCache();

    // A new copy of the stroke's cached proxy (loading and caching it first when absent), owned by
    // the caller; null for a null stroke.
    CStrokeProxy* GetProxy(CCommonStroke* stroke);
    // Makes sure that a proxy of the stroke is cached.
    void Preload(CCommonStroke* stroke);
    // The same with the full path of the stroke's audio file, as the document would give it.
    void Preload(CCommonStroke* stroke, const wxString& path);
    // Deletes every cached proxy.
    void Clear();

    // Sum of the cached proxies' memory sizes (channels x frames x 4 bytes each).
    int64_t GetUsed() const { return m_used; }
    int64_t GetBudget() const { return m_budget; }
    int GetCount() const { return static_cast<int>(m_proxies.size()); }

  private:
    // `path`: the full path of the stroke's audio file; null looks it up in the document.
    CStrokeProxy* FindOrLoad(CCommonStroke& stroke, const wxString* path = nullptr);
    // Removes the proxy's index entry.
    void Unindex(const CStrokeProxy& proxy);

    std::deque<std::unique_ptr<CStrokeProxy>> m_proxies; // oldest first
    std::unordered_map<int, CStrokeProxy*> m_byGlobalID; // every entry of m_proxies by its global id
    int64_t m_budget;
    int64_t m_used = 0;
};
