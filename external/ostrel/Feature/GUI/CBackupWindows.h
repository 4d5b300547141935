#pragma once

#include "Feature/IBackupWindows.h"

#include <memory>

class wxImageList;

namespace Ostrel::Feature
{
// The backup restore's windows in the program: the contents dialog, modal, and the busy cursor.
// GUI thread.
class CBackupWindows : public IBackupWindows
{
  public:
    // images: the shared feature image list (not owned); without it the tree uses a small list of
    // the toolkit's stock icons, in the same order, made here.
    explicit CBackupWindows(wxImageList* images = nullptr);
    ~CBackupWindows() override;

    bool ConfirmContents(const wxString& archivePath, const wxString& workFolder,
                         Ostrel::FileManager::ICommandEx& command) override;
    void SetBusy(bool isBusy) override;

  private:
    wxImageList* Images();

    wxImageList* m_images;
    std::unique_ptr<wxImageList> m_ownImages;
};
} // namespace Ostrel::Feature
