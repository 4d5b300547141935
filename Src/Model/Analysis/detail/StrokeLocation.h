#pragma once

class CCommonStroke;
class CProjectDoc;

// Where a stroke stands in the document: its zone's index and its index in that zone, as
// CProjectDoc::SetStrokeStart addresses it.
struct SStrokeLocation
{
    CCommonStroke* stroke = nullptr;
    int zoneIndex = -1;
    int strokeIndex = -1;
};

// The common stroke with that global id; stroke null when the document has none.
SStrokeLocation LocateCommonStroke(const CProjectDoc& document, int globalID);
