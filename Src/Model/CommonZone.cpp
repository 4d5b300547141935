#include "Model/CommonZone.h"

#include "Model/CommonStroke.h"

#include <algorithm>

CCommonZone::CCommonZone(const CCommonZone& other)
    : CProjectRecord(other), m_zoneID(other.m_zoneID), m_no(other.m_no), m_mapTopNote(other.m_mapTopNote)
{
    m_strokes.reserve(other.m_strokes.size());
    for (const CCommonStroke* stroke : other.m_strokes)
        m_strokes.push_back(new CCommonStroke(*stroke));
}

CCommonZone::~CCommonZone()
{
    for (CCommonStroke* stroke : m_strokes)
        stroke->Release();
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

void CCommonZone::AddStroke(CCommonStroke* stroke)
{
    m_strokes.push_back(stroke);
    stroke->MarkModified();
    MarkModified();
}

bool CCommonZone::RemoveStroke(int globalID, bool release)
{
    auto it = std::find_if(m_strokes.begin(), m_strokes.end(),
                           [globalID](const CCommonStroke* s) { return s->m_globalID == globalID; });
    if (it == m_strokes.end())
        return false;
    CCommonStroke* stroke = *it;
    m_strokes.erase(it);
    if (release)
        stroke->Release();
    return true;
}
