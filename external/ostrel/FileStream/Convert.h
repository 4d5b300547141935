#pragma once

#include <cstdint>

#include <wx/string.h>

namespace Ostrel::FileStream
{
// Container kinds as the stream factory hands them to a converter.
enum EContainerKind : int
{
    ContainerPlain = 0, // a plain stream's own container type
    ContainerBIN = 1,
    ContainerVMP = 2,
    ProbedPlain = 3, // what the container probe reports for a file without container header
};

// Corrects the bank and location read from a local file's header for the connected model.
// Implementations keep no per-call state; constant shared instances are used from the GUI thread.
class IConvert
{
  public:
    virtual ~IConvert() = default;
    // `typeTag` is the file type text (lower case for plain files), `containerKind` one of
    // EContainerKind. Returns 0 with newBank and newLocation set when the conversion applies; any
    // other value leaves the item's bank and location as they are.
    [[nodiscard]] virtual int Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location,
                                      int32_t& newBank, int32_t& newLocation) const = 0;
};

// The converter that never applies (answers 1): bank and location stay as the header gives them.
class CConvert : public IConvert
{
  public:
    [[nodiscard]] int Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location,
                              int32_t& newBank, int32_t& newLocation) const override;
};
} // namespace Ostrel::FileStream
