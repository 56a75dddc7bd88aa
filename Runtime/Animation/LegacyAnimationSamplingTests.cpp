// The legacy animation's binding, weighting, blending and clip sampling over real game objects,
// transforms, renderers and materials.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/LegacyAnimationBinding.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Builds small hierarchies of real objects, plays clips made in code through an Animation
// component, and compares the transforms, fields and materials it writes with values worked out by
// hand or by the curves' own Evaluate. Curve helpers fill a clip, Add turns it into an enabled
// state and raises the dirty flags, and SampleAndApply or Sample then binds and writes. When a
// test edits a clip or renames an object afterwards, it raises kDirtyBindings before the next
// pass. Tests on hashing, binding and blend weights call those functions directly, without a pass.
// The float run tests compare bits instead of using a tolerance, so they fix the order of the
// arithmetic too.
constexpr int32_t kFieldProbeClassID = 357;

// A component with the field kinds the field fallback sorts out, counting the change
// notifications animation sends it.
class LegacyFieldProbe : public Component
{
public:
    LegacyFieldProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // One template serves the transfer kinds below, so the type tree and the streams list the same
    // fields in the same order. The names passed here are the ones a curve's attribute has to
    // match.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Other, "m_Other");
        transfer.Transfer(m_On, "m_On");
        // A uint8_t passed with an extra flag. The binding test expects it to resolve to
        // kBindFloatToBool just as the bool m_On does, while the int32_t m_Count stays unbound.
        transfer.Transfer(m_Toggle, "m_Toggle", 0x100);
        // Two one-byte values come before this, so the stream is aligned again ahead of the
        // four-byte m_Count.
        transfer.Align();
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Material, "m_Material");
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFieldProbe"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFieldProbe"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFieldProbe"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFieldProbe"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFieldProbe"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFieldProbe"); }
    // Counts just the animation mode, so that awakes of other modes, such as those during
    // creation, leave the counter alone.
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        if (mode == kAnimationAwakeFromLoad)
            ++notified;
    }

    float m_Speed = 0.0f;
    // Declared and transferred right after m_Speed, so curves on both give two neighbouring float
    // entries with one target. The notification count test depends on that.
    float m_Other = 0.0f;
    bool m_On = false;
    uint8_t m_Toggle = 0;
    int32_t m_Count = 0;
    PPtr<Material> m_Material;
    // Left out of Transfer on purpose of the counting: it is test state and not a field that a
    // curve can name.
    int notified = 0;

    // Every component class here has its own record, because the fixture looks components up by
    // record and a shared one could not tell them apart.
    static inline TypeRecord s_TypeRecord{};
};

// A concrete renderer for the material bindings.
class SamplingTestRenderer : public Renderer
{
public:
    SamplingTestRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};
};

// Ten animatable floats: runs of float properties longer than the sampler's lanes.
constexpr int kFloatFieldCount = 10;
// Used both to register the class and as the classID of the curves that animate it. The two uses
// must agree, or the curves find no component.
constexpr int32_t kFloatFieldsClassID = 359;
// Name i belongs to values[i]. The run tests rely on that pairing when they read back the field a
// curve was meant to write.
const char* const kFloatFieldNames[kFloatFieldCount] = {"m_F0", "m_F1", "m_F2", "m_F3", "m_F4",
                                                        "m_F5", "m_F6", "m_F7", "m_F8", "m_F9"};
class LegacyFloatFields : public Component
{
public:
    LegacyFloatFields(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        for (int i = 0; i < kFloatFieldCount; ++i)
            transfer.Transfer(values[i], kFloatFieldNames[i]);
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFloatFields"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFloatFields"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFloatFields"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFloatFields"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFloatFields"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "LegacyFloatFields"); }

    // One array, so the ten fields lie side by side in memory. That is what lets a run whose
    // entries come in field order be stored as a single block.
    float values[kFloatFieldCount] = {};
    static inline TypeRecord s_TypeRecord{};
};

// Registers three classes, not just the probe. The first argument is the base class's record:
// SamplingTestRenderer goes under Renderer, because SetUp finds it by querying for
// Renderer::s_TypeRecord, and the two others go directly under Component.
void RegisterLegacyFieldProbe()
{
    RegisterClassOfType<SamplingTestRenderer>(&Renderer::s_TypeRecord, "", 5243, false, 0, "SamplingTestRenderer");
    RegisterClassOfType<LegacyFloatFields>(&Component::s_TypeRecord, "", kFloatFieldsClassID, false, 0,
                                           "LegacyFloatFields");
    RegisterClassOfType<LegacyFieldProbe>(&Component::s_TypeRecord, "", kFieldProbeClassID, false, 0,
                                          "LegacyFieldProbe");
}
// The registrar is added during static initialization, so it is listed before a test creates
// objects. The comma expression merely supplies a bool to initialize.
const bool s_FieldProbeListed = (AddClassListRegistrar(&RegisterLegacyFieldProbe), true);

// A reference for the string part of CurveKeyHash. Each character moves the hash up four bits;
// whatever reaches the top four bits is folded in 24 bits lower and then cleared, so h stays below
// 2^28 after each step. "AB" gives 0x41, then 0x410 + 0x42 = 0x452. An empty string gives 0.
uint32_t ReferenceElf(const std::string& s)
{
    uint32_t h = 0;
    for (char c : s)
    {
        // The cast fixes the sign of bytes from 0x80 up, whether plain char is signed on the
        // platform or not: 0xFF adds -1, which is 0xFFFFFFFF modulo 2^32.
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(c)));
        const uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Linear keys from v0 at t0 to v1 at t1.
template <typename Curve, typename T>
void AddLinear(Curve& curve, float t0, const T& v0, float t1, const T& v1)
{
    typename Curve::Keyframe a(t0, v0), b(t1, v1);
    // With the slopes at both ends equal to that of the chord, the cubic between the keys becomes
    // a straight line: from 0 to 2 over one second the slope is 2, and t = 0.5 reads 1. The two
    // times must differ, as their difference is the divisor.
    const T slope = (v1 - v0) * (1.0f / (t1 - t0));
    a.outSlope = a.inSlope = slope;
    b.outSlope = b.inSlope = slope;
    curve.AddKey(a);
    curve.AddKey(b);
}

// Serves scale and Euler curves as well, which have the same type. The keys stand at 0 and 1, so
// Add's default time of 0.5 reads the mean of from and to.
Vector3Curve PositionCurve(const char* path, const Vector3f& from, const Vector3f& to)
{
    Vector3Curve c;
    c.path = path;
    AddLinear(c.curve, 0.0f, from, 1.0f, to);
    return c;
}

// The quaternion goes into both keys as given, without normalizing, which lets tests store a zero
// quaternion or the negated form of a rotation.
QuaternionCurve RotationCurve(const char* path, const Quaternionf& q)
{
    QuaternionCurve c;
    c.path = path;
    c.curve.AddKey(AnimationCurveQuat::Keyframe(0.0f, q));
    c.curve.AddKey(AnimationCurveQuat::Keyframe(1.0f, q));
    return c;
}

// The path picks the game object relative to the animated root, classID the component on it and
// attribute the field. Both keys hold the same value, so tests can expect it at whatever time from
// 0 to 1 they sample.
FloatCurve ConstantFloat(const char* path, int32_t classID, const char* attribute, float value)
{
    FloatCurve c;
    c.path = path;
    c.classID = classID;
    c.attribute = attribute;
    c.curve.AddKey(Keyframe(0.0f, value));
    c.curve.AddKey(Keyframe(1.0f, value));
    return c;
}

void ExpectVector(const Vector3f& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. The caller has to expect the sign that is really written.
void ExpectRotation(const Quaternionf& q, float x, float y, float z, float w, float tolerance = 1e-5f)
{
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

// Each test gets a new scene: Child carries the renderer and the probe, Hand lies below Child to
// give paths of two levels, and Other is a sibling of Child with nothing but its transform.
// TearDown knows these four objects and the clips from NewClip; a test that makes further objects
// has to destroy them or parent them to one of the four.
class LegacySamplingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)s_FieldProbeListed;
        m_Actor = Make("Actor", "Animation");
        m_Animation = static_cast<Animation*>(m_Actor->QueryComponentByType(Animation::s_TypeRecord));
        m_Child = Make("Child", "SamplingTestRenderer", "LegacyFieldProbe");
        m_Hand = Make("Hand");
        m_Other = Make("Other");
        Parent(m_Child, m_Actor);
        Parent(m_Hand, m_Child);
        Parent(m_Other, m_Actor);
        m_Renderer = static_cast<Renderer*>(m_Child->QueryComponentByType(Renderer::s_TypeRecord));
        m_Probe = static_cast<LegacyFieldProbe*>(m_Child->QueryComponentByType(LegacyFieldProbe::s_TypeRecord));
        // The lines below dereference the renderer. A fatal failure here skips the test body,
        // while TearDown still runs.
        ASSERT_NE(m_Renderer, nullptr);
        m_Shared[0] = Material::CreateMaterial(nullptr, 0);
        m_Shared[1] = Material::CreateMaterial(nullptr, 0);
        // The count comes first so that slots 0 and 1 exist when the materials are set. Index 2
        // stays past the end, and the material binding test uses it for a write that must fail.
        m_Renderer->SetMaterialCount(2);
        m_Renderer->SetMaterial(PPtr<Material>(m_Shared[0]), 0);
        m_Renderer->SetMaterial(PPtr<Material>(m_Shared[1]), 1);
    }
    void TearDown() override
    {
        // The hook is global and one test installs its own. Clearing it here keeps that function
        // from answering in the tests that follow.
        SetAnimatorSampleSingleClipHook(nullptr);
        // Hand comes before Child and Child and Other before Actor, so an object goes before its
        // parent. A test that destroys one of them sets the member to null to have it skipped.
        for (GameObject* g : {m_Hand, m_Other, m_Child, m_Actor})
            if (g != nullptr && Object::IDToPointer(g->GetInstanceID()) == g)
                DestroyObjectChecked(g, true);
        // The clips go last, after the Animation component whose states refer to them.
        for (AnimationClip* clip : m_Clips)
            DestroyObjectChecked(clip, true);
    }
    // The list of component names ends at the first null, so c2 counts only when c1 is given.
    GameObject* Make(const char* name, const char* c1 = nullptr, const char* c2 = nullptr)
    {
        return CreateGameObject(name, true, 0, "Transform", c1, c2, nullptr);
    }
    static Transform* T(GameObject* g) { return static_cast<Transform*>(g->FindTransform()); }
    static void Parent(GameObject* child, GameObject* parent) { T(child)->SetParent(T(parent), 2); }

