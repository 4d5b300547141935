#pragma once

#include "USBManager/QueueEntry.h"

namespace Ostrel::UIManager
{
class ICommand;
}

namespace Ostrel::USBManager
{
// A request to the instrument's display. The display manager's command interface may be absent
// (not owned), which fails the entry.
class CUIRequest : public CQueueEntry
{
  public:
    // Info, Begin and End wait for the display's acknowledgement; a text and the shutdown do not.
    enum ERequest : int
    {
        Info,
        Begin,
        End,
        Text,
        ShutdownNoAck,
    };

    // text: only for Text.
    CUIRequest(Ostrel::UIManager::ICommand* ui, ERequest request, const wxString& text = {})
        : m_ui(ui), m_request(request), m_text(text)
    {
    }
    [[nodiscard]] int Execute() override;
    bool IsComplete() const override;

  private:
    Ostrel::UIManager::ICommand* m_ui;
    ERequest m_request;
    wxString m_text;
};
} // namespace Ostrel::USBManager
