#pragma once

#include <wx/panel.h>

class wxDC;

namespace Ostrel::PartitionCtrl
{
// A small gauge of a partition's free, deleted and used shares in percent; repaints on each change.
class CUsageBase : public wxPanel
{
  public:
    CUsageBase() = default;
    CUsageBase(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    void SetValues(double free, double deleted, double used);
    bool IsDeletedAvailable() const { return m_deletedAvailable; }
    double GetFree() const { return m_free; }
    double GetDeleted() const { return m_deleted; }
    double GetUsed() const { return m_used; }
    // Paints the gauge into a device context of the window's client size.
    virtual void Draw(wxDC&) {}

  protected:
    double m_free = 0.0;
    double m_deleted = 0.0;
    double m_used = 0.0;
    const bool m_deletedAvailable = true;

  private:
    void OnPaint(wxPaintEvent& event);
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CUsageBase);
};

// A bar: red used part, green available part, dark frame.
class CUsageBar : public CUsageBase
{
  public:
    CUsageBar() = default;
    CUsageBar(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
              const wxSize& size = wxSize(320, 8), long style = wxTAB_TRAVERSAL);
    void Draw(wxDC& dc) override;

  private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CUsageBar);
};

// A pie: the used share as a grey slice, the available share in the background colour.
class CUsageCircle : public CUsageBase
{
  public:
    CUsageCircle() = default;
    CUsageCircle(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxSize(23, 23), long style = wxTAB_TRAVERSAL);
    void Draw(wxDC& dc) override;

  private:
    bool m_classicTheme = false;
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CUsageCircle);
};
} // namespace Ostrel::PartitionCtrl
