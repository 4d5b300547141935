#pragma once

#include "Codec/CProgress.h"

#include <cstdint>

#include <wx/string.h>

// What an encode run shows: the global progress panel (gauge, status line, instrument size) and the
// encode view's log. The encode view implements it; tests fake it. GUI thread only; SetGauge may
// let the toolkit process pending events, which is how a Cancel click reaches a running encode.
class IEncodeReport
{
  public:
    virtual ~IEncodeReport() = default;
    // Sets the gauge (0 to 100); true when the user has pressed the panel's Cancel button.
    virtual bool SetGauge(int percent) = 0;
    virtual void SetLabel(const wxString& text) = 0;
    virtual void SetInstrumentSize(const wxString& text) = 0;
    virtual void AppendLog(const wxString& text) = 0;
};

// "%.1f MB" of k / 1024 when k = bytes / 1024 is 1000 or more, else "%d KB" of k truncated.
wxString FormatSizeText(int64_t bytes);

// The coder's progress sink during an encode run: shows the running output size and sends the
// coder's log lines to the view. The gauge is 0 while the sink lives and 100 after.
class CEncodeProgress : public Ostrel::Codec::CProgress
{
  public:
    // `report` is not owned and must outlive the sink.
    explicit CEncodeProgress(IEncodeReport& report);
    ~CEncodeProgress() override;
    CEncodeProgress(const CEncodeProgress&) = delete;
    CEncodeProgress& operator=(const CEncodeProgress&) = delete;

    // Ignores the percent: the panel's gauge counts samples, the size shows the coder's progress.
    void SetPercent(double percent) override;
    void Print(const wxString& text) override;
    void ShowSize();

    // The panel's gauge; a Cancel pressed on the panel cancels this sink. True when cancelled.
    bool SetGauge(int percent);
    void SetLabel(const wxString& text);

  private:
    IEncodeReport& m_report;
};
