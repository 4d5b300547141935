// Entry point of the GUI test programs: a real wx application on the display that xvfb-run gives,
// with the GoogleTest cases run inside it.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

class CTestApp : public wxApp
{
  public:
    bool OnInit() override { return true; }
};

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
