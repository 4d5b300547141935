#pragma once

// A console wx application and event loop for tests of code that lives on posted events and
// toolkit timers (the USB layer, ports, port managers): RunUntil turns the loop until a condition
// holds. Include in exactly one source file of a test program: it registers a global test
// environment that starts wx before the first test and cleans it up after the last.

#include "common/WaitDeadline.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

class CPortTestLoop : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        wxApp::SetInstance(new wxAppConsole());
        int argc = 0;
        wxChar* argv[] = {nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv));
        s_loop = std::make_unique<wxConsoleEventLoop>();
        wxEventLoopBase::SetActive(s_loop.get());
    }
    void TearDown() override
    {
        wxEventLoopBase::SetActive(nullptr);
        s_loop.reset();
        wxEntryCleanup();
    }

    // Turns the loop (pending events and timers) until done() or the time is up; returns done().
    static bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const CWaitDeadline deadline(timeoutMs);
        for (;;)
        {
            TurnOnce();
            if (done())
                return true;
            if (deadline.IsPast())
                return false;
        }
    }
    // Turns the loop for a while whatever happens.
    static void RunFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() <= end)
            TurnOnce();
    }

  private:
    static void TurnOnce()
    {
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessPendingEvents();
        s_loop->DispatchTimeout(5);
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ProcessPendingEvents();
    }

    static inline std::unique_ptr<wxConsoleEventLoop> s_loop;
};

inline ::testing::Environment* const g_portTestLoop = ::testing::AddGlobalTestEnvironment(new CPortTestLoop);
