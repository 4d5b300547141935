/*
 * Runs the restore confirmation as a modal dialog and switches the busy cursor. The dialog borrows
 * its icons from the image list given at construction or, failing that, from one built on first
 * use and kept as long as this object.
 */
#include "Feature/GUI/CBackupWindows.h"

#include "Feature/GUI/CDlgBackupContents.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/utils.h>

namespace Ostrel::Feature
{
CBackupWindows::CBackupWindows(wxImageList* images) : m_images(images) {}

// Defined here because unique_ptr needs the complete wxImageList to delete it, and the header only
// declares that class.
CBackupWindows::~CBackupWindows() = default;

wxImageList* CBackupWindows::Images()
{
    if (m_images)
        return m_images;
    if (!m_ownImages)
    {
        // Index order of the feature image list: sound, piano, sample library, warning, tip,
        // folder, settings.
        const wxSize size(16, 16);
        m_ownImages = std::make_unique<wxImageList>(size.x, size.y, true, 7);
        for (const char* id : {wxART_NORMAL_FILE, wxART_NORMAL_FILE, wxART_NORMAL_FILE, wxART_WARNING, wxART_TIP,
                               wxART_FOLDER, wxART_EXECUTABLE_FILE})
            m_ownImages->Add(wxArtProvider::GetBitmap(id, wxART_OTHER, size));
    }
    return m_ownImages.get();
}

bool CBackupWindows::ConfirmContents(const wxString& archivePath, const wxString& workFolder,
                                     Ostrel::FileManager::ICommandEx& command)
{
    CDlgBackupContents dialog(archivePath, workFolder, command, Images());
    return dialog.ShowModal() == wxID_OK;
}

void CBackupWindows::SetBusy(bool isBusy)
{
    // The toolkit counts nested busy calls; the wxIsBusy test keeps a surplus SetBusy(false) from
    // ending a cursor that was not begun.
    if (isBusy)
        wxBeginBusyCursor();
    else if (wxIsBusy())
        wxEndBusyCursor();
}
} // namespace Ostrel::Feature
