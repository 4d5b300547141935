#pragma once

#include <wx/string.h>

namespace Ostrel::FileManager
{
class ICallback;
}

namespace Ostrel::USBManager
{
// One request of a batch: starts one operation on a client and either completes at once or waits
// for the client's completion report. The texts are filled only when the entry fails. The entries
// are CUIRequest (the display), CReportSwitch (the event reports), CFTRequest (the file manager),
// CFTQueuePost and CFTNotifyState.
class CQueueEntry
{
  public:
    CQueueEntry() = default;
    CQueueEntry(const CQueueEntry&) = delete;
    CQueueEntry& operator=(const CQueueEntry&) = delete;
    virtual ~CQueueEntry() = default;

    // 0 started or done; non-zero failed (texts filled).
    [[nodiscard]] virtual int Execute() = 0;
    // True: the runner goes on at once; false: the entry waits for a completion report.
    virtual bool IsComplete() const = 0;
    // The batch ended before this entry ran: each file it was to send ends with a failed result
    // carrying message (nothing for entries that send no files).
    virtual void ReportNotRun(Ostrel::FileManager::ICallback&, const wxString&) const {}

    const wxString& GetStatusText() const { return m_status; }
    const wxString& GetTitle() const { return m_title; }
    const wxString& GetMessage() const { return m_message; }

  protected:
    void SetFailure(const wxString& status, const wxString& title = {}, const wxString& message = {})
    {
        m_status = status;
        m_title = title;
        m_message = message;
    }

  private:
    wxString m_status;
    wxString m_title;
    wxString m_message;
};
} // namespace Ostrel::USBManager
