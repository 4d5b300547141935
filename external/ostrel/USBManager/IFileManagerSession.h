#pragma once

#include "FileManager/FileLocation.h"
#include "FileManager/ICommandEx.h"

namespace Ostrel::FileManager
{
class IFileManagerOwner;
}
namespace Ostrel::FileStream
{
class IConvert;
}

namespace Ostrel::USBManager
{
// The file manager of one connection as the instrument manager drives it: the command interface
// plus the set-up and the requests only the instrument manager makes. The last four requests
// answer 0 started, 1 not idle, 4 or 5 for a bad argument. GUI thread.
class IFileManagerSession : public Ostrel::FileManager::ICommandEx
{
  public:
    // The product's location converter (not owned; it lives as long as the current product).
    virtual void SetConverter(const Ostrel::FileStream::IConvert* converter) = 0;
    // Receives the end of the partition list and the instrument's change notifications (not owned).
    virtual void SetOwner(Ostrel::FileManager::IFileManagerOwner* owner) = 0;
    virtual void SetProtocolVersion(int version) = 0;
    virtual int GetPartitionList() = 0;
    virtual int InvalidatePartition(int partition) = 0;
    virtual int InvalidateFile(const Ostrel::FileManager::CFileLocations& locations) = 0;
    virtual int EnableInvalidate() = 0;
    virtual int DisableInvalidate() = 0;
    // The partition whose program files may occupy several consecutive locations; -1 none.
    virtual void SetFourLocationPartition(int partition) = 0;
    virtual void SetBankRestricted(int partition, bool isRestricted) = 0;
};
} // namespace Ostrel::USBManager