    // The clip is put on the list for TearDown, which destroys it; a test must not destroy it as
    // well.
    AnimationClip* NewClip(const char* name)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        clip->SetName(name);
        clip->SetLegacy(true);
        m_Clips.push_back(clip);
        return clip;
    }
    // Adds the clip as a state, playing at weight 1, sampled at time t.
    AnimationState& Add(AnimationClip* clip, float weight = 1.0f, int32_t layer = 0, float t = 0.5f)
    {
        // Tests push curves straight into the clip's vectors, so the clip has to be told of the
        // change before a state is made from it. Curves should be in place before this call; those
        // added later need kDirtyBindings raised once more.
        clip->NotifyModified();
        m_Animation->AddClip(clip, clip->GetName());
        // Joined with the flags already set, so nothing still pending from an earlier change is
        // lost. The sort flag is needed because the layer set below decides where the state stands
        // in the blend.
        m_Animation->SetDirtyFlags(m_Animation->GetDirtyFlags() | AnimationState::kDirtyBindings |
                                   AnimationState::kDirtySort);
        // The lookup goes by name, so clips added within one test need different names.
        AnimationState* state = m_Animation->GetState(clip->GetName());
        EXPECT_NE(state, nullptr);
        state->SetEnabled(true);
        state->SetWeightDirect(weight);
        state->SetLayer(layer);
        state->SetTime(t);
        return *state;
    }

    // How the float-run test's curves place their keys.
    enum FloatRunKeys
    {
        // The enumerators' values are used as numbers: the run length suite casts 0, 1 and 2 to
        // this type, so a new layout needs a wider range there. This layout allows ping-pong and
        // default wrapping besides clamp and loop.
        kAnyKeys,
        // Only clamp or loop outside the keys.
        kCachedOutsideKeys,
        // The same, and every curve of a clip has its keys at the same times.
        kSharedKeyTimes,
    };
    void ExpectFloatRunsWriteEachCurvesBlend(bool fieldsReversed, int fieldCount = kFloatFieldCount,
                                             FloatRunKeys layout = kAnyKeys);

    LegacyAnimationSeams m_Seams;
    GameObject* m_Actor = nullptr;
    GameObject* m_Child = nullptr;
    GameObject* m_Hand = nullptr;
    GameObject* m_Other = nullptr;
    Animation* m_Animation = nullptr;
    Renderer* m_Renderer = nullptr;
    LegacyFieldProbe* m_Probe = nullptr;
    Material* m_Shared[2] = {};
    std::vector<AnimationClip*> m_Clips;
};

// The expected value is the path's hash, exclusive-ored with the attribute's hash and with 4, then
// raised to 2 if it came out as 0 or 1, the reserved values. The cases cover an empty path, a
// string long enough to push bits out at the top, and bytes from 0x80 up, where the sign matters.
TEST(CurveKeyHashTest, MatchesTheElfHashOverSignedCharsAndNeverAnswersTheReservedHashes)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "m_LocalPosition"},
        {"Child/Hand", "m_LocalRotation"},
        {"a/very/long/path/that/overflows/the/nibbles/many/times", "material._Color.a"},
        {"\xC3\xA9t\xC3\xA9", "\xFF\x80\x7F"},
    };
    for (const auto& [path, attribute] : cases)
    {
        uint32_t expected = ReferenceElf(path) ^ ReferenceElf(attribute) ^ 4u;
        expected = expected < 2 ? 2 : expected;
        EXPECT_EQ(CurveKeyHash(path.c_str(), attribute.c_str()), expected) << path << " " << attribute;
    }
    // h(path) ^ h(attribute) ^ 4 would be 0 and 1.
    EXPECT_EQ(CurveKeyHash("", "\x04"), 2u);
    // A single character hashes to its own code and the empty path to 0, hence 5 ^ 4 = 1 here and
    // 4 ^ 4 = 0 above.
    EXPECT_EQ(CurveKeyHash("", "\x05"), 2u);
}

