#pragma once

#include <wx/string.h>

class wxConfigBase;

// The program's own keys at the root of its configuration file: the window's place and size, the
// output level and the feature mask (the audio devices are read by Ostrel::Audio, the instrument's
// vendor id by Ostrel::USB, the folders as they stand). The file may be damaged or edited by hand:
// whatever it holds, each reader gives a value in its range or says that there is none. Numbers
// never depend on the user's locale. A null configuration holds nothing.
namespace AppSettings
{
// The screen in pixels; -1 where it is not known, and then nothing is clamped to it.
struct SScreen
{
    int width = -1;
    int height = -1;
};

constexpr int DefaultWindowWidth = 1000;
constexpr int DefaultWindowHeight = 600;
constexpr int MinWindowWidth = 100;
constexpr int MinWindowHeight = 50;
// A position keeps this many pixels of the window on the screen.
constexpr int ScreenEdgeMargin = 50;

// "WindowPosX" and "WindowPosY", 0 where absent or not a number; kept on the screen.
void ReadWindowPosition(const wxConfigBase* config, const SScreen& screen, int& x, int& y);
// Never negative, and at most the screen less the margin.
void KeepPositionOnScreen(const SScreen& screen, int& x, int& y);
// "WindowSizeX" and "WindowSizeY", 1000 x 600 where absent or not a number; kept in size.
void ReadWindowSize(const wxConfigBase* config, const SScreen& screen, int& width, int& height);
// At most the screen; otherwise at least 100 x 50.
void KeepSizeOnScreen(const SScreen& screen, int& width, int& height);

// "AudioLevel": false, with `level` untouched, when absent or not a number a float holds.
[[nodiscard]] bool ReadAudioLevel(const wxConfigBase* config, float& level);
// The text "AudioLevel" is stored as ("%g").
wxString FormatAudioLevel(double level);

// "FeatureMask": 0 unless it holds a whole number from 0 to the largest int.
int ReadFeatureMask(const wxConfigBase* config);
} // namespace AppSettings
