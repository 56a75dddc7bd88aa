/*
 * Checks the path from a property name to its accessors: the name gives a hash, the hash gives a
 * type code and an index, and the index selects the getter and setter. The fixture registers two
 * properties whose accessors work on a shared array of slots and note their target, so a test can
 * see which accessor ran and on what. The value tests write the index into the curve by hand and
 * so skip the lookup by name.
 */
#include "Runtime/Objects/PropertyBindingTable.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Each property of the test class keeps its value per slot and remembers its last target.
float s_Values[PropertyBindingTable::kMaxProperties + 1];
Object* s_LastTarget = nullptr;

// The table takes plain function pointers, which carry no state, so the slot is a template
// argument and each slot gets a getter of its own.
template <int Slot>
float GetSlot(Object& target)
{
    s_LastTarget = &target;
    return s_Values[Slot];
}
template <int Slot>
void SetSlot(Object& target, float value)
{
    s_LastTarget = &target;
    s_Values[Slot] = value;
}

class PropertyBindingTableTest : public ::testing::Test, protected TestObjectOwner
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        // The values and the last target are globals that outlive a test's fixture; without this
        // reset one test would see what another wrote.
        for (float& v : s_Values)
            v = 0;
        s_LastTarget = nullptr;
        // Registration order decides the index: this property gets 0 and m_Weight gets 1, the same
        // as their slots. The tests below rely on that.
        ASSERT_TRUE(m_Table.Register("m_ReceiveShadows", 100001, &GetSlot<0>, &SetSlot<0>));
        ASSERT_TRUE(m_Table.Register("m_Weight", 7, &GetSlot<1>, &SetSlot<1>));
        m_Target = MakeNamedGameObject("Target");
    }
    void TearDown() override { DeleteTestObjects(); }

    PropertyBindingTable m_Table;
    Object* m_Target = nullptr;
};

TEST_F(PropertyBindingTableTest, FindBindingMatchesTheExactNameOnly)
{
    GenericBinding binding;
    ASSERT_TRUE(m_Table.FindBinding("m_ReceiveShadows", false, binding));
    EXPECT_EQ(binding.attribute, ComputeCRC32OfString("m_ReceiveShadows"));

    struct Case
    {
        const char* name;
        bool isPPtrCurve;
    };
    const Case refused[] = {
        {"m_receiveShadows", false}, // the hash is case-sensitive
        {"M_RECEIVESHADOWS", false}, {"m_ReceiveShadows ", false}, {"", false},
        {"m_ReceiveShadows", true}, // reference curves never bind here
    };
    for (const Case& c : refused)
    {
        GenericBinding untouched;
        // A marker value: a refused lookup must leave the hash as it was, besides returning false.
        untouched.attribute = 0xABCD;
        EXPECT_FALSE(m_Table.FindBinding(c.name, c.isPPtrCurve, untouched)) << c.name;
        EXPECT_EQ(untouched.attribute, 0xABCDu) << c.name;
    }
}

TEST_F(PropertyBindingTableTest, BindPropertyAnswersTypeCodeAndIndexOrMinusOne)
{
    int32_t index = -5;
    GenericBinding weight;
    weight.attribute = ComputeCRC32OfString("m_Weight");
    EXPECT_EQ(m_Table.BindProperty(weight, index), 7);
    EXPECT_EQ(index, 1);

    GenericBinding shadows;
    shadows.attribute = ComputeCRC32OfString("m_ReceiveShadows");
    EXPECT_EQ(m_Table.BindProperty(shadows, index), 100001);
    EXPECT_EQ(index, 0);

    // Set back to a value that is no index, so a refusal that wrote 0 or -1 would show.
    index = -5;
    GenericBinding unregistered;
    unregistered.attribute = ComputeCRC32OfString("m_CastShadows");
    EXPECT_EQ(m_Table.BindProperty(unregistered, index), -1);
    EXPECT_EQ(index, -5);

    // The copy keeps a registered hash, so the reference flag is the one reason left for the
    // refusal.
    GenericBinding reference = shadows;
    reference.isPPtrCurve = true;
    EXPECT_EQ(m_Table.BindProperty(reference, index), -1);
    EXPECT_EQ(index, -5);

    // The animation module reaches the same answers through the handler interface; a refused
    // binding leaves the record alone.
    const CustomBindingHandler& handler = m_Table;
    GenericBinding generated;
    ASSERT_TRUE(handler.GenerateBinding("m_Weight", false, generated));
    BoundCurve bound;
    EXPECT_EQ(handler.BindValue(*m_Target, generated, bound), 7);
    EXPECT_EQ(GetBoundCurveHandlerWord(bound), 1u);
    BoundCurve refused;
    SetBoundCurveHandlerWord(refused, 9);
    EXPECT_EQ(handler.BindValue(*m_Target, unregistered, refused), -1);
    EXPECT_EQ(GetBoundCurveHandlerWord(refused), 9u);
}

