#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include <wx/string.h>

// Table helpers shared by the model classes.
namespace Ostrel::Product::detail
{
// Bank of a local piano file → bank on the instrument, for file banks 0 to 7; BankOther marks a
// bank the model's table does not list, which maps to m_other.
struct SBankMapping
{
    static constexpr int32_t BankOther = -1;
    int32_t m_banks[8];
    int32_t m_other;
};

// Movar family: the piano banks of the files are shifted by two.
inline constexpr SBankMapping MovarBanks{{-1, -1, 0, 1, 2, 3, 4, 2}, 5};
// Movar 2, Tarsi 2, Lumeo 5.
inline constexpr SBankMapping Movar2Banks{{-1, 0, 2, 3, 4, 0, 1, 5}, 3};
inline constexpr SBankMapping Tarsi3Banks{{-1, 0, 2, 2, 4, 0, 1, 5}, 3};
inline constexpr SBankMapping TarsiBanks{{-1, 3, 2, 2, 4, 0, 1, 5}, 3};
// Lumeo 3 family, Lumeo 3 RT, Lumeo 4.
inline constexpr SBankMapping Lumeo3Banks{{-1, 0, 2, 3, 4, 0, 1, 4}, 3};

// The model converter: applies to the listed file types (ignoring case) inside a BIN or program
// container; maps the bank and keeps the location. 0 when applied, 1 otherwise.
[[nodiscard]] int ConvertByBankMapping(std::span<const wxString> fileTypes, const SBankMapping& mapping,
                                       const wxString& typeTag, int containerKind, int32_t bank, int32_t location,
                                       int32_t& newBank, int32_t& newLocation);

// One keyboard variant and its range of MIDI notes.
struct SKeyRange
{
    uint16_t m_variant;
    int m_lowestKey;
    int m_highestKey;
};

// Sets the range of the variant (compared as 16 bits): 0, or 5 with the range left as it was.
[[nodiscard]] int ApplyVariant(std::initializer_list<SKeyRange> ranges, uint32_t variant, int& lowestKey,
                               int& highestKey);
} // namespace Ostrel::Product::detail
