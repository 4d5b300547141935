// Every page of the main window at the default window size (1000 x 600) and at the smallest one: no
// control lies partly outside the window that holds it, none is given less than it needs to show
// its label, and each page is laid out right when first shown. The screenshots are kept.
#include "App/AppTestSupport.h"
#include "App/MainFrame.h"
#include "Model/ProjectDoc.h"
#include "Views/View.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolbar.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace
{
// A control whose text or picture is cut when it gets less than its best size, or, for a scroll
// bar, that the toolkit cannot draw below its own minimum.
bool ShowsALabel(const wxWindow* window)
{
    return dynamic_cast<const wxButton*>(window) || dynamic_cast<const wxStaticText*>(window) ||
           dynamic_cast<const wxCheckBox*>(window) || dynamic_cast<const wxRadioButton*>(window) ||
           dynamic_cast<const wxChoice*>(window) || dynamic_cast<const wxScrollBar*>(window);
}

std::string Describe(const wxWindow* window)
{
    wxString text = window->GetName() + " " + wxString(window->GetClassInfo()->GetClassName());
    if (auto* control = dynamic_cast<const wxControl*>(window); control && !control->GetLabel().empty())
        text << " \"" << control->GetLabel() << "\"";
    const wxRect rect = window->GetRect();
    text << wxString::Format(" at %d,%d %dx%d", rect.x, rect.y, rect.width, rect.height);
    return text.ToStdString();
}

// Every shown window under `parent` that is cut: partly outside its parent's client area, or a
// labelled control smaller than its best size.
void FindCut(const wxWindow* parent, std::vector<std::string>& cut)
{
    const wxSize area = parent->GetClientSize();
    for (const wxWindow* child : parent->GetChildren())
    {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        const wxRect rect = child->GetRect();
        if (rect.width > 0 && rect.height > 0 &&
            (rect.x < 0 || rect.y < 0 || rect.GetRight() >= area.x || rect.GetBottom() >= area.y))
            cut.push_back("outside its parent " + Describe(parent) + ": " + Describe(child));
        if (ShowsALabel(child))
        {
            const wxSize best = child->GetBestSize();
            if (rect.width < best.x || rect.height < best.y)
                cut.push_back(wxString::Format("smaller than its best size %dx%d: ", best.x, best.y).ToStdString() +
                              Describe(child));
        }
        // A control that straddles the edge of a box drawn around its neighbours is cut by it.
        for (const wxWindow* box : parent->GetChildren())
            if (dynamic_cast<const wxStaticBox*>(box) && box != child && box->IsShown() &&
                rect.Intersects(box->GetRect()) && !box->GetRect().Contains(rect) &&
                (!dynamic_cast<const wxStaticBox*>(child) || child < box))
                cut.push_back("across the edge of " + Describe(box) + ": " + Describe(child));
        FindCut(child, cut);
    }
}

class WindowLayoutTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        RemoveConfigFile();
        ASSERT_TRUE(StartApp());
        // The size of a generated instrument, as wide as such texts get.
        Frame()->SetInstrumentSize("12345 KB");
        Pump(100);
    }
    void TearDown() override
    {
        if (CProjectDoc::Get())
            CProjectDoc::Get()->ClearModified();
        QuitApp();
    }

    // Shows each page in turn and checks it; the screenshots are named after the size.
    void CheckEveryPage(const std::string& sizeName)
    {
        wxNotebook* notebook = Frame()->GetView()->GetNotebook();
        ASSERT_NE(nullptr, notebook);
        for (size_t page = 0; page < notebook->GetPageCount(); ++page)
        {
            const wxString title = notebook->GetPageText(page);
            SCOPED_TRACE(title.ToStdString());
            if (page != static_cast<size_t>(notebook->GetSelection()))
            {
                notebook->SetSelection(page);
                Pump(300);
            }
            std::vector<std::string> cut;
            FindCut(Frame(), cut);
            EXPECT_TRUE(cut.empty()) << testing::PrintToString(cut);
            wxString name = title;
            name.Replace("/", "_");
            name.Replace(" ", "_");
            EXPECT_TRUE(
                SaveScreenshot(wxString::Format("%s/layout_%s_%s.png", VELLORIA_TEST_OUTPUT_DIR, sizeName, name)));
        }
        notebook->SetSelection(0);
        Pump(100);
    }
};
} // namespace

TEST_F(WindowLayoutTest, EveryPageIsWholeAtTheDefaultSize)
{
    ASSERT_EQ(wxSize(1000, 600), Frame()->GetSize());
    CheckEveryPage("1000x600");
}

TEST_F(WindowLayoutTest, EveryPageIsWholeAtTheSmallestSize)
{
    Frame()->SetSize(Frame()->GetMinSize());
    Pump(300);
    ASSERT_EQ(Frame()->GetMinSize(), Frame()->GetSize());
    CheckEveryPage("smallest");
}