// An entry stands for one property at one path, whichever clips drive it, so three clips with four
// curves give three entries.
TEST_F(LegacySamplingTest, ClipsShareEntriesPerPropertyAndEachCurveIsHashedOnce)
{
    AnimationClip* walk = NewClip("walk");
    walk->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(2, 0, 0)));
    walk->m_RotationCurves.push_back(RotationCurve("Missing", Quaternionf(0, 0, 0, 1)));
    AnimationClip* run = NewClip("run");
    run->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(0, 2, 0)));
    AnimationClip* grow = NewClip("grow");
    grow->m_ScaleCurves.push_back(PositionCurve("Child/Hand", Vector3f(1, 1, 1), Vector3f(3, 3, 3)));
    Add(walk);
    Add(run);
    Add(grow);
    // The counter is global and runs on across tests, so just the difference is meaningful. The
    // four hashes are two for walk's curves and one each for run's and grow's.
    const uint64_t hashesBefore = GetCurveKeyHashCount();
    m_Animation->SampleAndApply();
    ASSERT_EQ(m_Animation->GetBoundCurves().size(), 3u);
    EXPECT_EQ(GetCurveKeyHashCount() - hashesBefore, 4u);
    // Key order: walk's rotation 0, walk's position 1, grow's scale 2 (run's position shares 1).
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].bindType, kUnbound);
    EXPECT_EQ(m_Animation->GetBoundCurves()[1].bindType, kBindLocalPosition);
    EXPECT_EQ(m_Animation->GetBoundCurves()[2].bindType, kBindLocalScale);
    EXPECT_EQ(m_Animation->GetBoundCurves()[2].targetObject, T(m_Hand));
    // Both position clips at weight 1 blend half and half; the unbound rotation is skipped.
    ExpectVector(T(m_Child)->GetLocalPosition(), 0.5f, 0.5f, 0.0f);
    // Grow is the one state with a curve for this entry, so its weight counts in full here, and
    // halfway between 1 and 3 is 2. Weights are thus normalized per entry, not once for the whole
    // component.
    ExpectVector(T(m_Hand)->GetLocalScale(), 2.0f, 2.0f, 2.0f);

    // A second rebuild has to reuse the hashes kept from the first: the total is still 4
    // afterwards.
    m_Animation->SetDirtyFlags(AnimationState::kDirtyBindings);
    m_Animation->SampleAndApply();
    EXPECT_EQ(GetCurveKeyHashCount() - hashesBefore, 4u);
}

TEST_F(LegacySamplingTest, MaterialAndFieldAttributesResolveToTheirPackedKinds)
{
    struct Case
    {
        const char* attribute;
        int32_t kind; // 0: fails
        int32_t component;
        intptr_t materialIndex;
    };
    // An optional [n] picks the material, 0 when absent. Scale x and y are components 0 and 1 of a
    // scale and offset property, offset x and y components 2 and 3. The rows that must fail have a
    // suffix of two letters, an unknown letter or no letter, a bracket that is never closed, or an
    // index too large for 32 bits.
    const Case cases[] = {
        {"[1].Tint.a", kBindMaterialVectorComponent, 3, 1},
        {"Tex.offset.y", kBindMaterialScaleOffsetComponent, 3, 0},
        {"Tex.offset.x", kBindMaterialScaleOffsetComponent, 2, 0},
        {"Tex.scale.x", kBindMaterialScaleOffsetComponent, 0, 0},
        {"Tex.scale.y", kBindMaterialScaleOffsetComponent, 1, 0},
        {"Gloss", kBindMaterialFloat, 0, 0},
        {"Tint.r", kBindMaterialVectorComponent, 0, 0},
        {"Tint.x", kBindMaterialVectorComponent, 0, 0},
        {"Tint.z", kBindMaterialVectorComponent, 2, 0},
        {"Tint.rg", 0, 0, 0},
        {"Tint.q", 0, 0, 0},
        {"Tint.", 0, 0, 0},
        {"[1Tint", 0, 0, 0},
        {"[", 0, 0, 0},
        {"[99999999999].x", 0, 0, 0},
        {"[2].Tint.a", kBindMaterialVectorComponent, 3, 2},
    };
    LegacyAnimationBinder& binder = GetLegacyAnimationBinder();
    for (const Case& c : cases)
    {
        AnimationBoundCurve bound;
        // The binder is called without an Animation. Class 21 selects the material rules, and the
        // target they find is the renderer on Child, not one of its materials.
        const bool ok = binder.BindCurve(CurveKey("Child", 21, c.attribute, nullptr, 0), *T(m_Actor), bound);
        EXPECT_EQ(ok, c.kind != 0) << c.attribute;
        if (!ok)
            continue;
        EXPECT_EQ(MaterialBindKind(bound.bindType), c.kind) << c.attribute;
        EXPECT_EQ(MaterialBindComponent(bound.bindType), c.component) << c.attribute;
        // For material bindings targetAddress holds the material index cast to a pointer, so it
        // must not be dereferenced. Binding does not compare the index with the renderer's count:
        // [2] binds, and it is the write below that returns false.
        EXPECT_EQ(reinterpret_cast<intptr_t>(bound.targetAddress), c.materialIndex) << c.attribute;
        EXPECT_EQ(bound.customBinding, nullptr);
        EXPECT_EQ(bound.targetObject, m_Renderer);
        // Index 2 is beyond the renderer's two materials.
        EXPECT_EQ(WriteBoundFloat(bound, 0.5f), c.materialIndex < 2) << c.attribute;
    }
    AnimationBoundCurve bound;
    // Other has nothing but a transform, so a material attribute has no renderer to act on and
    // binding must fail rather than give an empty target.
    EXPECT_FALSE(binder.BindCurve(CurveKey("Other", 21, "Gloss", nullptr, 0), *T(m_Actor), bound))
        << "no renderer";
}

TEST_F(LegacySamplingTest, TransformAndGameObjectFieldsFallBackToTheirTypeTreesOnce)
{
    // A binder of its own starts with a count that other tests have not touched, unlike the shared
    // one from GetLegacyAnimationBinder.
    LegacyAnimationBinder binder;
    AnimationBoundCurve bound;
    ASSERT_TRUE(binder.BindCurve(CurveKey("Child", 4, "m_LocalPosition.x", nullptr, 0), *T(m_Actor), bound));
    EXPECT_EQ(bound.bindType, kBindFloat);
    ASSERT_TRUE(binder.BindCurve(CurveKey("Child", 4, "m_LocalPosition.y", nullptr, 0), *T(m_Actor), bound));
    // A different root, object and field, yet the same type: the tree built for the first
    // Transform field is used again, so the count below is 1 after three binds.
    ASSERT_TRUE(binder.BindCurve(CurveKey("Hand", 4, "m_LocalScale.z", nullptr, 0), *T(m_Child), bound));
    EXPECT_EQ(binder.GetTypeTreeBuildCount(), 1);
    // The active flag has a bind kind of its own, and its target is the game object itself instead
    // of a component.
    ASSERT_TRUE(binder.BindCurve(CurveKey("Child", 1, "m_IsActive", nullptr, 0), *T(m_Actor), bound));
    EXPECT_EQ(bound.bindType, kBindGameObjectActive);
    EXPECT_EQ(bound.targetObject, m_Child);
    EXPECT_FALSE(binder.BindCurve(CurveKey("Child", 4, "m_Nothing", nullptr, 0), *T(m_Actor), bound));

    // The field kinds, read through a class-1 fallback on a probe: object references stay
    // unbound (no float writer handles them).
    struct Case
    {
        const char* field;
        int32_t type;
    };
    const Case cases[] = {{"m_Speed", kBindFloat},
                          {"m_On", kBindFloatToBool},
                          {"m_Toggle", kBindFloatToBool},
                          {"m_Count", kUnbound},
                          {"m_Material", kUnbound}};
    // Separate from the binder above, so its count covers just the probe's tree.
    LegacyAnimationBinder probeBinder;
    for (const Case& c : cases)
    {
        void* address = nullptr;
        // ResolveAttribute reports a field it cannot animate as kUnbound instead of a separate
        // error, so the reference and the integer are checked in the same way as the fields that
        // bind.
        EXPECT_EQ(probeBinder.ResolveAttribute(1, *m_Probe, c.field, address), c.type) << c.field;
    }
    void* address = nullptr;
    ASSERT_EQ(probeBinder.ResolveAttribute(1, *m_Probe, "m_Speed", address), kBindFloat);
    // The address points into the live component, so a binding holds for this one object and not
    // for others of its type.
    EXPECT_EQ(address, &m_Probe->m_Speed);
    // Six lookups, five in the loop and one after it, needed a single build.
    EXPECT_EQ(probeBinder.GetTypeTreeBuildCount(), 1);
}

