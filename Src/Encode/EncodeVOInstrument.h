#pragma once

#include "Encode/EncodeVO.h"

class CBinOutputVokraFile;

// Writes the whole instrument into one instrument file ("vsmp"): file tag, "hdr", "map", one "stk"
// per enabled map stroke, "sty". An instrument file not older than the project is left alone (-8)
// unless forced; every other failure leaves no instrument file behind.
class CEncodeVOInstrument : public CEncodeVO
{
  public:
    CEncodeVOInstrument(const CEncodeFileNames& names, CProjectDoc& document, int instrumentID, int mapIndex);
    ~CEncodeVOInstrument() override;

  protected:
    [[nodiscard]] int Begin(const Ostrel::Codec::SHeaderInfo& header) override;
    int WriteMap(const Ostrel::Codec::SKeyMap& keyMap) override;
    [[nodiscard]] int EncodeSample(const Ostrel::Codec::SSampleInfo& info, CEncodeInput& input) override;
    int WriteParameters(const Ostrel::Codec::SParamInfo& parameters) override;
    [[nodiscard]] int WriteStyle(const Ostrel::Codec::SStyleInfo& style) override;
    int Commit() override;
    [[nodiscard]] int Abort(int result) override;

  private:
    // Runs one coder operation into the open output: coder exceptions become their results, any
    // other exception and any write failure -1.
    template <typename TOperation> int Run(TOperation operation);

    std::unique_ptr<CBinOutputVokraFile> m_output;
};
