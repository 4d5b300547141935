/*
 * Passes an encode's progress on to the report and carries the user's cancel request back. The
 * gauge is set to 0 on construction and to 100 on destruction, even after a cancelled run.
 */
#include "Encode/EncodeProgress.h"

wxString FormatSizeText(int64_t bytes)
{
    const double k = static_cast<double>(bytes) / 1024.0;
    // The switch comes at 1000 KB, not 1024: 1024000 bytes already read "1.0 MB".
    if (k >= 1000.0)
        return wxString::FromCDouble(k / 1024.0, 1) + " MB";
    return wxString::Format("%d KB", static_cast<int>(k));
}

CEncodeProgress::CEncodeProgress(IEncodeReport& report) : m_report(report)
{
    m_report.SetGauge(0);
}

CEncodeProgress::~CEncodeProgress()
{
    m_report.SetGauge(100);
}

// The percentage is ignored; each call refreshes the size shown instead.
void CEncodeProgress::SetPercent(double)
{
    ShowSize();
}

void CEncodeProgress::Print(const wxString& text)
{
    m_report.AppendLog(text);
}

void CEncodeProgress::ShowSize()
{
    m_report.SetInstrumentSize(FormatSizeText(GetPosition()));
}

bool CEncodeProgress::SetGauge(int percent)
{
    // A true result from the report requests the cancel.
    if (m_report.SetGauge(percent))
        Cancel();
    return IsCancelled();
}

void CEncodeProgress::SetLabel(const wxString& text)
{
    m_report.SetLabel(text);
}
