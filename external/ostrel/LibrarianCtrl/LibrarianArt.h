#pragma once

class wxBitmap;
class wxImageList;

// The librarian's small pictures, built on first use from data compiled into the program and kept
// until FreeArtResources. Callers never delete what they receive. GUI thread only.
namespace Ostrel::LibrarianCtrl
{
// 32 x 32: 1 piano sound file, 2 sample-library sound file, 3 warning triangle, 4 light bulb, any
// other index 0 to 6 a sound file.
wxBitmap* GetPanelBitmap(int index);
// 16 x 16: 1 piano sound, 2 sample-library sound, 3 warning triangle, 5 folder, any other index 0 to
// 6 a sound file.
wxBitmap* GetFeatureBitmap(int index);
// Seven 16 x 16 icons with masks: sound file, piano sound, sample-library sound, warning triangle,
// light bulb, folder, page with a gear wheel.
wxImageList* GetFeatureImageList();
// The 13 x 13 grey magnifying glass beside the search field.
wxBitmap* GetSearchBitmap();
void FreeArtResources();
} // namespace Ostrel::LibrarianCtrl
