/*
 * Writes a table to a stream as one HTML page. Callers go through BeginTable, then BeginRow,
 * AddCell and EndRow for each row, then EndTable. The markup all passes through Write, which
 * raises on a short write, so a failure leaves the page cut off at that point. A row counter picks
 * header, shaded or plain cells.
 */
#include "Feature/ExportStream.h"

#include <wx/stream.h>

namespace Ostrel::Feature::Export
{
wxString GetResultText(int result)
{
    switch (result)
    {
    case ResultSuccess:
        return "Success";
    case ResultOpenFailed:
        return "Unable to open stream";
    case ResultWriteFailed:
        return "Unable to write to stream";
    default:
        return "Unknown error";
    }
}

wxString EscapeHTML(const wxString& text)
{
    wxString escaped;
    escaped.reserve(text.length());
    // One pass over the source, so the ampersand of an entity just added is not escaped again:
    // "a<b" becomes "a&lt;b".
    for (const wxUniChar c : text)
    {
        switch (c.GetValue())
        {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        case 0:
            escaped += "&#xFFFD;"; // a NUL is no character of an HTML document
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
} // namespace Ostrel::Feature::Export

namespace Ostrel::Feature::Export::CExportHTML
{
namespace
{
const char* const CellFont =
    " { font-family: \"Lucida Grande\", Helvetica, Arial, Verdana, sans-serif; padding: 5pt; font-size: 12px; }\n";
} // namespace

void CExportStreamHTML::BeginTable()
{
    m_rows = 0;
    // The names are written as UTF-8: the page says so, or a browser may read them in a legacy
    // code page.
    Write("<!DOCTYPE html>\n");
    Write("<html>\n");
    Write("<head>\n");
    Write("<meta charset=\"utf-8\">\n");
    Write("<title>" + EscapeHTML(m_title.empty() ? wxString("Sound List") : m_title) + "</title>\n");
    Write("<style>\n");
    Write("table { border: none; border-collapse: collapse; }\n");
    Write(wxString("td") + CellFont);
    Write(wxString("th") + CellFont);
    Write("td.odd { background-color: #d5d5d5; color: black; }\n");
    Write("</style>\n");
    Write("</head>\n");
    Write("<body>\n");
    Write("<table>\n");
}

void CExportStreamHTML::EndTable()
{
    Write("</table>\n");
    Write("</body>\n");
    Write("</html>\n");
}

void CExportStreamHTML::BeginRow()
{
    Write("<tr>\n");
}

void CExportStreamHTML::AddCell(const wxString& text)
{
    // m_rows counts finished rows, so it is the index of the current one: row 0 gives <th>, row 1
    // <td class=odd>, row 2 a plain <td>.
    const char* tag = m_rows == 0 ? "th" : "td";
    const char* shade = m_rows % 2 == 1 ? " class=odd" : "";
    Write(wxString::Format("<%s%s>%s</%s>\n", tag, shade, EscapeHTML(text), tag));
}

void CExportStreamHTML::EndRow()
{
    ++m_rows;
    Write("</tr>\n");
}

void CExportStreamHTML::Write(const wxString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    m_stream.Write(bytes.data(), bytes.length());
    // Compared in UTF-8 bytes, not characters; "é" must count as 2.
    if (m_stream.LastWrite() != bytes.length())
    {
        m_lastResult = ResultWriteFailed;
        // Thrown as an EResult; a handler for int would not catch it.
        throw ResultWriteFailed;
    }
    m_lastResult = ResultSuccess;
}
} // namespace Ostrel::Feature::Export::CExportHTML
