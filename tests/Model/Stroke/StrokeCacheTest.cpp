#include "Model/Stroke/StrokeFixture.h"

using namespace StrokeTest;

namespace
{
class StrokeCacheTest : public CAudioDocumentTest
{
  protected:
    // A stroke over a new mono file of the given frames (4 bytes per frame once loaded).
    CCommonStroke* NewStroke(int frames, int key)
    {
        const int id = AddFile("f" + std::to_string(key) + ".wav", Sine(frames, 440, 44100), 1, 44100);
        return AddStroke(id, key, 0, frames);
    }
};
} // namespace

TEST_F(StrokeCacheTest, TwoRequestsLoadOnceAndShareOneBuffer)
{
    CCommonStroke* stroke = NewStroke(1000, 60);
    CStrokeCache cache;
    std::unique_ptr<CStrokeProxy> a(cache.GetProxy(stroke));
    std::unique_ptr<CStrokeProxy> b(cache.GetProxy(stroke));
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(1, cache.GetCount());
    EXPECT_EQ(4000, cache.GetUsed());
    EXPECT_EQ(a->GetMemorySize(), b->GetMemorySize());
}

TEST_F(StrokeCacheTest, EvictsTheFirstLoadedEvenWhenItWasUsedLast)
{
    CCommonStroke* first = NewStroke(1000, 60);
    CCommonStroke* second = NewStroke(1000, 61);
    CCommonStroke* third = NewStroke(1000, 62);
    CStrokeCache cache(8000);
    cache.Preload(first);
    cache.Preload(second);
    std::unique_ptr<CStrokeProxy> held(cache.GetProxy(first));
    cache.Preload(third);
    EXPECT_EQ(2, cache.GetCount());
    EXPECT_EQ(8000, cache.GetUsed());
    // The held copy keeps its audio.
    EXPECT_TRUE(held->IsLoaded());
    float v = 0;
    held->SetRawPositions(1);
    held->Seek(0, 500, true, false);
    EXPECT_EQ(0, held->Read(&v, 1));
    // Asking for the first again loads it again and evicts the second.
    cache.Preload(first);
    EXPECT_EQ(2, cache.GetCount());
}

// The cache knows a stroke by its global id: another record with that id (a copy of the stroke, or
// the record that took the place of a removed one) gets the cached proxy, until that entry is
// evicted; then the id loads anew, with the record asked for.
TEST_F(StrokeCacheTest, StrokesAreFoundByTheirGlobalID)
{
    CCommonStroke* first = NewStroke(1000, 60);
    CCommonStroke* second = NewStroke(1000, 61);
    CCommonStroke* third = NewStroke(1000, 62);
    CStrokeCache cache(8000);
    cache.Preload(first);
    const auto twin = std::make_shared<CCommonStroke>(*first);
    std::unique_ptr<CStrokeProxy> cached(cache.GetProxy(twin.get()));
    EXPECT_EQ(first, cached->GetStroke());
    EXPECT_EQ(1, cache.GetCount());

    cache.Preload(second, m_doc->FindAudioFile(second->m_fileID)->GetFullPath());
    cache.Preload(third); // evicts the first
    std::unique_ptr<CStrokeProxy> reloaded(cache.GetProxy(twin.get()));
    EXPECT_EQ(twin.get(), reloaded->GetStroke());
    EXPECT_EQ(2, cache.GetCount()); // the second went
    std::unique_ptr<CStrokeProxy> kept(cache.GetProxy(third));
    EXPECT_EQ(third, kept->GetStroke());
    EXPECT_EQ(2, cache.GetCount());
    std::unique_ptr<CStrokeProxy> second2(cache.GetProxy(second));
    EXPECT_EQ(second, second2->GetStroke());
    EXPECT_TRUE(second2->IsLoaded());
    EXPECT_EQ(2, cache.GetCount());
}

TEST_F(StrokeCacheTest, StrokeLargerThanTheBudgetIsCachedUntilTheNextLoad)
{
    CCommonStroke* big = NewStroke(5000, 60);
    CCommonStroke* small = NewStroke(100, 61);
    CStrokeCache cache(8000);
    std::unique_ptr<CStrokeProxy> proxy(cache.GetProxy(big));
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(1, cache.GetCount());
    EXPECT_EQ(20000, cache.GetUsed());
    cache.Preload(small);
    EXPECT_EQ(1, cache.GetCount());
    EXPECT_EQ(400, cache.GetUsed());
}

TEST_F(StrokeCacheTest, ClearEmptiesTheCache)
{
    CCommonStroke* stroke = NewStroke(1000, 60);
    CStrokeCache cache;
    cache.Preload(stroke);
    cache.Clear();
    EXPECT_EQ(0, cache.GetCount());
    EXPECT_EQ(0, cache.GetUsed());
    std::unique_ptr<CStrokeProxy> proxy(cache.GetProxy(stroke));
    EXPECT_EQ(1, cache.GetCount());
}

TEST_F(StrokeCacheTest, StrokeWhoseFileIsMissingIsCachedWithSizeZero)
{
    CCommonStroke* stroke = NewStroke(1000, 60);
    stroke->m_fileID = 999;
    CStrokeCache cache;
    std::unique_ptr<CStrokeProxy> proxy(cache.GetProxy(stroke));
    EXPECT_FALSE(proxy->IsLoaded());
    EXPECT_EQ(1, cache.GetCount());
    EXPECT_EQ(0, cache.GetUsed());
}

TEST_F(StrokeCacheTest, ProcessCacheIsFilledWhenTheDocumentAddsStrokes)
{
    NewStroke(1000, 60);
    // The whole-file stroke and the stroke on the key.
    EXPECT_EQ(2, CStrokeCache::Get()->GetCount());
    m_doc->Reset(false);
    EXPECT_EQ(0, CStrokeCache::Get()->GetCount());
}
