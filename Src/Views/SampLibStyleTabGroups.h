#pragma once

#include <array>

class CSampLibAttrs;

// How the style page's radio groups and check box stand for the sample-library attributes: each
// group is a member of the record, each button one value. Plain values, tested without a window.
namespace SampLibStyle
{
struct SButton
{
    const char* name; // layout name of the radio button
    int value;
};

struct SGroup
{
    int CSampLibAttrs::*member;
    // In screen order; unused slots have no name.
    std::array<SButton, 5> buttons;
    int count;
};

enum EGroup
{
    GroupAmplitude = 0,
    GroupFilter,
    GroupAttackTime,
    GroupDecay,
    GroupRelease,
    GroupOctave,
    GroupCount,
};

const std::array<SGroup, GroupCount>& Groups();
constexpr const char* DynamicsCheckBox = "ID_CHECKBOX_VEL_ENABLE";

// What the page shows: the set button of each group (-1 when the record's value has no button) and
// the check box.
struct SChoice
{
    std::array<int, GroupCount> buttons{};
    bool isDynamics = false;
};

// The button of each group whose value equals the record's member.
SChoice ChoiceOf(const CSampLibAttrs& attributes);
// The button index of a value in a group; -1 when no button stands for it.
int ButtonOf(const SGroup& group, int value);
// The value of a group's set button; 0 when none is set.
int ValueOf(const SGroup& group, int button);
// Writes every member from the choice (mono mode 0, the slow-attack mode untouched) and marks the
// record modified.
void Store(CSampLibAttrs& attributes, const SChoice& choice);
} // namespace SampLibStyle
