/*
 * Turns each report of the display client into one line of text, appended to the log it gets from
 * CLineLog. Tests can then compare whole reports as strings, in the order they came.
 */
#pragma once

#include "common/LineLog.h"

#include "Protocol/UI/UIProtocol.h"

#include <string>
#include <vector>

// Notes every report of the display client as one line ("Begin failed", "Info 0 1 1/2/16").
class CUIListener : public Ostrel::Protocol::UI::IUIFinish, public CLineLog
{
  public:
    void OnBeginDone(bool failed) override { m_log.push_back(failed ? "Begin failed" : "Begin ok"); }
    void OnEndDone(bool failed) override { m_log.push_back(failed ? "End failed" : "End ok"); }
    void OnInfoDone(int result, int count, const Ostrel::Protocol::UI::Elements& elements) override
    {
        std::string line = "Info " + std::to_string(result) + " " + std::to_string(count);
        // Only the first count elements are read, so a failed info report with a count of 0
        // touches none and gives just "Info 1 0".
        for (int i = 0; i < count; ++i)
            line += " " + std::to_string(elements[i].kind) + "/" + std::to_string(elements[i].mode) + "/" +
                    std::to_string(elements[i].capacity);
        m_log.push_back(line);
    }
};
