#pragma once

#include <wx/string.h>

class wxOutputStream;

namespace Ostrel::Feature::Export
{
// Failures of a table writer; raised as exceptions by the writer and caught by the export.
enum EResult : int
{
    ResultSuccess = 0,
    ResultOpenFailed = 1,  // "Unable to open stream"
    ResultWriteFailed = 2, // "Unable to write to stream"
};

wxString GetResultText(int result);

// Writes a table row by row. The first row is the header.
class CExportStreamBase
{
  public:
    virtual ~CExportStreamBase() = default;
    virtual void BeginTable() = 0;
    virtual void EndTable() = 0;
    virtual void BeginRow() = 0;
    virtual void AddCell(const wxString& text) = 0;
    virtual void EndRow() = 0;
    // Writes raw text; raises ResultWriteFailed when the stream takes fewer bytes.
    virtual void Write(const wxString& text) = 0;
};

// Escapes text for an HTML element's content or a quoted attribute value.
wxString EscapeHTML(const wxString& text);
} // namespace Ostrel::Feature::Export

namespace Ostrel::Feature::Export::CExportHTML
{
// The table as a UTF-8 HTML page with its title and its own style: header cells in the first row,
// every odd data row shaded. Every text is escaped, so a name from the instrument cannot become
// markup.
class CExportStreamHTML : public CExportStreamBase
{
  public:
    // stream: not owned. title: the page's title ("Sound List" when empty).
    explicit CExportStreamHTML(wxOutputStream& stream, const wxString& title = wxString())
        : m_stream(stream), m_title(title)
    {
    }

    void BeginTable() override;
    void EndTable() override;
    void BeginRow() override;
    void AddCell(const wxString& text) override;
    void EndRow() override;
    void Write(const wxString& text) override;
    int GetLastResult() const { return m_lastResult; }

  private:
    wxOutputStream& m_stream;
    wxString m_title;
    int m_rows = 0;
    int m_lastResult = ResultSuccess;
};
} // namespace Ostrel::Feature::Export::CExportHTML
