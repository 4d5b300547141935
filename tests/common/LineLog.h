#pragma once

#include <string>
#include <utility>
#include <vector>

// The lines a fake listener notes, one a report; a test takes what came since it last looked.
class CLineLog
{
  public:
    std::vector<std::string> Take()
    {
        auto log = std::move(m_log);
        m_log.clear();
        return log;
    }

    std::vector<std::string> m_log;
};
