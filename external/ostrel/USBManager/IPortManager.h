#pragma once

class wxString;

namespace Ostrel::USBManager
{
// What a port manager reports to the instrument manager. GUI thread.
class IPortManager
{
  public:
    virtual ~IPortManager() = default;
    // An instrument was opened, checked and its protocol table read (empty when the instrument did
    // not answer); the record is read back with the port manager's GetDeviceInfo.
    virtual void OnConnected() = 0;
    // The instrument is gone.
    virtual void OnDisconnected() = 0;
    virtual void SetStatusText(const wxString& text) = 0;
    // A message box (warning) with that message and caption.
    virtual void ShowMessage(const wxString& message, const wxString& caption) = 0;
    // Asks the instrument manager to shut down for a reconnect to another instrument; its result.
    [[nodiscard]] virtual int PrepareReconnect() = 0;
    // The connected instrument's file-transfer protocol version.
    virtual int GetFileTransferVersion() = 0;
    virtual void ShowStatusText(const wxString& text) = 0;
};
} // namespace Ostrel::USBManager
