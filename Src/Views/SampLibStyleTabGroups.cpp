/*
 * Translates between attribute values and button indices through one table of pointers to members,
 * which ChoiceOf reads by and Store writes by. Groups are addressed by their EGroup number, so the
 * table's order must match that enum, as must any other array indexed by group.
 */
#include "Views/SampLibStyleTabGroups.h"

#include "Model/InstrumentParams.h"

namespace SampLibStyle
{
const std::array<SGroup, GroupCount>& Groups()
{
    static const std::array<SGroup, GroupCount> groups = {{
        {&CSampLibAttrs::m_velAmpl,
         {{{"ID_RADIOBUTTON_AMPL_OFF", 0}, {"ID_RADIOBUTTON_AMPL_LOW", 1}, {"ID_RADIOBUTTON_AMPL_HIGH", 2}}},
         3},
        {&CSampLibAttrs::m_velTimbre,
         {{{"ID_RADIOBUTTON_TIMBRE_OFF", 0}, {"ID_RADIOBUTTON_TIMBRE_LOW", 1}, {"ID_RADIOBUTTON_TIMBRE_HIGH", 2}}},
         3},
        {&CSampLibAttrs::m_atkVelocityAmount,
         {{{"ID_RADIOBUTTON_VELATK_OFF", 0}, {"ID_RADIOBUTTON_VELATK_LOW", 1}, {"ID_RADIOBUTTON_VELATK_HIGH", 2}}},
         3},
        // "Short" is the fast decay (2) and comes before "Long", the slow one (1).
        {&CSampLibAttrs::m_decay,
         {{{"ID_RADIOBUTTON_DECAY_NONE", 0}, {"ID_RADIOBUTTON_DECAY_FAST", 2}, {"ID_RADIOBUTTON_DECAY_SLOW", 1}}},
         3},
        {&CSampLibAttrs::m_release,
         {{{"ID_RADIOBUTTON_REL_1", 0},
           {"ID_RADIOBUTTON_REL_2", 1},
           {"ID_RADIOBUTTON_REL_3", 2},
           {"ID_RADIOBUTTON_REL_4", 3}}},
         4},
        {&CSampLibAttrs::m_octaveShift,
         {{{"ID_RADIO_OCT_MIN2", -2},
           {"ID_RADIO_OCT_MIN1", -1},
           {"ID_RADIO_OCT_NONE", 0},
           {"ID_RADIO_OCT_PLUS1", 1},
           {"ID_RADIO_OCT_PLUS2", 2}}},
         5},
    }};
    return groups;
}

// Index and value differ: in the decay group value 2 gives index 1, and in the octave group -2
// gives index 0.
int ButtonOf(const SGroup& group, int value)
{
    for (int i = 0; i < group.count; ++i)
        if (group.buttons[i].value == value)
            return i;
    return -1;
}

int ValueOf(const SGroup& group, int button)
{
    // A value without a button, such as an octave shift of 3, becomes -1 in ChoiceOf and 0 once
    // that choice is stored.
    return button >= 0 && button < group.count ? group.buttons[button].value : 0;
}

SChoice ChoiceOf(const CSampLibAttrs& attributes)
{
    SChoice choice;
    for (int g = 0; g < GroupCount; ++g)
        choice.buttons[g] = ButtonOf(Groups()[g], attributes.*(Groups()[g].member));
    // Only 1 counts as on; any other number shows an empty box and is stored back as 0.
    choice.isDynamics = attributes.m_dynamics == 1;
    return choice;
}

void Store(CSampLibAttrs& attributes, const SChoice& choice)
{
    for (int g = 0; g < GroupCount; ++g)
        attributes.*(Groups()[g].member) = ValueOf(Groups()[g], choice.buttons[g]);
    attributes.m_dynamics = choice.isDynamics ? 1 : 0;
    attributes.m_monoMode = 0;
    attributes.MarkModified();
}
} // namespace SampLibStyle
