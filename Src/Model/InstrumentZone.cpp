/*
 * Implements an instrument's own zones and strokes, where a zone owns its strokes and can hand
 * them over.
 */
#include "Model/InstrumentZone.h"

#include <algorithm>

void CInstrumentStroke::SetGlobalID(int id)
{
    m_globalID = id;
    MarkModified();
}

CInstrumentZone::CInstrumentZone(const CInstrumentZone& other)
    : CProjectRecord(other), m_no(other.m_no), m_zoneID(other.m_zoneID)
{
    // Reserving once avoids regrowth while the strokes are copied.
    m_strokes.reserve(other.m_strokes.size());
    for (const CInstrumentStroke* stroke : other.m_strokes)
        m_strokes.Emplace(*stroke);
}

void CInstrumentZone::SetNo(int no)
{
    m_no = no;
    MarkModified();
}

CInstrumentStroke* CInstrumentZone::FindStroke(int globalID) const
{
    for (CInstrumentStroke* stroke : m_strokes)
        if (stroke->m_globalID == globalID)
            return stroke;
    return nullptr;
}

void CInstrumentZone::AddStroke(std::unique_ptr<CInstrumentStroke> stroke)
{
    // The parameter is empty after the move, so the stamp goes through the record that Add
    // returns.
    m_strokes.Add(std::move(stroke))->MarkModified();
    MarkModified();
}

// Stamps nothing, so the caller marks the zone. Ignoring the result deletes the stroke, which
// CInstrument::RemoveStroke relies on.
std::unique_ptr<CInstrumentStroke> CInstrumentZone::TakeStroke(int globalID)
{
    auto it = std::find_if(m_strokes.begin(), m_strokes.end(),
                           [globalID](const CInstrumentStroke* s) { return s->m_globalID == globalID; });
    if (it == m_strokes.end())
        return nullptr;
    return m_strokes.Take(it);
}
