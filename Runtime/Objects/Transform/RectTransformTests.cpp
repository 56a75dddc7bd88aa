/*
 * Tests the layout arithmetic, the messages, reparenting, serialization, the animation binding and
 * the managed calls of RectTransform. The fixture installs its own message handler, which records
 * deliveries in s_RectDeliveries and still forwards transform changes, so the layout works as
 * usual while being watched. Tests create transforms with AddRect, wake them with Build and then
 * check values and deliveries. Sprites, the animation module and the scripting runtime are
 * replaced by small fakes; the sprite and scripting ones put the previous functions back when they
 * go out of scope.
 */
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/SpriteRenderer.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/ComponentStubsTestSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Bindings/RectTransformBindings.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/StreamReadTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// One delivered message. The message is identified by its address, and flags carries data for
// kOnTransformChanged only; rectangle messages store 0.
struct RectDelivery
{
    Object* receiver;
    const MessageIdentifier* message;
    int flags;
};
// Global because the callbacks are plain functions without access to the fixture. SetUp and Build
// empty it.
std::vector<RectDelivery> s_RectDeliveries;

// Stands in for RectTransform's own callback, so it has to forward; otherwise moves through the
// Transform setters would never reach the anchored position.
void RecordTransformChanged(Object* receiver, int, MessageData& data)
{
    s_RectDeliveries.push_back({receiver, &kOnTransformChanged, data.GetData<int>()});
    if (receiver->IsDerivedFrom(*TypeOf<RectTransform>()))
        static_cast<RectTransform*>(receiver)->OnTransformChanged(data.GetData<int>());
}
// The message is a template argument, so each instantiation is a plain callback that knows which
// message it records.
template <const MessageIdentifier& Message>
void RecordRect(Object* receiver, int, MessageData&)
{
    s_RectDeliveries.push_back({receiver, &Message, 0});
}

// Steps the bit pattern by whole floats. A positive count leads away from zero for both signs:
// from -1.0f it gives slightly larger magnitudes. The count must not be so large that it reaches
// the sign bit.
float UlpsAway(float value, int ulps)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits += ulps;
    std::memcpy(&value, &bits, sizeof(bits));
    return value;
}

class RectTransformTest : public ::testing::Test, public TransformTestObjectOwner
{
protected:
    // Callbacks are registered between Initialize and ResolveCallbacks, and the handler is
    // installed only when it is complete.
    void SetUp() override
    {
        UseRealTransforms();
        s_RectDeliveries.clear();
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        // Recording in front of RectTransform's own handler shows every notification it gets.
        m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnTransformChanged, &RecordTransformChanged,
                                          kOnTransformChanged.parameterType);
        m_Handler.RegisterMessageCallback(*TypeOf<RectTransform>(), kOnTransformChanged,
                                          &RecordTransformChanged, kOnTransformChanged.parameterType);
        m_Handler.RegisterMessageCallback(*TypeOf<RectTransform>(), kOnRectTransformDimensionsChange,
                                          &RecordRect<kOnRectTransformDimensionsChange>, nullptr);
        // Registered for Transform, since the removal message also goes to plain Transforms in the
        // subtree.
        m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnRectTransformRemoved,
                                          &RecordRect<kOnRectTransformRemoved>, nullptr);
        m_Handler.ResolveCallbacks();
        m_Previous = SetMessageHandlerForTests(&m_Handler);
    }
    void TearDown() override
    {
        // Objects go while the test's handler is still installed. The handler is a member of the
        // fixture, so the previous one must be back before the fixture ends.
        DeleteTestObjects();
        SetMessageHandlerForTests(m_Previous);
    }

    // Links parent and child by hand on both sides, without SetParent and its reparenting work.
    // The transform stays asleep until Build.
    RectTransform* AddRect(RectTransform* father, const char* name = "Rect")
    {
        RectTransform* t = Make<RectTransform>();
        MakeNamedGameObject(name)->AttachComponentSilently(*t);
        if (father != nullptr)
        {
            t->SetParentInternal(father);
            father->GetChildrenInternal().push_back(t);
        }
        m_Awake.push_back(t);
        return t;
    }
    // Wakes every transform made so far, roots first, like loading does; clears the record.
    void Build()
    {
        // Creation order is enough for roots first, because AddRect needs the parent to exist
        // already.
        for (Transform* t : m_Awake)
            t->AwakeFromLoad(kDidLoadFromCode);
        m_Awake.clear();
        s_RectDeliveries.clear();
    }
    // Compares message addresses, so it counts deliveries of exactly this identifier to exactly
    // this receiver.
    int Count(const Object* receiver, const MessageIdentifier& message) const
    {
        int n = 0;
        for (const RectDelivery& d : s_RectDeliveries)
            n += d.receiver == receiver && d.message == &message;
        return n;
    }

    MessageHandler m_Handler;
    MessageHandler* m_Previous = nullptr;
    std::vector<Transform*> m_Awake;
};

