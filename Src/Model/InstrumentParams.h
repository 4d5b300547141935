#pragma once

#include "Model/ProjectRecord.h"

#include <memory>

// Opaque default-parameter block of an instrument, kept byte for byte.
class CDefaultParams : public CProjectRecord
{
  public:
    CDefaultParams() = default;
    CDefaultParams(const CDefaultParams& other);
    CDefaultParams& operator=(const CDefaultParams&) = delete;

    unsigned char* GetBuffer() const { return m_buffer.get(); }
    int GetBufferSize() const { return m_bufferSize; }
    // Frees the old bytes and allocates n zeroed bytes (no buffer for n <= 0).
    void SetBufferSize(int n);

    std::unique_ptr<unsigned char[]> m_buffer;
    int m_bufferSize = 0;
};

// Sound parameters of the sample-library instrument file.
class CSampLibAttrs : public CProjectRecord
{
  public:
    int m_decay = 0;
    int m_release = 0;
    int m_monoMode = 0;
    int m_dynamics = 0;
    int m_velAmpl = 0;
    int m_velTimbre = 0;
    int m_octaveShift = 0;
    int m_atkVelocityAmount = 0;
    int m_vl3SlowAttackMode = 0;

    // Each stores the value and stamps the record.
    void SetDecay(int value);
    void SetRelease(int value);
    void SetMonoMode(int value);
    void SetDynamics(int value);
    void SetVelAmpl(int value);
    void SetVelTimbre(int value);
    void SetOctaveShift(int value);
    void SetAtkVelocityAmount(int value);
    void SetVl3SlowAttackMode(int value);
    int GetDecay() const { return m_decay; }
    int GetRelease() const { return m_release; }
    int GetMonoMode() const { return m_monoMode; }
    int GetDynamics() const { return m_dynamics; }
    int GetVelAmpl() const { return m_velAmpl; }
    int GetVelTimbre() const { return m_velTimbre; }
    int GetOctaveShift() const { return m_octaveShift; }
    int GetAtkVelocityAmount() const { return m_atkVelocityAmount; }
    int GetVl3SlowAttackMode() const { return m_vl3SlowAttackMode; }
};

// Style parameters that only one older project format carried; read and kept, never written.
class CLumeoStyle : public CProjectRecord
{
  public:
    int attack1 = 0;
    int attack2 = 47;
    int decay1 = 104;
    int decay2 = 84;
    int sustain = 127;
    int release1 = 3;
    int release2 = 30;
    int release3 = 43;
    int release4 = 51;
    int ampvelamt = 127;
    int fltvelamt = 127;
    int fltcutoff = 54;
    int fltkbt = 1;
    int fltslope = 1;
    int monomode = 0;
    int monomodearg = 0;
    bool m_useDefaults = true; // false once the block was read from a file
};
