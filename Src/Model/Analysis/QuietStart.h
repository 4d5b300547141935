#pragma once

class CStrokeProxy;

// A quiet point near a position for the skip-attack start. Runs in the constructor.
class CQuietStart
{
  public:
    // Mono: the zero crossing nearest to p (at least 72). Stereo: the quietest frame (largest channel
    // magnitude) from p - 5 periods over 10 periods. prepare and reset are handed to the proxy's Seek;
    // the stroke access passes reset false, so the search never starts another one.
    CQuietStart(CStrokeProxy& proxy, int position, bool prepare, bool reset);
    // The found position (0 before the run).
    int GetFrame() const { return m_frame; }

  private:
    int m_frame = 0;
};
