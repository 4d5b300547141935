/*
 * Paints a partition's usage as a flat bar or a small pie. SetValues stores three percentages in
 * the base class and invalidates the window; the later paint event enters OnPaint, which calls the
 * concrete gauge's Draw. Both gauges leave the arithmetic to BarGeometry or PieFreeAngle and fill
 * the whole background first, since the toolkit is told not to erase it.
 */
#include "PartitionCtrl/UsageGauge.h"

#include "PartitionCtrl/UsageText.h"

#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>

namespace Ostrel::PartitionCtrl
{
wxIMPLEMENT_DYNAMIC_CLASS(CUsageBase, wxPanel);
wxIMPLEMENT_DYNAMIC_CLASS(CUsageBar, CUsageBase);
wxIMPLEMENT_DYNAMIC_CLASS(CUsageCircle, CUsageBase);

CUsageBase::CUsageBase(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : wxPanel(parent, id, position, size, style, "panel")
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(size);
    Bind(wxEVT_PAINT, &CUsageBase::OnPaint, this);
}

void CUsageBase::SetValues(double free, double deleted, double used)
{
    m_free = free;
    m_deleted = deleted;
    m_used = used;
    Refresh(false);
}

void CUsageBase::OnPaint(wxPaintEvent&)
{
    // wxWidgets needs a wxPaintDC in each paint handler, even when Draw returns at once; without
    // it some platforms keep sending paint events.
    wxPaintDC dc(this);
    Draw(dc);
}

CUsageBar::CUsageBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : CUsageBase(parent, id, position, size, style)
{
}

void CUsageBar::Draw(wxDC& target)
{
    const wxSize size = GetClientSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w <= 0 || h <= 0)
        return;
    wxBitmap bitmap(w, h);
    wxMemoryDC dc(bitmap);
    const wxColour background = GetBackgroundColour();
    dc.SetPen(wxPen(background));
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(0, 0, w, h);
    const SBarGeometry geometry = BarGeometry(w, m_free, m_deleted, m_used);
    if (geometry.m_usedWidth >= 1)
    {
        const wxColour red(224, 116, 116);
        dc.SetPen(wxPen(red));
        dc.SetBrush(wxBrush(red));
        dc.DrawRectangle(0, 0, geometry.m_usedWidth, h);
    }
    if (geometry.m_freeWidth > 0)
    {
        const wxColour green(116, 224, 116);
        dc.SetPen(wxPen(green));
        dc.SetBrush(wxBrush(green));
        // Runs to the right edge instead of using m_freeWidth, so truncation leaves no gap: at 320
        // pixels, 33.3% used and 66.7% free become 106 and 213, and this rectangle takes the
        // remaining 214.
        dc.DrawRectangle(geometry.m_freeStart, 0, w - geometry.m_freeStart, h);
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(geometry.m_freeStart, 0, geometry.m_freeStart, h);
    }
    // The frame comes last so that the fills cannot cover it; wxDC::DrawLine leaves out its end
    // point, hence w rather than w - 1.
    dc.SetPen(wxPen(wxColour(30, 30, 30)));
    dc.DrawLine(0, 0, w, 0);
    dc.DrawLine(0, h - 1, w, h - 1);
    dc.DrawLine(0, 0, 0, h - 1);
    dc.DrawLine(w - 1, 0, w - 1, h - 1);
    target.Blit(0, 0, w, h, &dc, 0, 0);
}

CUsageCircle::CUsageCircle(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : CUsageBase(parent, id, position, size, style)
{
    // The old desktop theme's panel colour belongs to one operating system; here the theme is the
    // modern one.
    m_classicTheme = false;
}

void CUsageCircle::Draw(wxDC& target)
{
    const wxSize size = GetClientSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    if (w <= 0 || h <= 0)
        return;
    wxGCDC* gcdc = nullptr;
    if (auto* paint = dynamic_cast<wxPaintDC*>(&target))
        gcdc = new wxGCDC(*paint);
    else if (auto* memory = dynamic_cast<wxMemoryDC*>(&target))
        gcdc = new wxGCDC(*memory);
    std::unique_ptr<wxGCDC> owned(gcdc);
    wxDC& dc = gcdc ? static_cast<wxDC&>(*gcdc) : target;
    const wxColour background = m_classicTheme ? wxColour(244, 243, 238) : *wxWHITE;
    dc.SetPen(wxPen(background, 1));
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(0, 0, w, h);
    const wxColour grey(204, 204, 204);
    dc.SetPen(wxPen(grey));
    dc.DrawEllipse(0, h / 2 - w / 2, 2 * (w / 2), 2 * (w / 2));
    const double angle = PieFreeAngle(m_free, m_deleted, m_used);
    if (angle < 0)
        return;
    dc.SetPen(*wxLIGHT_GREY_PEN);
    dc.SetBrush(wxBrush(background));
    // Angles count counterclockwise from three o'clock, so 90 is the top: a free angle of 270
    // gives a background slice from 90 to 360 and a grey one from 360 to 450.
    dc.DrawEllipticArc(0, 0, w - 1, w - 1, 90, 90 + angle);
    // At 360 the grey slice would run from 450 to 450, and wxWidgets draws equal angles as a full
    // ellipse.
    if (angle < 360)
    {
        dc.SetBrush(wxBrush(grey));
        dc.DrawEllipticArc(0, 0, w - 1, w - 1, 90 + angle, 450);
    }
}
} // namespace Ostrel::PartitionCtrl
