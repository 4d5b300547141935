#pragma once

class CSpinCtrlNote;
class wxWindow;

// What the parts of the import page share about the focused map and their controls. GUI thread only.

// The note the key spins start on (C4).
inline constexpr int DefaultNoteKey = 60;

// A control missing from the layout is left alone.
void EnableControl(wxWindow* window, bool enable);
// The key of the focused zone; -1 when no zone is focused.
int FocusedZoneKey();
// The focused map's zone ranges and colours after strokes or files in it were enabled or disabled.
void RecolourFocusedMap();
// Starts a key spin on the default key, with keys off the instrument still shown as they are, marked.
void StartNoteControl(CSpinCtrlNote* note);
