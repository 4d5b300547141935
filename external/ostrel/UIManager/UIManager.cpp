/*
 * Forwards display requests to the protocol client and turns its completions into listener calls.
 * Begin and End keep a count of accepted requests, which Shutdown reads to decide whether to send
 * an End. The capacity from an Info reply limits Text; it starts at 0, so until then only an empty
 * text is sent.
 */
#include "UIManager/UIManager.h"

#include <wx/string.h>

namespace Ostrel::UIManager
{
namespace
{
// The listener learns 0 .. 3 as the display answered; every other value is folded into 4.
constexpr int MaxPassedCode = 3;
constexpr int OtherCode = 4;
} // namespace

CUIManager::CUIManager(Druvo::Port::CPortBase* port, Ostrel::Port::ITimerFactory* timers)
    : m_client(std::make_unique<Ostrel::Protocol::UI::CUIProtocol>(port, this, timers))
{
}

CUIManager::~CUIManager() = default;

int CUIManager::Info()
{
    return m_client->QryInfo() == 0 ? Done : Refused;
}

int CUIManager::Begin()
{
    if (m_client->ReqBegin() != 0)
        return Refused;
    // Counted once the client accepts the request; OnBeginDone does not change the count.
    ++m_openCount;
    return Done;
}

int CUIManager::End()
{
    if (m_client->ReqEnd() != 0)
        return Refused;
    --m_openCount;
    return Done;
}

int CUIManager::Text(const wxString& text)
{
    if (text.length() > static_cast<size_t>(m_textCapacity))
        return Done;
    return m_client->SendText(text) == 0 ? Done : Refused;
}

int CUIManager::Progress(int value)
{
    if (value != m_lastProgress)
    {
        // The display is a courtesy: a lost progress value is overtaken by the next one.
        static_cast<void>(m_client->SendProgress(value));
        m_lastProgress = value;
    }
    return Done;
}

int CUIManager::Shutdown()
{
    if (m_openCount > 0)
    {
        // Set before End so that OnEndDone already finds it when the acknowledgement comes.
        m_isShuttingDown = true;
        End();
    }
    return Done;
}

void CUIManager::OnBeginDone(bool failed)
{
    if (m_callback)
        m_callback->OnBeginFinished(failed ? 1 : 0);
}

void CUIManager::OnEndDone(bool failed)
{
    if (!m_isShuttingDown && m_callback)
        m_callback->OnEndFinished(failed ? 1 : 0);
}

void CUIManager::OnInfoDone(int result, int count, const Ostrel::Protocol::UI::Elements& elements)
{
    // A failed or empty reply keeps the earlier capacity, and the count check guards elements[0].
    if (result == 0 && count > 0)
        m_textCapacity = elements[0].capacity;
    if (m_callback)
        m_callback->OnInfoFinished(result >= 0 && result <= MaxPassedCode ? result : OtherCode);
}
} // namespace Ostrel::UIManager
