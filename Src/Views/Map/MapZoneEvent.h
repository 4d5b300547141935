#pragma once

#include <wx/event.h>

// A click on a zone strip: the layer of the stroke under the mouse (-1 none), the strip's zone id,
// and whether Ctrl was held and the right button used. A command event, so it travels up through
// the grid and the map page to the main view, which focuses the zone and stroke.
class CPnlMapZoneEvent : public wxCommandEvent
{
  public:
    CPnlMapZoneEvent(wxEventType type = wxEVT_NULL, int id = -1) : wxCommandEvent(type, id) {}
    wxEvent* Clone() const override { return new CPnlMapZoneEvent(*this); }

    int GetLayer() const { return m_layer; }
    int GetZoneID() const { return m_zoneID; }
    bool IsControlDown() const { return m_isControlDown; }
    bool IsRightButton() const { return m_isRightButton; }
    void Set(int layer, int zoneID, bool isControlDown, bool isRightButton)
    {
        m_layer = layer;
        m_zoneID = zoneID;
        m_isControlDown = isControlDown;
        m_isRightButton = isRightButton;
    }

  private:
    int m_layer = -1;
    int m_zoneID = -1;
    bool m_isControlDown = false;
    bool m_isRightButton = false;
};

wxDECLARE_EVENT(wxEVT_PNL_MAPZONE, CPnlMapZoneEvent);
