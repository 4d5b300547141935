// The play cursor's hand-over: the audio thread only stores the position, the GUI thread passes it on.
#include "Views/PlayCursorRelay.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Stands in for the real graph and keeps each call in order, so a test can check how many
// positions arrived as well as their values.
class CGraph : public IPlayCursor
{
  public:
    void SetPlayPosition(double position, bool playing) override { positions.push_back({position, playing}); }
    void ShowPlayCursor(bool show) override { shown.push_back(show); }
    std::vector<std::pair<double, bool>> positions;
    std::vector<bool> shown;
};
} // namespace

TEST(PlayCursorRelayTest, AudioThreadStoresAndTheGuiThreadDeliversTheLatestPosition)
{
    CPlayCursorRelay relay;
    CGraph graph;
    relay.SetGraph(&graph);
    EXPECT_FALSE(relay.Deliver()) << "nothing stored yet";
    std::thread audio(
        [&]
        {
            for (int i = 1; i <= 1000; ++i)
                relay.SetPlayPosition(i, true);
        });
    // Joining first makes the result certain: all 1000 stores are over, so the one delivery must
    // carry 1000. With the thread still running, Deliver could pick up an earlier position.
    audio.join();
    EXPECT_TRUE(relay.Deliver());
    ASSERT_EQ(1u, graph.positions.size()) << "only the latest position reaches the graph";
    EXPECT_EQ(1000.0, graph.positions[0].first);
    EXPECT_TRUE(graph.positions[0].second);
    // A delivery uses up the stored position, so a second call has nothing to pass on until the
    // next store.
    EXPECT_FALSE(relay.Deliver());
    relay.SetPlayPosition(0, false);
    EXPECT_TRUE(relay.Deliver());
    EXPECT_FALSE(graph.positions.back().second);
}

TEST(PlayCursorRelayTest, ShowingFollowsTheGraph)
{
    CPlayCursorRelay relay;
    relay.ShowPlayCursor(true);
    EXPECT_TRUE(relay.IsShown()) << "remembered without a graph";
    CGraph graph;
    relay.SetGraph(&graph);
    relay.ShowPlayCursor(false);
    EXPECT_EQ(std::vector<bool>{false}, graph.shown);
    relay.SetPlayPosition(5, true);
    relay.SetGraph(nullptr);
    // The return value tells that a stored position was taken, not that a graph received it.
    EXPECT_TRUE(relay.Deliver()) << "a position without a graph is dropped";
    EXPECT_TRUE(graph.positions.empty());
}

TEST(PlayCursorRelayTest, APositionReachesTheGraphOnceItsBlockIsHeard)
{
    CPlayCursorRelay relay;
    CGraph graph;
    relay.SetGraph(&graph);
    // A device that took three blocks at once.
    for (int block = 0; block < 3; ++block)
    {
        relay.OnBlock(512 * block);
        relay.SetPlayPosition(100.0 * (block + 1), true);
    }
    // The blocks start at frames 0, 512 and 1024 and carry 100, 200 and 300. Frame 600 lies in the
    // second, so 200 is delivered and 100 is skipped. Frame 700 is still in that block and brings
    // nothing new; 1024 is the third block's first frame and already counts as heard.
    EXPECT_TRUE(relay.Deliver(600));
    ASSERT_EQ(1u, graph.positions.size());
    EXPECT_EQ(200.0, graph.positions[0].first) << "the block heard now, not the last one read";
    EXPECT_FALSE(relay.Deliver(700));
    EXPECT_TRUE(relay.Deliver(1024));
    EXPECT_EQ(300.0, graph.positions.back().first);
    // A new playback forgets what an earlier one left.
    relay.OnBlock(4096);
    relay.SetPlayPosition(9.0, true);
    relay.Reset();
    EXPECT_FALSE(relay.Deliver());
}
