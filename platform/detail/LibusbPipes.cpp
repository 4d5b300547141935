/*
 * Picks the interface and endpoints to talk to from a parsed configuration, looking only at each
 * interface's first alternate setting. An interface without both bulk directions is passed over.
 */
#include "platform/detail/LibusbPipes.h"

namespace Velloria::Platform::detail
{
std::optional<SPipes> ChoosePipes(const libusb_config_descriptor& config)
{
    std::optional<SPipes> best;
    // No value is returned when nothing fits.
    if (!config.interface)
        return best;
    for (int i = 0; i < config.bNumInterfaces; ++i)
    {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1 || !interface.altsetting)
            continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        SPipes pipes;
        pipes.interfaceNumber = setting.bInterfaceNumber;
        pipes.interfaceString = setting.iInterface;
        for (int e = 0; setting.endpoint && e < setting.bNumEndpoints; ++e)
        {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            const int type = endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            const bool isIn = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
            // The first endpoint of each kind wins. Zero can mark an empty field because endpoint
            // 0 is the control endpoint and is not listed here.
            if (type == LIBUSB_TRANSFER_TYPE_BULK && isIn && !pipes.bulkIn)
                pipes.bulkIn = endpoint.bEndpointAddress;
            else if (type == LIBUSB_TRANSFER_TYPE_BULK && !isIn && !pipes.bulkOut)
                pipes.bulkOut = endpoint.bEndpointAddress;
            else if (type == LIBUSB_TRANSFER_TYPE_INTERRUPT && isIn && !pipes.interruptIn)
                pipes.interruptIn = endpoint.bEndpointAddress;
        }
        if (!pipes.bulkIn || !pipes.bulkOut)
            continue;
        // A vendor-specific interface ends the search at once; any other is only remembered, so a
        // later vendor-specific one still beats it.
        if (setting.bInterfaceClass == LIBUSB_CLASS_VENDOR_SPEC)
            return pipes;
        if (!best)
            best = pipes;
    }
    return best;
}
} // namespace Velloria::Platform::detail
