#pragma once

#include "Product/CListBase.h"

#include <cstdint>
#include <memory>

#include <wx/string.h>

namespace Ostrel::Protocol::FileTransfer
{
class CFile;
}
namespace Ostrel::FileManager
{
struct SPartitionCache;
}

namespace Ostrel::Product
{
// A test run over a partition's cached content each time the partition was read from the
// instrument. It passes or fails with a message and a kind. GUI thread only.
class CCheck
{
  public:
    enum EKind : int
    {
        KindFileStatus = 0,
        KindFileCountNonZero = 1,
        KindFileVersion = 2,
        KindOldPedalSounds = 3,
    };

    virtual ~CCheck() = default;
    virtual std::unique_ptr<CCheck> Clone() const = 0;
    [[nodiscard]] virtual bool CheckFile(const Ostrel::Protocol::FileTransfer::CFile& file) = 0;
    // Default: CheckFile on every file in location order, failing at the first that fails.
    [[nodiscard]] virtual bool CheckPartition(Ostrel::FileManager::SPartitionCache& cache);

    // Some checks replace their message while they check; it stays as last set.
    const wxString& GetMessage() const { return m_message; }
    int GetKind() const { return m_kind; }

  protected:
    CCheck(const wxString& message, int kind) : m_message(message), m_kind(kind) {}

    wxString m_message;
    int m_kind;
};

// Fails on a file whose status is not 0, with a message that names the kind of fault.
class CCheckFileStatus : public CCheck
{
  public:
    CCheckFileStatus();
    std::unique_ptr<CCheck> Clone() const override { return std::make_unique<CCheckFileStatus>(*this); }
    [[nodiscard]] bool CheckFile(const Ostrel::Protocol::FileTransfer::CFile& file) override;
};

// Fails on a partition without files.
class CCheckFileCntNonZero : public CCheck
{
  public:
    CCheckFileCntNonZero();
    std::unique_ptr<CCheck> Clone() const override { return std::make_unique<CCheckFileCntNonZero>(*this); }
    [[nodiscard]] bool CheckFile(const Ostrel::Protocol::FileTransfer::CFile& file) override;
    bool CheckPartition(Ostrel::FileManager::SPartitionCache& cache) override;
};

// Fails on a file whose version is below the minimum (unsigned comparison).
class CCheckFileVersion : public CCheck
{
  public:
    CCheckFileVersion(uint32_t minVersion, const wxString& message);
    std::unique_ptr<CCheck> Clone() const override { return std::make_unique<CCheckFileVersion>(*this); }
    [[nodiscard]] bool CheckFile(const Ostrel::Protocol::FileTransfer::CFile& file) override;

    uint32_t m_minVersion;
};

// Never fails: when a piano sound ("vpno") in the pedal partition has a bad status, every piano
// sound there is given that status, so that the file-status check after it reports them.
class CCheckOldPedalSounds : public CCheck
{
  public:
    CCheckOldPedalSounds();
    std::unique_ptr<CCheck> Clone() const override { return std::make_unique<CCheckOldPedalSounds>(*this); }
    [[nodiscard]] bool CheckFile(const Ostrel::Protocol::FileTransfer::CFile& file) override;
    bool CheckPartition(Ostrel::FileManager::SPartitionCache& cache) override;

    int m_status = 0; // status given to the old pedal sounds
};

// The checks of a partition, run in order; remembers the last failure.
class CCheckList : public CListBase<CCheck>
{
  public:
    // True when every check passes; else the failing check's message and kind are remembered.
    // A passing run leaves an earlier failure as it was.
    [[nodiscard]] bool Run(Ostrel::FileManager::SPartitionCache& cache);
    const wxString& GetMessage() const { return m_message; }
    int GetKind() const { return m_kind; }

    wxString m_message;
    int m_kind = 0;
};

// The file-status check's messages.
inline constexpr const char* MessageSoundsSeemBroken =
    "Warning: One or more sounds seem to be broken.\nPlease delete the broken sounds and restart your Vokra unit.";
inline constexpr const char* MessageSoundsBroken =
    "Warning: One or more sounds are broken.\nPlease delete the broken sounds and restart your Vokra unit.";
inline constexpr const char* MessageSoundsNotCompatible = "Warning: One or more sounds are not compatible.\nPlease "
                                                          "replace those sounds, or upgrade the OS in your Vokra unit.";
// Formatted with the minimum program version.
inline constexpr const char* MessageConvertProgramsTip =
    "Tip: You have programs older than version %d in this instrument.\nTo enable the new features such as Bundles, "
    "Replace, Relink and Info, please convert.";
} // namespace Ostrel::Product