// Makes a curve with any target and index without going through BindValue, so tests can also try
// indices that were never registered.
BoundCurve Bound(Object* target, uint32_t index)
{
    BoundCurve bound;
    bound.targetObject = target;
    SetBoundCurveHandlerWord(bound, index);
    return bound;
}

TEST_F(PropertyBindingTableTest, ValuesGoThroughTheBoundPropertysGetterAndSetter)
{
    m_Table.SetFloatValue(Bound(m_Target, 1), 2.5f);
    EXPECT_EQ(s_Values[1], 2.5f);
    EXPECT_EQ(s_Values[0], 0.0f);
    EXPECT_EQ(s_LastTarget, m_Target);

    s_Values[0] = 1.0f;
    s_LastTarget = nullptr;
    EXPECT_EQ(m_Table.GetFloatValue(Bound(m_Target, 0)), 1.0f);
    EXPECT_EQ(s_LastTarget, m_Target);
}

TEST_F(PropertyBindingTableTest, UnboundCurvesReadZeroAndWriteNothing)
{
    s_Values[0] = s_Values[1] = 3.0f;
    // In turn: no target; an index that is -1 when read as signed; 2, just past the two registered
    // properties but still inside the arrays of 16; and 16, past the arrays themselves.
    const BoundCurve unbound[] = {Bound(nullptr, 0), Bound(m_Target, 0xFFFFFFFFu), Bound(m_Target, 2),
                                  Bound(m_Target, 16)};
    for (const BoundCurve& bound : unbound)
    {
        EXPECT_EQ(m_Table.GetFloatValue(bound), 0.0f) << GetBoundCurveHandlerWord(bound);
        m_Table.SetFloatValue(bound, 9.0f);
    }
    EXPECT_EQ(s_Values[0], 3.0f);
    EXPECT_EQ(s_Values[1], 3.0f);
    // Still null from SetUp, so neither a getter nor a setter was called.
    EXPECT_EQ(s_LastTarget, nullptr);
}

TEST_F(PropertyBindingTableTest, RegistrationPastSixteenIsRefusedAndKeepsTheTable)
{
    PropertyBindingTable table;
    for (int i = 0; i < PropertyBindingTable::kMaxProperties; ++i)
        ASSERT_TRUE(table.Register(("p" + std::to_string(i)).c_str(), i, &GetSlot<0>, &SetSlot<0>));

    LogCapture log;
    // The accessors for slot 16 are the reason s_Values has one element more than the table holds.
    EXPECT_FALSE(table.Register("overflow", 99, &GetSlot<16>, &SetSlot<16>));
    EXPECT_EQ(log.CountContaining("Property binding table is full: cannot register 'overflow'"), 1u);
    EXPECT_EQ(table.GetCount(), PropertyBindingTable::kMaxProperties);

    GenericBinding binding;
    EXPECT_FALSE(table.FindBinding("overflow", false, binding));
    // The last accepted property survives the refusal; its type code was the loop counter, so code
    // and index are both 15.
    ASSERT_TRUE(table.FindBinding("p15", false, binding));
    int32_t index = -1;
    EXPECT_EQ(table.BindProperty(binding, index), 15);
    EXPECT_EQ(index, 15);
}
} // namespace
