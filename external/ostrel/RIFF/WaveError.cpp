/*
 * Maps an error code to a bare name or a full sentence, with a numbered fallback for values
 * outside the enumeration.
 */
#include "RIFF/WaveError.h"

namespace Ostrel::RIFF
{
wxString WaveErrorName(EWaveError error)
{
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out an enumerator without a case.
    switch (error)
    {
    case EWaveError::None:
        return "None";
    case EWaveError::OpenFailed:
        return "OpenFailed";
    case EWaveError::NoFormat:
        return "NoFormat";
    case EWaveError::NoData:
        return "NoData";
    case EWaveError::ShortFormat:
        return "ShortFormat";
    case EWaveError::BadFormat:
        return "BadFormat";
    }
    // Reached by a value cast from outside the enumeration: 9 gives Unknown(9).
    return wxString::Format("Unknown(%d)", static_cast<int>(error));
}

wxString WaveErrorText(EWaveError error)
{
    // A new enumerator needs its sentence here as well; otherwise the user sees only its number.
    switch (error)
    {
    case EWaveError::None:
        return "The file was read.";
    case EWaveError::OpenFailed:
        return "The file could not be opened.";
    case EWaveError::NoFormat:
        return "The file is not a WAVE file: it has no format chunk.";
    case EWaveError::NoData:
        return "The file holds no audio data.";
    case EWaveError::ShortFormat:
        return "The file's format chunk is cut short.";
    case EWaveError::BadFormat:
        return "The file's format states no channels or no frame size.";
    }
    return wxString::Format("Unknown WAVE error %d.", static_cast<int>(error));
}
} // namespace Ostrel::RIFF
