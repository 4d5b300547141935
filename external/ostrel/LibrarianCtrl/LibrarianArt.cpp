/*
 * Builds small bitmaps and one icon list from picture data compiled into the program. Each getter
 * creates its picture on the first call, stores it in a file-level cache and returns a borrowed
 * pointer, so later calls cost only a lookup. FreeArtResources empties the caches; pointers handed
 * out earlier are then dangling, while a new call builds the picture again.
 */
#include "LibrarianCtrl/LibrarianArt.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/mstream.h>

#include <array>
#include <memory>

namespace
{
#include "art/LibrarianArtData.inc"

constexpr int CacheSize = 7;
std::array<std::unique_ptr<wxBitmap>, CacheSize> panelCache;
std::array<std::unique_ptr<wxBitmap>, CacheSize> featureCache;
std::unique_ptr<wxImageList> imageList;
std::unique_ptr<wxBitmap> searchBitmap;

wxBitmap* FromPng(const unsigned char* data, size_t size)
{
    // wxWidgets decodes PNG only once a handler is registered. The check avoids adding a second
    // one, and wxImage owns the handler passed to it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    wxImage image(stream, wxBITMAP_TYPE_PNG, 0);
    return new wxBitmap(image, -1);
}

int Slot(int index)
{
    // Keeps array access in range: 6 stays 6, while -1 and 7 both become 0, the sound picture.
    return index >= 0 && index < CacheSize ? index : 0;
}

// The feature pictures share their data with the image list.
const char* const* FeatureXpm(int index)
{
    switch (index)
    {
    case 1:
        return FeaturePiano;
    case 2:
        return FeatureSampLib;
    case 3:
        return FeatureWarning;
    case 5:
        return FeatureFolder;
    default:
        return FeatureSound;
    }
}
} // namespace

namespace Ostrel::LibrarianCtrl
{
wxBitmap* GetPanelBitmap(int index)
{
    auto& slot = panelCache[static_cast<size_t>(Slot(index))];
    if (!slot)
        switch (Slot(index))
        {
        case 1:
            slot.reset(new wxBitmap(PanelPiano));
            break;
        case 2:
            slot.reset(new wxBitmap(PanelSampLib));
            break;
        case 3:
            slot.reset(FromPng(PanelWarningPng, sizeof PanelWarningPng));
            break;
        case 4:
            slot.reset(FromPng(PanelBulbPng, sizeof PanelBulbPng));
            break;
        default:
            slot.reset(new wxBitmap(PanelSound));
            break;
        }
    return slot.get();
}

wxBitmap* GetFeatureBitmap(int index)
{
    auto& slot = featureCache[static_cast<size_t>(Slot(index))];
    if (!slot)
        slot.reset(new wxBitmap(FeatureXpm(Slot(index))));
    return slot.get();
}

wxImageList* GetFeatureImageList()
{
    if (!imageList)
    {
        imageList = std::make_unique<wxImageList>(16, 16, true, 7);
        const char* const* icons[] = {FeatureSound, FeaturePiano,  FeatureSampLib, FeatureWarning,
                                      FeatureBulb,  FeatureFolder, FeatureGearPage};
        // The order of adding fixes each icon's index: the sound file is 0, the folder 5 and the
        // gear page 6. Inserting an icon in the middle would shift those after it.
        for (const char* const* icon : icons)
            imageList->Add(wxBitmap(icon));
    }
    return imageList.get();
}

wxBitmap* GetSearchBitmap()
{
    if (!searchBitmap)
        searchBitmap = std::make_unique<wxBitmap>(SearchMagnifier);
    return searchBitmap.get();
}

void FreeArtResources()
{
    for (auto& bitmap : panelCache)
        bitmap.reset();
    for (auto& bitmap : featureCache)
        bitmap.reset();
    imageList.reset();
    searchBitmap.reset();
}
} // namespace Ostrel::LibrarianCtrl
