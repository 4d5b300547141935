/*
 * Small helpers shared by the import page that tolerate a null control, focus, map or constants
 * object, so callers need not test for these first.
 */
#include "Views/Import/ImportPageHelpers.h"

#include "Model/AppConstants.h"
#include "Model/Focus.h"
#include "Model/MapInfo.h"
#include "Model/ZoneOperations.h"
#include "Views/Widgets/SpinCtrlNote.h"

#include <wx/window.h>

void EnableControl(wxWindow* window, bool enable)
{
    if (window)
        window->Enable(enable);
}

int FocusedZoneKey()
{
    CFocus* focus = CFocus::Get();
    const CMapZone* zone = focus ? focus->GetMapZone() : nullptr;
    return zone ? zone->GetNo() : -1;
}

void RecolourFocusedMap()
{
    CFocus* focus = CFocus::Get();
    if (CMapInfo* map = focus ? focus->GetMap() : nullptr)
    {
        // The ranges are reset before the colouring is built; the colouring object does its work
        // merely by being created and destroyed.
        ResetZoneRanges(*map);
        CZoneColouring colouring(*map);
    }
}

void StartNoteControl(CSpinCtrlNote* note)
{
    if (!note)
        return;
    const CAppConstants* constants = CAppConstants::Get();
    // Without the constants the marked range is 0 to 127, all MIDI keys.
    note->SetMarkedRange(constants ? constants->GetInstrumentLowestKey() : 0,
                         constants ? constants->GetInstrumentHighestKey() : 127);
    note->SetNoteQuiet(DefaultNoteKey);
}
