#pragma once

#include "Protocol/FileTransfer/File.h"

#include <array>
#include <cstdint>
#include <vector>

class wxString;

namespace Ostrel::Protocol::FileTransfer
{
// The 32 partition records of the file-transfer client, indexed by partition number.
using CPartitionRecords = std::array<SPartitionRecord, MaxPartitions>;

// Listener of the file-transfer client (GUI thread). "code" is 0 success, 1 failure, 2 cancelled;
// a location is (partition, bank, location) with the open partition; "text" is "Success" on
// success; rates are in KB/s (1 KB = 1024 bytes; the largest double while no estimate exists).
// Operations answering an int take 1 as "cancel". References are valid only during the call.
class IFileTransfer
{
  public:
    virtual ~IFileTransfer() = default;

    virtual void OnDownloadStarted() = 0;
    virtual int OnDownloadProgress(double percent, double rate) = 0;
    virtual void OnDownloadLocationChanged(const SFileKey& requested, const SFileKey& actual) = 0;
    virtual void OnDownloadCompleted(int code, const SFileKey& location, double rate, const wxString& text) = 0;
    virtual void OnUploadStarted() = 0;
    virtual int OnUploadProgress(double percent, double rate) = 0;
    virtual void OnUploadCompleted(int code, const SFileKey& location, double rate, const wxString& text) = 0;
    virtual void OnDeleteStarted() = 0;
    virtual void OnDeleteCompleted(int code, const wxString& text) = 0;
    virtual void OnConvertStarted() = 0;
    virtual void OnConvertCompleted(int code, const SFileKey& location, const wxString& text) = 0;
    virtual void OnEraseStarted() = 0;
    virtual int OnEraseProgress(double percent, double rate) = 0;
    virtual void OnEraseCompleted(int code, uint32_t requested, uint32_t erased, double rate, const wxString& text) = 0;
    virtual void OnResetSent(int code, const wxString& text) = 0;
    virtual void OnBeginSent(int code, int partition, const wxString& text) = 0;
    virtual void OnEndSent(int code, int partition, const wxString& text) = 0;
    virtual void OnMoveCompleted(int code, const SFileKey& target, const wxString& text) = 0;
    virtual void OnRenameCompleted(int code, const SFileKey& location, const wxString& text) = 0;
    virtual void OnSwapCompleted(int code, const wxString& text) = 0;
    virtual void OnCopyCompleted(int code, const SFileKey& target, const wxString& text) = 0;
    virtual void OnPartitionListCompleted(int code, const CPartitionRecords& records, int count,
                                          const wxString& text) = 0;
    // State with the file list (the map's items stay the client's; copy what you keep).
    virtual void OnPartitionState(int code, const CFileMap& files, const SPartitionRecord& record,
                                  const wxString& text) = 0;
    // State only.
    virtual void OnPartitionState(int code, const SPartitionRecord& record, const wxString& text) = 0;
    virtual void OnFileInfoCompleted(int code, const CFile& item, const wxString& text) = 0;
    virtual void OnGetDependency(int code, const SFileKey& location, const std::vector<SDependency>& entries,
                                 const wxString& text) = 0;
    virtual void OnSetDependency(int code, const SFileKey& location, const wxString& text) = 0;
    virtual void OnError(const wxString& text, const wxString& detail) = 0;
    virtual void OnPortOpened() = 0;
    virtual void OnPortClosed() = 0;
    virtual void OnInvalidateEnable(bool failed, int partition) = 0;
    virtual void OnInvalidatePartition(int partition) = 0;
    virtual void OnInvalidateBank(int partition, int bank) = 0;
    virtual void OnInvalidateFile(int partition, int bank, int location) = 0;
    virtual void OnSetFocusCompleted(int code, const wxString& text) = 0;
    virtual void OnSetCategoryCompleted(int code, const wxString& text) = 0;
    virtual void OnGetFocusCompleted(int code, const SFileKey& location, const wxString& text) = 0;
};
} // namespace Ostrel::Protocol::FileTransfer
