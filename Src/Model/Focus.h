#pragma once

#include "Model/ProjectDoc.h"

class CCommonStroke;
class CCommonZone;
class CInstrument;
class CMapInfo;
class CMapStroke;
class CMapZone;
class CNoteInfo;
class CStrokeProxy;

// The selection that every page shares: instrument and map (by id = position), zone (by zone id),
// stroke (by layer in that zone) and key (position of the note info in the map), each -1 for none.
// Tells the one handler (the main view) when the focus (0), values (1) or structure (2) changed.
// GUI thread only; the handler is called synchronously.
class CFocus
{
  public:
    // The handler is not owned and must outlive the focus.
    static void Create(CProjectDoc* document, CProjectDoc::CSynchronizationHandler* handler);
    static void Destroy();
    static CFocus* Get();

    CFocus(const CFocus&) = delete;
    CFocus& operator=(const CFocus&) = delete;

    void NotifyFocusChanged();
    void NotifyDataChanged();
    void NotifyStructureChanged();

    void Reset();
    bool SelectInstrument(int id, bool notify);
    bool SelectZone(int zoneID, bool notify);
    bool SelectZoneStroke(int zoneID, int layer, bool notify);
    bool SelectLayer(int layer, bool notify);
    bool SelectStroke(int globalID);
    bool SelectFile(int fileID, bool notify);
    void SelectNearestZone(int key, bool notify);
    bool SetKey(int key, bool notify);
    void ClearStroke(bool notify);
    bool IsStrokeFocused(int zoneID, int layer) const;

    int GetInstrumentID() const { return m_instrument; }
    int GetMapID() const { return m_map; }
    int GetZoneID() const { return m_zone; }
    int GetLayer() const { return m_stroke; }
    int GetKeyIndex() const { return m_key; }

    CInstrument* GetInstrument() const;
    CMapInfo* GetMap() const;
    CMapZone* GetMapZone() const;
    CMapStroke* GetMapStroke() const;
    CNoteInfo* GetNoteInfo() const;
    CCommonZone* GetCommonZone() const;
    CCommonStroke* GetStroke() const;
    CMapZone* FindMapZone(int no) const;
    CMapStroke* FindMapStroke(int globalID) const;
    double GetMapGain() const;
    int GetMapDetune() const;
    int GetZoneAtKey(int key) const;
    bool IsStrokeEnabled(int globalID) const;
    // A new proxy of the focused stroke (the caller owns it), copied from the cached proxy of that
    // very stroke (by its global id); null when no stroke is focused.
    CStrokeProxy* GetStrokeProxy();

    void SetMapGain(double gain);
    void SetMapDetune(int cents);
    void SetNoteGain(double gain);
    void SetNoteDetune(int cents);
    void SetStrokeGain(double gain);
    void SetStrokeDetune(int cents);
    // False when the top note had to be clamped into the zone's room (or nothing is focused).
    bool SetZoneTopNote(int note);
    // False when the strength band had to be repaired (or nothing is focused).
    bool SetStrokeTopStrength(int strength, bool edited);
    void SetStrokeEnabled(int globalID, bool enabled);

  private:
    CFocus(CProjectDoc* document, CProjectDoc::CSynchronizationHandler* handler);
    ~CFocus();

    void Tell(int reason);
    // Changes zone and stroke, dropping the cached proxy when either changes.
    void SetZoneStroke(int zoneID, int layer);
    void DropProxy();
    bool HasStrokeFocus() const;

    int m_instrument = -1;
    int m_map = -1;
    int m_zone = -1;
    int m_stroke = -1;
    int m_key = -1;
    CProjectDoc* m_document;
    CProjectDoc::CSynchronizationHandler* m_handler;
    CStrokeProxy* m_proxy = nullptr; // owned
    // Global id of the stroke the cached proxy was made of; -1 without one.
    int m_proxyStrokeID = -1;
};
