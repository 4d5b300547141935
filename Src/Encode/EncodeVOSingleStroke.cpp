/*
 * Gives the key map and each sample a file of its own, so there is no output held open between
 * steps. WriteFile does the work for every file: it opens, runs one coder operation, closes, and
 * then either lists the path as written or removes it. Since a file is finished when its step
 * returns, Commit and Abort have nothing left to do.
 */
#include "Encode/EncodeVOSingleStroke.h"

#include "Codec/CWaveEncode.h"
#include "Encode/BinOutputVokraFile.h"
#include "Encode/EncodeFileNames.h"
#include "Encode/EncodeInput.h"
#include "Encode/EncodeProgress.h"
#include "FileSystem/FileSystem.h"

using Ostrel::Codec::CWaveEncode;

CEncodeVOSingleStroke::CEncodeVOSingleStroke(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID,
                                             int mapIndex)
    : CEncodeVO(names, document, instrumentID, mapIndex)
{
}

// The coder operation is passed in, so that all files share one treatment of exceptions,
// cancelling and write errors.
template <typename TOperation>
int CEncodeVOSingleStroke::WriteFile(const wxString& path, bool codedExceptions, TOperation operation)
{
    CBinOutputVokraFile out;
    if (!out.Open(path))
        return FailWrite(path, out.GetSystemError());
    int result = EncodeOk;
    try
    {
        operation(out);
        // A cancel while a sample is written leaves its block incomplete.
        if (IsCancelRequested())
            result = EncodeCancelled;
    }
    catch (CWaveEncode::EException exception)
    {
        // Samples pass false, so a BandwidthTooLow from one is reported as EncodeFailed (-1); from
        // the map it would give -4.
        result = codedExceptions ? ExceptionToResult(exception) : EncodeFailed;
    }
    catch (...)
    {
        result = EncodeFailed;
    }
    // Close is part of the test because an error may show only when the file is completed. The
    // system error is read here, before the cleanup closes again.
    if (result == EncodeOk && (out.HasFailed() || !out.Close()))
        result = FailWrite(path, out.GetSystemError());
    if (result != EncodeOk)
    {
        // Close first, then remove, so that no older file of that name survives the failure.
        static_cast<void>(out.Close()); // the encode's own failure is the one reported
        Ostrel::FileSystem::Remove(path);
        return result;
    }
    // Reached only after a successful Close, so the caller's list holds complete files.
    AddWritten(path);
    return EncodeOk;
}

// Makes the folder and nothing else: the header is not written, and no file times are compared, so
// each run writes its files anew.
int CEncodeVOSingleStroke::Begin(const Ostrel::Codec::SHeaderInfo&)
{
    // A folder that cannot be made shows up as the map file failing to open.
    const wxString& folder = m_names.GetOutputFolder();
    if (!Ostrel::FileSystem::DirExists(folder))
        static_cast<void>(Ostrel::FileSystem::MakeDirRecursive(folder));
    return EncodeOk;
}

int CEncodeVOSingleStroke::WriteMap(const Ostrel::Codec::SKeyMap& keyMap)
{
    return WriteFile(m_names.GetMapFileName(), true,
                     [&](Ostrel::Codec::CBinOutput& out) { m_encoder->WriteMap(keyMap, out); });
}

int CEncodeVOSingleStroke::EncodeSample(const Ostrel::Codec::SSampleInfo& info, CEncodeInput& input)
{
    // The stroke's global ID selects the file name, which ties the file to the key map entry added
    // under the same ID.
    return WriteFile(m_names.GetSampleFileName(info.m_globalID), false,
                     [&](Ostrel::Codec::CBinOutput& out) { m_encoder->EncodeSample(info, input, out); });
}

int CEncodeVOSingleStroke::WriteParameters(const Ostrel::Codec::SParamInfo& parameters)
{
    return WriteFile(m_names.GetParFileName(), true,
                     [&](Ostrel::Codec::CBinOutput& out) { m_encoder->WriteParameters(parameters, out); });
}

// The style has no file in this layout; returning EncodeOk lets the shared sequence go on.
int CEncodeVOSingleStroke::WriteStyle(const Ostrel::Codec::SStyleInfo&)
{
    return EncodeOk;
}

int CEncodeVOSingleStroke::Commit()
{
    return EncodeOk;
}

// Files finished before the failure stay on disk and in the written list. A run that fails on its
// third sample leaves the map file and two sample files.
int CEncodeVOSingleStroke::Abort(int result)
{
    return result;
}
