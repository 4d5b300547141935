#pragma once

class wxEvent;
class wxString;

namespace Ostrel::USBManager
{
// What the instrument manager tells the windows (the main window, the encode view). Every call
// arrives on the GUI thread, in this slot order.
class ICallback
{
  public:
    // Kinds of SetStatusText.
    static constexpr int StatusLine = 0;
    static constexpr int ConnectionLabel = 3;

    virtual ~ICallback() = default;

    // During synchronisation: the partition list was read; the command interface can be handed out.
    virtual void OnPartitionListReady() = 0;
    // The synchronisation after connecting ended: 0 success, 1 failed, 2 cancelled.
    virtual void OnConnected(int result) = 0;
    virtual void OnDisconnected() = 0;
    // The instrument lacks a required protocol or version; the text lists each.
    virtual void OnProtocolError(const wxString& text) = 0;
    // A request batch ended with nothing pending (0, 1 failed, 2 cancelled), or a feature ended.
    virtual void OnOperationFinished(int result) = 0;
    virtual void OnOperationStarted() = 0;
    // The shutdown ended (or there was nothing to shut down); the window may close.
    virtual void OnShutdownComplete() = 0;
    // kind ConnectionLabel for the connection state, StatusLine for everything else.
    virtual void SetStatusText(const wxString& text, int kind) = 0;
    // A note event or stroke event of the instrument (Ostrel::Protocol::MIDIX::CMIDIXEvent or
    // Ostrel::Protocol::InstrCtrl::CStrokeEvent).
    virtual void OnInstrumentEvent(wxEvent& event) = 0;
    virtual void ShowError(const wxString& message, const wxString& title) = 0;
    // The partition checks ran after the partition was read: 0 passed, 1 failed, 2 version warning.
    virtual void OnCheckWarning(int partition, int result, const wxString& message) = 0;
};
} // namespace Ostrel::USBManager