// EXPECT_FLOAT_EQ allows 4 units in the last place, so small rounding in the layout does not fail
// a test.
void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.width, w);
    EXPECT_FLOAT_EQ(r.height, h);
}

// A root whose rect is (0, 0, width, height): no parent rect, so the size delta is the size.
RectTransform* MakeRootPanel(RectTransform* root, float width, float height)
{
    root->SetSizeDelta(Vector2f(width, height));
    root->SetPivot(Vector2f(0, 0));
    return root;
}
} // namespace

TEST_F(RectTransformTest, StartsDirtyWithItsDefaults)
{
    RectTransform* rect = AddRect(nullptr);
    EXPECT_TRUE(rect->IsDirty());
    EXPECT_EQ(rect->GetAnchorMin(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect->GetAnchorMax(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(0, 0));
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));
    Build();
    EXPECT_FALSE(rect->IsDirty());
    // The pivot 0.5 lies in the middle of the 100 x 100 default size, so the rectangle starts at
    // -50.
    ExpectRect(rect->GetRect(), -50, -50, 100, 100);
}

// Anchors 0 and 1 with a zero size delta make the child as large as its parent, with the child's
// rectangle still measured from its own pivot.
TEST_F(RectTransformTest, StretchedChildFillsTheParentRectAroundItsPivot)
{
    RectTransform* parent = AddRect(nullptr, "Parent");
    RectTransform* child = AddRect(parent, "Child");
    Build();
    MakeRootPanel(parent, 200, 100);
    ExpectRect(parent->GetRect(), 0, 0, 200, 100);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    ExpectRect(child->GetRect(), -100, -50, 200, 100);
    // The parent rectangle starts at 0 and is 200 x 100, so the child's centred pivot lies at
    // (100, 50).
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(100, 50, 0));

    // Only the parent is changed here. Its rectangle now starts at (-100, -50), and the cascade
    // moves the child's pivot to (0, 0) while its size stays.
    parent->SetPivot(Vector2f(0.5f, 0.5f));
    ExpectRect(parent->GetRect(), -100, -50, 200, 100);
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(0, 0, 0));
    ExpectRect(child->GetRect(), -100, -50, 200, 100);
}

TEST_F(RectTransformTest, DegenerateParentGivesZeroSizedRect)
{
    RectTransform* parent = AddRect(nullptr, "Parent");
    RectTransform* child = AddRect(parent, "Child");
    Build();
    // With a parent width of 0 both anchors fall on the same point, so the child's size is its
    // size delta of 0 and nothing is divided.
    parent->SetSizeDelta(Vector2f(0, 0));
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    ExpectRect(child->GetRect(), 0, 0, 0, 0);
}

TEST(RectTransformCompare, EqualWithinTenUlpsOfTheSameSign)
{
    const float nan = std::nanf("");
    struct Case
    {
        float a, b;
        bool equal;
    };
    // The y components are equal in each case, so x alone decides. 1e-45f and -1e-45f are the
    // floats next to zero on either side: very close, yet unequal because their signs differ.
    const Case cases[] = {
        {1.0f, UlpsAway(1.0f, 10), true},
        {1.0f, UlpsAway(1.0f, 11), false},
        {-1.0f, UlpsAway(-1.0f, 10), true},
        {-1.0f, UlpsAway(-1.0f, 11), false},
        {0.0f, -0.0f, true},
        {1e-45f, -1e-45f, false},
        {nan, nan, false},
        {nan, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareApproximately(Vector2f(c.a, 0), Vector2f(c.b, 0)), c.equal) << c.a << " vs " << c.b;
}

TEST_F(RectTransformTest, SettersIgnoreValuesWithinTenUlps)
{
    RectTransform* rect = AddRect(nullptr);
    Build();
    // Zero size and pivot keep the layout arithmetic exact, so every ULP shows in the position.
    MakeRootPanel(rect, 0, 0);
    rect->SetAnchoredPosition(Vector2f(1, 1));
    ASSERT_EQ(rect->GetLocalPosition(), Vector3f(1, 1, 0));
    s_RectDeliveries.clear();

    // Five steps are inside the tolerance: the value is not stored, nothing moves and no message
    // goes out.
    rect->SetAnchoredPosition(Vector2f(UlpsAway(1, 5), 1));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(1, 1));
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(1, 1, 0));
    EXPECT_TRUE(s_RectDeliveries.empty());

    // Eleven steps are outside it, so the exact new value has to arrive in both the anchored and
    // the local position.
    rect->SetAnchoredPosition(Vector2f(UlpsAway(1, 11), 1));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(UlpsAway(1, 11), 1));
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(UlpsAway(1, 11), 1, 0));
    // One delivery shows that the layout's own notification is not answered with another layout
    // pass that notifies again.
    ASSERT_EQ(Count(rect, kOnTransformChanged), 1);
    EXPECT_EQ(s_RectDeliveries[0].flags & (kLayoutChanged | kPositionChanged),
              kLayoutChanged | kPositionChanged);
}

