// Feeds arbitrary bytes to the sound-name store as its cache file: reading must never crash, and
// the file the store writes back must read again into the same names.
#include "Product/CSniffedNames.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <wx/app.h>
#include <wx/init.h>

using Ostrel::Product::CSniffedNames;
using Ostrel::Product::HashSoundName;

namespace
{
// A private HOME, so that the cache lands in a folder of its own, removed at exit.
struct SEnvironment
{
    SEnvironment()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velloria-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_home = pattern;
        ::setenv("HOME", m_home.c_str(), 1);
        if (!m_wx.IsOk())
            std::abort();
        wxAppConsole::GetInstance()->SetAppName("VelloriaNamesFuzz");
        m_path = CSniffedNames::GetCachePath().ToStdString();
    }
    ~SEnvironment()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_home, ec);
    }

    std::string m_home;
    wxInitializer m_wx;
    std::string m_path;
};

SEnvironment& Environment()
{
    static SEnvironment environment;
    return environment;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = Environment().m_path;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

    CSniffedNames* store = CSniffedNames::Acquire();
    store->Add(CSniffedNames::TablePiano, "Marker");
    CSniffedNames::Release();

    store = CSniffedNames::Acquire();
    if (store->Lookup(CSniffedNames::TablePiano, HashSoundName(wxString("Marker"))) != "Marker")
        std::abort();
    CSniffedNames::Release();
    return 0;
}
