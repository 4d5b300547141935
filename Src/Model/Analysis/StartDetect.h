#pragma once

class CMapInfo;

// Moves the start of every enabled stroke of a map to its first audible sample (a square above
// 0.001 within the first 4,000 positions of channel 0). Runs in the constructor;
// writes through CProjectDoc::SetStrokeStart. GUI thread.
class CStartDetect
{
  public:
    explicit CStartDetect(CMapInfo& map);
};
