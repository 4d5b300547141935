#pragma once

// A failed check of the toolkit would stop in a box waiting for an answer; from here on it fails the
// running test instead, at the place of the check.

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

inline void FailTestOnWxAssert()
{
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg)
                       { ADD_FAILURE_AT(file.c_str(), line) << cond << " " << msg; });
}
