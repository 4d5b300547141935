// A repaint of the top bar's keyboard (760 x 68, the editor's 92 keys, a map of zones, a focused and
// a held key) into an off-screen bitmap, as the keyboard panel paints. Needs a display (xvfb-run).
#include "Views/Widgets/FakeKeyZones.h"
#include "Views/Widgets/Keyboard.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

namespace
{
// Zones of 4 keys each over the whole keyboard, every third one disabled.
void AddZones(CFakeKeyZones& zones)
{
    for (int no = 17, i = 0; no + 3 <= 108; no += 4, ++i)
        zones.Add(no, no + 3, wxColour(static_cast<unsigned char>(40 + i * 5), 150, 200), i % 3 != 2);
}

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
    CFakeKeyZones zones;
    AddZones(zones);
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
