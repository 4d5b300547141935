/*
 * Each constructor binds its client's enable call into m_switch, which Execute then runs; a null
 * client leaves it empty, so Execute succeeds without doing anything.
 */
#include "USBManager/ReportSwitch.h"

#include "USBManager/ClientFactory.h"

namespace Ostrel::USBManager
{
CReportSwitch::CReportSwitch(IStrokeClient* client, bool isOn)
{
    if (client)
        m_switch = [client, isOn] { client->StrokePlayedEnable(isOn); };
}

CReportSwitch::CReportSwitch(INoteEventClient* client, bool isOn)
{
    if (client)
        m_switch = [client, isOn] { client->UpstreamEnable(isOn); };
}

int CReportSwitch::Execute()
{
    if (m_switch)
        m_switch();
    return 0;
}
} // namespace Ostrel::USBManager
