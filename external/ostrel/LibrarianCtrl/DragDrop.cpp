/*
 * Carries list rows through the system's drag and drop and hands what is dropped to the receiving
 * list. IDListDataObject encodes its record for the source and decodes it for the target, raising
 * a flag when one arrives. CLibrarianDropTarget offers files and rows in one composite and uses
 * that flag to tell which of the two came in.
 */
#include "LibrarianCtrl/DragDrop.h"

#include <cstring>

namespace Ostrel::LibrarianCtrl
{
const wxDataFormat& IDListDataObject::GetFormat()
{
    static const wxDataFormat format("IDListFormat");
    return format;
}

IDListDataObject::IDListDataObject(int32_t partition) : wxDataObjectSimple(GetFormat())
{
    m_record.m_partition = partition;
}

bool IDListDataObject::TakeReceived()
{
    const bool received = m_received;
    m_received = false;
    return received;
}

size_t IDListDataObject::GetDataSize() const
{
    // Must equal the length EncodeDragRecord produces, since the buffer for GetDataHere is sized
    // from it. Two entries give 8 + 8 * 2 = 24.
    return 8 + 8 * m_record.m_entries.size();
}

bool IDListDataObject::GetDataHere(void* buffer) const
{
    const std::vector<uint8_t> bytes = EncodeDragRecord(m_record);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return true;
}

bool IDListDataObject::SetData(size_t length, const void* buffer)
{
    if (!DecodeDragRecord(static_cast<const uint8_t*>(buffer), length, m_record))
        return false;
    m_received = true;
    return true;
}

CLibrarianDropTarget::CLibrarianDropTarget(IRecvDropControl* control)
    : m_control(control), m_files(new wxFileDataObject), m_items(new IDListDataObject)
{
    auto* composite = new wxDataObjectComposite;
    composite->Add(m_files, true);
    composite->Add(m_items);
    SetDataObject(composite);
}

wxDragResult CLibrarianDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult defaultResult)
{
    return m_control->OnDragOver(x, y, defaultResult);
}

void CLibrarianDropTarget::OnLeave()
{
    m_control->OnLeave();
}

wxDragResult CLibrarianDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult defaultResult)
{
    if (!GetData())
        return wxDragNone;
    // Taking the flag also resets it, so a later file drop is not mistaken for rows.
    if (m_items->TakeReceived())
        return m_control->OnDropItems(x, y, *m_items, defaultResult);
    return m_control->OnDropFiles(x, y, m_files->GetFilenames(), defaultResult);
}
} // namespace Ostrel::LibrarianCtrl
