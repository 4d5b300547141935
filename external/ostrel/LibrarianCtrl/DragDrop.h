#pragma once

#include "LibrarianCtrl/LibrarianRules.h"

#include <wx/dataobj.h>
#include <wx/dnd.h>

namespace Ostrel::LibrarianCtrl
{
// The dragged rows of a librarian list: a partition and (bank, location) pairs in the
// "IDListFormat" record.
class IDListDataObject : public wxDataObjectSimple
{
  public:
    static const wxDataFormat& GetFormat();

    explicit IDListDataObject(int32_t partition = -1);

    void AddEntry(int32_t bank, int32_t location) { m_record.m_entries.emplace_back(bank, location); }
    int32_t GetPartition() const { return m_record.m_partition; }
    const SDragRecord& GetRecord() const { return m_record; }
    size_t GetCount() const { return m_record.m_entries.size(); }
    // Answers whether data arrived since the last call, and clears the flag.
    bool TakeReceived();

    size_t GetDataSize() const override;
    bool GetDataHere(void* buffer) const override;
    bool SetData(size_t length, const void* buffer) override;

  private:
    SDragRecord m_record;
    bool m_received = false;
};

// Leaves the feedback to the system's drag cursors.
class CDropSource : public wxDropSource
{
  public:
    using wxDropSource::wxDropSource;
    bool GiveFeedback(wxDragResult) override { return false; }
};

// What a list does with a drag over it and a drop on it.
class IRecvDropControl
{
  public:
    virtual ~IRecvDropControl() = default;
    virtual wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult defaultResult) = 0;
    virtual void OnLeave() = 0;
    virtual wxDragResult OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files, wxDragResult defaultResult) = 0;
    virtual wxDragResult OnDropItems(wxCoord x, wxCoord y, const IDListDataObject& items,
                                     wxDragResult defaultResult) = 0;
};

// The partition panel, asked by its lists during a drag.
class IParentDragDrop
{
  public:
    virtual ~IParentDragDrop() = default;
    virtual bool IsDragging() const = 0;
    virtual size_t GetDragCount() const = 0;
};

// Accepts PC files (preferred) and list rows.
class CLibrarianDropTarget : public wxDropTarget
{
  public:
    explicit CLibrarianDropTarget(IRecvDropControl* control);

    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult defaultResult) override;
    void OnLeave() override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) override;

    wxFileDataObject* GetFileData() const { return m_files; }
    IDListDataObject* GetItemData() const { return m_items; }

  private:
    IRecvDropControl* m_control;
    wxFileDataObject* m_files; // owned by the composite
    IDListDataObject* m_items; // owned by the composite
};
} // namespace Ostrel::LibrarianCtrl
