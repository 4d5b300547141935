/*
 * Defines the four event types a USB port posts, each tied to its event class.
 */
#include "Port/PortUSBEvent.h"

namespace Ostrel::Port
{
wxDEFINE_EVENT(wxEVT_PORT_USB_ERROR, CPortUSBEvent);
wxDEFINE_EVENT(wxEVT_PORT_USB_CLOSED, CPortUSBEvent);
wxDEFINE_EVENT(wxEVT_PORT_USB_OPENED, CPortUSBEvent);
wxDEFINE_EVENT(wxEVT_PORT_USB_ACCESS_DENIED, CPortUSBEventEx);
} // namespace Ostrel::Port
