/*
 * Delivers the stored report through OnStateAll and returns 0 even without a listener.
 */
#include "USBManager/FTNotifyState.h"

#include "FileManager/ICallback.h"

namespace Ostrel::USBManager
{
int CFTNotifyState::Execute()
{
    if (m_listener)
        m_listener->OnStateAll(m_partition, m_state, m_otherState, m_text);
    return 0;
}
} // namespace Ostrel::USBManager