TEST_F(LegacySamplingTest, RebuildFiltersByMixingTransformsMarksTopmostTransformsAndSkipsBadCurves)
{
    AnimationClip* clip = NewClip("pose");
    clip->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    clip->m_RotationCurves.push_back(RotationCurve("Child/Hand", Quaternionf(0, 0, 0, 1)));
    clip->m_ScaleCurves.push_back(PositionCurve("Other", Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    clip->m_FloatCurves.push_back(ConstantFloat("Child", kFieldProbeClassID, "m_Speed", 3.0f));
    Vector3Curve bad = PositionCurve("Hand", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    bad.path = "Child/Hand";
    // A first key at minus infinity makes the curve unusable. Its entry is still made and counts
    // among the five, but the state gets no curve for it.
    bad.curve.GetKey(0).time = -std::numeric_limits<float>::infinity();
    clip->m_PositionCurves.push_back(bad);
    AnimationState& state = Add(clip);
    m_Animation->SampleAndApply();
    // A state's curve array runs parallel to this list: slot i holds the state's curve for entry
    // i, or null when the state does not drive that entry. The checks below depend on the order of
    // the entries.
    const auto& curves = m_Animation->GetBoundCurves();
    ASSERT_EQ(curves.size(), 5u);
    // The mask joins the change kinds of the bound transform entries: one clip holds position,
    // rotation and scale curves, so three bits are set.
    EXPECT_EQ(m_Animation->GetTransformChangeMask(), kPositionChanged | kRotationChanged | kScaleChanged);
    const std::vector<Transform*> topmost(m_Animation->GetAffectedTransforms().begin(),
                                          m_Animation->GetAffectedTransforms().end());
    // Hand is animated as well but lies below Child, so it is left out: the list names just the
    // topmost transform of each animated branch.
    EXPECT_EQ(topmost, (std::vector<Transform*>{T(m_Child), T(m_Other)}));
    // Keys: rotation of Child/Hand, positions of Child and (bad) Child/Hand, scale of Other, float.
    for (int i : {0, 1, 3, 4})
        EXPECT_NE(state.GetCurves()[i], nullptr) << i;
    EXPECT_EQ(state.GetCurves()[2], nullptr) << "a curve whose first key is not finite";
    EXPECT_EQ(m_Probe->m_Speed, 3.0f);

    // One recursive mixing transform: transform entries of its subtree only, every float entry.
    state.AddMixingTransform(*T(m_Hand), true);
    m_Animation->SetDirtyFlags(AnimationState::kDirtyBindings);
    m_Animation->SampleAndApply();
    // Hand's rotation in slot 0 lies within the mixed subtree and stays. Child's position in slot
    // 1 and Other's scale in slot 3 are outside it and lose their curves. The float in slot 4 sits
    // on Child, also outside, but the filter concerns transform entries alone.
    EXPECT_NE(state.GetCurves()[0], nullptr);
    EXPECT_EQ(state.GetCurves()[1], nullptr);
    EXPECT_EQ(state.GetCurves()[3], nullptr);
    EXPECT_NE(state.GetCurves()[4], nullptr);

    // The root animated alone is the only affected transform.
    clip->m_PositionCurves.push_back(PositionCurve("", Vector3f(0, 0, 0), Vector3f(0, 0, 1)));
    // The empty path names the animated root, which is above the other targets, so the list of
    // topmost transforms shrinks from two to one.
    m_Animation->SetDirtyFlags(AnimationState::kDirtyBindings);
    m_Animation->SampleAndApply();
    ASSERT_EQ(m_Animation->GetAffectedTransforms().size(), 1u);
    EXPECT_EQ(m_Animation->GetAffectedTransforms()[0], T(m_Actor));
}

// A path that finds nothing keeps its entry as kUnbound instead of dropping it, so the number of
// entries does not tell how many are bound. Nothing may be written or listed as affected for such
// an entry.
TEST_F(LegacySamplingTest, ClipsThatBindNothingWriteNothingUntilARebuildFindsTheirTarget)
{
    AnimationClip* clip = NewClip("reach");
    clip->m_PositionCurves.push_back(PositionCurve("Missing", Vector3f(0, 0, 0), Vector3f(0, 4, 0)));
    Add(clip);
    m_Animation->SampleAndApply();
    ASSERT_EQ(m_Animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].bindType, kUnbound);
    EXPECT_TRUE(m_Animation->GetAffectedTransforms().empty());
    ExpectVector(T(m_Other)->GetLocalPosition(), 0.0f, 0.0f, 0.0f);

    // The object the path names appears; the next rebuild binds it and the pass writes again.
    m_Other->SetName("Missing");
    m_Animation->SetDirtyFlags(AnimationState::kDirtyBindings);
    m_Animation->SampleAndApply();
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].bindType, kBindLocalPosition);
    // The state still stands at 0.5, halfway from 0 to 4.
    ExpectVector(T(m_Other)->GetLocalPosition(), 0.0f, 2.0f, 0.0f);
}

TEST_F(LegacySamplingTest, ClonesOwnTheirCurvesAfterARebuildAndADeadTargetRebindsInTheSameCall)
{
    AnimationClip* clip = NewClip("pose");
    clip->m_PositionCurves.push_back(PositionCurve("Child/Hand", Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    clip->m_PositionCurves.push_back(PositionCurve("Other", Vector3f(0, 0, 0), Vector3f(0, 4, 0)));
    Add(clip);
    // Queueing a clip that is already a state makes a second state for the same clip, which the
    // size check below confirms.
    m_Animation->QueueCrossFade("pose", 0.0f, Animation::kQueueAfterOthers, Animation::kPlayStopSameLayer);
    ASSERT_EQ(m_Animation->GetStates().size(), 2u);
    m_Animation->SampleAndApply();
    const auto& states = m_Animation->GetStates();
    ASSERT_TRUE(states[0]->GetCurves() != nullptr && states[1]->GetCurves() != nullptr);
    // If both states pointed to one array, freeing it with either state would leave the other with
    // a dangling pointer. Hence two arrays, each flagged as owned by its state.
    EXPECT_NE(states[0]->GetCurves(), states[1]->GetCurves());
    EXPECT_TRUE(states[0]->HasFlag(AnimationState::kStateOwnsCurves));
    EXPECT_TRUE(states[1]->HasFlag(AnimationState::kStateOwnsCurves));

    // No dirty flag is raised here. The next pass has to notice the dead target itself, rebind,
    // and still write Other in the same call.
    DestroyObjectChecked(m_Hand, true);
    m_Hand = nullptr;
    // Back to zero, so that the 2 expected below can come only from the pass after the destruction
    // and not from the one before it.
    T(m_Other)->SetLocalPosition(Vector3f(0, 0, 0));
    m_Animation->SampleAndApply();
    ASSERT_EQ(m_Animation->GetBoundCurves().size(), 2u);
    // Entry 0 was the position of Child/Hand, whose object is gone.
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].bindType, kUnbound);
    ExpectVector(T(m_Other)->GetLocalPosition(), 0.0f, 2.0f, 0.0f);
}

