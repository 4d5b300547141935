#include "engine/protocols/FileTransfer.h"

#include "engine/protocols/BadFrame.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace VirtualInstrument
{
namespace
{
// Longest name the host writes into a name field.
constexpr uint32_t NameFieldBytes = 128;
constexpr uint32_t MaxDependencies = 8;
constexpr uint32_t ReadReplyOverhead = FrameOverheadBytes + 5 * 4;

void AppendS32(std::vector<uint8_t>& out, int32_t value)
{
    AppendU32BE(out, static_cast<uint32_t>(value));
}

void AppendName(std::vector<uint8_t>& out, const std::string& name)
{
    const size_t length = std::min<size_t>(name.size(), NameFieldBytes);
    AppendU32BE(out, static_cast<uint32_t>(length));
    out.insert(out.end(), name.begin(), name.begin() + static_cast<long>(length));
}
} // namespace

// Reads a request's fields; any field that does not fit, or bytes left over, make the frame bad.
class CFileTransferHandler::CReader
{
  public:
    explicit CReader(const std::vector<uint8_t>& payload) : m_data(payload.data()), m_size(payload.size()) {}

    uint32_t U32()
    {
        if (!Has(4))
            return 0;
        const uint32_t value = ReadU32BE(m_data + m_position);
        m_position += 4;
        return value;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    uint8_t U8()
    {
        if (!Has(1))
            return 0;
        return m_data[m_position++];
    }
    std::string Name()
    {
        const uint32_t length = U32();
        // The host never writes a longer name field.
        if (length > NameFieldBytes)
            m_isBad = true;
        if (m_isBad || !Has(length))
            return {};
        std::string text(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length;
        return text;
    }
    const uint8_t* Bytes(uint32_t count)
    {
        if (!Has(count))
            return nullptr;
        const uint8_t* p = m_data + m_position;
        m_position += count;
        return p;
    }
    // True when every field was there and nothing is left over.
    bool IsWhole() const { return !m_isBad && m_position == m_size; }

  private:
    bool Has(uint64_t count)
    {
        if (m_isBad || m_position + count > m_size)
        {
            m_isBad = true;
            return false;
        }
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    bool m_isBad = false;
};

struct CFileTransferHandler::SWrite
{
    int32_t partition = -1;
    int32_t bank = -1;
    int32_t location = -1;
    SStoredFile file;
    uint32_t received = 0;
    bool hasFailed = false;
    std::ofstream out;
};

struct CFileTransferHandler::SRead
{
    int32_t partition = -1;
    int32_t bank = -1;
    int32_t location = -1;
    uint32_t size = 0;
    std::ifstream in;
};

CFileTransferHandler::CFileTransferHandler(std::filesystem::path folder, SModelProfile profile)
    : m_store(std::make_unique<CFlashStore>(std::move(folder), std::move(profile)))
{
}

CFileTransferHandler::~CFileTransferHandler() = default;

void CFileTransferHandler::FailRequest(uint32_t code, int32_t result, unsigned count)
{
    m_faults[code] = {SFault::Fail, result, count};
}

void CFileTransferHandler::SilenceRequest(uint32_t code, unsigned count)
{
    m_faults[code] = {SFault::Silence, 0, count};
}

void CFileTransferHandler::DisconnectAtRequest(uint32_t code, unsigned nth)
{
    m_disconnects[code] = nth;
}

void CFileTransferHandler::ClearFaults()
{
    m_faults.clear();
    m_disconnects.clear();
}

void CFileTransferHandler::HoldAfterBytes(uint64_t bytes, std::function<void()> hold)
{
    m_holdBytes = bytes;
    m_hold = std::move(hold);
}

unsigned CFileTransferHandler::GetRequestCount(uint32_t code) const
{
    const auto found = m_requestCounts.find(code);
    return found == m_requestCounts.end() ? 0 : found->second;
}

bool CFileTransferHandler::IsNotifying(int32_t partition) const
{
    return m_notifiesAll || m_notifying.count(partition) != 0;
}

std::optional<int32_t> CFileTransferHandler::TakeFailure(uint32_t code)
{
    auto found = m_faults.find(code);
    if (found == m_faults.end() || found->second.kind != SFault::Fail)
        return std::nullopt;
    const int32_t result = found->second.result;
    if (--found->second.count == 0)
        m_faults.erase(found);
    return result;
}

void CFileTransferHandler::Reply(uint32_t code, const std::vector<uint8_t>& payload)
{
    if (m_context)
        m_context->SendFrame(ProtocolId, m_version, code, payload);
}

void CFileTransferHandler::Notify(int32_t partition, int32_t bank, int32_t location)
{
    if (!IsNotifying(partition))
        return;
    std::vector<uint8_t> p;
    AppendS32(p, partition);
    if (bank < 0)
        return Reply(InvalidatePart, p);
    AppendS32(p, bank);
    // A file report names a file; a slot that a delete or a move left empty holds none, so its bank
    // is what changed.
    if (location < 0 || !m_store->Find(partition, bank, location))
        return Reply(InvalidateBank, p);
    AppendS32(p, location);
    Reply(InvalidateFile, p);
}

void CFileTransferHandler::OnSessionClosed()
{
    // A transfer cut off by the cable leaves nothing behind: the partial file is dropped.
    EndPartition();
    m_context = nullptr;
}

void CFileTransferHandler::EndPartition()
{
    AbortWrite();
    m_read.reset();
    m_openPartition = -1;
}

void CFileTransferHandler::AbortWrite()
{
    if (!m_write)
        return;
    m_write->out.close();
    std::error_code error;
    std::filesystem::remove(m_store->GetPartialPath(m_write->partition), error);
    m_write.reset();
}

void CFileTransferHandler::OnFrame(const SFrame& frame, IInstrumentContext& context)
{
    m_context = &context;
    auto bad = [&](const std::string& reason) { RecordBadFrame(context, ProtocolId, frame, reason); };
    if (frame.version < MinVersion || frame.version > MaxVersion)
        return bad("file-transfer frame of version " + std::to_string(frame.version));
    m_version = frame.version;
    const uint32_t code = frame.code;
    auto disconnect = m_disconnects.find(code);
    if (disconnect != m_disconnects.end() && --disconnect->second == 0)
    {
        m_disconnects.erase(disconnect);
        context.DropConnection();
        return;
    }
    ++m_requestCounts[code];
    auto fault = m_faults.find(code);
    if (fault != m_faults.end() && fault->second.kind == SFault::Silence)
    {
        if (--fault->second.count == 0)
            m_faults.erase(fault);
        return;
    }
    CReader in(frame.payload);
    std::vector<uint8_t> out;
    uint32_t replyCode = code + 1;
    Handle(code, in, out, replyCode);
    if (replyCode == UINT32_MAX)
        return bad("file-transfer code " + std::to_string(code) + " with " + std::to_string(frame.payload.size()) +
                   " payload bytes");
    if (replyCode != 0)
        Reply(replyCode, out);
}

// Decodes one request, carries it out and builds its reply. replyCode: the code to answer with, 0
// for no answer, UINT32_MAX for a frame the firmware cannot accept.
void CFileTransferHandler::Handle(uint32_t code, CReader& in, std::vector<uint8_t>& out, uint32_t& replyCode)
{
    const int32_t open = m_openPartition;
    const bool isOpen = m_store->IsPartition(open);
    const SPartitionProfile* part = isOpen ? &m_store->GetPartition(static_cast<size_t>(open)) : nullptr;
    auto whole = [&]
    {
        if (in.IsWhole())
            return true;
        replyCode = UINT32_MAX;
        return false;
    };
    const std::optional<int32_t> forced = TakeFailure(code);
    // Ending a partition and resetting answer alike.
    auto endPartition = [&]
    {
        if (!whole())
            return;
        const int32_t result = forced.value_or(Ok);
        if (result == Ok)
            EndPartition();
        AppendS32(out, result);
    };

    switch (code)
    {
    case QryPartList:
    {
        if (!whole())
            return;
        AppendS32(out, forced.value_or(Ok));
        if (forced)
            return AppendU8(out, 0);
        AppendPartitionList(out);
        return;
    }
    case QryBankList:
    {
        const int32_t partition = in.S32();
        if (!whole())
            return;
        int32_t result = forced.value_or(m_store->IsPartition(partition) ? Ok : PartitionError);
        AppendS32(out, result);
        AppendS32(out, partition);
        if (result != Ok)
            return AppendU8(out, 0);
        const auto& banks = m_store->GetPartition(static_cast<size_t>(partition)).banks;
        AppendU8(out, static_cast<uint8_t>(banks.size()));
        for (const auto& bank : banks)
        {
            AppendName(out, bank.name);
            AppendU32BE(out, bank.slotCount);
        }
        return;
    }
    case ReqBegin:
    {
        const int32_t partition = in.S32();
        if (!whole())
            return;
        const int32_t result = forced.value_or(m_store->IsPartition(partition) ? Ok : PartitionError);
        if (result == Ok)
            m_openPartition = partition;
        AppendS32(out, result);
        AppendS32(out, partition);
        return;
    }
    case ReqEnd:
        return endPartition();
    case QryPartState:
    {
        const int32_t partition = in.S32();
        if (!whole())
            return;
        const int32_t result = forced.value_or(m_store->IsPartition(partition) ? Ok : PartitionError);
        AppendS32(out, result);
        const SUsage usage = result == Ok ? m_store->GetUsage(partition) : SUsage{};
        for (uint32_t value :
             {usage.fileCount, usage.freeBlocks, usage.usedBlocks, usage.deletedBlocks, usage.reservedBlocks})
            AppendU32BE(out, value);
        return;
    }
    case ReqFileCreate:
    {
        int32_t bank = -1, location = -1;
        const int32_t result = forced ? *forced : Create(in, bank, location);
        if (forced)
        {
            bank = in.S32();
            location = in.S32();
            for (int i = 0; i < 4; ++i) // size, type, time, category
                in.U32();
            in.Name();
        }
        if (!whole())
        {
            AbortWrite();
            return;
        }
        AppendS32(out, result);
        AppendS32(out, bank);
        AppendS32(out, location);
        return;
    }
    case ReqFileWrite:
    {
        replyCode = 0; // answered once, when the file is complete or a write failed
        if (forced)
        {
            const int32_t bank = in.S32(), location = in.S32();
            in.U32();
            in.Bytes(in.U32());
            if (!whole())
                return;
            if (m_write)
                m_write->hasFailed = true;
            AppendS32(out, *forced);
            AppendS32(out, bank);
            AppendS32(out, location);
            replyCode = AckFileWrite;
            return;
        }
        Write(in);
        if (!in.IsWhole())
            replyCode = UINT32_MAX;
        return;
    }
    case ReqFileRead:
    {
        const int32_t bank = in.S32(), location = in.S32();
        const uint32_t offset = in.U32(), length = in.U32();
        if (!whole())
            return;
        std::vector<uint8_t> data;
        const int32_t result = forced ? *forced : Read(bank, location, offset, length, data);
        AppendS32(out, result);
        AppendS32(out, bank);
        AppendS32(out, location);
        AppendU32BE(out, offset);
        AppendU32BE(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        return;
    }
    case QryFileIterate:
    {
        const int32_t bank = in.S32(), location = in.S32();
        in.U32();
        if (!whole())
            return;
        int32_t result = IterateError, found = location;
        if (forced)
            result = *forced;
        else if (isOpen && bank >= 0 && static_cast<size_t>(bank) < part->banks.size())
        {
            result = 1; // no further file in the bank
            for (const auto& [key, file] : m_store->GetFiles(open))
                if (key.first == bank && key.second > location)
                {
                    result = Ok;
                    found = key.second;
                    break;
                }
        }
        else if (!isOpen)
            result = PartitionError;
        AppendS32(out, result);
        AppendS32(out, bank);
        AppendS32(out, found);
        return;
    }
    case QryFileInfo:
    {
        const int32_t bank = in.S32(), location = in.S32();
        if (!whole())
            return;
        const SStoredFile* file = isOpen ? m_store->Find(open, bank, location) : nullptr;
        const int32_t result = forced.value_or(!isOpen ? PartitionError : file ? Ok : NotFound);
        AppendS32(out, result);
        AppendS32(out, bank);
        AppendS32(out, location);
        if (result == Ok)
            return AppendFileInfo(out, bank, location);
        const SStoredFile empty;
        AppendU32BE(out, 0); // size
        AppendU32BE(out, 0); // type
        AppendS32(out, 0);   // version
        AppendU32BE(out, empty.time);
        AppendS32(out, 0); // category
        AppendName(out, "");
        AppendS32(out, 0); // attribute
        if (m_version >= 4)
            AppendS32(out, 0);
        if (m_version >= 10)
            AppendU32BE(out, 0);
        return;
    }
    case ReqEraseBlock:
    case ReqEraseAll:
    {
        const uint32_t amount = code == ReqEraseBlock ? in.U32() : 0;
        if (!whole())
            return;
        return AppendS32(out, forced ? *forced : StartErase(code == ReqEraseAll, amount));
    }
    case QryEraseStatus:
    {
        if (!whole())
            return;
        if (forced)
        {
            AppendS32(out, *forced);
            for (int i = 0; i < 3; ++i)
                AppendU32BE(out, 0);
            return;
        }
        bool isBusy = false;
        if (m_erase)
        {
            const uint32_t step = m_eraseStep ? m_eraseStep : std::max<uint32_t>(1, m_erase->requested / 4);
            m_erase->erased = std::min(m_erase->requested, m_erase->erased + step);
            m_lastErase = *m_erase;
            isBusy = m_erase->erased < m_erase->requested;
            if (!isBusy)
                FinishErase(false);
        }
        AppendS32(out, Ok);
        AppendU32BE(out, m_lastErase.requested);
        AppendU32BE(out, m_lastErase.erased);
        AppendU32BE(out, isBusy ? 1 : 0);
        return;
    }
    case ReqEraseCancel:
    {
        if (!whole())
            return;
        int32_t result = forced.value_or(m_erase ? Ok : EraseError);
        if (!forced && m_erase)
            FinishErase(true);
        return AppendS32(out, result);
    }
    case ReqInvalidateEnable:
    {
        const int32_t partition = in.S32();
        const uint32_t enable = in.U32();
        if (!whole())
            return;
        const bool isAll = partition < 0;
        int32_t result = forced.value_or(isAll || m_store->IsPartition(partition) ? Ok : PartitionError);
        if (result == Ok && isAll)
        {
            m_notifiesAll = enable != 0;
            m_notifying.clear();
        }
        else if (result == Ok && enable)
            m_notifying.insert(partition);
        else if (result == Ok)
            m_notifying.erase(partition);
        AppendS32(out, result);
        AppendS32(out, partition);
        return;
    }
    case QryFileGetFocus:
    {
        if (!whole())
            return;
        AppendS32(out, forced.value_or(isOpen ? Ok : PartitionError));
        AppendS32(out, m_focus.first);
        AppendS32(out, m_focus.second);
        return;
    }
    case ReqReset:
        return endPartition();
    case QryContentVersion:
    {
        if (!whole())
            return;
        return AppendU32BE(out, m_contentVersion);
    }
    default:
        break;
    }

    // The requests that name one file by bank and location first.
    const int32_t bank = in.S32(), location = in.S32();
    switch (code)
    {
    case ReqFileOpen:
    case ReqFileClose:
    case ReqFileDelete:
    case QryFileGetDependency:
    case ReqFileSetFocus:
    case ReqFileConvert:
    case ReqFileCopy:
    case ReqFileMove:
    case ReqFileSwap:
    case ReqFileRename:
    case ReqFileSetCategory:
    case ReqFileSetDependency:
        break;
    default:
        replyCode = UINT32_MAX;
        return;
    }
    int32_t targetBank = -1, targetLocation = -1, category = 0;
    std::string name;
    std::vector<SStoredDependency> dependencies;
    uint32_t dependencyCount = 0;
    if (code == ReqFileCopy || code == ReqFileMove || code == ReqFileSwap)
    {
        targetBank = in.S32();
        targetLocation = in.S32();
    }
    else if (code == ReqFileRename)
        name = in.Name();
    else if (code == ReqFileSetCategory)
        category = in.S32();
    else if (code == ReqFileSetDependency)
    {
        dependencyCount = in.U32();
        for (uint32_t i = 0; i < std::min(dependencyCount, MaxDependencies); ++i)
        {
            SStoredDependency d;
            d.present = in.U8();
            d.kind = in.U32();
            d.partition = in.U32();
            d.id = in.U32();
            d.name = in.Name();
            if (m_version >= 9)
                for (uint32_t& extra : d.extra)
                    extra = in.U32();
            dependencies.push_back(std::move(d));
        }
    }
    if (!whole())
        return;

    SStoredFile* file = isOpen ? m_store->Find(open, bank, location) : nullptr;
    int32_t result = Ok;
    if (forced)
        result = *forced;
    else if (!isOpen)
        result = PartitionError;
    else if (m_erase && code != QryFileGetDependency && code != ReqFileSetFocus)
        result = EraseInProgress;
    bool hasChanged = false;
    if (result == Ok && !forced)
    {
        switch (code)
        {
        case ReqFileOpen:
            if (!file)
                result = NotFound;
            else if (m_read || m_write)
                result = FileIsAlreadyOpen;
            else
            {
                m_read = std::make_unique<SRead>();
                m_read->partition = open;
                m_read->bank = bank;
                m_read->location = location;
                m_read->size = file->size;
                m_read->in.open(m_store->GetDataPath(open, bank, location), std::ios::binary);
            }
            break;
        case ReqFileClose:
            result = Close(bank, location);
            break;
        case ReqFileDelete:
            if (!part->flags[FlagDelete])
                result = NotSupported;
            else
            {
                if (m_read && m_read->bank == bank && m_read->location == location)
                    m_read.reset();
                result = m_store->Remove(open, bank, location) ? Ok : NotFound;
                hasChanged = result == Ok;
            }
            break;
        case QryFileGetDependency:
            if (!file)
                result = NotFound;
            else if (!part->flags[FlagDependencyLists])
                result = NotSupported;
            break;
        case ReqFileSetFocus:
            if (!m_store->IsSlot(open, bank, location))
                result = NotFound;
            else
                m_focus = {bank, location};
            break;
        case ReqFileConvert:
            if (!file)
                result = NotFound;
            else
            {
                ++file->version;
                m_store->Touch(open);
                hasChanged = true;
            }
            break;
        case ReqFileCopy:
        case ReqFileMove:
        {
            const bool isCopy = code == ReqFileCopy;
            if (targetLocation < 0)
                targetLocation = m_store->FirstFreeSlot(open, targetBank);
            const bool isSupported = part->flags[isCopy ? FlagCopy : FlagMove];
            if (!isSupported)
                result = NotSupported;
            else if (!file)
                result = NotFound;
            else if (!m_store->IsSlot(open, targetBank, targetLocation) ||
                     (isCopy && m_store->GetUsage(open).freeBlocks < m_store->BlocksFor(open, file->size)) ||
                     !(isCopy ? m_store->CopyFile(open, {bank, location}, {targetBank, targetLocation})
                              : m_store->Relocate(open, {bank, location}, {targetBank, targetLocation})))
                result = isCopy ? CopyError : MoveError;
            hasChanged = result == Ok;
            break;
        }
        case ReqFileSwap:
            if (!part->flags[FlagSwap])
                result = NotSupported;
            else if (!m_store->IsSlot(open, bank, location) || !m_store->IsSlot(open, targetBank, targetLocation) ||
                     !m_store->SwapFiles(open, {bank, location}, {targetBank, targetLocation}))
                result = SwapError;
            hasChanged = result == Ok;
            break;
        case ReqFileRename:
        {
            const bool isTaken =
                !part->flags[FlagDuplicateNames] &&
                std::any_of(m_store->GetFiles(open).begin(), m_store->GetFiles(open).end(),
                            [&](const auto& entry)
                            { return entry.second.name == name && entry.first != std::make_pair(bank, location); });
            if (!part->flags[FlagRename])
                result = NotSupported;
            else if (!file)
                result = NotFound;
            else if (name.empty() || name.size() > part->maxNameLength || isTaken)
                result = RenameError;
            else
            {
                file->name = name;
                m_store->Touch(open);
                hasChanged = true;
            }
            break;
        }
        case ReqFileSetCategory:
            if (!file)
                result = NotFound;
            else
            {
                file->category = category;
                m_store->Touch(open);
                hasChanged = true;
            }
            break;
        case ReqFileSetDependency:
            if (!file)
                result = NotFound;
            else if (!part->flags[FlagDependencyLists])
                result = NotSupported;
            else if (dependencyCount > MaxDependencies)
                result = TooManyDependencies;
            else
            {
                file->dependencies = std::move(dependencies);
                m_store->Touch(open);
                hasChanged = true;
            }
            break;
        default:
            break;
        }
    }

    AppendS32(out, result);
    switch (code)
    {
    case ReqFileSwap:
        break;
    case ReqFileCopy:
    case ReqFileMove:
        AppendS32(out, bank);
        AppendS32(out, location);
        AppendS32(out, targetBank);
        AppendS32(out, targetLocation);
        break;
    case QryFileGetDependency:
    {
        AppendS32(out, bank);
        AppendS32(out, location);
        const std::vector<SStoredDependency> none;
        const auto& list = result == Ok && file ? file->dependencies : none;
        AppendU32BE(out, static_cast<uint32_t>(list.size()));
        for (size_t i = 0; i < std::min<size_t>(list.size(), MaxDependencies); ++i)
        {
            const SStoredDependency& d = list[i];
            AppendU8(out, d.present);
            AppendU32BE(out, d.kind);
            AppendU32BE(out, d.partition);
            AppendU32BE(out, d.id);
            AppendName(out, d.name);
            if (m_version >= 9)
                for (uint32_t extra : d.extra)
                    AppendU32BE(out, extra);
        }
        break;
    }
    default:
        AppendS32(out, bank);
        AppendS32(out, location);
        break;
    }
    if (hasChanged)
    {
        Reply(replyCode, out);
        replyCode = 0;
        Notify(open, bank, location);
        if (code == ReqFileCopy || code == ReqFileMove || code == ReqFileSwap)
            Notify(open, targetBank, targetLocation);
    }
}

void CFileTransferHandler::AppendPartitionList(std::vector<uint8_t>& out)
{
    const size_t count = m_store->GetPartitionCount();
    AppendU8(out, static_cast<uint8_t>(count));
    const size_t flags = m_version >= 10 ? 13 : m_version >= 5 ? 12 : 10;
    for (size_t i = 0; i < count; ++i)
    {
        const SPartitionProfile& p = m_store->GetPartition(i);
        AppendName(out, p.name);
        for (uint32_t value : {p.blockSize, p.fileOverhead, p.transferUnit, p.maxNameLength})
            AppendU32BE(out, value);
        for (size_t f = 0; f < flags; ++f)
            AppendU8(out, p.flags[f] ? 1 : 0);
    }
}

void CFileTransferHandler::AppendFileInfo(std::vector<uint8_t>& out, int32_t bank, int32_t location)
{
    const SStoredFile& f = *m_store->Find(m_openPartition, bank, location);
    AppendU32BE(out, f.size);
    AppendU32BE(out, f.type);
    AppendS32(out, f.version);
    AppendU32BE(out, f.time);
    AppendS32(out, f.category);
    AppendName(out, f.name);
    AppendS32(out, f.attribute);
    if (m_version >= 4)
        AppendS32(out, f.status);
    if (m_version >= 10)
        AppendU32BE(out, 0);
}

int32_t CFileTransferHandler::Create(CReader& in, int32_t& bank, int32_t& location)
{
    bank = in.S32();
    location = in.S32();
    SStoredFile file;
    file.size = in.U32();
    file.type = in.U32();
    file.time = in.U32();
    file.category = in.S32();
    file.name = in.Name();
    if (!in.IsWhole())
        return FileCreateError;
    const int32_t open = m_openPartition;
    if (!m_store->IsPartition(open))
        return PartitionError;
    const SPartitionProfile& part = m_store->GetPartition(static_cast<size_t>(open));
    if (!part.flags[FlagDownload])
        return NotSupported;
    if (m_erase)
        return EraseInProgress;
    if (m_write || m_read)
        return FileIsAlreadyOpen;
    if (file.name.empty() || file.name.size() > part.maxNameLength)
        return FileCreateError;
    // The firmware picks the bank's first free slot when the one asked for is taken or not given.
    if (bank < 0 || static_cast<size_t>(bank) >= part.banks.size())
        bank = 0;
    if (!m_store->IsSlot(open, bank, location) || m_store->Find(open, bank, location))
        location = m_store->FirstFreeSlot(open, bank);
    if (location < 0)
        return FileExists;
    if (m_store->BlocksFor(open, file.size) > m_store->GetUsage(open).freeBlocks)
        return NotEnoughSpace;
    m_write = std::make_unique<SWrite>();
    m_write->partition = open;
    m_write->bank = bank;
    m_write->location = location;
    m_write->file = std::move(file);
    m_write->out.open(m_store->GetPartialPath(open), std::ios::binary | std::ios::trunc);
    return Ok;
}

void CFileTransferHandler::Write(CReader& in)
{
    const int32_t bank = in.S32(), location = in.S32();
    const uint32_t offset = in.U32(), length = in.U32();
    const uint8_t* data = in.Bytes(length);
    if (!in.IsWhole())
        return;
    auto answer = [&](int32_t result)
    {
        std::vector<uint8_t> p;
        AppendS32(p, result);
        AppendS32(p, bank);
        AppendS32(p, location);
        Reply(AckFileWrite, p);
    };
    if (!m_write || m_write->bank != bank || m_write->location != location)
        return answer(FileIsNotOpen);
    SWrite& w = *m_write;
    if (w.hasFailed)
        return; // the failure was answered once
    if (offset != w.received || uint64_t(offset) + length > w.file.size || !w.out)
    {
        w.hasFailed = true;
        return answer(FileWriteError);
    }
    w.out.write(reinterpret_cast<const char*>(data), length);
    w.received += length;
    const bool isHolding = m_hold && w.received >= m_holdBytes;
    if (w.received == w.file.size)
    {
        w.out.flush();
        answer(w.out ? Ok : FileWriteError);
    }
    else if (isHolding)
        w.out.flush(); // whoever ends the instrument while it holds finds these bytes on its flash
    if (isHolding)
        std::exchange(m_hold, nullptr)();
}

int32_t CFileTransferHandler::Close(int32_t bank, int32_t location)
{
    if (m_read && m_read->bank == bank && m_read->location == location)
    {
        m_read.reset();
        return Ok;
    }
    if (!m_write || m_write->bank != bank || m_write->location != location)
        return FileIsNotOpen;
    std::unique_ptr<SWrite> w = std::move(m_write);
    w->out.close();
    const bool isComplete = !w->hasFailed && w->received == w->file.size;
    // An incomplete file stays as a broken one until the host deletes it.
    if (!isComplete)
    {
        w->file.size = w->received;
        w->file.status = 2;
    }
    m_store->Commit(w->partition, bank, location, std::move(w->file), m_store->GetPartialPath(w->partition));
    if (!isComplete)
        return FileIncomplete;
    Notify(w->partition, bank, location);
    return Ok;
}

int32_t CFileTransferHandler::Read(int32_t bank, int32_t location, uint32_t offset, uint32_t length,
                                   std::vector<uint8_t>& data)
{
    if (!m_read || m_read->bank != bank || m_read->location != location)
        return FileIsNotOpen;
    if (uint64_t(offset) + length > m_read->size || length > MaxReplyFrameBytes - ReadReplyOverhead)
        return FileReadError;
    data.resize(length);
    m_read->in.clear();
    m_read->in.seekg(offset);
    m_read->in.read(reinterpret_cast<char*>(data.data()), length);
    if (static_cast<uint32_t>(m_read->in.gcount()) != length)
    {
        data.clear();
        return FileReadError;
    }
    return Ok;
}

int32_t CFileTransferHandler::StartErase(bool isFormat, uint32_t amount)
{
    const int32_t open = m_openPartition;
    if (!m_store->IsPartition(open))
        return PartitionError;
    if (m_erase)
        return EraseInProgress;
    if (m_write || m_read)
        return FileIsAlreadyOpen;
    const SPartitionProfile& part = m_store->GetPartition(static_cast<size_t>(open));
    SErase erase;
    erase.partition = open;
    erase.isFormat = isFormat;
    if (isFormat)
        erase.requested = part.totalBlocks - part.reservedBlocks;
    else
    {
        if (!part.flags[FlagDeletedSpace])
            return NotSupported;
        if (amount > m_store->GetUsage(open).deletedBlocks)
            return NotEnoughDeletedBlocks;
        erase.requested = amount;
    }
    m_erase = erase;
    m_lastErase = erase;
    return Ok;
}

void CFileTransferHandler::FinishErase(bool isCancelled)
{
    const SErase erase = *m_erase;
    m_erase.reset();
    m_lastErase = erase;
    if (erase.isFormat && !isCancelled)
        m_store->Format(erase.partition);
    else if (!erase.isFormat)
        m_store->ReclaimDeleted(erase.partition, erase.erased);
    Notify(erase.partition, -1, -1);
}
} // namespace VirtualInstrument
