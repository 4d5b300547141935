#pragma once

#include "Encode/EncodeVO.h"

// Writes the key map and every sample into files of their own in the output folder: the map file
// ("vom") and one sample file ("vos") per enabled map stroke. Each file is complete or absent.
class CEncodeVOSingleStroke : public CEncodeVO
{
  public:
    CEncodeVOSingleStroke(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID, int mapIndex);

  protected:
    [[nodiscard]] int Begin(const Ostrel::Codec::SHeaderInfo& header) override;
    int WriteMap(const Ostrel::Codec::SKeyMap& keyMap) override;
    [[nodiscard]] int EncodeSample(const Ostrel::Codec::SSampleInfo& info, CEncodeInput& input) override;
    int WriteParameters(const Ostrel::Codec::SParamInfo& parameters) override;
    [[nodiscard]] int WriteStyle(const Ostrel::Codec::SStyleInfo& style) override;
    int Commit() override;
    [[nodiscard]] int Abort(int result) override;

  private:
    // Writes one file with one coder operation. `codedExceptions`: coder exceptions give their own
    // results rather than -1.
    template <typename TOperation> int WriteFile(const wxString& path, bool codedExceptions, TOperation operation);
};
