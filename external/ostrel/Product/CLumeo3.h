#pragma once

#include "FileStream/Convert.h"
#include "Product/CProductBase.h"

namespace Ostrel::Product
{
// The Lumeo 3 family (product code 7); the generations differ in the piano file versions they accept.
class CLumeo3Base : public CProductBase, public Ostrel::FileStream::IConvert
{
public:
    int SetVariant(uint32_t variant) override;
    int GetLowestKey() const override { return m_lowestKey; }
    int GetHighestKey() const override { return m_highestKey; }
    const Ostrel::FileStream::IConvert* GetConverter() const override { return this; }
    int Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location, int32_t& newBank,
                int32_t& newLocation) const override;

protected:
    explicit CLumeo3Base(const SProductKey& key);

    wxString m_converterExtension = "vpno";
    int m_lowestKey = 0;
    int m_highestKey = 0;
};

// Firmware 1.00 to 2.49.
class CLumeo3_PreVPNOv5 : public CLumeo3Base
{
public:
    explicit CLumeo3_PreVPNOv5(const SProductKey& key);
};

// Firmware 2.50 and later.
class CLumeo3 : public CLumeo3Base
{
public:
    explicit CLumeo3(const SProductKey& key);
};

// Lumeo 3 RT (product code 11).
class CLumeo3RT : public CProductBase, public Ostrel::FileStream::IConvert
{
public:
    explicit CLumeo3RT(const SProductKey& key);

    int SetVariant(uint32_t variant) override;
    int GetLowestKey() const override { return m_lowestKey; }
    int GetHighestKey() const override { return m_highestKey; }
    const Ostrel::FileStream::IConvert* GetConverter() const override { return this; }
    int Convert(const wxString& typeTag, int containerKind, int32_t bank, int32_t location, int32_t& newBank,
                int32_t& newLocation) const override;

private:
    wxString m_converterExtension = "vpno";
    int m_lowestKey = 0;
    int m_highestKey = 0;
};
} // namespace Ostrel::Product