TEST(LegacyBlendWeightsTest, LayersTakeTheirShareFirstAndContributorsNormalize)
{
    struct Entry
    {
        int32_t layer;
        float weight;
        bool contributes;
    };
    struct Case
    {
        const char* name;
        std::vector<Entry> states;
        std::vector<float> expected;
    };
    // In the fourth case the change from layer 2 to 1 falls on a state that does not contribute
    // and so goes unnoticed: the third state is weighed together with the first, 1 to 1, giving
    // halves. In the last case the weights sum to 0.00008, too little to normalize, so the results
    // are zeros instead of halves.
    const std::vector<Case> cases = {
        {"one state at 0.5", {{0, 0.5f, true}}, {1.0f}},
        {"layer 1 over layer 0", {{1, 1.0f, true}, {0, 1.0f, true}}, {1.0f, 0.0f}},
        {"a quarter above two", {{1, 0.25f, true}, {0, 1.0f, true}, {0, 1.0f, true}}, {0.25f, 0.375f, 0.375f}},
        {"the layer change at a non-contributor", {{2, 1.0f, true}, {1, 1.0f, false}, {1, 1.0f, true}},
         {0.5f, 0.0f, 0.5f}},
        {"too little weight", {{0, 0.00004f, true}, {0, 0.00004f, true}}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        // Sized once and never grown, because the pointers collected below point into it.
        std::vector<AnimationState> storage(c.states.size());
        std::vector<AnimationState*> states;
        // Not std::vector<bool>, which packs its values into bits and cannot supply the array of
        // bool that the call takes.
        std::vector<char> contributes;
        for (size_t i = 0; i < c.states.size(); ++i)
        {
            storage[i].SetLayer(c.states[i].layer);
            storage[i].SetWeightDirect(c.states[i].weight);
            states.push_back(&storage[i]);
            contributes.push_back(c.states[i].contributes);
        }
        // Minus 1 is not a valid weight, so a slot the function leaves unwritten shows up, also
        // where 0 is expected.
        std::vector<float> weights(c.states.size(), -1.0f);
        ComputeBlendWeights(states.data(), int(states.size()), reinterpret_cast<const bool*>(contributes.data()),
                            weights.data());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6f) << c.name << " state " << i;
    }
}

TEST_F(LegacySamplingTest, WeightsDriveTheWrittenValuesAndTinyWeightsWriteNothing)
{
    AnimationClip* a = NewClip("a");
    a->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(4, 0, 0)));
    AnimationState& stateA = Add(a, 0.5f);
    m_Animation->SampleAndApply();
    // A single state at weight 0.5 is normalized to 1, so the midpoint of 0 and 4 is written in
    // full: 2, not 1.
    ExpectVector(T(m_Child)->GetLocalPosition(), 2.0f, 0.0f, 0.0f);

    AnimationClip* b = NewClip("b");
    b->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(0, 8, 0)));
    // Layer 1 at full weight leaves nothing for layer 0. The result is b's midpoint alone, y = 4
    // and x = 0, although the weight of a is raised to 1 as well.
    Add(b, 1.0f, 1);
    stateA.SetWeightDirect(1.0f);
    m_Animation->Sample();
    ExpectVector(T(m_Child)->GetLocalPosition(), 0.0f, 4.0f, 0.0f);
}

TEST_F(LegacySamplingTest, RotationsBlendInOneHemisphereEulerConvertsAndAdditiveStatesApplyOnTop)
{
    // Sine and cosine of 45 degrees, the half angle of a quarter turn: (s, 0, 0, s) turns 90
    // degrees about x.
    const float s = std::sqrt(0.5f);
    AnimationClip* a = NewClip("a");
    a->m_RotationCurves.push_back(RotationCurve("Child", Quaternionf(s, 0, 0, s)));
    AnimationClip* b = NewClip("b");
    // Nearly the same rotation, written with the opposite sign.
    b->m_RotationCurves.push_back(RotationCurve("Child", Quaternionf(-s, -0.01f, 0, -s)));
    Add(a);
    Add(b);
    m_Animation->SampleAndApply();
    const Quaternionf r = T(m_Child)->GetLocalRotation();
    // Added as they stand, the two quaternions would almost cancel out and leave little but the
    // 0.01 in y. Flipping one into the other's hemisphere first keeps x and w near 0.707. The sign
    // of the result is left open, hence fabs.
    EXPECT_GT(std::fabs(r.x), 0.7f);
    EXPECT_NEAR(std::fabs(r.x), std::fabs(r.w), 1e-3f);

    // A zero rotation sample writes the identity.
    AnimationClip* zero = NewClip("zero");
    zero->m_RotationCurves.push_back(RotationCurve("Other", Quaternionf(0, 0, 0, 0)));
    Add(zero);
    // Starts away from the identity, so that the identity found below must have been written by
    // the pass.
    T(m_Other)->SetLocalRotation(Quaternionf(s, 0, 0, s));
    m_Animation->SampleAndApply();
    ExpectRotation(T(m_Other)->GetLocalRotation(), 0, 0, 0, 1);

    // Euler degrees, rotation order 4.
    AnimationClip* euler = NewClip("euler");
    euler->m_EulerCurves.push_back(PositionCurve("Child/Hand", Vector3f(90, 0, 0), Vector3f(90, 0, 0)));
    Add(euler);
    m_Animation->SampleAndApply();
    ExpectRotation(T(m_Hand)->GetLocalRotation(), s, 0, 0, s);
}

TEST_F(LegacySamplingTest, AdditiveStatesAddTheirDifferenceFromTheFirstKeyClampedToFullWeight)
{
    AnimationClip* base = NewClip("base");
    // The base is constant, so whatever differs from x = 1 in the checks comes from the additive
    // state.
    base->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    base->m_RotationCurves.push_back(RotationCurve("Child", Quaternionf(0, 0, 0, 1)));
    base->m_FloatCurves.push_back(ConstantFloat("Child", kFieldProbeClassID, "m_Speed", 1.0f));
    AnimationClip* add = NewClip("add");
    add->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(0, 2, 0)));
    // The middle key lies exactly at the sample time of 0.5, so the sample is that key, a quarter
    // turn about y, however the curve interpolates. The first key is the identity, so the
    // difference from it is the whole quarter turn.
    QuaternionCurve turn;
    turn.path = "Child";
    const float s = std::sqrt(0.5f);
    turn.curve.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
    turn.curve.AddKey(AnimationCurveQuat::Keyframe(0.5f, Quaternionf(0, s, 0, s)));
    turn.curve.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 1, 0, 0)));
    add->m_RotationCurves.push_back(turn);
    add->m_FloatCurves.push_back(ConstantFloat("Child", kFieldProbeClassID, "m_Speed", 5.0f));
    Add(base);
    AnimationState& additive = Add(add, 2.0f);
    additive.SetBlendMode(kBlendAdditive);

    struct Case
    {
        float weight;
        float y;
        Quaternionf rotation;
    };
    // Half the weight of a quarter turn is 45 degrees, and a quaternion holds half its angle: pi /
    // 8.
    const float half = std::sin(3.14159265f / 8.0f);
    const Case cases[] = {{2.0f, 1.0f, Quaternionf(0, s, 0, s)},
                          {0.5f, 0.5f, Quaternionf(0, half, 0, std::cos(3.14159265f / 8.0f))}};
    for (const Case& c : cases)
    {
        additive.SetWeightDirect(c.weight);
        m_Animation->SampleAndApply();
        // The additive curve has risen from 0 to 1 at the sample time. Weight 2 is cut to 1 and
        // adds 1; weight 0.5 adds 0.5. Base x stays at 1 since the additive difference in x is 0.
        ExpectVector(T(m_Child)->GetLocalPosition(), 1.0f, c.y, 0.0f);
        ExpectRotation(T(m_Child)->GetLocalRotation(), c.rotation.x, c.rotation.y, c.rotation.z, c.rotation.w, 1e-4f);
        EXPECT_EQ(m_Probe->m_Speed, 1.0f) << "floats are never additive";
    }
    // A mode of neither kind takes part in neither blend; weighted again, it blends with the others.
    additive.SetBlendMode(5);
    m_Animation->SampleAndApply();
    EXPECT_EQ(m_Probe->m_Speed, 1.0f);
    ExpectVector(T(m_Child)->GetLocalPosition(), 1.0f, 0.0f, 0.0f);
    additive.SetBlendMode(kBlendWeighted);
    m_Animation->SampleAndApply();
    // The weight is still 0.5 from the last case, so the mean is (1 + 2.5) / 1.5, about 2.333.
    EXPECT_NEAR(m_Probe->m_Speed, (1.0f + 5.0f * 0.5f) / 1.5f, 1e-5f);
}

