/*
 * Keeps a zone's strokes in a list of shared pointers, looked up by index or by global id. Strokes
 * enter through AddStroke and leave through TakeStroke, which passes the share on.
 */
#include "Model/CommonZone.h"

#include "Model/CommonStroke.h"

#include <algorithm>

CCommonZone::CCommonZone(const CCommonZone& other)
    : CProjectRecord(other), m_zoneID(other.m_zoneID), m_no(other.m_no), m_mapTopNote(other.m_mapTopNote)
{
    m_strokes.reserve(other.m_strokes.size());
    // The copied strokes keep their global ids, so an id alone does not tell original and copy
    // apart.
    for (const CCommonStroke* stroke : other.m_strokes)
        m_strokes.Emplace(*stroke);
}

void CCommonZone::SetNo(int no)
{
    m_no = no;
    MarkModified();
}

CCommonStroke* CCommonZone::GetStroke(int index) const
{
    if (index < 0 || index >= GetStrokeCount())
        return nullptr;
    return m_strokes[index];
}

CCommonStroke* CCommonZone::FindStroke(int globalID) const
{
    for (CCommonStroke* stroke : m_strokes)
        if (stroke->m_globalID == globalID)
            return stroke;
    return nullptr;
}

void CCommonZone::AddStroke(std::shared_ptr<CCommonStroke> stroke)
{
    // Stamped through the list's result, because the parameter has been moved from; it must not be
    // null.
    m_strokes.Add(std::move(stroke))->MarkModified();
    MarkModified();
}

std::shared_ptr<CCommonStroke> CCommonZone::TakeStroke(int globalID)
{
    auto it = std::find_if(m_strokes.begin(), m_strokes.end(),
                           [globalID](const CCommonStroke* s) { return s->m_globalID == globalID; });
    if (it == m_strokes.end())
        return nullptr;
    return m_strokes.Take(it);
}
