#pragma once

// Where a playing stroke reports its play position: the waveform graph implements it. The stroke
// proxy never touches a window; it hands the position over through this interface.
class IPlayCursor
{
  public:
    virtual ~IPlayCursor() = default;
    // Audio thread, once per rendered block. filePosition: the file frame being played (folded into
    // the loop); playing false (with 0) once the playback has finished. The implementation must only
    // store the value atomically and request a repaint in a way allowed from another thread.
    virtual void SetPlayPosition(double filePosition, bool playing) = 0;
    // GUI thread: show or hide the play cursor (playback started or stopped).
    virtual void ShowPlayCursor(bool show) = 0;
};
