/*
 * Manages the byte block of the default parameters and generates the setters of the sample-library
 * attributes. The block's pointer and size change together: the size is 0 exactly when there is no
 * buffer.
 */
#include "Model/InstrumentParams.h"

#include <algorithm>

CDefaultParams::CDefaultParams(const CDefaultParams& other) : CProjectRecord(other)
{
    // Allocates the copy's own block first; a source size of 0 leaves the pointer null and the
    // byte copy is skipped.
    SetBufferSize(other.m_bufferSize);
    if (m_buffer)
        std::copy_n(other.m_buffer.get(), m_bufferSize, m_buffer.get());
}

void CDefaultParams::SetBufferSize(int n)
{
    m_buffer.reset();
    // Cleared before the allocation, so a throwing allocation leaves a consistent empty block.
    m_bufferSize = 0;
    if (n <= 0)
        return;
    m_buffer = std::make_unique<unsigned char[]>(n);
    m_bufferSize = n;
}

#define VELLORIA_SAMPLIB_SETTER(Name, field)                                                                           \
    void CSampLibAttrs::Set##Name(int value)                                                                           \
    {                                                                                                                  \
        field = value;                                                                                                 \
        MarkModified();                                                                                                \
    }

// No semicolons are needed, since each line expands to a whole function.
VELLORIA_SAMPLIB_SETTER(Decay, m_decay)
VELLORIA_SAMPLIB_SETTER(Release, m_release)
VELLORIA_SAMPLIB_SETTER(MonoMode, m_monoMode)
VELLORIA_SAMPLIB_SETTER(Dynamics, m_dynamics)
VELLORIA_SAMPLIB_SETTER(VelAmpl, m_velAmpl)
VELLORIA_SAMPLIB_SETTER(VelTimbre, m_velTimbre)
VELLORIA_SAMPLIB_SETTER(OctaveShift, m_octaveShift)
VELLORIA_SAMPLIB_SETTER(AtkVelocityAmount, m_atkVelocityAmount)
VELLORIA_SAMPLIB_SETTER(Vl3SlowAttackMode, m_vl3SlowAttackMode)
