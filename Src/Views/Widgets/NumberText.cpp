/*
 * Turns typed text into numbers and numbers into text. Both parsers pass the text through ToAscii,
 * check its characters themselves and only then let std::from_chars convert it. They write the
 * result only on success, so a failed parse leaves the caller's value as it was.
 */
#include "Views/Widgets/NumberText.h"

#include <wx/wxcrt.h>

#include <charconv>
#include <cmath>
#include <string>

namespace NumberText
{
namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The text as plain ASCII with a leading '+' dropped; false when it holds anything else.
bool ToAscii(const wxString& text, std::string& out)
{
    if (!text.IsAscii())
        return false;
    out = text.ToStdString();
    // std::from_chars accepts no leading plus, so it is dropped here; without the check that
    // follows, "+-5" would be read as -5.
    if (!out.empty() && out[0] == '+')
    {
        out.erase(0, 1);
        // One sign only.
        if (!out.empty() && (out[0] == '+' || out[0] == '-'))
            return false;
    }
    return true;
}
} // namespace

wxString RemoveBlanks(const wxString& text)
{
    wxString result;
    result.reserve(text.length());
    for (wxUniChar c : text)
        if (!wxIsspace(c))
            result += c;
    return result;
}

wxString RemoveAll(const wxString& text, const wxString& what)
{
    wxString result = text;
    if (!what.empty())
        result.Replace(what, wxString());
    return result;
}

bool ParseWholeNumber(const wxString& text, int& value)
{
    std::string s;
    if (!ToAscii(text, s) || s.empty())
        return false;
    // A lone minus has no digits after it and is refused.
    const size_t first = s[0] == '-' ? 1 : 0;
    if (first == s.size())
        return false;
    for (size_t i = first; i < s.size(); ++i)
        if (!IsDigit(s[i]))
            return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), parsed);
    // Digits alone can still overflow: 2147483648 gives an out-of-range error and is refused.
    if (error != std::errc() || end != s.data() + s.size())
        return false;
    value = parsed;
    return true;
}

bool ParseDecimal(const wxString& text, double& value)
{
    std::string s;
    if (!ToAscii(text, s) || s.empty())
        return false;
    size_t digits = 0;
    size_t points = 0;
    for (size_t i = s[0] == '-' ? 1 : 0; i < s.size(); ++i)
    {
        if (IsDigit(s[i]))
            ++digits;
        else if (s[i] == '.')
            ++points;
        else
            return false;
    }
    // "5." and ".5" pass with one digit and one point; "." and "1.2.3" do not.
    if (digits == 0 || points > 1)
        return false;
    double parsed = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), parsed, std::chars_format::fixed);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

wxString FormatFixed(double value, int decimals)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value whose digits do not fit the 64 characters, such as 1e300, gives an empty string.
    if (error != std::errc())
        return wxString();
    return wxString(buffer, end - buffer);
}
} // namespace NumberText