TEST_F(RectTransformTest, MovingThroughTheTransformRewritesTheAnchoredPosition)
{
    RectTransform* parent = AddRect(nullptr, "Parent");
    RectTransform* child = AddRect(parent, "Child");
    Build();
    // The parent's rectangle is centred on its pivot, so the child's centred anchors lie at 0 and
    // its local x and y equal the anchored position.
    child->SetAnchoredPosition(Vector2f(3, 4));
    s_RectDeliveries.clear();

    // The layout place is still x = 3 while the local x is now 13; the difference of 10 turns the
    // anchored x from 3 into 13.
    child->SetLocalPosition(child->GetLocalPosition() + Vector3f(10, 0, 0));
    EXPECT_EQ(child->GetAnchoredPosition(), Vector2f(13, 4));
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(13, 4, 0));
    // Only the move itself is announced; the layout finds the position already where it wants it.
    EXPECT_EQ(Count(child, kOnTransformChanged), 1);

    // A move of the parent leaves the child's anchoring alone.
    parent->SetLocalPosition(Vector3f(5, 5, 0));
    EXPECT_EQ(child->GetAnchoredPosition(), Vector2f(13, 4));
}

// Middle and Leaf are stretched and follow the root's size; Fixed keeps centred anchors, so only
// its parent's centre matters to it.
TEST_F(RectTransformTest, SizeChangesCascadeDownAndNotifyChildrenFirst)
{
    RectTransform* root = AddRect(nullptr, "Root");
    RectTransform* middle = AddRect(root, "Middle");
    RectTransform* leaf = AddRect(middle, "Leaf");
    RectTransform* fixedChild = AddRect(root, "Fixed");
    Build();
    for (RectTransform* t : {middle, leaf})
    {
        t->SetAnchorMin(Vector2f(0, 0));
        t->SetAnchorMax(Vector2f(1, 1));
        t->SetSizeDelta(Vector2f(0, 0));
    }
    s_RectDeliveries.clear();

    // The root grows from 100 to 300 in width around its centred pivot, which makes it and both
    // stretched descendants start at x = -150.
    root->SetSizeDelta(Vector2f(300, 100));
    ExpectRect(middle->GetRect(), -150, -50, 300, 100);
    ExpectRect(leaf->GetRect(), -150, -50, 300, 100);
    ExpectRect(fixedChild->GetRect(), -50, -50, 100, 100);

    // Each transform reports after its own children, so the deepest comes first. Fixed is missing
    // because its recomputed rectangle was the same as before.
    std::vector<Object*> order;
    for (const RectDelivery& d : s_RectDeliveries)
        if (d.message == &kOnRectTransformDimensionsChange)
            order.push_back(d.receiver);
    EXPECT_EQ(order, (std::vector<Object*>{leaf, middle, root}));
}

// Build has cleared the dirty flag, so GetRect returns the given rectangle instead of computing
// one.
TEST_F(RectTransformTest, AnExplicitRectIsTakenAsGivenWithoutMovingTheTransform)
{
    RectTransform* rect = AddRect(nullptr);
    Build();
    const Rectf given(1, 2, 3, 4);
    rect->UpdateRectTransform(true, &given);
    ExpectRect(rect->GetRect(), 1, 2, 3, 4);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(Count(rect, kOnRectTransformDimensionsChange), 1);
    // The same rectangle again changes nothing, so the count of dimension messages stays at 1.
    rect->UpdateRectTransform(true, &given);
    EXPECT_EQ(Count(rect, kOnRectTransformDimensionsChange), 1);
}

