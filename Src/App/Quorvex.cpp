#include "App/Quorvex.h"

#include <wx/frame.h>

#include <csignal>

namespace
{
volatile std::sig_atomic_t g_terminateRequested = 0;

extern "C" void OnTerminateSignal(int)
{
    g_terminateRequested = 1;
}

constexpr int SignalPollMs = 200;
} // namespace

bool Quorvex::OnInit()
{
    SetVendorName("Tessary");
    SetAppName("Velloria");
    WatchTerminateSignal();
    auto* frame = new wxFrame(nullptr, 10000, "Velloria", wxDefaultPosition, wxSize(994, 600));
    frame->Show();
    SetTopWindow(frame);
    return true;
}

int Quorvex::OnExit()
{
    m_signalTimer.Stop();
    return wxApp::OnExit();
}

void Quorvex::WatchTerminateSignal()
{
    struct sigaction action = {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    m_signalTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (!g_terminateRequested)
            return;
        g_terminateRequested = 0;
        if (wxWindow* top = GetTopWindow())
            top->Close();
        else
            ExitMainLoop();
    });
    m_signalTimer.Start(SignalPollMs);
}
