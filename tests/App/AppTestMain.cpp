// Entry point of the tests that need the program's application object: a Quorvex on the display
// that xvfb-run gives; each test starts and quits it as the program does (AppTestSupport.h).
#include "App/Quorvex.h"

#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
// An error or warning that the program logs would reach the user as a message box; in a test it
// is a failure instead.
class CFailingLog : public wxLog
{
  protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level <= wxLOG_Warning)
            ADD_FAILURE() << "logged: " << text;
    }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new Quorvex);
    if (!wxEntryStart(argc, argv))
        return 1;
    delete wxLog::SetActiveTarget(new CFailingLog);
    const int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
