// Panels of the program's own classes built from layout nodes, the fallback for missing controls and
// the short display form of paths.
#include "Views/PnlCustomBase.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace
{
// A panel that loads nothing of its own and remembers how it was created.
class CProbePanel : public CPnlCustomBase
{
  public:
    // Keeps the id and style it was handed, then deliberately creates the window with wxID_ANY. A
    // test can so tell the id passed to Create from the id the window ends up with.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) override
    {
        m_createdId = id;
        m_createdStyle = style;
        return wxPanel::Create(parent, wxID_ANY, pos, size, style);
    }
    // Both start at values the layout's nodes don't pass, so a style of 0 seen later proves that
    // Create ran and was given 0.
    wxWindowID m_createdId = wxID_NONE;
    long m_createdStyle = -1;

  private:
    wxDECLARE_DYNAMIC_CLASS(CProbePanel);
};
// Registers the class with wxWidgets' runtime type information, so that it can be created from its
// name. The layout's subclass attribute and AttachUnknownControl name it only as a string.
wxIMPLEMENT_DYNAMIC_CLASS(CProbePanel, CPnlCustomBase);

// One node for each case: a subclass with a style, one without, a hidden one, and a node with no
// subclass but a child of its own. The tests find the windows by these names through XRCID, so a
// rename has to be made in both places.
const char* const Layout = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource version="2.3.0.1" xmlns="http://www.wxwidgets.org/wxxrc">
  <object class="wxPanel" name="ID_TEST_ROOT">
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem">
        <object class="CPnlCustomBase" name="ID_PROBE_STYLED" subclass="CProbePanel">
          <style>wxNO_BORDER|wxWANTS_CHARS</style>
        </object>
      </object>
      <object class="sizeritem">
        <object class="CPnlCustomBase" name="ID_PROBE_PLAIN" subclass="CProbePanel"/>
      </object>
      <object class="sizeritem">
        <object class="CPnlCustomBase" name="ID_PROBE_HIDDEN" subclass="CProbePanel">
          <hidden>1</hidden>
        </object>
      </object>
      <object class="sizeritem">
        <object class="CPnlCustomBase" name="ID_PLAIN_BASE">
          <object class="wxStaticText" name="ID_CHILD_LABEL">
            <label>inside</label>
          </object>
        </object>
      </object>
    </object>
  </object>
</resource>
)";

class PnlCustomBaseTest : public testing::Test
{
  protected:
    // Runs once for the suite because wxXmlResource::Get() is one shared object: the handlers and
    // the document stay registered for all tests. The handler has to be in place before LoadPanel
    // meets the CPnlCustomBase nodes. The resource object takes ownership of both the handler and
    // the document.
    static void SetUpTestSuite()
    {
        wxXmlResource::Get()->InitAllHandlers();
        wxXmlResource::Get()->AddHandler(new CPnlCustomBaseXmlHandler);
        wxMemoryInputStream input(Layout, strlen(Layout));
        auto* document = new wxXmlDocument(input);
        ASSERT_TRUE(document->IsOk());
        ASSERT_TRUE(wxXmlResource::Get()->LoadDocument(document, "custom-panel-test"));
    }
    // Each test gets its own frame and panel, so showing the frame or attaching controls in one
    // test does not reach the next.
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "test");
        m_root = wxXmlResource::Get()->LoadPanel(m_frame, "ID_TEST_ROOT");
        ASSERT_NE(nullptr, m_root);
    }
    // Destroying the frame takes the loaded panel and its children with it, so m_root needs no
    // cleanup of its own.
    void TearDown() override { m_frame->Destroy(); }

    wxFrame* m_frame = nullptr;
    wxPanel* m_root = nullptr;
};
} // namespace

