#pragma once

#include <wx/string.h>

// Numbers typed into the editor's fields. Only plain decimal text is a number here: an optional
// sign, digits and (for reals) one decimal point. "nan", "inf", hex floats, exponents, a decimal
// comma and empty text are refused, so nothing that is not finite ever reaches the model. Parsing
// does not depend on the user's locale.
namespace NumberText
{
// The text without any white space.
wxString RemoveBlanks(const wxString& text);
// The text without any occurrence of `what` (nothing removed when `what` is empty).
wxString RemoveAll(const wxString& text, const wxString& what);
// A whole base-10 number that fits a signed 32-bit int; false for anything else.
bool ParseWholeNumber(const wxString& text, int& value);
// A finite decimal number; false for anything else.
bool ParseDecimal(const wxString& text, double& value);
// The value with `decimals` digits after the point, always with a point.
wxString FormatFixed(double value, int decimals);
} // namespace NumberText
