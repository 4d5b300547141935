// A repaint of the top bar's keyboard (760 x 68, the editor's 92 keys, a map of zones, a focused and
// a held key) into an off-screen bitmap, as the keyboard panel paints. Needs a display (xvfb-run).
#include "Model/MapInfo.h"
#include "Views/Widgets/Keyboard.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include <map>
#include <memory>

namespace
{
// Zones of 4 keys each over the whole keyboard, every third one disabled.
class CZones : public IKeyZones
{
public:
    CZones()
    {
        for (int no = 17, i = 0; no + 3 <= 108; no += 4, ++i)
        {
            auto zone = std::make_unique<CMapZone>();
            zone->m_no = no;
            zone->m_isEnabled = i % 3 != 2;
            zone->SetColour({static_cast<unsigned char>(40 + i * 5), 150, 200, 255});
            for (int key = no; key < no + 4; ++key)
                m_playing[key] = no;
            m_zones[no] = std::move(zone);
        }
    }
    int GetZoneAtKey(int key) const override
    {
        const auto it = m_playing.find(key);
        return it == m_playing.end() ? -1 : it->second;
    }
    const CMapZone* FindMapZone(int no) const override
    {
        const auto it = m_zones.find(no);
        return it == m_zones.end() ? nullptr : it->second.get();
    }
    void Mark(CKeyboard& keyboard) const
    {
        for (const auto& [no, zone] : m_zones)
            keyboard.SetKeyMark(no, no, zone->m_isEnabled);
    }

private:
    std::map<int, int> m_playing;
    std::map<int, std::unique_ptr<CMapZone>> m_zones;
};

bool StartToolkit()
{
    static const bool isStarted = []
    {
        wxApp::SetInstance(new wxApp);
        int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return wxEntryStart(argc, argv);
    }();
    return isStarted;
}

void KeyboardPaint(benchmark::State& state)
{
    if (!StartToolkit())
    {
        state.SkipWithError("no display");
        return;
    }
    CZones zones;
    CKeyboard keyboard(nullptr, *wxWHITE);
    keyboard.SetZoneSource(&zones);
    zones.Mark(keyboard);
    keyboard.SetFocusKey(61);
    keyboard.SetRange(36, 96);
    keyboard.RebuildKeyStyles();
    keyboard.SetKeyPressed(64, true);
    wxBitmap bitmap(760, 68);
    for (auto _ : state)
    {
        wxMemoryDC dc(bitmap);
        keyboard.Paint(dc, 760, 68);
    }
}
BENCHMARK(KeyboardPaint)->Unit(benchmark::kMicrosecond);
} // namespace
