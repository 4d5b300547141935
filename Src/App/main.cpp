#include "App/Quorvex.h"

// wxGetApp() lives in the library so that tests running their own Quorvex reach it too.
// clang-format off
wxIMPLEMENT_WXWIN_MAIN
// clang-format on

wxAppConsole* wxCreateApp()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "Velloria");
    return new Quorvex;
}

wxAppInitializer wxTheAppInitializer(static_cast<wxAppInitializerFunction>(wxCreateApp));