namespace
{
// Passed around as an opaque Sprite pointer; only the fake functions below read it, after casting
// it back.
struct FakeSprite
{
    Rectf rect;
    float pixelsToUnits;
    Vector3f centre, extents;
};
// What the fake renderer shows at the moment; null means a renderer without a sprite. It points to
// locals of the test and is not owned.
FakeSprite* s_Sprite = nullptr;

// Replaces the sprite functions for one scope and restores them in the destructor. The lambdas
// capture nothing, so the current sprite reaches them through s_Sprite.
class FakeSprites
{
public:
    FakeSprites()
    {
        m_Previous = GetSpriteRuntime();
        GetSpriteRuntime() = SpriteRuntime{
            [](Component&) { return reinterpret_cast<Sprite*>(s_Sprite); },
            [](const Sprite& s) { return reinterpret_cast<const FakeSprite&>(s).rect; },
            [](const Sprite& s) { return reinterpret_cast<const FakeSprite&>(s).pixelsToUnits; },
            [](const Sprite& s, Vector3f& c, Vector3f& e, Vector2f, Vector2f, bool, bool)
            {
                c = reinterpret_cast<const FakeSprite&>(s).centre;
                e = reinterpret_cast<const FakeSprite&>(s).extents;
            },
            nullptr};
    }
    ~FakeSprites()
    {
        GetSpriteRuntime() = m_Previous;
        s_Sprite = nullptr;
    }

private:
    SpriteRuntime m_Previous;
};
} // namespace

TEST_F(RectTransformTest, PostResetSizesToTheSprite)
{
    FakeSprites sprites;
    // PostReset looks the renderer up by its persistent type ID, so a type has to be registered
    // under that ID for the rest of the test to mean anything.
    const TypeRecord* rendererType = GetStubComponentType(kSpriteRendererClassID);
    ASSERT_NE(rendererType, nullptr);
    RectTransform* rect = AddRect(nullptr);
    Build();

    rect->PostReset(); // no renderer: untouched
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(100, 100));

    Component* renderer = static_cast<Component*>(
        Object::Produce(rendererType, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Handing it to m_Objects leaves its deletion to the fixture.
    m_Objects.push_back(renderer);
    rect->GetGameObject().AttachComponentSilently(*renderer);

    rect->PostReset(); // renderer without a sprite
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(1, 1));

    // 64 x 32 pixels at 100 per unit, origin at the lower-left quarter point.
    FakeSprite sprite{Rectf(0, 0, 64, 32), 100, Vector3f(0.16f, 0.08f, 0), Vector3f(0.32f, 0.16f, 0)};
    s_Sprite = &sprite;
    // The size is 64 / 100 by 32 / 100. The pivot is (0.32 - 0.16) / 0.64 = 0.25 in x and (0.16 -
    // 0.08) / 0.32 = 0.25 in y.
    rect->PostReset();
    EXPECT_FLOAT_EQ(rect->GetSizeDelta().x, 0.64f);
    EXPECT_FLOAT_EQ(rect->GetSizeDelta().y, 0.32f);
    EXPECT_FLOAT_EQ(rect->GetPivot().x, 0.25f);
    EXPECT_FLOAT_EQ(rect->GetPivot().y, 0.25f);

    // A sprite of no width keeps the pivot (no division by zero).
    FakeSprite empty{Rectf(0, 0, 0, 32), 100, Vector3f(1, 1, 0), Vector3f(0, 0, 0)};
    s_Sprite = &empty;
    rect->PostReset();
    EXPECT_EQ(rect->GetSizeDelta().x, 0.0f);
    // Still 0.25 from the sprite before, which shows that SetPivot was not reached.
    EXPECT_FLOAT_EQ(rect->GetPivot().x, 0.25f);

    // A sprite without a usable pixels-per-unit sizes like no sprite.
    for (const float pixelsToUnits : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        // The rectangle is a good one, so a result of (1, 1) can only come from the
        // pixels-per-unit check. NaN fails it too, because NaN > 0 is false.
        FakeSprite broken{Rectf(0, 0, 64, 32), pixelsToUnits, Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        s_Sprite = &broken;
        rect->PostReset();
        EXPECT_EQ(rect->GetSizeDelta(), Vector2f(1, 1)) << pixelsToUnits;
        EXPECT_FLOAT_EQ(rect->GetPivot().x, 0.25f);
    }
}

// The child is stretched, so without the correction its width would jump from 200 to 400 with the
// new parent.
TEST_F(RectTransformTest, ReparentingWithWorldPoseKeepsTheRectSize)
{
    RectTransform* narrow = MakeRootPanel(AddRect(nullptr, "Narrow"), 200, 100);
    RectTransform* wide = MakeRootPanel(AddRect(nullptr, "Wide"), 400, 100);
    RectTransform* child = AddRect(narrow, "Child");
    Build();
    wide->SetLocalPosition(Vector3f(50, 0, 0));
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    ASSERT_FLOAT_EQ(child->GetRect().width, 200);
    // The child's pivot is at (100, 50) here, because Narrow sits at the origin and is 200 x 100.
    const Vector3f world = child->GetPosition();

    // A size delta of -200 keeps the width at 200 and would put the pivot at local x = 200, world
    // x = 250. The kept world x = 100 therefore needs an anchored x of -150.
    ASSERT_TRUE(child->SetParent(wide, Transform::kWorldPositionStays));
    EXPECT_FLOAT_EQ(child->GetSizeDelta().x, -200);
    EXPECT_FLOAT_EQ(child->GetSizeDelta().y, 0);
    EXPECT_FLOAT_EQ(child->GetRect().width, 200);
    EXPECT_NEAR(child->GetPosition().x, world.x, 1e-4f);
    EXPECT_NEAR(child->GetPosition().y, world.y, 1e-4f);
    // The anchored position reproduces the kept place: a later layout pass does not move it.
    child->UpdateRectTransform(true);
    EXPECT_NEAR(child->GetPosition().x, world.x, 1e-4f);
}

// Each field gets its own value, so two fields swapped in the transfer would show up.
TEST_F(RectTransformTest, TransferRoundTripsTheLayoutAndMarksDirty)
{
    RectTransform* source = AddRect(nullptr, "Source");
    RectTransform* target = AddRect(nullptr, "Target");
    Build();
    source->SetAnchorMin(Vector2f(0.1f, 0.2f));
    source->SetAnchorMax(Vector2f(0.3f, 0.4f));
    source->SetAnchoredPosition(Vector2f(5, 6));
    source->SetSizeDelta(Vector2f(7, 8));
    source->SetPivot(Vector2f(0.9f, 1.0f));
    const dynamic_array<uint8_t> bytes = WriteObject(*source);
    ReadObject<StreamReadTransfer>(bytes, *target);
    // Reading alone does no layout, so the flag remains set until the object is woken or its
    // rectangle is asked for.
    EXPECT_TRUE(target->IsDirty());
    EXPECT_EQ(target->GetAnchorMin(), Vector2f(0.1f, 0.2f));
    EXPECT_EQ(target->GetAnchorMax(), Vector2f(0.3f, 0.4f));
    EXPECT_EQ(target->GetAnchoredPosition(), Vector2f(5, 6));
    EXPECT_EQ(target->GetSizeDelta(), Vector2f(7, 8));
    EXPECT_EQ(target->GetPivot(), Vector2f(0.9f, 1.0f));
}

TEST(RectTransformAnimationBinding, BindsOnlyTheLocalZ)
{
    const RectTransformAnimationBinding binding;
    GenericBinding out;
    EXPECT_TRUE(binding.GenerateBinding("m_LocalPosition.z", false, out));
    // The number is pinned as well as the function call, so a change in the hash itself would be
    // noticed and not just a change in the string.
    EXPECT_EQ(out.attribute, 0x79354C53u);
    EXPECT_EQ(out.attribute, ComputeCRC32OfString("m_LocalPosition.z"));
    // The preset 7 shows that a refused attribute leaves the output binding as it was.
    GenericBinding untouched;
    untouched.attribute = 7;
    EXPECT_FALSE(binding.GenerateBinding("m_LocalPosition.z", true, untouched));
    EXPECT_FALSE(binding.GenerateBinding("m_LocalPosition.y", false, untouched));
    EXPECT_EQ(untouched.attribute, 7u);

    GenericBinding other;
    other.attribute = ComputeCRC32OfString("m_LocalPosition.y");

    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute("m_LocalPosition.z"), "m_LocalPosition.z");
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute("m_LocalPosition.y"), "");
    // A longer path with the right beginning is refused too, so the match is not on a prefix.
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute("m_LocalPosition.zz"), "");
    // The binding passed in holds a different hash, and the answer is still the z path: the
    // argument is not consulted.
    EXPECT_EQ(binding.CurveAttributeToSerializedPath(other), "m_LocalPosition.z");
}

