#pragma once

class CMapInfo;

// Aligns the start of every stroke of each zone of a map to the zone's strongest stroke by
// cross-correlation over lags -1500 .. 1499. Runs in the constructor; writes through
// CProjectDoc::SetStrokeStart. GUI thread.
class CPhaseLock
{
  public:
    explicit CPhaseLock(CMapInfo& map);
};
