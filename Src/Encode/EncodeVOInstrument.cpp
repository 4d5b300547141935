#include "Encode/EncodeVOInstrument.h"

#include "Codec/CWaveEncode.h"
#include "Encode/BinOutputVokraFile.h"
#include "Encode/EncodeFileNames.h"
#include "Encode/EncodeInput.h"
#include "FileSystem/FileSystem.h"

using Ostrel::Codec::CWaveEncode;

CEncodeVOInstrument::CEncodeVOInstrument(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID,
                                         int mapIndex)
    : CEncodeVO(names, document, instrumentID, mapIndex)
{
}

CEncodeVOInstrument::~CEncodeVOInstrument() = default;

template <typename TOperation> int CEncodeVOInstrument::Run(TOperation operation)
{
    if (!m_output || !m_output->IsOpen())
        return EncodeFailed;
    try
    {
        operation(*m_output);
    }
    catch (CWaveEncode::EException exception)
    {
        return ExceptionToResult(exception);
    }
    catch (...)
    {
        return EncodeFailed;
    }
    return m_output->HasFailed() ? FailWrite(m_names.GetInstrumentFileName(), m_output->GetSystemError()) : EncodeOk;
}

int CEncodeVOInstrument::Begin(const Ostrel::Codec::SHeaderInfo& header)
{
    const wxString& path = m_names.GetInstrumentFileName();
    if (IsUpToDate(path, TimeToSeconds(m_lastModifyMs)))
        return EncodeUpToDate;
    m_output = std::make_unique<CBinOutputVokraFile>();
    if (!m_output->Open(path))
        return EncodeOpenFailed;
    return Run([&](CBinOutputVokraFile& out) { m_encoder->WriteHeader(header, out); });
}

int CEncodeVOInstrument::WriteMap(const Ostrel::Codec::SKeyMap& keyMap)
{
    return Run([&](CBinOutputVokraFile& out) { m_encoder->WriteMap(keyMap, out); });
}

int CEncodeVOInstrument::EncodeSample(const Ostrel::Codec::SSampleInfo& info, CEncodeInput& input)
{
    return Run([&](CBinOutputVokraFile& out) { m_encoder->EncodeSample(info, input, out); });
}

int CEncodeVOInstrument::WriteParameters(const Ostrel::Codec::SParamInfo& parameters)
{
    return Run([&](CBinOutputVokraFile& out) { m_encoder->WriteParameters(parameters, out); });
}

int CEncodeVOInstrument::WriteStyle(const Ostrel::Codec::SStyleInfo& style)
{
    return Run([&](CBinOutputVokraFile& out) { m_encoder->WriteStyle(style, out); });
}

int CEncodeVOInstrument::Commit()
{
    // The file counts as written only once its container is complete under its path.
    if (!m_output)
        return EncodeFailed;
    const bool closed = m_output->Close();
    const int systemError = m_output->GetSystemError();
    m_output.reset();
    if (!closed)
        return FailWrite(m_names.GetInstrumentFileName(), systemError);
    AddWritten(m_names.GetInstrumentFileName());
    return EncodeOk;
}

int CEncodeVOInstrument::Abort(int result)
{
    // Close first, then remove: an older instrument file under the path must not survive a failed
    // run, or the next run would take it as up to date.
    if (m_output)
    {
        // The run already failed; its own error is the one the user reads.
        static_cast<void>(m_output->Close());
        m_output.reset();
    }
    if (result != EncodeUpToDate)
        Ostrel::FileSystem::Remove(m_names.GetInstrumentFileName());
    return result;
}
