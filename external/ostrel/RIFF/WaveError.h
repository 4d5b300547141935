#pragma once

#include <wx/string.h>

namespace Ostrel::RIFF
{
// Why a WAVE file could not be opened for reading. A file that opens reports None.
enum class EWaveError
{
    None = 0,        // the file opened; its format and data chunk were found
    OpenFailed = 1,  // the file does not exist or cannot be opened for reading
    NoFormat = 2,    // the RIFF form holds no "fmt " chunk (also: not a RIFF file, or cut inside its header)
    NoData = 3,      // the RIFF form holds no "data" chunk
    ShortFormat = 4, // the "fmt " chunk states or holds fewer than 16 payload bytes
    BadFormat = 5,   // the format states 0 channels or a block align of 0
};

// Stable name for logs, e.g. "ShortFormat".
wxString WaveErrorName(EWaveError error);
// The user's sentence, e.g. "The file holds no audio data.".
wxString WaveErrorText(EWaveError error);
} // namespace Ostrel::RIFF
