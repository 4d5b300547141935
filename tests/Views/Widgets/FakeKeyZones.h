#pragma once

#include "Model/MapInfo.h"
#include "Views/Widgets/Keyboard.h"

#include <wx/colour.h>

#include <map>
#include <memory>

// The zones of a focused map as the keyboard reads them: which zone plays which key.
class CFakeKeyZones : public IKeyZones
{
  public:
    // A zone rooted at `no` playing keys [no, top] in the colour.
    CMapZone& Add(int no, int top, const wxColour& colour, bool enabled)
    {
        auto zone = std::make_unique<CMapZone>();
        zone->m_no = no;
        zone->m_topNote = top;
        zone->m_isEnabled = enabled;
        zone->SetColour({colour.Red(), colour.Green(), colour.Blue(), 255});
        for (int key = no; key <= top; ++key)
            playing[key] = no;
        CMapZone& result = *zone;
        zones[no] = std::move(zone);
        return result;
    }
    int GetZoneAtKey(int key) const override
    {
        const auto it = playing.find(key);
        return it == playing.end() ? -1 : it->second;
    }
    const CMapZone* FindMapZone(int no) const override
    {
        const auto it = zones.find(no);
        return it == zones.end() ? nullptr : it->second.get();
    }
    // Marks every zone on the keyboard as the main view does (zone id = key + idOffset).
    void Mark(CKeyboard& keyboard, int idOffset = 0) const
    {
        for (const auto& [no, zone] : zones)
            keyboard.SetKeyMark(no, no + idOffset, zone->m_isEnabled);
    }

    std::map<int, int> playing;
    std::map<int, std::unique_ptr<CMapZone>> zones;
};