TEST_F(RectTransformTest, BindingReadsAndWritesTheZOfRectTransformsOnly)
{
    RectTransform* rect = AddRect(nullptr);
    Transform* plain = AddTransform(nullptr);
    Build();
    // AddTransform does not put it on this fixture's waiting list, so Build has not woken it.
    plain->AwakeFromLoad(kDidLoadFromCode);
    plain->SetLocalPosition(Vector3f(0, 0, 4));
    const RectTransformAnimationBinding binding;

    // Fills in the target only, which is all that GetFloatValue and SetFloatValue read.
    const auto on = [](Object* target)
    {
        BoundCurve bound;
        bound.targetObject = target;
        return bound;
    };
    GenericBinding z, y;
    ASSERT_TRUE(binding.GenerateBinding("m_LocalPosition.z", false, z));
    y.attribute = ComputeCRC32OfString("m_LocalPosition.y");
    BoundCurve bound = on(rect);
    EXPECT_EQ(binding.BindValue(*rect, z, bound), 100002);
    EXPECT_EQ(binding.BindValue(*rect, y, bound), -1);

    binding.SetFloatValue(on(rect), 2.5f);
    EXPECT_EQ(binding.GetFloatValue(on(rect)), 2.5f);
    // x and y remain 0: writing z carries the other two over, and the layout pass that follows
    // agrees with them.
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(0, 0, 2.5f));

    binding.SetFloatValue(on(plain), 9);
    // The write of 9 was ignored, so z is still 4, while reading gives 0 and not that 4 for a
    // target of the wrong type.
    EXPECT_EQ(plain->GetLocalPosition().z, 4);
    EXPECT_EQ(binding.GetFloatValue(on(plain)), 0);
    EXPECT_EQ(binding.GetFloatValue(on(nullptr)), 0);
}

