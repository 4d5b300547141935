#pragma once

#include "common/DruvoTestPort.h"
#include "common/ManualTimerFactory.h"

#include <gtest/gtest.h>

// A protocol client on a scripted test port, with the listener that notes its reports and a manual
// clock for its reply timer (made first, so that the client's timer is one of its timers).
template <class TClient, class TListener> struct CClientOnTestPort : ::testing::Test
{
    CManualTimerFactory clock;
    CDruvoTestPort port;
    TListener listener;
    TClient client{&port, &listener};
};
