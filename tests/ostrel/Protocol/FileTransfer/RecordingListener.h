/*
 * Stands in for a real listener so that a test can check afterwards what the file-transfer client
 * reported and in what order. Most callbacks turn their arguments into one text line and append it
 * to a shared log, which the test queries by whole line, by prefix or by last entry. Callbacks
 * that carry larger data also keep a copy in a public member, where the next such report
 * overwrites it. Progress reports take another path: they leave no log line, but store their
 * numbers and return the answer that lets a test cancel a transfer.
 */
#pragma once

#include "Protocol/FileTransfer/IFileTransfer.h"

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

// Notes every report of the file-transfer client as one line ("DownloadCompleted 0 (2,1,4) Success")
// and answers progress with what the test asks.
class CRecordingListener : public Ostrel::Protocol::FileTransfer::IFileTransfer
{
  public:
    using SFileKey = Ostrel::Protocol::FileTransfer::SFileKey;

    static std::string Key(const SFileKey& k)
    {
        return "(" + std::to_string(k.m_partition) + "," + std::to_string(k.m_bank) + "," +
               std::to_string(k.m_location) + ")";
    }
    void Log(const std::string& line) { m_log.push_back(line); }
    // Compares whole lines, so code, key and text must all match. A report with an empty text
    // still ends in the separating space, as in "DeleteCompleted 0 ".
    bool Has(const std::string& line) const
    {
        for (const auto& l : m_log)
            if (l == line)
                return true;
        return false;
    }
    // Gives an empty string while nothing is logged, because back() on an empty vector is
    // undefined.
    std::string Last() const { return m_log.empty() ? "" : m_log.back(); }
    size_t Count(const std::string& prefix) const
    {
        size_t n = 0;
        // Searching backwards from position 0 can match at the start of the line and nowhere else,
        // so this is a prefix test. "PartitionState" therefore also counts "PartitionStateList"
        // lines; add a trailing space to the prefix to keep them apart.
        for (const auto& l : m_log)
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    void OnDownloadStarted() override { Log("DownloadStarted"); }
    int OnDownloadProgress(double percent, double rate) override { return Progress(percent, rate); }
    void OnDownloadLocationChanged(const SFileKey& requested, const SFileKey& actual) override
    {
        Log("DownloadLocationChanged " + Key(requested) + " " + Key(actual));
    }
    // The unnamed double is left out of the line, so a test can compare the full text without
    // knowing its value.
    void OnDownloadCompleted(int code, const SFileKey& location, double, const wxString& text) override
    {
        Log("DownloadCompleted " + std::to_string(code) + " " + Key(location) + " " + text.ToStdString());
    }
    void OnUploadStarted() override { Log("UploadStarted"); }
    int OnUploadProgress(double percent, double rate) override { return Progress(percent, rate); }
    void OnUploadCompleted(int code, const SFileKey& location, double, const wxString& text) override
    {
        Log("UploadCompleted " + std::to_string(code) + " " + Key(location) + " " + text.ToStdString());
    }
    void OnDeleteStarted() override { Log("DeleteStarted"); }
    void OnDeleteCompleted(int code, const wxString& text) override
    {
        Log("DeleteCompleted " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnConvertStarted() override { Log("ConvertStarted"); }
    void OnConvertCompleted(int code, const SFileKey& location, const wxString& text) override
    {
        Log("ConvertCompleted " + std::to_string(code) + " " + Key(location) + " " + text.ToStdString());
    }
    void OnEraseStarted() override { Log("EraseStarted"); }
    int OnEraseProgress(double percent, double rate) override { return Progress(percent, rate); }
    // Requested comes before erased: three requested and two erased with code 0 and text "Success"
    // gives "EraseCompleted 0 3 2 Success".
    void OnEraseCompleted(int code, uint32_t requested, uint32_t erased, double, const wxString& text) override
    {
        Log("EraseCompleted " + std::to_string(code) + " " + std::to_string(requested) + " " + std::to_string(erased) +
            " " + text.ToStdString());
    }
    void OnResetSent(int code, const wxString& text) override
    {
        Log("ResetSent " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnBeginSent(int code, int partition, const wxString& text) override
    {
        Log("BeginSent " + std::to_string(code) + " " + std::to_string(partition) + " " + text.ToStdString());
    }
    void OnEndSent(int code, int partition, const wxString& text) override
    {
        Log("EndSent " + std::to_string(code) + " " + std::to_string(partition) + " " + text.ToStdString());
    }
    void OnMoveCompleted(int code, const SFileKey& target, const wxString& text) override
    {
        Log("MoveCompleted " + std::to_string(code) + " " + Key(target) + " " + text.ToStdString());
    }
    void OnRenameCompleted(int code, const SFileKey& location, const wxString& text) override
    {
        Log("RenameCompleted " + std::to_string(code) + " " + Key(location) + " " + text.ToStdString());
    }
    void OnSwapCompleted(int code, const wxString& text) override
    {
        Log("SwapCompleted " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnCopyCompleted(int code, const SFileKey& target, const wxString& text) override
    {
        Log("CopyCompleted " + std::to_string(code) + " " + Key(target) + " " + text.ToStdString());
    }
    void OnPartitionListCompleted(int code, const Ostrel::Protocol::FileTransfer::CPartitionRecords& records, int count,
                                  const wxString& text) override
    {
        // Stored whatever the code says, so a failed listing also replaces the records of an
        // earlier one. The logged count is the reported argument, not the size of these records.
        m_records = records;
        Log("PartitionListCompleted " + std::to_string(code) + " " + std::to_string(count) + " " + text.ToStdString());
    }
    void OnPartitionState(int code, const Ostrel::Protocol::FileTransfer::CFileMap& files,
                          const Ostrel::Protocol::FileTransfer::SPartitionRecord& record, const wxString& text) override
    {
        // Emptied before copying so that no file from an earlier report stays behind. For the same
        // reason the caller must not pass m_files itself as the argument.
        m_files.Clear();
        m_files.CopyFrom(files);
        m_record = record;
        // Logged under a name of its own, so that a test can tell which of the two overloads was
        // called.
        Log("PartitionStateList " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnPartitionState(int code, const Ostrel::Protocol::FileTransfer::SPartitionRecord& record,
                          const wxString& text) override
    {
        // Leaves m_files alone, so after this report the files may stem from an earlier one than
        // m_record.
        m_record = record;
        Log("PartitionState " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnFileInfoCompleted(int code, const Ostrel::Protocol::FileTransfer::CFile& item, const wxString& text) override
    {
        m_item = item;
        Log("FileInfoCompleted " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnGetDependency(int code, const SFileKey& location,
                         const std::vector<Ostrel::Protocol::FileTransfer::SDependency>& entries,
                         const wxString& text) override
    {
        m_dependencies = entries;
        Log("GetDependency " + std::to_string(code) + " " + Key(location) + " " + text.ToStdString());
    }
    void OnSetDependency(int code, const SFileKey& location, const wxString& text) override
    {
        Log("SetDependency " + std::to_string(code) + " " + Key(location) + " " + text.ToStdString());
    }
    void OnError(const wxString& text, const wxString& detail) override
    {
        // The detail is added when it differs from the text: "Timeout" twice gives "Error
        // Timeout", while "Timeout" and "no answer" give "Error Timeout | no answer".
        Log("Error " + text.ToStdString() + (detail == text ? "" : " | " + detail.ToStdString()));
    }
    void OnPortOpened() override { Log("PortOpened"); }
    void OnPortClosed() override { Log("PortClosed"); }
    void OnInvalidateEnable(bool failed, int partition) override
    {
        // The bool is promoted to int, so it appears as 1 or 0, not as a word.
        Log("InvalidateEnable " + std::to_string(failed) + " " + std::to_string(partition));
    }
    void OnInvalidatePartition(int partition) override { Log("InvalidatePartition " + std::to_string(partition)); }
    void OnInvalidateBank(int partition, int bank) override
    {
        Log("InvalidateBank " + std::to_string(partition) + " " + std::to_string(bank));
    }
    void OnInvalidateFile(int partition, int bank, int location) override
    {
        Log("InvalidateFile " + std::to_string(partition) + " " + std::to_string(bank) + " " +
            std::to_string(location));
    }
    void OnSetFocusCompleted(int code, const wxString& text) override
    {
        Log("SetFocusCompleted " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnSetCategoryCompleted(int code, const wxString& text) override
    {
        Log("SetCategoryCompleted " + std::to_string(code) + " " + text.ToStdString());
    }
    void OnGetFocusCompleted(int code, const SFileKey& location, const wxString& text) override
    {
        Log("GetFocusCompleted " + std::to_string(code) + " " + Key(location) + " " + text.ToStdString());
    }

    // Answer of the n-th progress report (1 = cancel); every other report answers 0.
    int m_cancelAtProgress = 0;
    // Runs inside every progress report, as a listener that meets an error while reporting would.
    std::function<void()> m_onProgress;
    // Holds one entry per progress report, paired by index with m_rates. Its size is also the
    // report counter behind m_cancelAtProgress, so clearing it restarts the count.
    std::vector<double> m_percents;
    std::vector<double> m_rates;
    // Lines in order of arrival; no callback clears them, so a test that reuses the listener still
    // sees the earlier ones.
    std::vector<std::string> m_log;
    Ostrel::Protocol::FileTransfer::CPartitionRecords m_records;
    Ostrel::Protocol::FileTransfer::SPartitionRecord m_record;
    Ostrel::Protocol::FileTransfer::CFileMap m_files;
    Ostrel::Protocol::FileTransfer::CFile m_item;
    std::vector<Ostrel::Protocol::FileTransfer::SDependency> m_dependencies;

  private:
    // Shared by download, upload and erase, which are thus counted together. With
    // m_cancelAtProgress at 3, two download reports followed by one upload report cancel the
    // upload.
    int Progress(double percent, double rate)
    {
        // Stored before the hook runs, so the numbers are kept even if the hook throws, and the
        // hook already sees the current report.
        m_percents.push_back(percent);
        m_rates.push_back(rate);
        // Calling an empty std::function would throw, hence the check.
        if (m_onProgress)
            m_onProgress();
        // The size is at least 1 after the push unless the hook clears the vector, so the default
        // of 0 cancels nothing. The comparison comes after the hook, which can therefore still set
        // m_cancelAtProgress for the current report.
        return static_cast<int>(m_percents.size()) == m_cancelAtProgress ? 1 : 0;
    }
};
