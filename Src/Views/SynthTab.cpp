/*
 * Builds the page that manages the connected instrument's partitions. SetManager walks the
 * manager's partition list, hands each known partition's placement rules to the manager and
 * creates a control for the one to be shown. User commands reach the first control in two ways:
 * OnTool calls it directly, and the main view goes through the CControlLink that
 * GetPartitionControl returns. Selection events travel the other way, from the control to the
 * toolbar state and on to the main window. CreateControls has to run before SetManager, because
 * the controls are children of this window and the link and toolbar are made there.
 */
#include "Views/SynthTab.h"

#include "Views/AppServices.h"

#include "FileManager/SPartitionCache.h"
#include "PartitionCtrl/PartitionCtrl.h"
#include "Product/CProductBase.h"
#include "Product/CProductFactory.h"
#include "Product/SPartition.h"
#include "USBManager/IProgress.h"
#include "USBManager/Manager.h"

#include <wx/link.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

wxIMPLEMENT_DYNAMIC_CLASS(CSynthTab, CPnlCustomBase);
wxFORCE_LINK_THIS_MODULE(SynthTab)

using Ostrel::PartitionCtrl::CPartitionCtrl;

namespace
{
// Compared without regard to case against the partition names the instrument reports.
constexpr const char* ShownPartition = "Samp Lib";

int ToolId(const char* name)
{
    return wxXmlResource::GetXRCID(name);
}
} // namespace

// The result keeps a pointer to rules, so the rules must outlive the options and whoever holds a
// copy of them. Version thresholds switch features on: with version 4 and a product that has
// categories, FlagHasCategories and FlagSelectInInstrument are set, while FlagCancelCleanFormat
// stays off until version 5.
Ostrel::LibrarianCtrl::SViewOptions SynthTabViewOptions(const Ostrel::Product::SPartition& rules,
                                                        const Ostrel::Product::CProductBase& product,
                                                        int fileTransferVersion)
{
    using Ostrel::LibrarianCtrl::SViewOptions;
    SViewOptions options;
    options.m_formatter = &rules;
    options.m_flags = {};
    options.m_flags[SViewOptions::FlagShowDate] = rules.m_showDates;
    options.m_flags[SViewOptions::FlagShowCategory] = rules.m_categorized;
    options.m_flags[SViewOptions::FlagShowVersion] = rules.m_showVersions;
    options.m_flags[SViewOptions::FlagHasCategories] = fileTransferVersion >= 4 && !product.GetCategories().empty();
    options.m_flags[SViewOptions::FlagSelectInInstrument] = fileTransferVersion >= 4;
    // The partition list carries no display flag of its own: programs with dependencies are not
    // what this page shows.
    options.m_flags[SViewOptions::FlagProgramsWithDependencies] = false;
    options.m_flags[SViewOptions::FlagCancelCleanFormat] = fileTransferVersion >= 5;
    options.m_flags[SViewOptions::FlagManagerChoosesBank] = rules.m_bankRestricted;
    options.m_flags[SViewOptions::FlagFourLocations] = rules.m_fourLocations;
    // The names are filled in whatever the version; FlagHasCategories alone carries the version
    // condition.
    for (const auto& [number, name] : product.GetCategories())
        options.m_categories[number] = name;
    return options;
}

// The main view's handle on the first partition control.
class CSynthTab::CControlLink : public IPartitionControl
{
  public:
    // Holds the page, not a control: Control() asks for the first control on each call, so the
    // link stays usable when SetManager deletes and rebuilds the controls. With no control the
    // commands do nothing and the queries answer false.
    explicit CControlLink(CSynthTab& page) : m_page(page) {}
    bool HasSelection() const override { return Control() && !Control()->GetSelection().empty(); }
    void SelectAll(bool select) override
    {
        if (Control())
            Control()->SelectAll(select);
    }
    void Upload() override
    {
        if (Control())
            Control()->Upload();
    }
    void Download() override
    {
        if (Control())
            Control()->Download();
    }
    void Delete() override
    {
        if (Control())
            Control()->Delete();
    }
    void Format() override
    {
        if (Control())
            Control()->Format();
    }
    int Erase() override
    {
        // Yields 1 without calling anything when there is no control or no command interface;
        // otherwise the interface's own result is passed through.
        CPartitionCtrl* control = Control();
        if (!control || !control->GetCommandInterface())
            return 1;
        return control->GetCommandInterface()->Erase(control->GetPartitionIndex());
    }
    void Reload() override
    {
        if (Control())
            Control()->RefreshPartition();
    }
    void ReportStatus(const wxString& text) override
    {
        // Goes straight to the page's status target, so a text can be reported even while there is
        // no control.
        if (m_page.m_status)
            m_page.m_status->SetText(text);
    }
    bool GetCleanFlag() const override { return Control() && Control()->GetCleanFlag(); }
    bool IsOrganizeMode() const override { return Control() && Control()->IsOrganizeMode(); }

  private:
    CPartitionCtrl* Control() const { return m_page.GetFirstControl(); }
    CSynthTab& m_page;
};

