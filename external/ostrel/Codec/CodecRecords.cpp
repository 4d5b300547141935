/*
 * Fills the instrument records by copying: zones are appended to a key map, and names and
 * parameter bytes go into the record's own storage, so the caller's buffers may go away
 * afterwards.
 */
#include "Codec/CodecRecords.h"

#include <algorithm>
#include <cstring>

namespace Ostrel::Codec
{
void SKeyMap::AddZone(int globalID, double gain, int detune, int topNote, int relStrength)
{
    SZoneInfo zone;
    zone.m_globalID = globalID;
    zone.m_gain = gain;
    zone.m_detune = detune;
    // The casts keep the low 8 and 16 bits; a top note of 256 becomes 0.
    zone.m_topNote = static_cast<uint8_t>(topNote);
    zone.m_relStrength = static_cast<uint16_t>(relStrength);
    m_zones.push_back(zone);
}

SParamInfo::SParamInfo()
{
    SetName("unnamed");
}

void SParamInfo::SetName(const char* name)
{
    std::memset(m_name, 0, sizeof(m_name));
    // The last byte stays NUL so that the field always ends the name.
    std::strncpy(m_name, name ? name : "", sizeof(m_name) - 1);
}

void SParamInfo::SetData(const uint8_t* data, int count)
{
    if (!data || count <= 0)
    {
        m_data.clear();
        return;
    }
    m_data.assign(data, data + count);
}
} // namespace Ostrel::Codec
