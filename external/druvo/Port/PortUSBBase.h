#pragma once

#include "druvo/Port/PortBase.h"

namespace Druvo::Port
{
// The frame layout of the USB ports: header, fields, CRC-16 trailer (see PortTypes.h).
class CPortUSBBase : public CPortBase
{
  public:
    // Checks a received frame: its length field must equal sizeBytes (at least 18), its CRC must
    // match, its protocol id must be 0 .. 14. A good frame goes to the protocol of its id. Returns
    // 3 for a length mismatch or a frame too short for the fields its protocol read, 2 for a CRC
    // mismatch, 4 for an unknown protocol id, else 0.
    int ParseFrame(CBitStream& stream, uint32_t sizeBytes) override;
    void ReadHeader(CProtocolBase* protocol, CBitStream& stream, int code, SHeader& header) override;
    // Leaves the length field (bits 0 .. 31) for the trailer and writes id, version and code.
    void WriteHeader(CProtocolBase* protocol, CBitStream& stream, int code, bool& is7Bit) override;
    void ReadTrailer(CProtocolBase* protocol, CBitStream& stream) override;
    // Fills in the length (position + 2) and appends the CRC-16 of everything before the trailer.
    void WriteTrailer(CProtocolBase* protocol, CBitStream& stream) override;

    // The header record of the frame being delivered.
    const SHeader& GetReceivedHeader() const { return m_received; }

  protected:
    SHeader m_received;
};
} // namespace Druvo::Port