CSynthTab::CSynthTab() = default;

CSynthTab::~CSynthTab()
{
    DeleteControls();
}

bool CSynthTab::Create(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&, long)
{
    // Without a window from the layout there is nothing to size or centre, so the method ends
    // early but still returns true; a caller that needs a window has to test the handle, as the
    // main view does when it builds a page.
    CreateControls(parent);
    if (!GetHandle())
        return true;
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    CentreOnParent(wxBOTH);
    m_organizeOnNextEnable = false;
    m_active = false;
    return true;
}

void CSynthTab::CreateControls(wxWindow* parent)
{
    m_link = std::make_unique<CControlLink>(*this);
    if (!wxXmlResource::Get()->LoadPanel(this, parent, "ID_PNL_SYNTH"))
        wxLogError("Missing wxXmlResource::Get()->Load() in OnInit()?");
    // The toolbar comes either from the loaded layout or, failing that, is attached to it as an
    // unknown control; the second way needs the panel's window, hence the handle test. It may
    // still end up null, and later uses check for that.
    m_toolbar = dynamic_cast<wxToolBar*>(FindWindow(ToolId("ID_TOOLBAR")));
    if (!m_toolbar && GetHandle())
        m_toolbar = dynamic_cast<wxToolBar*>(AttachUnknownControl(this, "wxToolBar", "ID_TOOLBAR"));
    if (m_toolbar)
        m_toolbar->Realize();
    Bind(Ostrel::PartitionCtrl::wxEVT_PARTITIONCTRL_SELECTION, &CSynthTab::OnPartitionEvent, this);
    for (const char* name :
         {"ID_BUTTON_ORGANIZE", "ID_BUTTON_LOAD", "ID_BUTTON_DELETE", "ID_BUTTON_UPLOAD", "ID_BUTTON_DOWNLOAD"})
    {
        // OnTool does not skip the event, so one click is handled once although the handler is
        // bound under both event names.
        Bind(wxEVT_TOOL, &CSynthTab::OnTool, this, ToolId(name));
        Bind(wxEVT_MENU, &CSynthTab::OnTool, this, ToolId(name));
    }
    // The tools start disabled and wait for a later EnableTools(true).
    EnableTools(false);
}