namespace
{
// Only notes what is registered and does not own the handlers; RectTransform frees its binding in
// CleanupAnimationBinding.
class FakeAnimationModule : public AnimationModuleInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t kind, CustomBindingHandler* binding) override
    {
        registered.push_back({classID, kind, binding});
    }
    struct Entry
    {
        int32_t classID;
        int32_t kind;
        CustomBindingHandler* binding;
    };
    std::vector<Entry> registered;
};
} // namespace

TEST(RectTransformAnimationBinding, RegisteredOnlyWhenTheAnimationModuleIsPresent)
{
    EnsureObjectModelInitialized();
    // Starts without a binding, since an existing one would make the calls below return early.
    RectTransform::CleanupAnimationBinding();
    ASSERT_EQ(GetAnimationInterface(), nullptr);
    RectTransform::InitializeAnimationBinding(); // nothing to register with
    FakeAnimationModule animation;
    SetAnimationInterface(&animation);
    RectTransform::InitializeAnimationBinding();
    // The module is a local of this test, so the global pointer to it must be gone before the test
    // ends, even when an assertion below returns early.
    SetAnimationInterface(nullptr);
    ASSERT_EQ(animation.registered.size(), 1u);
    EXPECT_EQ(animation.registered[0].classID, 224);
    EXPECT_EQ(animation.registered[0].kind, 28);
    ASSERT_NE(animation.registered[0].binding, nullptr);
    EXPECT_EQ(animation.registered[0].binding->CurveAttributeToSerializedPath(GenericBinding{}),
              "m_LocalPosition.z");
    // Comes last because it frees the handler that the recorded entry points to.
    RectTransform::CleanupAnimationBinding();
}

namespace
{
// What the fake runtime saw: lookups of RectTransform methods, invocations with their arguments,
// and logged exceptions.
struct InvocationRecord
{
    int lookups = 0;
    std::vector<std::pair<ScriptingMethodPtr, std::vector<ScriptingObjectPtr>>> calls;
    int logged = 0;
};
InvocationRecord* s_Invocations = nullptr;
// Only the addresses matter, as recognisable method and exception pointers; nothing reads the
// contents.
char s_MethodToken, s_ExceptionToken;
FakeScriptingObject s_WrapperToken;
// While set, each fake invocation reports an exception. The destructor of FakeInvocations clears
// it for the next test.
bool s_Raise = false;

// Swaps in recording scripting functions for one scope. The record is published first, because the
// capture-free lambdas reach it only through s_Invocations.
class FakeInvocations
{
public:
    FakeInvocations()
    {
        s_Invocations = &record;
        m_Previous = GetScriptingInvocationRuntime();
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        GetScriptingInvocationRuntime() = ScriptingInvocationRuntime{
            [](const char* assembly, const char* ns, const char* klass, const char* method) -> ScriptingMethodHandle
            {
                // All four names have to match, so a token in the table also proves the assembly,
                // namespace, class and method strings.
                const bool match = std::strcmp(assembly, "NimboEngine.dll") == 0 &&
                                   std::strcmp(ns, "NimboEngine") == 0 &&
                                   std::strcmp(klass, "RectTransform") == 0 &&
                                   std::strcmp(method, "SendReapplyDrivenProperties") == 0;
                // The table looks up every method it holds; only this one counts here.
                s_Invocations->lookups += std::strcmp(klass, "RectTransform") == 0;
                return {match ? reinterpret_cast<ScriptingMethodPtr>(&s_MethodToken) : nullptr, false};
            },
            [](const ScriptingInvocation& invocation, ScriptingExceptionPtr* exception) -> ScriptingObjectPtr
            {
                std::vector<ScriptingObjectPtr> objects;
                for (int i = 0; i < invocation.count; ++i)
                    objects.push_back(static_cast<ScriptingObjectPtr>(invocation.arguments[i]));
                s_Invocations->calls.push_back({invocation.method.method, objects});
                if (s_Raise)
                    *exception = reinterpret_cast<ScriptingExceptionPtr>(&s_ExceptionToken);
                return nullptr;
            },
            [](ScriptingExceptionPtr, int32_t, const char*) { ++s_Invocations->logged; }};
        // Only the creation function is replaced; the rest of the wrapper runtime keeps its
        // current functions.
        GetScriptingWrapperRuntime().createWrapper = [](Object*)
        { return reinterpret_cast<ScriptingObjectPtr>(&s_WrapperToken); };
        // A table from an earlier loading must not survive into this one.
        GetScriptingDomainTeardownCallbacks().Invoke();
    }
    ~FakeInvocations()
    {
        // Runs while the fakes are still in place, so a table holding the method token does not
        // outlive them.
        GetScriptingDomainTeardownCallbacks().Invoke();
        GetScriptingInvocationRuntime() = m_Previous;
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        s_Invocations = nullptr;
        s_Raise = false;
    }
    InvocationRecord record;

private:
    ScriptingInvocationRuntime m_Previous;
    ScriptingWrapperRuntime m_PreviousWrappers;
};
} // namespace

