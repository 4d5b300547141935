#pragma once

// Texts and colours that the editor, the librarian and the features share.

namespace Ostrel
{
// Partition names as the instrument reports them; the librarian and the encoder compare against them.
inline constexpr const char* PartitionNamePiano = "Piano";
inline constexpr const char* PartitionNameSampLib = "Samp Lib";
// Shown wherever a name, model or category cannot be determined.
inline constexpr const char* UnknownText = "Unknown";

struct SRgb
{
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};
// Background of the program's panels, and the plain white of lists and graphs.
inline constexpr SRgb PanelColour{240, 244, 249};
inline constexpr SRgb WhiteColour{255, 255, 255};
} // namespace Ostrel