void CSynthTab::SetManager(Ostrel::USBManager::CManager* manager, Ostrel::USBManager::IProgress* status)
{
    // Keeps the window from repainting while controls are deleted and created; each way out of the
    // method has to call Thaw to balance it.
    Freeze();
    m_manager = manager;
    m_status = status;
    if (!manager)
    {
        DeleteControls();
        UpdateToolButtons();
        Thaw();
        return;
    }
    const int version = manager ? manager->GetFileTransferVersion() : 0;
    // The old controls were given the previous manager as partition source and command interface,
    // so they go before new ones are built.
    DeleteControls();
    const Ostrel::Product::CProductBase* product = Ostrel::Product::CProductFactory::GetProduct();
    int show = 0;
    const int count = manager ? manager->GetPartitionCount() : 0;
    for (int i = 0; i < count && product; ++i)
    {
        const Ostrel::FileManager::SPartitionCache& cache = manager->GetPartitionConst(i);
        const wxString name = cache.GetName();
        // A partition the product does not know has no rules: it gets no placement settings and no
        // control.
        const Ostrel::Product::SPartition* rules = product->GetPartition(name);
        if (!rules)
            continue;
        // Every partition's placement rules reach the manager, shown or not: downloads to any of
        // them (the encode page's, a dropped file's) are planned by the same rules.
        if (rules->m_fourLocations)
            manager->SetMultiLocationPartition(i);
        manager->SetSingleBank(i, rules->m_bankRestricted);
        if (name.CmpNoCase(ShownPartition) != 0)
            continue;
        // The index the control will have if it is created. A hidden partition stops after this
        // line, so show can point one past the end; the clamp below handles that. For example, a
        // shown match followed by a hidden one leaves show = 1 with one control, and the clamp
        // brings it back to 0.
        show = static_cast<int>(m_controls.size());
        if (rules->m_hidden)
            continue;
        auto* control = new CPartitionCtrl(true, this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
        // Each control starts hidden, so that only the one picked after the loop becomes visible.
        control->Hide();
        if (GetSizer())
            GetSizer()->Add(control, 1, wxGROW);
        m_controls.push_back(control);
        control->SetPartition(manager, i);
        control->SetCommandInterface(manager);
        control->SetStatusTarget(status);
        control->SetViewOptions(SynthTabViewOptions(*rules, *product, version));
        control->SetLoadOnArrowKeys(false);
        control->SetDualView(false);
        control->SetOrganizeMode(false);
        if (rules->m_hasSortOrder)
            control->SetSortOrder(rules->m_sortOrder, Ostrel::Product::SPartition::SortColumnCount);
    }
    if (!m_controls.empty())
    {
        m_controls[static_cast<size_t>(std::min<int>(show, static_cast<int>(m_controls.size()) - 1))]->Show();
        Layout();
    }
    UpdateToolButtons();
    Thaw();
    // Controls are created with organize mode off; this arms EnableTools to switch it on once, the
    // next time the tools are enabled.
    m_organizeOnNextEnable = true;
}

CPartitionCtrl* CSynthTab::GetFirstControl() const
{
    return m_controls.empty() ? nullptr : m_controls.front();
}

// The link exists from CreateControls on, but it is handed out only while there is a control, so
// null tells the caller that no partition is shown.
IPartitionControl* CSynthTab::GetPartitionControl()
{
    return m_controls.empty() ? nullptr : m_link.get();
}

// Download and organize follow the flag alone, while delete and upload also need a selection, so
// enabling leaves those two to UpdateToolButtons. The organize request armed by SetManager is used
// up here; without a toolbar the method returns first and the request stays armed.
void CSynthTab::EnableTools(bool enable)
{
    if (!m_toolbar)
        return;
    m_toolbar->EnableTool(ToolId("ID_BUTTON_DOWNLOAD"), enable);
    m_toolbar->EnableTool(ToolId("ID_BUTTON_ORGANIZE"), enable);
    if (enable)
    {
        UpdateToolButtons();
        if (m_organizeOnNextEnable)
        {
            SetOrganizeMode(true);
            m_organizeOnNextEnable = false;
        }
    }
    else
    {
        m_toolbar->EnableTool(ToolId("ID_BUTTON_DELETE"), false);
        m_toolbar->EnableTool(ToolId("ID_BUTTON_UPLOAD"), false);
    }
}

void CSynthTab::UpdateToolButtons()
{
    CPartitionCtrl* control = GetFirstControl();
    if (!control || !m_toolbar)
        return;
    const bool selected = !control->GetSelection().empty();
    m_toolbar->EnableTool(ToolId("ID_BUTTON_DELETE"), selected);
    m_toolbar->EnableTool(ToolId("ID_BUTTON_UPLOAD"), selected);
}

void CSynthTab::OnOperationFinished(int)
{
    // The tools come back whatever the result was. The focus moves only while this page is active,
    // so that an operation ending in the background does not take the keyboard from another page.
    EnableTools(true);
    if (CPartitionCtrl* control = GetFirstControl(); control && m_active)
        control->SetFocus();
}

void CSynthTab::DeleteControls()
{
    // Each control leaves the sizer before it is destroyed, and the list is cleared so that no
    // pointer to a destroyed control remains. A second call finds an empty list, as when the
    // destructor follows SetManager(nullptr).
    for (CPartitionCtrl* control : m_controls)
    {
        control->Hide();
        if (GetSizer())
            GetSizer()->Detach(control);
        control->Destroy();
    }
    m_controls.clear();
}

void CSynthTab::SetOrganizeMode(bool organize)
{
    // Keeps controls, tool and menu item in step, whoever asks for the change. ToggleTool sends no
    // event, so this does not lead back into OnTool.
    for (CPartitionCtrl* control : m_controls)
        control->SetOrganizeMode(organize);
    if (m_toolbar)
        m_toolbar->ToggleTool(ToolId("ID_BUTTON_ORGANIZE"), organize);
    GetAppServices().CheckMenuItem("Manager", "Organize", organize);
}

void CSynthTab::SetLoadOnArrowKeys(bool load)
{
    for (CPartitionCtrl* control : m_controls)
        control->SetLoadOnArrowKeys(load);
    // The load tool is looked up first because a toolbar may come without it.
    if (m_toolbar && m_toolbar->FindById(ToolId("ID_BUTTON_LOAD")))
        m_toolbar->ToggleTool(ToolId("ID_BUTTON_LOAD"), load);
}

void CSynthTab::OnPartitionEvent(wxCommandEvent& event)
{
    // Events from other controls are only passed on, since the toolbar and the main window follow
    // the first control alone.
    if (event.GetEventObject() == GetFirstControl())
    {
        UpdateToolButtons();
        // The main window keeps its "Manager" menu in step with the first control.
        wxCommandEvent changed(wxEVT_PARTITION_CONTROL_CHANGED, GetId());
        changed.SetEventObject(this);
        ProcessWindowEvent(changed);
    }
    event.Skip();
}

void CSynthTab::OnTool(wxCommandEvent& event)
{
    const int id = event.GetId();
    CPartitionCtrl* control = GetFirstControl();
    // The two toggles come before the control test because they also work on the page with no
    // control; the commands after it need one.
    if (id == ToolId("ID_BUTTON_ORGANIZE"))
        SetOrganizeMode(event.IsChecked());
    else if (id == ToolId("ID_BUTTON_LOAD"))
        SetLoadOnArrowKeys(event.IsChecked());
    else if (!control)
        return;
    else if (id == ToolId("ID_BUTTON_DELETE"))
        control->Delete();
    else if (id == ToolId("ID_BUTTON_UPLOAD"))
    {
        // Checked again here, so an upload does not start with nothing selected even if the tool
        // was still enabled.
        if (!control->GetSelection().empty())
            control->Upload();
    }
    else if (id == ToolId("ID_BUTTON_DOWNLOAD"))
        control->Download();
}
