/*
 * Checks the table that ties groups of radio buttons to integer fields of CSampLibAttrs, and the
 * two conversions around it. ChoiceOf turns a record into a button index for each group, and Store
 * writes such a choice back into the record. The tests first check that the table has no
 * duplicates, then send single buttons through Store and back through ChoiceOf, and last try field
 * values that no button stands for.
 */
#include "Views/SampLibStyleTabGroups.h"

#include "Model/InstrumentParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace SampLibStyle;

TEST(SampLibStyleGroups, EveryButtonHasItsOwnNameAndEveryGroupItsMember)
{
    std::set<std::string> names;
    std::vector<int CSampLibAttrs::*> members;
    for (const SGroup& group : Groups())
    {
        // Two groups on one field would overwrite each other when stored. Member pointers can be
        // compared for equality but have no order, hence the linear search instead of a set.
        EXPECT_EQ(members.end(), std::find(members.begin(), members.end(), group.member));
        members.push_back(group.member);
        for (int b = 0; b < group.count; ++b)
            EXPECT_TRUE(names.insert(group.buttons[b].name).second) << group.buttons[b].name;
    }
    // The total over all groups; adding or removing a button means changing it here.
    EXPECT_EQ(21u, names.size());
}

TEST(SampLibStyleGroups, ButtonsStoreTheirValues)
{
    struct SCase
    {
        EGroup group;
        const char* button;
        int CSampLibAttrs::*member;
        int value;
    };
    // The expected values are what the field holds, not the button's place in its group: the
    // octave buttons store negative numbers too.
    const SCase cases[] = {
        {GroupDecay, "ID_RADIOBUTTON_DECAY_NONE", &CSampLibAttrs::m_decay, 0},
        {GroupDecay, "ID_RADIOBUTTON_DECAY_SLOW", &CSampLibAttrs::m_decay, 1}, // "Long"
        {GroupDecay, "ID_RADIOBUTTON_DECAY_FAST", &CSampLibAttrs::m_decay, 2}, // "Short"
        {GroupRelease, "ID_RADIOBUTTON_REL_1", &CSampLibAttrs::m_release, 0},
        {GroupRelease, "ID_RADIOBUTTON_REL_4", &CSampLibAttrs::m_release, 3},
        {GroupAmplitude, "ID_RADIOBUTTON_AMPL_HIGH", &CSampLibAttrs::m_velAmpl, 2},
        {GroupFilter, "ID_RADIOBUTTON_TIMBRE_LOW", &CSampLibAttrs::m_velTimbre, 1},
        {GroupAttackTime, "ID_RADIOBUTTON_VELATK_HIGH", &CSampLibAttrs::m_atkVelocityAmount, 2},
        {GroupOctave, "ID_RADIO_OCT_MIN2", &CSampLibAttrs::m_octaveShift, -2},
        {GroupOctave, "ID_RADIO_OCT_PLUS1", &CSampLibAttrs::m_octaveShift, 1},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.button);
        // The enumerator is used as an index into both Groups() and the choice's buttons, so the
        // table's order has to follow EGroup.
        const SGroup& group = Groups()[c.group];
        int index = -1;
        for (int b = 0; b < group.count; ++b)
            if (std::string(group.buttons[b].name) == c.button)
                index = b;
        ASSERT_NE(-1, index);
        CSampLibAttrs attributes;
        // Both fields start at 1 so that the difference shows: Store clears the first and leaves
        // the second alone.
        attributes.m_monoMode = 1;
        attributes.m_vl3SlowAttackMode = 1;
        // Starting from the record's own choice changes one group and leaves the others as they
        // were.
        SChoice choice = ChoiceOf(attributes);
        choice.buttons[c.group] = index;
        Store(attributes, choice);
        EXPECT_EQ(c.value, attributes.*c.member);
        // Every change writes the whole record: mono mode back to 0, the slow attack untouched.
        EXPECT_EQ(0, attributes.m_monoMode);
        EXPECT_EQ(1, attributes.m_vl3SlowAttackMode);
        EXPECT_TRUE(attributes.IsModifiedFlag());
        // And the record shows that button again.
        EXPECT_EQ(index, ChoiceOf(attributes).buttons[c.group]);
    }
}

TEST(SampLibStyleGroups, ValueWithoutAButtonShowsNoneAndIsStoredAsZero)
{
    CSampLibAttrs attributes;
    attributes.m_octaveShift = 3;
    attributes.m_release = -1;
    attributes.m_dynamics = 2;
    const SChoice choice = ChoiceOf(attributes);
    EXPECT_EQ(-1, choice.buttons[GroupOctave]);
    EXPECT_EQ(-1, choice.buttons[GroupRelease]);
    // A dynamics value of 2 does not count as on, so storing the choice turns it into 0.
    EXPECT_FALSE(choice.isDynamics);
    // Showing leaves the record as it is; the next change stores 0 for those groups.
    EXPECT_EQ(3, attributes.m_octaveShift);
    // The choice still holds -1 for two groups here. Store has to take that as no button and write
    // 0, not use it as an index.
    Store(attributes, choice);
    EXPECT_EQ(0, attributes.m_octaveShift);
    EXPECT_EQ(0, attributes.m_release);
    EXPECT_EQ(0, attributes.m_dynamics);
}