TEST_F(PnlCustomBaseTest, SubclassIsCreatedWithTheNodesIdStyleAndName)
{
    auto* styled = dynamic_cast<CProbePanel*>(m_root->FindWindow(XRCID("ID_PROBE_STYLED")));
    ASSERT_NE(nullptr, styled);
    EXPECT_EQ(XRCID("ID_PROBE_STYLED"), styled->m_createdId);
    // The panel's id is the node's even though its Create chose another.
    EXPECT_EQ(XRCID("ID_PROBE_STYLED"), styled->GetId());
    EXPECT_EQ(wxNO_BORDER | wxWANTS_CHARS, styled->m_createdStyle);

    auto* plain = dynamic_cast<CProbePanel*>(m_root->FindWindow(XRCID("ID_PROBE_PLAIN")));
    ASSERT_NE(nullptr, plain);
    // A node without a style passes 0, not wxPanel's usual default of wxTAB_TRAVERSAL.
    EXPECT_EQ(0, plain->m_createdStyle);
}

TEST_F(PnlCustomBaseTest, HiddenNodeStaysHiddenOnceTheLayoutIsShown)
{
    wxWindow* hidden = m_root->FindWindow(XRCID("ID_PROBE_HIDDEN"));
    ASSERT_NE(nullptr, hidden);
    EXPECT_FALSE(hidden->IsShown());
    m_frame->Show();
    EXPECT_FALSE(hidden->IsShown());
    // The sibling without the hidden element is the counter-check: it is shown, so the other
    // panel's state comes from its node and not from the loading.
    EXPECT_TRUE(m_root->FindWindow(XRCID("ID_PROBE_PLAIN"))->IsShown());
}

TEST_F(PnlCustomBaseTest, NodeWithoutSubclassIsAPlainPanelHoldingItsChildren)
{
    wxWindow* base = m_root->FindWindow(XRCID("ID_PLAIN_BASE"));
    ASSERT_NE(nullptr, base);
    // Compares the exact type; a dynamic_cast would also accept a derived class such as
    // CProbePanel.
    EXPECT_EQ(typeid(CPnlCustomBase), typeid(*base));
    // The search starts at the panel, not at the root, so the label is found only if it was
    // created inside the panel.
    auto* label = dynamic_cast<wxStaticText*>(base->FindWindow(XRCID("ID_CHILD_LABEL")));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ("inside", label->GetLabel());
}

TEST_F(PnlCustomBaseTest, UnknownControlIsAHiddenChildOfTheRequestedClass)
{
    wxWindow* control = AttachUnknownControl(m_root, "wxStaticText", "ID_NOT_IN_LAYOUT");
    ASSERT_NE(nullptr, control);
    EXPECT_NE(nullptr, dynamic_cast<wxStaticText*>(control));
    EXPECT_EQ(m_root, control->GetParent());
    EXPECT_FALSE(control->IsShown());

    wxWindow* panel = AttachUnknownControl(m_root, "CProbePanel", "ID_NOT_IN_LAYOUT");
    ASSERT_NE(nullptr, dynamic_cast<CProbePanel*>(panel));
    EXPECT_FALSE(panel->IsShown());
    // A class name that can't be resolved gives null instead of a window, so a caller has to check
    // the result.
    EXPECT_EQ(nullptr, AttachUnknownControl(m_root, "NoSuchClass", "ID_NOT_IN_LAYOUT"));
}

TEST(AbbreviatePath, RelativeToTheParentOfTheWorkingFolder)
{
    char pattern[] = "/tmp/abbrev-XXXXXX";
    // mkdtemp writes the final name over the X characters, which is why the pattern is a writable
    // array and not a pointer to a literal.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::filesystem::path top(pattern);
    const auto work = top / "a" / "b" / "work";
    std::filesystem::create_directories(work);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(work);
    struct SCase
    {
        std::string path;
        std::string shown;
    };
    // The working folder is top/a/b/work, so paths are taken relative to top/a/b. top/a/x.wav
    // becomes ../x.wav and loses its marker; top/x.wav becomes ../../x.wav and keeps one of its
    // two.
    const SCase cases[] = {
        {(work / "song.voiproj").string(), "work/song.voiproj"},
        // The grandparent: its one leading parent marker is removed.
        {(top / "a" / "x.wav").string(), "x.wav"},
        {(top / "x.wav").string(), "../x.wav"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.shown, AbbreviatePath(c.path));
    }
    // The working folder belongs to the whole process. It is put back before the tree is deleted,
    // or later tests would run in a folder that no longer exists.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(top);
}
