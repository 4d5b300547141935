#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

// What the encode page asks of the instrument manager: the partitions of the connected instrument,
// the download of the files an encode run wrote, and the selection of the downloaded sound on the
// instrument. A request that starts (result 0) ends with the manager calling the page's
// OnOperationFinished. The page holds no link while no manager exists or after a disconnection, and
// then never downloads. GUI thread only.
class IEncodeInstrumentLink
{
  public:
    // Results of the requests that the page tells apart; every other code is an error whose text
    // GetResultText gives.
    enum EResult
    {
        Started = 0,
        NothingToSend = 2,
    };
    // How an operation ended, as OnOperationFinished reports it (not a request's result code).
    enum EOutcome
    {
        OutcomeSucceeded = 0,
        OutcomeFailed = 1,
        OutcomeCancelled = 2,
    };

    // A place on the instrument; -1 lets the instrument choose.
    struct SLocation
    {
        int partition = -1;
        int bank = -1;
        int location = -1;
    };

    virtual ~IEncodeInstrumentLink() = default;

    // False without a file manager or while it is resetting.
    virtual bool IsReady() const = 0;
    virtual int GetPartitionCount() const = 0;
    virtual wxString GetPartitionName(int index) const = 0;
    // The version of the connected instrument's file-transfer protocol.
    virtual int GetFileTransferVersion() const = 0;

    // Sends the files (local paths) to the destination. Started, or an error.
    [[nodiscard]] virtual int Download(const SLocation& destination, const wxArrayString& files, int flags) = 0;
    // Sends those of the files that differ from the instrument's. Started, NothingToSend, or an error.
    [[nodiscard]] virtual int DownloadIfChanged(int partition, const wxArrayString& files) = 0;
    virtual wxString GetResultText(int code) const = 0;
    // After an operation that ended in failure: the message of the job that failed ("Download failed:
    // ..."), or empty when none is known.
    virtual wxString GetFailureText() const = 0;

    // Looks the file up by name and extension ("P.vsmp") in the cached file list of the partition.
    virtual bool FindFile(int partition, const wxString& fileName, SLocation& found) const = 0;
    // Selects the sound at the location on the instrument. Started, or an error.
    [[nodiscard]] virtual int SetFocus(const SLocation& location) = 0;
};