TEST_F(LegacySamplingTest, ThirtyThreeStatesTakeTheGeneralPathWithTheSameResultAndMasksFollowTheActiveSet)
{
    std::vector<AnimationState*> states;
    for (int i = 0; i < 33; ++i)
    {
        // Numbering from 100 gives the names equal length, so their alphabetical order is also the
        // order of creation.
        AnimationClip* clip = NewClip(("s" + std::to_string(100 + i)).c_str());
        clip->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(float(i), 0, 0)));
        clip->m_FloatCurves.push_back(ConstantFloat("Child", kFieldProbeClassID, "m_Speed", float(i)));
        clip->m_FloatCurves.push_back(ConstantFloat("Child", kFieldProbeClassID, "m_Other", float(i)));
        states.push_back(&Add(clip));
    }
    // With this one off, 32 states are active, the most that still take the fast path; the 33rd
    // leads to the general one.
    states[32]->SetEnabled(false);
    m_Animation->Sample();
    // Read after the first pass, which had to work out the masks. From here the number may not
    // grow while the same states stay active.
    const uint64_t masks = Animation::GetStateMaskRecomputations();
    const Vector3f fast = T(m_Child)->GetLocalPosition();
    // 0..31 over 32 states, halved by the curve at t = 0.5.
    EXPECT_NEAR(fast.x, 31.0f / 2.0f / 2.0f, 1e-4f);
    EXPECT_EQ(m_Animation->GetActiveStateCount(), 32);
    // Two consecutive float entries of one target: one notification per pass.
    const int notifiedBefore = m_Probe->notified;
    m_Animation->SampleAndApply();
    EXPECT_EQ(Animation::GetStateMaskRecomputations(), masks) << "the active set did not change";
    EXPECT_EQ(m_Probe->notified - notifiedBefore, 1);

    // Still 32 active states, but different ones. Masks kept from the previous set would go on
    // counting state 0 and miss state 32, so a comparison of the counts alone would not be enough.
    states[32]->SetEnabled(true);
    states[0]->SetEnabled(false);
    m_Animation->SampleAndApply();
    // The values 1 to 32 sum to 528, and over 32 states at half time that gives 8.25. With state 0
    // back the sum is the same but the divisor is 33, so the general path below gives 8.
    EXPECT_NEAR(T(m_Child)->GetLocalPosition().x, (528.0f - 0.0f) / 32.0f / 2.0f, 1e-4f);

    states[0]->SetEnabled(true);
    m_Animation->SampleAndApply();
    EXPECT_NEAR(T(m_Child)->GetLocalPosition().x, 528.0f / 33.0f / 2.0f, 1e-4f) << "general path";
    EXPECT_NEAR(m_Probe->m_Speed, 528.0f / 33.0f, 1e-4f);
    // Three passes have run since the count was taken, each with one notification.
    EXPECT_EQ(m_Probe->notified - notifiedBefore, 3);
}

// Float runs are sampled four properties at a time from each state's own segment caches: the
// written bits must be those of the curves' own evaluation, blended in state order, through
// segment changes, single keys, steps, repeated and duplicate key times, every wrap mode
// outside the keys, times that jump back and forth and weights that change while the same states
// drive the run. The clips' curves come in field order
// (the run's fields lie in the entries' order: stored as one block) or reversed (curve f drives
// field Field(f): stored one by one). The clips drive the first fieldCount fields. With
// kCachedOutsideKeys the curves only clamp or loop outside their keys, so that every lane keeps a
// segment at every time and whole runs often hold the time while one lane moves on; with
// kSharedKeyTimes a clip's curves also have their keys at the same times (as a baked clip has), so
// that a run's lanes often share their segments' start.
void LegacySamplingTest::ExpectFloatRunsWriteEachCurvesBlend(bool fieldsReversed, int fieldCount,
                                                             FloatRunKeys layout)
{
    // Maps a curve's index to the field it drives, within the first fieldCount fields: with ten
    // reversed, curve 0 drives field 9. Below, f indexes the curves and Field(f) the written
    // values; mixing them up would go unnoticed in the forward case.
    auto Field = [fieldsReversed, fieldCount](int f) { return fieldsReversed ? fieldCount - 1 - f : f; };
    GameObject* holder = Make("Fields", "LegacyFloatFields");
    Parent(holder, m_Actor);
    LegacyFloatFields* fields =
        static_cast<LegacyFloatFields*>(holder->QueryComponentByType(LegacyFloatFields::s_TypeRecord));
    // A fixed seed repeats the same sequence on each run, so the frame and field in a failure
    // message are enough to reproduce it.
    uint32_t seed = 12345;
    // The shift leaves 24 bits, which a float holds exactly, so the result is at least 0 and stays
    // below 1.
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    constexpr int kStates = 3;
    const int allWraps[] = {kWrapModeClamp, kWrapModeLoop, kWrapModePingPong, kWrapModeDefault};
    // Clamp and loop appear twice to keep the length at four, so the same index modulo 4 works for
    // both tables.
    const int cachedWraps[] = {kWrapModeClamp, kWrapModeLoop, kWrapModeClamp, kWrapModeLoop};
    const int* const wraps = layout == kAnyKeys ? allWraps : cachedWraps;
    for (int s = 0; s < kStates; ++s)
    {
        AnimationClip* clip = NewClip(("f" + std::to_string(s)).c_str());
        // Taken before the first curve draws from the shared sequence. Each curve starts its times
        // from this copy, so equal draws give equal key counts and times, while the values and
        // slopes still come from seed and differ.
        const uint32_t clipSeed = seed;
        for (int f = 0; f < fieldCount; ++f)
        {
            // Shared key times: each curve draws its times from the clip's own sequence.
            uint32_t timeSeed = clipSeed;
            auto nextTime = [&]
            {
                if (layout != kSharedKeyTimes)
                    return next();
                timeSeed = timeSeed * 1664525u + 1013904223u;
                return float(timeSeed >> 8) / float(1u << 24);
            };
            FloatCurve c;
            c.path = "Fields";
            c.classID = kFloatFieldsClassID;
            c.attribute = kFloatFieldNames[Field(f)];
            // Field 3 has one key; the others 2 to 6 keys inside [0.2, 1.8], some sharing a time.
            const int count = f == 3 && layout != kSharedKeyTimes ? 1 : 2 + int(nextTime() * 5.0f);
            std::vector<Keyframe> keys;
            float time = 0.2f + nextTime() * 0.4f;
            for (int k = 0; k < count; ++k)
            {
                Keyframe key(time, next() * 8.0f - 4.0f);
                key.inSlope = next() * 6.0f - 3.0f;
                // An infinite out slope makes the segment a step that holds its value up to the
                // next key.
                key.outSlope = next() < 0.15f ? std::numeric_limits<float>::infinity() : next() * 6.0f - 3.0f;
                keys.push_back(key);
                // About one time in ten the next key gets the same time, which makes a segment of
                // zero length.
                if (nextTime() > 0.1f)
                    time += 0.05f + nextTime() * 0.3f;
            }
            // Handed over as one array, already in time order and with the repeated times
            // included.
            c.curve.Assign(keys.data(), keys.data() + keys.size());
            // Stepping by state and field mixes wrap modes within one run, and the doubled step
            // for the far side pairs them differently before and after the keys.
            c.curve.SetPreInfinity(wraps[(s + f) % 4]);
            c.curve.SetPostInfinity(wraps[(s + 2 * f + 1) % 4]);
            clip->m_FloatCurves.push_back(c);
        }
        // Weights 0.3, 0.7 and 1.1 on layers 0, 1 and 0: the middle clip takes its 0.7 first and
        // the others share the remaining 0.3, so the blend order differs from the order of
        // creation.
        Add(clip, 0.3f + 0.4f * float(s), s % 2);
    }
    int compared = 0;
    for (int frame = 0; frame < 400; ++frame)
    {
        // Checked on the second frame, because the entries exist only once the first Sample has
        // bound them.
        if (frame == 1)
        {
            // The run's fields lie in the entries' order only when the curves come in field order.
            const auto& entries = m_Animation->GetBoundCurves();
            const auto first = std::find_if(entries.begin(), entries.end(),
                                            [](const AnimationBoundCurve& e) { return e.floatRun != 0; });
            ASSERT_NE(first, entries.end());
            EXPECT_EQ(first->floatRun, fieldCount);
            EXPECT_TRUE(first->plainFloatRun);
            // A run of one field is contiguous in either direction.
            EXPECT_EQ(first->contiguousFloatRun, !fieldsReversed || fieldCount == 1);
        }
        // Now and then a state's weight changes while the same states drive every field.
        if (frame % 7 == 3)
            m_Animation->GetStates()[size_t(frame / 7) % kStates]->SetWeightDirect(0.2f + next());
        for (AnimationState* state : m_Animation->GetStates())
        {
            // Mostly small steps (the same segment again), now and then a jump anywhere.
            const float t = next() < 0.2f ? next() * 2.4f - 0.2f : float(state->GetTime()) + next() * 0.02f;
            // Past 2.2 the time starts again at 0.1, before the first keys, which begin at 0.2 or
            // later. Jumps can also land below zero, so both sides outside the keys are visited.
            state->SetTime(t > 2.2f ? 0.1f : t);
        }
        m_Animation->Sample();
        // The states in the blend's order, each clip's curves driving only that state.
        const auto& states = m_Animation->GetStates();
        // Each clip has a curve for every field in the run, so one set of weights holds for all of
        // them.
        bool contributes[kStates] = {true, true, true};
        float weights[kStates];
        ASSERT_EQ(states.size(), size_t(kStates));
        ComputeBlendWeights(states.data(), kStates, contributes, weights);
        for (int f = 0; f < fieldCount; ++f)
        {
            // Starts at 0 and adds in state order, because float addition rounds at each step and
            // another order could change the last bit.
            float expected = 0.0f;
            for (int s = 0; s < kStates; ++s)
                expected += states[size_t(s)]->GetClip()->m_FloatCurves[size_t(f)].curve.Evaluate(
                                states[size_t(s)]->GetWrappedTime()) *
                            weights[s];
            // Compared as bits, since == would accept 0.0 for -0.0 and reject two identical NaNs.
            uint32_t want, got;
            std::memcpy(&want, &expected, 4);
            std::memcpy(&got, &fields->values[Field(f)], 4);
            ASSERT_EQ(got, want) << "frame " << frame << " field " << f;
            ++compared;
        }
    }
    // Makes sure the comparisons really ran and were not skipped by an empty loop.
    EXPECT_EQ(compared, 400 * fieldCount);
    EXPECT_EQ(m_Animation->GetActiveStateCount(), kStates) << "the fast path sampled them";
    DestroyObjectChecked(holder, true);
}

