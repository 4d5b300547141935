#pragma once

#include <wx/fileconf.h>
#include <wx/mstream.h>

#include <cstddef>
#include <cstdint>

// A fuzz input read as the program's configuration file and made the process's configuration for
// as long as this object lives, as the program's readers find it.
class CFuzzConfig
{
  public:
    CFuzzConfig(const uint8_t* data, size_t size) : m_input(data, size), m_config(m_input)
    {
        m_previous = wxConfigBase::Set(&m_config);
    }
    ~CFuzzConfig() { wxConfigBase::Set(m_previous); }
    CFuzzConfig(const CFuzzConfig&) = delete;
    CFuzzConfig& operator=(const CFuzzConfig&) = delete;

    wxFileConfig& Get() { return m_config; }
    // Inputs larger than a configuration file would be only slower to read, not different.
    static constexpr size_t MaxBytes = 0x10000;

  private:
    wxMemoryInputStream m_input;
    wxFileConfig m_config;
    wxConfigBase* m_previous = nullptr;
};
