#pragma once

#include <wx/string.h>

namespace Ostrel::FileManager
{
class ICommandEx;
}

namespace Ostrel::Feature
{
class CBundleFileList;

// Questions the features ask the user, so that the features themselves open no window: the
// program gives message boxes, tests give fakes. GUI thread; every call is modal.
class IFeatureWindows
{
  public:
    // Answers of Ask.
    enum EAnswer : int
    {
        AnswerYes = 0,
        AnswerNo = 1,
        AnswerCancel = 2,
    };
    // Icons of Ask.
    enum EIcon : int
    {
        IconQuestion = 0,
        IconWarning = 1,
    };
    virtual ~IFeatureWindows() = default;
    // A question with Yes and No (and Cancel when withCancel); defaultNo makes No the default.
    virtual int Ask(const wxString& message, const wxString& title, bool withCancel, bool defaultNo, int icon) = 0;
    // A busy cursor while a long local operation runs.
    virtual void SetBusy(bool isBusy) = 0;
    // The bundle download dialog: shows what the bundle holds and lets the user choose the bank and
    // whether to replace its contents. proposedBank is a bank of the program partition (0 or more).
    // True for "Download", with the choice in bank and isReplace.
    virtual bool ChooseBundleDestination(const wxString& bundlePath, const CBundleFileList& files,
                                         Ostrel::FileManager::ICommandEx& command, int proposedBank,
                                         bool isReplacePreselected, int& bank, bool& isReplace) = 0;
};
} // namespace Ostrel::Feature