TEST_F(LegacySamplingTest, OneKeyCurvesInAFloatRunWriteTheirValueAtEveryTime)
{
    GameObject* holder = Make("Fields", "LegacyFloatFields");
    Parent(holder, m_Actor);
    LegacyFloatFields* fields =
        static_cast<LegacyFloatFields*>(holder->QueryComponentByType(LegacyFloatFields::s_TypeRecord));
    // Nine one-key curves and, last, one with two keys in the same run.
    const float values[kFloatFieldCount - 1] = {
        -0.0f, 0.0f, 3.5f, -2.25f, 1e-40f, 3e38f, -3e38f, std::numeric_limits<float>::infinity(), 7.0f};
    AnimationClip* clip = NewClip("still");
    for (int f = 0; f < kFloatFieldCount; ++f)
    {
        FloatCurve c;
        c.path = "Fields";
        c.classID = kFloatFieldsClassID;
        c.attribute = kFloatFieldNames[f];
        // Several values test the arithmetic more than the curve: -0.0 turns into 0.0 once added
        // to 0.0, 1e-40 is subnormal and would be lost if flushed to zero, and 3e38 is near the
        // largest float. The last field's two keys put a lane that does depend on time into the
        // same run.
        c.curve.AddKey(Keyframe(0.0f, f < kFloatFieldCount - 1 ? values[f] : 1.0f));
        if (f == kFloatFieldCount - 1)
            c.curve.AddKey(Keyframe(1.0f, 2.0f));
        clip->m_FloatCurves.push_back(c);
    }
    AnimationState& state = Add(clip);
    // Inside and at the edges of the range a one-key lane answers by itself, and past them.
    const float times[] = {0.5f,
                           0x1.fffffep99f,
                           -0x1p100f,
                           0x1p100f,
                           -0x1.000002p100f,
                           0.25f,
                           -1.0e30f,
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           0.75f};
    for (const float t : times)
    {
        // Goes through infinity and NaN and ends at 0.75, so an ordinary time also has to work
        // after those.
        state.SetTime(t);
        m_Animation->Sample();
        for (int f = 0; f < kFloatFieldCount; ++f)
        {
            // Adding to 0 and multiplying by 1, the weight of a lone state, repeats the blend's
            // arithmetic, so the bits can be compared even for -0.0.
            float expected = 0.0f;
            expected += clip->m_FloatCurves[size_t(f)].curve.Evaluate(state.GetWrappedTime()) * 1.0f;
            uint32_t want, got;
            std::memcpy(&want, &expected, 4);
            std::memcpy(&got, &fields->values[f], 4);
            EXPECT_EQ(got, want) << "time " << t << " field " << f;
        }
    }
    DestroyObjectChecked(holder, true);
}

TEST_F(LegacySamplingTest, FloatRunsWriteTheBitsOfEachCurvesOwnEvaluationBlendedInStateOrder)
{
    ExpectFloatRunsWriteEachCurvesBlend(false);
}

TEST_F(LegacySamplingTest, FloatRunsOverFieldsOutOfOrderWriteEachFieldItsOwnBlend)
{
    ExpectFloatRunsWriteEachCurvesBlend(true);
}

// Runs of other lengths take the blend's other block loops: eight properties at a time, four at a
// time, and a last block with fewer lanes, each over fields in order and reversed; and with curves
// that keep a segment outside their keys or share their key times, the passes that test no lane
// while a whole run holds.
class LegacyFloatRunLengthTest : public LegacySamplingTest,
                                 public ::testing::WithParamInterface<std::tuple<int, bool, int>>
{
};

TEST_P(LegacyFloatRunLengthTest, WritesTheBitsOfEachCurvesOwnEvaluationBlendedInStateOrder)
{
    // The parameters are length, reversed and layout, whereas the function takes reversed first,
    // hence the crossed indices.
    ExpectFloatRunsWriteEachCurvesBlend(std::get<1>(GetParam()), std::get<0>(GetParam()),
                                        FloatRunKeys(std::get<2>(GetParam())));
}

// Makes 6 x 2 x 3 = 36 tests. Length 9 is a block of eight and one field left over, 10 leaves two,
// and 5 is a block of four and one.
INSTANTIATE_TEST_SUITE_P(RunLengths, LegacyFloatRunLengthTest,
                         ::testing::Combine(::testing::Values(1, 4, 5, 8, 9, 10), ::testing::Bool(),
                                            ::testing::Range(0, 3))); // each FloatRunKeys layout

