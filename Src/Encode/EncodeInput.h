#pragma once

#include "Codec/CSmpInputMemory.h"

class IEncodeStrokeAudio;

// The coder's input for one stroke: a float copy of its whole rendered sound (owned) with the
// stroke's rate, depth, skip-attack start and loop start.
class CEncodeInput : public Ostrel::Codec::CSmpInputMemory
{
  public:
    explicit CEncodeInput(IEncodeStrokeAudio& audio);
};
