/*
 * Finds the application's services by casting the running wxApp object to the interface, and
 * otherwise hands out one shared object whose actions do nothing.
 */
#include "Views/AppServices.h"

#include <wx/app.h>
#include <wx/string.h>

namespace
{
class CNoAppServices final : public IAppServices
{
  public:
    void EnableUI(bool) override {}
    bool IsUIEnabled() const override { return false; }
    void FocusView() override {}
    void ShowStatus(const wxString&) override {}
    void SetInstrumentSize(const wxString&) override {}
    void EnableMenuItem(const wxString&, const wxString&, bool) override {}
    void CheckMenuItem(const wxString&, const wxString&, bool) override {}
    void SetCursor(const wxCursor&) override {}
    void SetMediaFilesDir(const wxString&) override {}
    bool GetMediaFilesDir(wxString&) const override { return false; }
    bool GetAudioLevel(float&) const override { return false; }
    void SetAudioLevel(float) override {}
    // The contract asks for an empty folder when none is set, so this getter writes its output,
    // unlike the two that return false.
    void GetWorkingDir(wxString& folder) const override { folder.clear(); }
    bool DirExists(const wxString&) const override { return false; }
    bool MakeDirTree(const wxString&) const override { return false; }
};
} // namespace

IAppServices& GetAppServices()
{
    // Looked up on each call, so the result follows the current application object; a null
    // instance casts to null and takes the fallback.
    if (auto* services = dynamic_cast<IAppServices*>(wxApp::GetInstance()))
        return *services;
    static CNoAppServices none;
    return none;
}
