#pragma once

namespace Druvo::Port
{
class CProtocolBase;

// A message whose fields are those of a layout several codes share (an acknowledgement that carries
// only its result, a request without fields): one type per code, so that each code keeps its own
// handler, and one list of fields for all of them.
template <class TLayout, int Code> class CCodedMsg final : public TLayout
{
  public:
    explicit CCodedMsg(CProtocolBase* protocol) : TLayout(protocol, Code) {}
};
} // namespace Druvo::Port
