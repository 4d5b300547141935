#pragma once

#include "LibrarianCtrl/ViewOptions.h"
#include "Views/PnlCustomBase.h"
#include "Views/ViewPages.h"

#include <memory>
#include <vector>

class wxToolBar;

namespace Ostrel::PartitionCtrl
{
class CPartitionCtrl;
}
namespace Ostrel::Product
{
struct SPartition;
class CProductBase;
} // namespace Ostrel::Product
namespace Ostrel::USBManager
{
class CManager;
class IProgress;
} // namespace Ostrel::USBManager

// The view options of a shown partition, from its rules, the product's categories and the
// instrument's file-transfer version.
Ostrel::LibrarianCtrl::SViewOptions SynthTabViewOptions(const Ostrel::Product::SPartition& rules,
                                                        const Ostrel::Product::CProductBase& product,
                                                        int fileTransferVersion);

// The "Manager" page: a toolbar (organize, sound upload, sound download, delete) over one partition
// control per shown partition of the connected instrument (only "Samp Lib"). The controls do the
// work; the page builds them from the product's rules and keeps the toolbar in step with the
// connection and the selection. GUI thread only.
class CSynthTab : public CPnlCustomBase, public IManagerPage
{
  public:
    CSynthTab();
    ~CSynthTab() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override;

    // Builds the partition controls for the manager's partition list; the status target receives
    // the controls' texts.
    // Both null when the manager goes away: the controls are deleted.
    void SetManager(Ostrel::USBManager::CManager* manager, Ostrel::USBManager::IProgress* status) override;
    void SetLoadOnArrowKeys(bool load);
    void UpdateToolButtons();
    Ostrel::PartitionCtrl::CPartitionCtrl* GetFirstControl() const;
    size_t GetControlCount() const { return m_controls.size(); }
    wxToolBar* GetToolBar() const { return m_toolbar; }
    bool IsActive() const { return m_active; }

    // IViewPage.
    void SetActive(bool active) override { m_active = active; }
    void SetSharedState(IKeyboardModel*, STopPanelState*) override {}
    void Synchronize(int) override {}
    // IManagerPage.
    IPartitionControl* GetPartitionControl() override;
    void EnableTools(bool enable) override;
    void DeleteControls() override;
    void OnOperationFinished(int result) override;
    void SetOrganizeMode(bool organize) override;

  private:
    class CControlLink;

    void CreateControls(wxWindow* parent);
    void OnPartitionEvent(wxCommandEvent& event);
    void OnTool(wxCommandEvent& event);

    wxToolBar* m_toolbar = nullptr;
    std::vector<Ostrel::PartitionCtrl::CPartitionCtrl*> m_controls;
    std::unique_ptr<CControlLink> m_link;
    Ostrel::USBManager::CManager* m_manager = nullptr;
    Ostrel::USBManager::IProgress* m_status = nullptr;
    bool m_organizeOnNextEnable = false;
    bool m_active = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CSynthTab);
};