// Two components playing the same clips at the same times read one shared set of segments per
// state; once their times part, each still writes the bits of its own times, and a component's
// sets go with it.
TEST_F(LegacySamplingTest, ComponentsPlayingOneClipShareItsSegmentsAndEachWritesTheBitsOfItsOwnTimes)
{
    // The count is global, so the checks below use the difference from this starting value.
    const int setsBefore = Animation::GetSharedSegmentSetCount();
    GameObject* twin = Make("Twin", "Animation");
    Animation* animations[2] = {m_Animation,
                                static_cast<Animation*>(twin->QueryComponentByType(Animation::s_TypeRecord))};
    LegacyFloatFields* fields[2];
    for (int a = 0; a < 2; ++a)
    {
        // Both holders have the same name because the clips' path is resolved from each
        // component's own root; this way one clip drives both hierarchies.
        GameObject* holder = Make("Fields", "LegacyFloatFields");
        Parent(holder, a == 0 ? m_Actor : twin);
        fields[a] =
            static_cast<LegacyFloatFields*>(holder->QueryComponentByType(LegacyFloatFields::s_TypeRecord));
    }
    uint32_t seed = 777;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    // Every curve of a clip has keys at the same quarters of a second, as baked clips do.
    constexpr int kStates = 2;
    for (int s = 0; s < kStates; ++s)
    {
        AnimationClip* clip = NewClip(("baked" + std::to_string(s)).c_str());
        for (int f = 0; f < kFloatFieldCount; ++f)
        {
            FloatCurve c;
            c.path = "Fields";
            c.classID = kFloatFieldsClassID;
            c.attribute = kFloatFieldNames[f];
            for (int k = 0; k < 5; ++k)
            {
                Keyframe key(0.25f * float(k), next() * 8.0f - 4.0f);
                key.inSlope = next() * 6.0f - 3.0f;
                key.outSlope = next() * 6.0f - 3.0f;
                c.curve.AddKey(key);
            }
            clip->m_FloatCurves.push_back(c);
        }
        // Told once per clip, before either component makes a state from it. Both get the same
        // clip object, without which there would be nothing to share.
        clip->NotifyModified();
        for (Animation* animation : animations)
        {
            animation->AddClip(clip, clip->GetName());
            AnimationState* state = animation->GetState(clip->GetName());
            ASSERT_NE(state, nullptr);
            state->SetEnabled(true);
            state->SetWeightDirect(0.4f + 0.2f * float(s));
        }
    }
    for (int frame = 0; frame < 240; ++frame)
    {
        // Together for a while, then the twin a segment or more ahead (its own bits), then together again.
        const float t = std::fmod(0.013f * float(frame), 0.69f);
        // The keys are 0.25 apart, so an offset of 0.3 always puts the twin in a later segment. As
        // t stays below 0.69, the twin stays below 0.99, inside the keys, and no wrapping is
        // involved.
        const float twinTime = frame >= 60 && frame < 180 ? t + 0.3f : t;
        for (int a = 0; a < 2; ++a)
        {
            for (AnimationState* state : animations[a]->GetStates())
                state->SetTime(a == 0 ? t : twinTime);
            animations[a]->Sample();
            const auto& states = animations[a]->GetStates();
            ASSERT_EQ(states.size(), size_t(kStates));
            bool contributes[kStates] = {true, true};
            float weights[kStates];
            ComputeBlendWeights(states.data(), kStates, contributes, weights);
            for (int f = 0; f < kFloatFieldCount; ++f)
            {
                float expected = 0.0f;
                for (int s = 0; s < kStates; ++s)
                    expected += states[size_t(s)]->GetClip()->m_FloatCurves[size_t(f)].curve.Evaluate(
                                    states[size_t(s)]->GetWrappedTime()) *
                                weights[s];
                uint32_t want, got;
                std::memcpy(&want, &expected, 4);
                std::memcpy(&got, &fields[a]->values[f], 4);
                ASSERT_EQ(got, want) << "frame " << frame << " component " << a << " field " << f;
            }
        }
        // One set per state while the times agree, one per state and component once they part.
        if (frame == 30 || frame == 120 || frame == 200)
        {
            // Frames 30 and 200 fall where the times agree and 120 where they differ: 2 sets, then
            // 4, then 2 again. The last check shows that sets are shared anew and not just split
            // once.
            EXPECT_EQ(Animation::GetSharedSegmentSetCount() - setsBefore,
                      frame == 120 ? 2 * kStates : kStates)
                << "frame " << frame;
        }
    }
    EXPECT_EQ(animations[1]->GetActiveStateCount(), kStates) << "the fast path sampled them";
    DestroyObjectChecked(twin, true);
    EXPECT_EQ(Animation::GetSharedSegmentSetCount() - setsBefore, kStates) << "the twin's sets went with it";
    // The last frame left the states at about 0.347, between the keys at 0.25 and 0.5. At 0.6 they
    // need other segments, and the count must stay at 2 instead of growing to 4.
    for (AnimationState* state : m_Animation->GetStates())
        state->SetTime(0.6f);
    m_Animation->Sample();
    EXPECT_EQ(Animation::GetSharedSegmentSetCount() - setsBefore, kStates) << "the old sets were let go";
}

TEST_F(LegacySamplingTest, SampleAnimationWrapsForTheLegacyPathAndLeavesItToAnAnimatorThatSamples)
{
    AnimationClip* clip = NewClip("once");
    clip->m_PositionCurves.push_back(PositionCurve("Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    clip->m_RotationCurves.push_back(RotationCurve("Other", Quaternionf(0, 0, 0, 0)));
    // Two axes turn, so the rotation order affects the result and a lost order would show.
    Vector3Curve euler = PositionCurve("Child/Hand", Vector3f(90, 90, 0), Vector3f(90, 90, 0));
    euler.curve.SetRotationOrder(kOrderXYZ);
    clip->m_EulerCurves.push_back(euler);
    clip->m_FloatCurves.push_back(ConstantFloat("Child", 21, "Tint.g", 0.75f));
    // Other has no probe component, so this curve finds no target. It has to be skipped without
    // keeping the other curves from being written.
    clip->m_FloatCurves.push_back(ConstantFloat("Other", kFieldProbeClassID, "m_Speed", 9.0f));
    clip->NotifyModified();
    // A half turn to start with, so the identity expected later must have been written for the
    // zero quaternion.
    T(m_Other)->SetLocalRotation(Quaternionf(0, 1, 0, 0));

    // Static, so that the lambda can use them without a capture.
    static float s_AnimatorTime;
    static bool s_AnimatorSucceeds;
    SetAnimatorSampleSingleClipHook(
        [](GameObject&, AnimationClip&, float time)
        {
            s_AnimatorTime = time;
            return s_AnimatorSucceeds;
        });
    s_AnimatorSucceeds = true;
    AnimationClip::SampleAnimation(*m_Actor, *clip, 2.5f, kWrapLoop);
    // The animator gets the time as passed in, 2.5, not wrapped. Because it reports success, the
    // legacy path writes nothing and Child stays at the origin.
    EXPECT_EQ(s_AnimatorTime, 2.5f);
    ExpectVector(T(m_Child)->GetLocalPosition(), 0, 0, 0);

    s_AnimatorSucceeds = false;
    AnimationClip::SampleAnimation(*m_Actor, *clip, 2.5f, kWrapLoop);
    // With the animator declining, the legacy path wraps the time itself: 2.5 looped over a clip
    // one second long is 0.5, halfway from 0 to 1.
    ExpectVector(T(m_Child)->GetLocalPosition(), 0.5f, 0, 0);
    ExpectRotation(T(m_Other)->GetLocalRotation(), 0, 0, 0, 1);
    // The factor is pi / 180: the curve holds degrees, while EulerToQuaternion is given radians
    // here.
    const Quaternionf expected = EulerToQuaternion(Vector3f(90, 90, 0) * 0.0174532924f, kOrderXYZ);
    ExpectRotation(T(m_Hand)->GetLocalRotation(), expected.x, expected.y, expected.z, expected.w);
    // The renderer's own instance takes the colour; the shared material keeps its own.
    Material* instance = static_cast<Material*>(m_Renderer->GetMaterials()[0]);
    ASSERT_NE(instance, m_Shared[0]);
    FastPropertyName tint;
    tint.Init("Tint");
    EXPECT_FLOAT_EQ(instance->GetColor(tint).g, 0.75f);
    EXPECT_FLOAT_EQ(m_Shared[0]->GetColor(tint).g, 0.0f);
}
} // namespace