TEST(CommonScriptingClasses, BuiltOncePerLoadingAndFreedAtTeardown)
{
    FakeInvocations invocations;
    const CommonScriptingClasses* table = GetCommonScriptingClasses();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->sendReapplyDrivenProperties.method, reinterpret_cast<ScriptingMethodPtr>(&s_MethodToken));
    // The second request returns the same table, and the lookup count of 1 shows that nothing was
    // resolved again.
    EXPECT_EQ(GetCommonScriptingClasses(), table);
    EXPECT_EQ(invocations.record.lookups, 1);

    // The next loading: teardown frees, the start after the load builds anew.
    const uint32_t startCount = GetScriptingDomainStartCallbacks().GetCount();
    GetScriptingDomainTeardownCallbacks().Invoke();
    GetScriptingDomainStartCallbacks().Invoke();
    // The start callback itself did the second lookup; the request that follows finds the table
    // ready and leaves the count at 2.
    EXPECT_EQ(invocations.record.lookups, 2);
    ASSERT_NE(GetCommonScriptingClasses(), nullptr);
    EXPECT_EQ(invocations.record.lookups, 2);
    // Repeated loadings register nothing more.
    EXPECT_EQ(GetScriptingDomainStartCallbacks().GetCount(), startCount);
}

TEST_F(RectTransformTest, ReapplyDrivenPropertiesCallsTheManagedMethodWithTheWrapper)
{
    FakeScriptingGCRuntime gc;
    FakeInvocations invocations;
    RectTransform* rect = AddRect(nullptr);
    Build(); // no scripting manager yet: nothing is called
    EXPECT_TRUE(invocations.record.calls.empty());

    Object* previous = GetManagerFromContext(5);
    // SendReapplyDrivenProperties only checks that the slot is filled, so any object will do as
    // the manager.
    GetManagerContext().SetManager(5, rect);
    s_Raise = true;
    rect->SendReapplyDrivenProperties();
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // the slot would keep pointing to a deleted object.
    GetManagerContext().SetManager(5, previous);

    ASSERT_EQ(invocations.record.calls.size(), 1u);
    EXPECT_EQ(invocations.record.calls[0].first, reinterpret_cast<ScriptingMethodPtr>(&s_MethodToken));
    EXPECT_EQ(invocations.record.calls[0].second,
              (std::vector<ScriptingObjectPtr>{reinterpret_cast<ScriptingObjectPtr>(&s_WrapperToken)}));
    // The raised exception was logged once, and the native call still returned normally.
    EXPECT_EQ(invocations.record.logged, 1);
    // The wrapper is a shared static token, so the object lets go of it before it is deleted.
    rect->SetCachedScriptingObject(nullptr);
}

// Both transforms go from an empty rectangle to the default one, so the layout result is the same
// and only the sending of messages differs.
TEST_F(RectTransformTest, AwakeNotifiesOnlyOnTheResetPath)
{
    RectTransform* added = AddRect(nullptr, "Added");
    RectTransform* reset = AddRect(nullptr, "Reset");
    // They are woken by hand below, each with its own mode, and so must not wait for Build.
    m_Awake.clear();
    added->AwakeFromLoad(kDidLoadFromCode);
    reset->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(Count(added, kOnRectTransformDimensionsChange), 0);
    EXPECT_EQ(Count(reset, kOnRectTransformDimensionsChange), 1);
    ExpectRect(added->GetRect(), -50, -50, 100, 100);
}

