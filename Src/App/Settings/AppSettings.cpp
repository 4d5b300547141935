/*
 * Turns stored settings into values the program can use at once. The window readers fetch each
 * number through ReadInt, which supplies the default, then hand the pair to the matching Keep
 * function, which also works alone on values that were never stored. The audio level travels as
 * locale-free text, the feature mask as a whole number.
 */
#include "App/Settings/AppSettings.h"

#include <wx/config.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <locale>
#include <sstream>

namespace AppSettings
{
namespace
{
// A whole number stored under `key`, or `fallback`; what an int cannot hold is cut to its range.
int ReadInt(const wxConfigBase* config, const char* key, int fallback)
{
    long value = fallback;
    if (config && !config->Read(key, &value, static_cast<long>(fallback)))
        value = fallback;
    // Where long has 64 bits, a stored 3000000000 becomes INT_MAX here instead of wrapping in the
    // cast.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

bool ParseLevel(const wxString& text, double& value)
{
    std::istringstream in(text.ToStdString());
    in.imbue(std::locale::classic());
    double parsed = 0;
    // Blanks may follow the number but nothing else: "0.5 " passes, "0.5 x" fails. The FLT_MAX
    // test keeps the caller's cast to float in range.
    if (!(in >> parsed) || !(in >> std::ws).eof() || !std::isfinite(parsed) || std::fabs(parsed) > FLT_MAX)
        return false;
    value = parsed;
    return true;
}
} // namespace

void ReadWindowPosition(const wxConfigBase* config, const SScreen& screen, int& x, int& y)
{
    x = ReadInt(config, "WindowPosX", 0);
    y = ReadInt(config, "WindowPosY", 0);
    KeepPositionOnScreen(screen, x, y);
}

void KeepPositionOnScreen(const SScreen& screen, int& x, int& y)
{
    if (screen.width == -1 || screen.height == -1)
        return;
    // The max comes last so that a screen narrower than the margin gives 0, not a negative
    // position. With a width of 1920, x = 3000 becomes 1870.
    x = std::max(std::min(x, screen.width - ScreenEdgeMargin), 0);
    y = std::max(std::min(y, screen.height - ScreenEdgeMargin), 0);
}

void ReadWindowSize(const wxConfigBase* config, const SScreen& screen, int& width, int& height)
{
    width = ReadInt(config, "WindowSizeX", DefaultWindowWidth);
    height = ReadInt(config, "WindowSizeY", DefaultWindowHeight);
    KeepSizeOnScreen(screen, width, height);
}

void KeepSizeOnScreen(const SScreen& screen, int& width, int& height)
{
    if (screen.width == -1 || screen.height == -1)
        return;
    if (width > screen.width)
        width = screen.width;
    else if (width < MinWindowWidth)
        width = MinWindowWidth;
    if (height > screen.height)
        height = screen.height;
    else if (height < MinWindowHeight)
        height = MinWindowHeight;
}

bool ReadAudioLevel(const wxConfigBase* config, float& level)
{
    wxString text;
    double value = 0;
    if (!config || !config->Read("AudioLevel", &text) || !ParseLevel(text, value))
        return false;
    level = static_cast<float>(value);
    return true;
}

wxString FormatAudioLevel(double level)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The default precision is six significant digits: 0.12345678 is stored as 0.123457.
    out << level;
    return out.str();
}

int ReadFeatureMask(const wxConfigBase* config)
{
    long mask = 0;
    if (!config || !config->Read("FeatureMask", &mask) || mask < 0 || mask > INT_MAX)
        return 0;
    return static_cast<int>(mask);
}
} // namespace AppSettings
