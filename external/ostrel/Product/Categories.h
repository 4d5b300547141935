#pragma once

#include <map>

#include <wx/string.h>

namespace Ostrel::Product
{
// Category number → name, ordered by number.
using CCategoryMap = std::map<int, wxString>;

// File items carry -1 when they have no category.
inline constexpr int NoCategory = -1;
// Categories 0 to 31 have standard names.
inline constexpr int StandardCategoryCount = 32;

// The standard name of a category; the empty text for -1, "Undefined" for any other unknown number.
wxString GetCategoryName(int number);
} // namespace Ostrel::Product