// The message reaches the root itself and its plain Transform child. Operation 0 is tried first,
// so its count of 0 cannot come from leftovers.
TEST_F(RectTransformTest, DestroyingTheComponentAloneTellsTheSubtree)
{
    RectTransform* root = AddRect(nullptr, "Root");
    Transform* child = AddTransform(root, "Child");
    Build();
    root->Deactivate(0);
    EXPECT_EQ(Count(root, kOnRectTransformRemoved), 0);
    root->Deactivate(1);
    EXPECT_EQ(Count(root, kOnRectTransformRemoved), 1);
    EXPECT_EQ(Count(child, kOnRectTransformRemoved), 1);
}

TEST(RectTransformClass, OldDataNamingThePositionReadsIntoTheAnchoredPosition)
{
    // Class start-up registers the old name, so it must have run before the registry is asked.
    EnsureObjectModelInitialized();
    EXPECT_TRUE(GetRenamedFieldRegistry()->IsFormerName("RectTransform", "m_AnchoredPosition", "m_Position"));
}

namespace
{
// Wrappers are records whose first field is the native object.
class FakeWrappers
{
public:
    FakeWrappers()
    {
        s_Active = this;
        m_Previous = GetScriptingWrapperRuntime();
        GetScriptingWrapperRuntime() = ScriptingWrapperRuntime{
            [](Object* object)
            {
                // A deque keeps its elements in place when it grows at the end, so wrappers handed
                // out earlier remain valid.
                FakeScriptingObject& wrapper = s_Active->m_Wrappers.emplace_back();
                wrapper.nativeObject = object;
                return FakeScriptingGCRuntime::AsScripting(wrapper);
            },
            [](ScriptingObjectPtr wrapper)
            { return static_cast<Object*>(reinterpret_cast<FakeScriptingObject*>(wrapper)->nativeObject); }};
    }
    ~FakeWrappers()
    {
        GetScriptingWrapperRuntime() = m_Previous;
        s_Active = nullptr;
    }

private:
    // Gives the capture-free lambdas their instance, which limits the test to one active
    // FakeWrappers at a time.
    static inline FakeWrappers* s_Active = nullptr;
    std::deque<FakeScriptingObject> m_Wrappers;
    ScriptingWrapperRuntime m_Previous;
};
} // namespace

TEST_F(RectTransformTest, InternalCallsReachTheNativeRectAndRaiseWithoutOne)
{
    using namespace RectTransformBindings;
    FakeScriptingGCRuntime gc;
    FakeWrappers wrappers;
    RectTransform* rect = AddRect(nullptr);
    Build();
    ScriptingObjectPtr self = ScriptingWrapperFor(rect);
    INTERNAL_set_sizeDelta(self, Vector2f(20, 10));
    // Pivot (0, 0) puts the rectangle's corner at the origin, so the size set before it can be
    // read straight from the result.
    INTERNAL_set_pivot(self, Vector2f(0, 0));
    Rectf r;
    INTERNAL_get_rect(self, &r);
    ExpectRect(r, 0, 0, 20, 10);
    Vector2f v;
    INTERNAL_get_sizeDelta(self, &v);
    EXPECT_EQ(v, Vector2f(20, 10));
    // The value 5 is accepted but not kept, so reading gives 0.
    set_drivenProperties(self, 5);
    EXPECT_EQ(get_drivenProperties(self), 0);
    set_drivenByObject(self, self);
    EXPECT_EQ(get_drivenByObject(self), nullptr);

    size_t count = 0;
    const ScriptingInternalCall* calls = GetRectTransformInternalCalls(count);
    // One tracker call, one rectangle getter, five getter and setter pairs and four
    // driven-property calls make 16.
    EXPECT_EQ(count, 16u);
    EXPECT_STREQ(calls[0].name, "NimboEngine.DrivenRectTransformTracker::CanRecordModifications");
    EXPECT_STREQ(calls[1].name, "NimboEngine.RectTransform::INTERNAL_get_rect");
    EXPECT_TRUE(DrivenRectTransformTrackerBindings::CanRecordModifications());

    // A null wrapper has to raise in every kind of entry: the rectangle getter, generated getters
    // and setters, and the driven-property calls that use the object for nothing else.
    const std::function<void()> orphaned[] = {
        [&] { INTERNAL_get_rect(nullptr, &r); },       [&] { INTERNAL_set_anchoredPosition(nullptr, v); },
        [&] { INTERNAL_get_pivot(nullptr, &v); },      [&] { get_drivenProperties(nullptr); },
        [&] { set_drivenByObject(nullptr, nullptr); },
    };
    for (const std::function<void()>& call : orphaned)
        EXPECT_THROW(call(), ScriptingExceptionRaised);
    rect->SetCachedScriptingObject(nullptr);
}
