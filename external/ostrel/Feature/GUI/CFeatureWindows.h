#pragma once

#include "Feature/IFeatureWindows.h"

class wxImageList;
class wxWindow;

namespace Ostrel::Feature
{
// The features' questions in the program: message boxes, the busy cursor and the bundle download
// dialog, all modal over the top window. GUI thread.
class CFeatureWindows : public IFeatureWindows
{
  public:
    // images: the shared feature image list (not owned), may be null.
    explicit CFeatureWindows(wxImageList* images = nullptr) : m_images(images) {}

    int Ask(const wxString& message, const wxString& title, bool withCancel, bool defaultNo, int icon) override;
    void SetBusy(bool isBusy) override;
    bool ChooseBundleDestination(const wxString& bundlePath, const CBundleFileList& files,
                                 Ostrel::FileManager::ICommandEx& command, int proposedBank, bool isReplacePreselected,
                                 int& bank, bool& isReplace) override;

  private:
    wxImageList* m_images;
};
} // namespace Ostrel::Feature
