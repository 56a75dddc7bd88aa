// The main settings and the initial module: their stored forms through the real transfer classes
// (current data and older layouts through the tolerant reader), the checks after a read,
// gravity with and without the physics module (the once-only warning from real worker threads),
// the per-step pass and the three start-value writers against a reference generator.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/ParticleSystem/InitialModule.h"
#include "Runtime/ParticleSystem/ParticleLanesTestSupport.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The part of the system's record these two own: the frame E3's transfer gives them.
struct SystemRecord
{
    ParticleSystemMainSettings main;
    InitialModule initial;
    static constexpr const char* GetTypeString() { return "ParticleSystem"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        // Called directly, not through transfer.Transfer, so the main settings add their fields to
        // the record's own node instead of a child node. The list of root names in the round-trip
        // test depends on this.
        main.Transfer(transfer);
        // The checks run in either direction. On a write the values are stored first and checked
        // afterwards, so the bytes hold what the caller set and the source object ends up with the
        // checked values.
        main.CheckConsistency();
        transfer.Transfer(initial, "InitialModule");
        initial.CheckConsistency();
    }
};

// Older stored layouts, written by our own writer at a chosen class version.
struct OldInitialModule
{
    // Selects the layout to write: 1 adds inheritVelocity, 1 and 2 store gravityModifier as a
    // plain float, and higher versions store it as a curve.
    int version = 1;
    bool enabled = false;
    float inheritVelocity = 0.5f;
    MinMaxCurve startLifetime;
    MinMaxCurve startSize;
    // Above the upper bound of 1, as maxNumParticles is below its lower bound of 0, so a read must
    // repair both.
    float randomizeRotationDirection = 2.0f;
    int32_t maxNumParticles = -5;
    float gravityModifier = 0.75f;
    static constexpr const char* GetTypeString() { return "InitialModule"; }
    OldInitialModule()
    {
        // Both scalars lie outside what CheckConsistency accepts. A lifetime of 0 has to come back
        // as 0.05 and a size of -1 as 0.
        startLifetime.SetScalar(0.0f);
        startSize.SetScalar(-1.0f);
    }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(static_cast<int16_t>(version));
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        if (version <= 1)
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        // Just a few of the module's fields are written. The tolerant read has to leave the absent
        // ones, such as startSizeY, at their constructed values.
        transfer.Transfer(startLifetime, "startLifetime");
        transfer.Transfer(startSize, "startSize");
        transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        transfer.Align();
        if (version <= 2)
            transfer.Transfer(gravityModifier, "gravityModifier");
        else
        {
            // The name stays the same while the stored type changes from float to curve, so the
            // reader has to choose by version and not by name.
            MinMaxCurve curve;
            curve.SetScalar(gravityModifier);
            transfer.Transfer(curve, "gravityModifier");
        }
    }
};

struct OldSystemRecord
{
    // The system's own layout version. It also decides the version of the nested module, so
    // callers set this one and leave initial.version alone.
    int version = 1;
    float lengthInSec = 3.0f;
    bool looping = true;
    // Stays true in the cases below, so a result of false shows that the read derived the flag
    // from the seed and did not take the stored value.
    bool autoRandomSeed = true;
    float startDelay = 2.5f;
    bool moveWithTransform = false; // the former bool: true meant local
    int32_t scalingMode = 0;
    int32_t randomSeed = 7;
    OldInitialModule initial;
    static constexpr const char* GetTypeString() { return "ParticleSystem"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(static_cast<int16_t>(version));
        float speed = 1.0f;
        bool prewarm = false, playOnAwake = true;
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        // Version 1 holds the delay as a float, later versions as a curve. Either way the reader
        // must end with a constant curve of the same scalar.
        if (version <= 1)
            transfer.Transfer(startDelay, "startDelay");
        else
        {
            MinMaxCurve delay;
            delay.SetScalar(startDelay);
            transfer.Transfer(delay, "startDelay");
        }
        transfer.Align();
        if (version <= 4)
            transfer.Transfer(moveWithTransform, "moveWithTransform");
        else
        {
            // The newer integer runs opposite to the bool: local is 0 and world is 1, so true is
            // written as 0 and false as 1.
            int32_t space = moveWithTransform ? 0 : 1;
            transfer.Transfer(space, "moveWithTransform");
        }
        transfer.Align();
        PPtr<Transform> custom;
        transfer.Transfer(custom, "moveWithCustomTransform");
        // Version 1 data has no scalingMode at all. The record read from it is expected to hold 2,
        // not the 0 this struct carries.
        if (version > 1)
            transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
        // Maps system versions to module versions: 1 gives 1, 2 and 3 give 2, and 4 upwards give
        // 3. A system at version 5 therefore stores its gravity modifier as a curve.
        initial.version = version <= 1 ? 1 : version <= 3 ? 2 : 3;
        transfer.Transfer(initial, "InitialModule");
    }
};

// Writes old in its own layout and reads the bytes into the current record, checks included.
// ASSERT_TRUE needs a function returning void, and a failed read leaves this helper but not the
// test that called it.
template <typename Old>
void SafeReadOld(Old& old, SystemRecord& into)
{
    StoredForm form;
    MakeStoredForm(old, form);
    ASSERT_TRUE(SafeReadStoredForm(form, into));
}

// The stored bytes in the other byte order, field by field as the tree lays them out.
size_t SwapByTree(const TypeTreeIterator& node, std::vector<uint8_t>& bytes, size_t at)
{
    // Walks the type tree and the bytes in step and returns the offset just past the node. A call
    // from the root at offset 0 must end at the size of the data, which the caller asserts.
    const TypeTreeNode& n = node.GetNode();
    if (n.m_IsArray)
    {
        // An array node has two children, the element count and then the element type. The element
        // node is walked again for each stored element.
        const TypeTreeIterator sizeNode = node.Children();
        uint32_t count = 0;
        // The count has to be read before its bytes are reversed. Afterwards it would be in the
        // other byte order and the loop would run a wrong number of times.
        std::memcpy(&count, bytes.data() + at, 4);
        std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
        at += 4;
        for (uint32_t i = 0; i < count; ++i)
            at = SwapByTree(sizeNode.Next(), bytes, at);
    }
    else if (node.Children().IsNull())
    {
        // A leaf is reversed as one value of its stored size. A one-byte bool stays as it is,
        // while a float's bytes 0 1 2 3 become 3 2 1 0.
        std::reverse(bytes.begin() + at, bytes.begin() + at + n.m_ByteSize);
        at += n.m_ByteSize;
    }
    else
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            at = SwapByTree(child, bytes, at);
    // Padding follows the node that carries the flag, so offset 5 moves to 8 and 8 stays 8. The
    // skipped bytes are left untouched. Without this step, each later field would be reversed at
    // the wrong place.
    if (n.m_MetaFlags & kMetaFlagAlignBytes)
        at = (at + 3) & ~size_t(3);
    return at;
}

// Keys are compared by number only, so one evaluation at a fixed point stands in for their values.
// Exact equality is right here because a round trip copies the floats bit for bit.
void ExpectSameCurve(const MinMaxCurve& a, const MinMaxCurve& b)
{
    EXPECT_EQ(a.GetScalar(), b.GetScalar());
    EXPECT_EQ(a.GetMode(), b.GetMode());
    EXPECT_EQ(a.GetMaxCurve().GetKeyCount(), b.GetMaxCurve().GetKeyCount());
    EXPECT_EQ(a.Evaluate(0.3f, 0.6f), b.Evaluate(0.3f, 0.6f));
}

// Compares what current data stores. legacyInheritVelocity is left out because it is read from
// version 1 data alone and is not written.
void ExpectSameRecord(const SystemRecord& a, const SystemRecord& b)
{
    ExpectSameCurve(a.main.startDelay, b.main.startDelay);
    EXPECT_EQ(a.main.lengthInSec, b.main.lengthInSec);
    EXPECT_EQ(a.main.speed, b.main.speed);
    EXPECT_EQ(a.main.randomSeed, b.main.randomSeed);
    EXPECT_EQ(a.main.autoRandomSeed, b.main.autoRandomSeed);
    EXPECT_EQ(a.main.looping, b.main.looping);
    EXPECT_EQ(a.main.prewarm, b.main.prewarm);
    EXPECT_EQ(a.main.playOnAwake, b.main.playOnAwake);
    EXPECT_EQ(a.main.moveWithTransform, b.main.moveWithTransform);
    EXPECT_EQ(a.main.scalingMode, b.main.scalingMode);
    EXPECT_EQ(a.main.moveWithCustomTransform.GetInstanceID(), b.main.moveWithCustomTransform.GetInstanceID());
    const InitialModule &x = a.initial, &y = b.initial;
    // A curve added to the module must be listed here and in MakeNonDefault, or the round trip
    // will not notice when its transfer is forgotten.
    for (auto field : {&InitialModule::startLifetime, &InitialModule::startSpeed, &InitialModule::startSize,
                       &InitialModule::startSizeY, &InitialModule::startSizeZ, &InitialModule::startRotationX,
                       &InitialModule::startRotationY, &InitialModule::startRotation,
                       &InitialModule::gravityModifier})
        ExpectSameCurve(x.*field, y.*field);
    EXPECT_EQ(x.startColor.minMaxState, y.startColor.minMaxState);
    EXPECT_EQ(x.startColor.minColor, y.startColor.minColor);
    EXPECT_EQ(x.startColor.maxColor, y.startColor.maxColor);
    EXPECT_EQ(x.randomizeRotationDirection, y.randomizeRotationDirection);
    EXPECT_EQ(x.maxNumParticles, y.maxNumParticles);
    EXPECT_EQ(x.size3D, y.size3D);
    EXPECT_EQ(x.rotation3D, y.rotation3D);
}

// Every field off its default.
void MakeNonDefault(SystemRecord& r)
{
    // The delay keeps this mode and scalar only while looping and prewarm are not both on. With
    // both on, CheckConsistency turns it into a constant 0.
    r.main.startDelay.SetMode(kMinMaxTwoConstants);
    r.main.startDelay.SetScalar(2.0f);
    r.main.lengthInSec = 7.5f;
    r.main.speed = 2.0f;
    r.main.randomSeed = 1234;
    r.main.autoRandomSeed = false;
    r.main.playOnAwake = false;
    r.main.moveWithTransform = kParticleSimulationSpaceCustom;
    r.main.scalingMode = 0;
    // The one object reference in the record. The remapping step of the round trip looks for
    // exactly this id.
    r.main.moveWithCustomTransform.SetInstanceID(42);
    InitialModule& m = r.initial;
    int n = 0;
    for (MinMaxCurve* curve : {&m.startLifetime, &m.startSpeed, &m.startSize, &m.startSizeY, &m.startSizeZ,
                               &m.startRotationX, &m.startRotationY, &m.startRotation, &m.gravityModifier})
    {
        // Modes alternate and scalars run 1.5, 2.5 and so on up to 9.5 for gravityModifier.
        // Distinct values expose two fields stored in swapped order, and all of them lie inside
        // the clamped ranges, so the checks leave them alone.
        curve->SetMode(n % 2 ? kMinMaxTwoConstants : kMinMaxCurve);
        curve->SetScalar(1.5f + float(n++));
    }
    m.startColor.minMaxState = kGradientTwoColors;
    // Eight different channel values, so a swapped channel or a swap of the minimum and maximum
    // colours shows in the comparison.
    m.startColor.minColor = ColorRGBA32(10, 20, 30, 40);
    m.startColor.maxColor = ColorRGBA32(200, 150, 100, 50);
    m.randomizeRotationDirection = 0.25f;
    m.maxNumParticles = 77;
    m.size3D = true;
    m.rotation3D = true;
}

// Stores one record, checks the shape of its type tree and then reads the same data three ways:
// plain stream, byte-swapped stream and tolerant reader. All three must give back the source.
TEST(ParticleSystemMainSettings, CurrentDataRoundTripsThroughEveryTransferClass)
{
    auto source = std::make_unique<SystemRecord>();
    MakeNonDefault(*source);
    StoredForm form;
    MakeStoredForm(*source, form);
    EXPECT_EQ(form.tree.Root().FindChildByPath("InitialModule").GetNode().m_Version, 3);
    EXPECT_EQ(form.tree.Root().GetNode().m_Version, 5);
    const TypeTreeIterator enabled = form.tree.Root().FindChildByPath("InitialModule.enabled");
    ASSERT_FALSE(enabled.IsNull());
    EXPECT_STREQ(enabled.Type(), "bool");
    EXPECT_NE(enabled.GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u) << "the module base's field is aligned";
    std::vector<std::string> names;
    for (TypeTreeIterator child = form.tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The order matters as much as the names. The plain stream carries no names and takes the
    // fields one after another, so a reordering changes the stored format even if nothing is
    // added.
    EXPECT_EQ(names, (std::vector<std::string>{"lengthInSec", "speed", "looping", "prewarm", "playOnAwake",
                                               "autoRandomSeed", "startDelay", "moveWithTransform",
                                               "moveWithCustomTransform", "scalingMode", "randomSeed",
                                               "InitialModule"}));
    names.clear();
    for (TypeTreeIterator child = form.tree.Root().FindChildByPath("InitialModule").Children(); !child.IsNull();
         child = child.Next())
        names.push_back(child.Name());
    // Current data has no inheritVelocity, and gravityModifier comes last, after the aligned
    // bools, where the transfer branches for older versions.
    EXPECT_EQ(names, (std::vector<std::string>{"enabled", "startLifetime", "startSpeed", "startColor", "startSize",
                                               "startSizeY", "startSizeZ", "startRotationX", "startRotationY",
                                               "startRotation", "randomizeRotationDirection", "maxNumParticles",
                                               "size3D", "rotation3D", "gravityModifier"}));

    auto stream = std::make_unique<SystemRecord>();
    {
        MemoryCacheReader reader(form.bytes);
        StreamReadTransfer transfer(0);
        transfer.SetupRead(reader, 0, form.bytes.size());
        transfer.Transfer(*stream, "Base");
        // Ending exactly at the size shows that the reader consumed every byte and did not run
        // past the end.
        EXPECT_EQ(transfer.EndRead(), form.bytes.size());
    }
    // A copy is swapped because the tolerant read further down still needs form.bytes in the
    // native order.
    std::vector<uint8_t> other(form.bytes.begin(), form.bytes.end());
    ASSERT_EQ(SwapByTree(form.tree.Root(), other, 0), other.size());
    auto swapped = std::make_unique<SystemRecord>();
    {
        // Declared before the reader so that it outlives it, as the reader works on this buffer.
        const dynamic_array<uint8_t> bytes = ToArray(other);
        MemoryCacheReader reader(bytes);
        SwappedStreamReadTransfer transfer(kSwapEndianess);
        transfer.SetupRead(reader, 0, bytes.size());
        transfer.Transfer(*swapped, "Base");
    }
    auto tolerant = std::make_unique<SystemRecord>();
    ASSERT_TRUE(SafeReadStoredForm(form, *tolerant));
    for (const SystemRecord* back : {stream.get(), swapped.get(), tolerant.get()})
        ExpectSameRecord(*source, *back);

    // The remapper sees the custom space transform and nothing else.
    RecordingIdRemapper remapper;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&remapper);
    remap.Transfer(*source, "Base");
    EXPECT_EQ(remapper.ids, std::vector<InstanceID>{42});
}

// Each row gives the version, the stored bool and the seed, followed by the expected delay, space,
// scaling mode and random-seed flag. OldSystemRecord writes the row and the tolerant reader
// converts it.
TEST(ParticleSystemMainSettings, OlderLayoutsConvertThroughTheTolerantRead)
{
    struct Case
    {
        int version;
        bool storedLocal;
        int32_t seed;
        float delay;
        int32_t space, scalingMode;
        bool autoRandomSeed;
    } cases[] = {
        {1, true, 0, 2.5f, 0, 2, true},  {1, false, 7, 2.5f, 1, 2, false}, {3, true, 7, 2.5f, 0, 0, false},
        {4, false, 0, 2.5f, 1, 0, true}, {4, true, 7, 2.5f, 0, 0, true},   {5, false, 7, 2.5f, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        OldSystemRecord old;
        old.version = c.version;
        old.moveWithTransform = c.storedLocal;
        old.randomSeed = c.seed;
        auto record = std::make_unique<SystemRecord>();
        SafeReadOld(old, *record);
        const ParticleSystemMainSettings& m = record->main;
        EXPECT_EQ(m.startDelay.GetMode(), kMinMaxConstant) << c.version;
        EXPECT_EQ(m.startDelay.GetScalar(), c.delay) << c.version;
        EXPECT_EQ(m.moveWithTransform, c.space) << c.version << " " << c.storedLocal;
        EXPECT_EQ(m.scalingMode, c.scalingMode) << c.version;
        EXPECT_EQ(m.randomSeed, c.seed) << c.version;
        EXPECT_EQ(m.autoRandomSeed, c.autoRandomSeed) << c.version << " seed " << c.seed;
        EXPECT_EQ(m.lengthInSec, 3.0f);
    }
}

// Runs the three module layouts through the reader. The out-of-range values come from the
// OldInitialModule defaults, so the expected numbers below are those defaults after
// CheckConsistency.
TEST(InitialModule, OldDataAndOutOfRangeValuesAreRepairedAfterTheRead)
{
    struct Case
    {
        int version;
        float legacyInherit, gravity;
    } cases[] = {{1, 0.5f, 0.75f}, {2, 0.0f, 0.75f}, {5, 0.0f, 0.75f}};
    for (const Case& c : cases)
    {
        OldSystemRecord old;
        old.version = c.version;
        auto record = std::make_unique<SystemRecord>();
        SafeReadOld(old, *record);
        const InitialModule& m = record->initial;
        EXPECT_EQ(m.legacyInheritVelocity, c.legacyInherit) << c.version;
        EXPECT_EQ(m.gravityModifier.GetMode(), kMinMaxConstant);
        EXPECT_EQ(m.gravityModifier.GetScalar(), c.gravity) << c.version;
        // The repairs are 0 to 0.05 for the lifetime, -1 to 0 for the size, -5 to 0 for the
        // particle limit and 2 to 1 for the rotation direction.
        EXPECT_EQ(m.startLifetime.GetScalar(), 0.05f);
        EXPECT_EQ(m.startSize.GetScalar(), 0.0f);
        EXPECT_EQ(m.maxNumParticles, 0);
        EXPECT_EQ(m.randomizeRotationDirection, 1.0f);
        EXPECT_EQ(m.startSizeY.GetScalar(), 1.0f) << "fields the data lacks keep their defaults";
    }
}

// NaN compares false with everything, so a clamp that merely asks whether the value is below the
// minimum would let it through. The checks must turn it into the lower bound, whatever that is for
// the field.
TEST(InitialModule, ChecksClampEveryBoundedScalarAndTakeNaNAsTheLowerBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        MinMaxCurve InitialModule::*curve;
        float stored, expected;
    } cases[] = {
        {&InitialModule::startLifetime, 0.0f, 0.05f},     {&InitialModule::startLifetime, nan, 0.05f},
        {&InitialModule::startLifetime, 1e9f, 100000.0f}, {&InitialModule::startSpeed, -1e9f, -100000.0f},
        {&InitialModule::startSpeed, nan, -100000.0f},    {&InitialModule::gravityModifier, 1e9f, 100000.0f},
        {&InitialModule::startSize, -1.0f, 0.0f},         {&InitialModule::startSizeY, nan, 0.0f},
        {&InitialModule::startSizeZ, 2e5f, 100000.0f},    {&InitialModule::startRotation, -1e9f, -1e9f},
    };
    for (const Case& c : cases)
    {
        // A fresh module for each row, so a result depends on the one scalar that was set.
        auto module = std::make_unique<InitialModule>();
        (module.get()->*c.curve).SetScalar(c.stored);
        module->CheckConsistency();
        EXPECT_EQ((module.get()->*c.curve).GetScalar(), c.expected) << c.stored;
        // Writing a clamped scalar must not leave the curve in its unoptimized state, so this
        // holds for the untouched rotation as well as for the clamped fields.
        EXPECT_TRUE((module.get()->*c.curve).IsOptimized());
    }
    auto module = std::make_unique<InitialModule>();
    module->randomizeRotationDirection = nan;
    module->maxNumParticles = -5;
    module->CheckConsistency();
    EXPECT_EQ(module->randomizeRotationDirection, 0.0f);
    EXPECT_EQ(module->maxNumParticles, 0);
}

TEST(ParticleSystemMainSettings, ChecksClampDurationAndSpeedAndResolvePrewarm)
{
    struct Case
    {
        float length, speed, delay;
        bool looping, prewarm;
        float expectLength, expectSpeed, expectDelay;
        bool expectPrewarm;
    } cases[] = {
        {0.0f, -1.0f, -3.0f, true, false, 0.1f, 0.0f, 0.0f, false},
        {1e9f, 500.0f, 2.0f, true, false, 100000.0f, 100.0f, 2.0f, false},
        {5.0f, 1.0f, 2.0f, false, true, 5.0f, 1.0f, 2.0f, false},
        {5.0f, 1.0f, 2.0f, true, true, 5.0f, 1.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        ParticleSystemMainSettings m;
        m.lengthInSec = c.length;
        m.speed = c.speed;
        // Starts in curve mode so that the switch to a constant, made when a looping system
        // prewarms, can be seen.
        m.startDelay.SetMode(kMinMaxCurve);
        m.startDelay.SetScalar(c.delay);
        m.looping = c.looping;
        m.prewarm = c.prewarm;
        m.CheckConsistency();
        EXPECT_EQ(m.lengthInSec, c.expectLength);
        EXPECT_EQ(m.speed, c.expectSpeed);
        EXPECT_EQ(m.startDelay.GetScalar(), c.expectDelay);
        EXPECT_EQ(m.prewarm, c.expectPrewarm);
        EXPECT_EQ(m.startDelay.GetMode(), c.looping && c.prewarm ? kMinMaxConstant : kMinMaxCurve);
    }
}

// Its gravity of -3 differs from the built-in -9.81, so a result tells whether it came from here
// or from the default.
class FakePhysics final : public NullPhysicsModule
{
public:
    Vector3f GetGravity(Vector3f& out) const override { return out = gravity; }
    Vector3f gravity{0.0f, -3.0f, 0.0f};
};

// Publishes a physics module for one scope. Declare it after the module it points to, so that it
// is destroyed first and the global pointer never dangles. It restores null, not the previous
// module, so scopes must not be nested.
struct ScopedPhysics
{
    explicit ScopedPhysics(IPhysics* physics) { SetPhysicsModule(physics); }
    ~ScopedPhysics() { SetPhysicsModule(nullptr); }
};

// Checks the early exit for a zero modifier both with and without physics. The call without
// physics must stay silent: a warning here would use up the single one per process that the next
// test counts.
TEST(InitialModule, GravityComesFromPhysicsAndIsNeverAskedForWithoutAModifier)
{
    LogCapture log;
    auto module = std::make_unique<InitialModule>();
    EXPECT_EQ(module->GetGravity(), Vector3f(0.0f, 0.0f, 0.0f)) << "modifier 0, no physics";
    FakePhysics physics;
    ScopedPhysics published(&physics);
    EXPECT_EQ(module->GetGravity(), Vector3f(0.0f, 0.0f, 0.0f));
    module->gravityModifier.SetScalar(0.5f);
    // The modifier of 0.5 is not multiplied in. GetGravity returns the plain vector and Update
    // applies the modifier for each particle.
    EXPECT_EQ(module->GetGravity(), Vector3f(0.0f, -3.0f, 0.0f));
    EXPECT_EQ(log.Count(), 0u);
}

// The only test that asks for gravity without physics: the warning is once per process.
TEST(InitialModule, MissingPhysicsWarnsExactlyOnceAcrossWorkerThreads)
{
    struct Work
    {
        InitialModule* module;
        // Counted by several workers at once, hence atomic. Failures show up as a total that is
        // too low.
        std::atomic<int> defaults{0};
        static void Run(void* data, unsigned)
        {
            Work& work = *static_cast<Work*>(data);
            // With 64 jobs this makes 3200 calls, many of them overlapping, which is what puts the
            // once-only warning under pressure.
            for (int i = 0; i < 50; ++i)
                if (work.module->GetGravity() == Vector3f(0.0f, -9.81f, 0.0f))
                    work.defaults.fetch_add(1);
        }
    };
    auto module = std::make_unique<InitialModule>();
    // Must not be 0, or GetGravity would return zero before it ever looked for the physics module.
    module->gravityModifier.SetScalar(1.0f);
    LogCapture log;
    InitializeJobSystem(4);
    Work work;
    // The work item lives on this stack frame, so the fence must be waited for before the frame
    // ends and before the job system is shut down.
    work.module = module.get();
    JobGroupFence fence;
    SubmitParallelJob(fence, &Work::Run, &work, 64, nullptr);
    WaitForFence(fence);
    ShutdownJobSystem();
    EXPECT_EQ(work.defaults.load(), 64 * 50);
    // Compared character by character, including the two spaces before "of".
    const std::string text = "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                             "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to "
                             "fix this.";
    const std::vector<LogCapture::Entry> entries = log.Entries();
    // A fatal check, because the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, text);
    EXPECT_EQ(entries[0].type, LogType_Warning);
    EXPECT_EQ(module->GetGravity(), Vector3f(0.0f, -9.81f, 0.0f));
    EXPECT_EQ(log.Count(), 1u);
}

// Elements are stored by column: 8 to 10 are the z axis and 12 to 14 the translation. The axis is
// written as given, so a test can pass one of length 2 or 0 to see how the start code treats it.
Matrix4x4f Emitter(const Vector3f& position, const Vector3f& zAxis)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[8] = zAxis.x;
    m[9] = zAxis.y;
    m[10] = zAxis.z;
    m[12] = position.x;
    m[13] = position.y;
    m[14] = position.z;
    return m;
}

// A module whose every start value is a random choice, so each draw shows in the result.
std::unique_ptr<InitialModule> RandomModule()
{
    // The ranges of the three sizes do not overlap, nor do those of the three rotations, beyond a
    // shared end value. A value written to the wrong axis therefore falls outside its range.
    // startSpeed keeps its default, as the reference sequence has no draw for it.
    auto m = std::make_unique<InitialModule>();
    SetTwoConstants(m->startLifetime, 1.0f, 3.0f);
    SetTwoConstants(m->startSize, 0.5f, 1.5f);
    SetTwoConstants(m->startSizeY, 2.0f, 4.0f);
    SetTwoConstants(m->startSizeZ, 5.0f, 6.0f);
    SetTwoConstants(m->startRotation, 0.0f, 1.0f);
    SetTwoConstants(m->startRotationX, 10.0f, 11.0f);
    SetTwoConstants(m->startRotationY, 20.0f, 21.0f);
    m->startColor.minMaxState = kGradientTwoColors;
    m->startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    m->startColor.maxColor = ColorRGBA32(255, 200, 100, 50);
    // The reference generator in the draw-order test starts from the same 99, so the two must
    // change together.
    m->ResetRandom(99);
    return m;
}

__m128 Lerp(float lo, float hi, __m128 r)
{
    return MinMaxCurveLerp4(Broadcast(lo), Broadcast(hi), r);
}

void ExpectLanes(const ParticleFloatStream& stream, size_t slot, __m128 expected, const char* what)
{
    const std::array<float, 4> lanes = FloatLanes(expected);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(stream[slot + i], lanes[i]) << what << " slot " << slot + i;
}

// Replays the module's draws on a second generator and compares each stream. The order of draws is
// part of the behaviour: moving one changes every later value for a given seed.
TEST(InitialModule, StartTakesItsDrawsInTheSpecifiedOrder)
{
    struct Case
    {
        bool streams3D, settings3D;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const Case& c : cases)
    {
        auto module = RandomModule();
        module->size3D = module->rotation3D = c.settings3D;
        ParticleSystemParticles particles;
        particles.Reserve(32);
        if (c.streams3D)
        {
            particles.SetUsesSize3D();
            particles.SetUsesRotation3D();
        }
        particles.Resize(8);
        ParticleSystemMainSettings main;
        module->Start(main, particles, Emitter(Vector3f(1, 2, 3), Vector3f(0, 0, 2)), 0, 2.5f);

        ParticleRandom reference;
        // Lane i starts at 99 + 367 × i, which gives 99, 466, 833 and 1200.
        const uint32_t seeds[4] = {99, 99 + 367, 99 + 734, 99 + 1101};
        reference.Seed(seeds);
        const bool both = c.streams3D && c.settings3D;
        for (size_t slot = 0; slot < 8; slot += 4)
        {
            // The first draw of a group is an integer one and becomes the particles' own seeds.
            // All later draws of the group are floats.
            const std::array<uint32_t, 4> seed = WordLanes(reference.NextUInt4());
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(particles.randomSeed[slot + i], seed[i]);
            const __m128 lifetime = Lerp(1.0f, 3.0f, reference.NextFloat4());
            ExpectLanes(particles.inverseStartLifetime, slot, _mm_div_ps(Broadcast(1.0f), lifetime), "inverse");
            const __m128 sizeX = Lerp(0.5f, 1.5f, reference.NextFloat4());
            ExpectLanes(particles.size[0], slot, sizeX, "size x");
            if (c.streams3D)
            {
                // The conditional operator evaluates just the chosen side, so the reference
                // generator advances only when the module draws too. Taking the draws beforehand
                // would shift everything after them.
                const __m128 sizeY = both ? Lerp(2.0f, 4.0f, reference.NextFloat4()) : sizeX;
                const __m128 sizeZ = both ? Lerp(5.0f, 6.0f, reference.NextFloat4()) : sizeX;
                ExpectLanes(particles.size[1], slot, sizeY, "size y");
                ExpectLanes(particles.size[2], slot, sizeZ, "size z");
            }
            // Rotation z is drawn before x and y, unlike the sizes, which go x, y, z.
            ExpectLanes(particles.rotation[2], slot, Lerp(0.0f, 1.0f, reference.NextFloat4()), "rotation z");
            if (c.streams3D)
            {
                ExpectLanes(particles.rotation[0], slot,
                            both ? Lerp(10.0f, 11.0f, reference.NextFloat4()) : _mm_setzero_ps(), "rotation x");
                ExpectLanes(particles.rotation[1], slot,
                            both ? Lerp(20.0f, 21.0f, reference.NextFloat4()) : _mm_setzero_ps(), "rotation y");
            }
            // Colour comes last and takes one draw per particle, shared by its four channels.
            const std::array<uint32_t, 4> colors = WordLanes(
                LerpColors4(_mm_set1_epi32(0), _mm_set1_epi32(int(ColorRGBA32(255, 200, 100, 50).GetUInt32())),
                            reference.NextFloat4()));
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(particles.color[slot + i], colors[i]);
                EXPECT_EQ(particles.position[2][slot + i], 3.0f);
                EXPECT_EQ(particles.velocity[2][slot + i], 1.0f) << "the normalized z axis";
                EXPECT_EQ(particles.lifetime[slot + i], 0.0f);
                EXPECT_EQ(particles.animatedVelocity[0][slot + i], 0.0f);
            }
        }
        // Equal next draws show that Start consumed exactly as many as the reference, which the
        // stream comparisons alone could not tell for a trailing draw.
        EXPECT_EQ(WordLanes(module->GetRandom().NextUInt4()), WordLanes(reference.NextUInt4()));
    }
}

TEST(InitialModule, ResetRandomSeedsLaneIWithSeedPlus367TimesI)
{
    auto module = std::make_unique<InitialModule>();
    // Chosen so that the sum wraps at 32 bits: lane 1 gets 0xFFFFFF00 + 367 = 111. The generator
    // must wrap in the same way and not saturate.
    module->ResetRandom(0xFFFFFF00u);
    const ParticleRandom& random = module->GetRandom();
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t x = 0xFFFFFF00u + 367u * i;
        EXPECT_EQ(random.x[i], x);
        EXPECT_EQ(random.y[i], x * 1812433253u + 1u);
    }
}

TEST(InitialModule, StartClampsLifetimeAndAppliesRotationDirection)
{
    struct Case
    {
        float direction, expectedSign;
    } cases[] = {{1.0f, -1.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        auto module = std::make_unique<InitialModule>();
        module->startLifetime.SetScalar(0.0f); // a run-time value no check saw
        module->startRotation.SetScalar(0.5f);
        module->randomizeRotationDirection = c.direction;
        ParticleSystemParticles particles;
        particles.Reserve(64);
        particles.Resize(64);
        module->Start(ParticleSystemMainSettings(), particles, Emitter(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 0,
                      0.0f);
        for (size_t i = 0; i < 64; ++i)
        {
            // The start code raises the lifetime of 0 to 1e-5 before it takes the reciprocal.
            // Without that the division would give infinity. The tolerance of 1 covers the
            // rounding of 1e-5 as a float.
            EXPECT_NEAR(particles.inverseStartLifetime[i], 1e5f, 1.0f) << "lifetime 1e-5";
            EXPECT_EQ(particles.rotation[2][i], 0.5f * c.expectedSign) << i;
            EXPECT_EQ(particles.velocity[1][i], 0.0f) << "degenerate z axis gives no direction";
        }
    }
}

TEST(InitialModule, ColourMultiplierRoundsEveryChannelPairAsSpecified)
{
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; b += 3)
        {
            // For 200 × 128, p is 25728, p / 256 is 100, and 25828 / 256 gives 100. For 255 × 255,
            // p is 65153 and the result is 255.
            const uint32_t p = a * b + 128;
            const uint32_t expected = std::min<uint32_t>((p + p / 256) / 256, 255);
            // Red and green multiply the pair in both orders. Blue and alpha multiply by 255,
            // which must return the other factor unchanged.
            const __m128i result = MultiplyColors4(_mm_set1_epi32(int(a | (b << 8) | (a << 16) | (255u << 24))),
                                                   _mm_set1_epi32(int(b | (a << 8) | (255u << 16) | (b << 24))));
            const ColorRGBA32 c = ColorLane0(result);
            ASSERT_EQ(c.r, expected) << a << " × " << b;
            ASSERT_EQ(c.g, expected);
            ASSERT_EQ(c.b, a);
            ASSERT_EQ(c.a, b);
        }
}

TEST(InitialModule, EmitOverridesScaleTheStartAndTheNeutralValuesComeBack)
{
    auto module = std::make_unique<InitialModule>();
    module->startColor.maxColor = ColorRGBA32(200, 100, 50, 255);
    module->startRotation.SetScalar(0.25f);
    ParticleSystemParticles particles;
    particles.Reserve(32);
    particles.SetUsesAxisOfRotation();
    particles.SetUsesSize3D();
    particles.SetUsesLights();
    particles.SetNumEmitAccumulators(1);
    particles.Resize(4);
    // This bit and the accumulator below are dirtied on purpose. Start must clear what an earlier
    // particle left in a reused slot.
    particles.lightBits.Set(2, true);
    particles.emitAccumulator[0][1] = 5.0f;
    // The overrides stay in the module until ResetEmitOverrides is called, so each later Start
    // would use them too.
    module->SetEmitOverrides(ColorRGBA32(128, 255, 0, 255), Vector3f(2, 3, 4), Vector3f(0, 0, 1),
                             Vector3f(1, 0, 0));
    module->Start(ParticleSystemMainSettings(), particles, Emitter(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 0, 0.0f);
    const ColorRGBA32 color = ColorRGBA32::FromUInt32(particles.color[0]);
    // Red is 200 × 128 / 255, rounded to 100. Green times 255 stays 100, and blue times 0 gives 0.
    EXPECT_EQ(color, ColorRGBA32(100, 100, 0, 255));
    EXPECT_EQ(particles.size[0][0], 2.0f);
    EXPECT_EQ(particles.size[1][0], 3.0f) << "the unscaled x value times multiplier y";
    EXPECT_EQ(particles.size[2][0], 4.0f);
    // The offset is added to the start rotation: 0.25 + 1.
    EXPECT_EQ(particles.rotation[2][0], 1.25f);
    EXPECT_EQ(particles.axisOfRotation[0][3], 1.0f);
    EXPECT_FALSE(particles.lightBits.Test(2));
    EXPECT_EQ(particles.emitAccumulator[0][1], 0.0f);

    module->ResetEmitOverrides();
    module->Start(ParticleSystemMainSettings(), particles, Emitter(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 0, 0.0f);
    EXPECT_EQ(ColorRGBA32::FromUInt32(particles.color[0]), ColorRGBA32(200, 100, 50, 255));
    EXPECT_EQ(particles.size[1][0], 1.0f);
    EXPECT_EQ(particles.rotation[2][0], 0.25f);
    EXPECT_EQ(particles.axisOfRotation[2][3], 1.0f) << "(0, 0, 1) without an override axis";
}

TEST(InitialModule, StartFromHistorySkipsGroupsWhoseParticlesAreAllDead)
{
    auto module = std::make_unique<InitialModule>();
    module->startLifetime.SetScalar(1.0f);
    ParticleSystemParticles particles;
    particles.Reserve(32);
    particles.SetUsesInitialVelocity();
    particles.Resize(12);
    for (size_t i = 0; i < 12; ++i)
        particles.lifetime[i] = -7.0f;
    const Matrix4x4f emitter = Emitter(Vector3f(4, 5, 6), Vector3f(0, 1, 0));
    ParticleSystemMainSettings main;

    // All four remaining lifetimes at most 0: one lifetime draw, nothing written.
    ParticleRandom reference = module->GetRandom();
    // With a lifetime of 1 s and a batch that is 1 s old, even the youngest particle has nothing
    // left.
    EmissionBatch dead{1.0f, 1.0f, 0.0f, 0.1f, 4, 4};
    size_t slot = 0;
    module->StartFromHistory(main, particles, emitter, Vector3f(7, 8, 9), dead, slot);
    EXPECT_EQ(slot, 0u);
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(particles.lifetime[i], -7.0f);
    // A skipped group still costs its lifetime draw, and no more. The seeds are therefore drawn
    // after the test for dead particles, not first as in Start.
    reference.NextFloat4();
    EXPECT_EQ(WordLanes(module->GetRandom().NextUInt4()), WordLanes(reference.NextUInt4()));

    // Rate-emitted lanes are born interval apart; burst lanes at the batch's step.
    EmissionBatch batch{0.5f, 0.25f, 1.0f, 0.25f, 6, 2};
    module->StartFromHistory(main, particles, emitter, Vector3f(7, 8, 9), batch, slot);
    EXPECT_EQ(slot, 6u) << "4, then the 2 lanes left";
    // Percent of the lifetime already elapsed. The two rate lanes are 0.25 + 1 × 0.25 = 0.5 s and
    // 0.25 + 2 × 0.25 = 0.75 s old, out of 1 s. The four burst lanes have just the batch age of
    // 0.25 s.
    const float expected[6] = {50.0f, 75.0f, 25.0f, 25.0f, 25.0f, 25.0f};
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(particles.lifetime[i], expected[i]) << i;
        EXPECT_EQ(particles.initialVelocity[1][i], 8.0f);
        EXPECT_EQ(particles.position[0][i], 4.0f);
        EXPECT_EQ(particles.velocity[1][i], 1.0f);
    }
}

TEST(InitialModule, StartScriptedFillsOnlyTheValuesTheScriptLeftOpen)
{
    auto module = RandomModule();
    // Never resized: StartScripted writes to the records and takes from this object which streams
    // are in use, here the rotation axis.
    ParticleSystemParticles particles;
    particles.SetUsesAxisOfRotation();
    const Matrix4x4f emitter = Emitter(Vector3f(1, 2, 3), Vector3f(0, 0, 2));
    EmitParams params{};
    params.particle.size = Vector3f(9, 9, 9);
    params.particle.startLifetime = 4.0f;
    params.startSizeSet = true;
    params.startLifetimeSet = true;
    // Five records make one full group of four and one with a single record, so the tail must be
    // handled without writing past the end.
    std::vector<ParticleSystemParticle> records(5, params.particle);
    module->StartScripted(ParticleSystemMainSettings(), particles, emitter, params, records.data(), records.size());
    for (const ParticleSystemParticle& r : records)
    {
        EXPECT_EQ(r.position, Vector3f(1, 2, 3));
        EXPECT_EQ(r.velocity, Vector3f(0, 0, 2)) << "the z column, not normalized";
        EXPECT_EQ(r.axisOfRotation, Vector3f(0, 0, 1));
        EXPECT_EQ(r.size, Vector3f(9, 9, 9));
        // The remaining lifetime is filled from the start lifetime even though the script supplied
        // the latter.
        EXPECT_EQ(r.remainingLifetime, 4.0f);
        // The module has random x rotations between 10 and 11, but rotation3D is off, so they are
        // not used.
        EXPECT_EQ(r.rotation.x, 0.0f);
        EXPECT_GE(r.rotation.z, 0.0f);
        EXPECT_LE(r.rotation.z, 1.0f);
    }

    params.startSizeSet = params.startLifetimeSet = false;
    params.positionSet = true;
    // The first call has filled the records, so they are reset. The template still holds size 9
    // and lifetime 4, which must now be replaced because their flags are clear.
    std::fill(records.begin(), records.end(), params.particle);
    module->StartScripted(ParticleSystemMainSettings(), particles, emitter, params, records.data(), records.size());
    for (const ParticleSystemParticle& r : records)
    {
        // With the flag set, the template's own zero position is kept and the emitter's (1, 2, 3)
        // is not applied.
        EXPECT_EQ(r.position, Vector3f(0, 0, 0));
        EXPECT_EQ(r.size.x, r.size.y);
        EXPECT_GE(r.size.x, 0.5f);
        EXPECT_GE(r.startLifetime, 1.0f);
        EXPECT_EQ(r.remainingLifetime, r.startLifetime);
    }
}

TEST(InitialModule, UpdateAddsGravityAndClearsPerStepVelocity)
{
    FakePhysics physics;
    ScopedPhysics published(&physics);
    struct Case
    {
        int space;
        MinMaxCurveMode mode;
        bool rotationModules;
    } cases[] = {{kParticleSimulationSpaceWorld, kMinMaxConstant, false},
                 {kParticleSimulationSpaceLocal, kMinMaxConstant, true},
                 {kParticleSimulationSpaceWorld, kMinMaxTwoConstants, true}};
    for (const Case& c : cases)
    {
        auto module = std::make_unique<InitialModule>();
        if (c.mode == kMinMaxTwoConstants)
            SetTwoConstants(module->gravityModifier, 1.0f, 3.0f);
        else
            module->gravityModifier.SetScalar(2.0f);
        ParticleSystemParticles particles;
        particles.Reserve(32);
        particles.SetUsesAngularVelocity();
        particles.Resize(8);
        for (size_t i = 0; i < 8; ++i)
        {
            particles.velocity[0][i] = particles.velocity[1][i] = particles.velocity[2][i] = 1.0f;
            particles.animatedVelocity[1][i] = 5.0f;
            particles.angularVelocity[2][i] = 2.0f;
            // Distinct seeds give each particle its own factor in the two-constants case.
            particles.randomSeed[i] = uint32_t(i * 1000);
        }
        ParticleSystemMainSettings main;
        main.moveWithTransform = c.space;
        // A quarter turn about z.
        Matrix4x4f rotation;
        rotation.SetIdentity();
        // The columns become (0, 1, 0) and (-1, 0, 0), so x turns to y and y to -x. Gravity (0,
        // -3, 0) becomes (3, 0, 0).
        rotation[0] = 0.0f;
        rotation[1] = 1.0f;
        rotation[4] = -1.0f;
        rotation[5] = 0.0f;
        module->Update(main, rotation, 0.0f, particles, 0, 8, Broadcast(0.5f), c.rotationModules);
        // World-space particles take gravity as it is; local ones need it in the emitter's space.
        // With dt 0.5 and modifier 2, the world case ends with velocity y = 1 - 3 = -2 and the
        // local case with velocity x = 1 + 3 = 4.
        const Vector3f g = c.space == kParticleSimulationSpaceWorld ? Vector3f(0, -3, 0)
                                                                    : rotation.MultiplyVector3(Vector3f(0, -3, 0));
        for (size_t i = 0; i < 8; ++i)
        {
            float value = 2.0f;
            // The factor comes from the particle's stored seed plus a fixed offset, not from the
            // module's generator. A particle therefore keeps the same factor in every step, and
            // Update can stay const.
            if (c.mode == kMinMaxTwoConstants)
                value = 1.0f + 2.0f * RandomFloatFromSeed(uint32_t(i * 1000) + kParticleGravitySeedOffset);
            EXPECT_FLOAT_EQ(particles.velocity[0][i], 1.0f + g.x * 0.5f * value) << i;
            EXPECT_FLOAT_EQ(particles.velocity[1][i], 1.0f + g.y * 0.5f * value) << i;
            EXPECT_EQ(particles.animatedVelocity[1][i], 0.0f);
            // Angular velocity is cleared just for the cases with a rotation module enabled;
            // otherwise the 2 set above must survive.
            EXPECT_EQ(particles.angularVelocity[2][i], c.rotationModules ? 0.0f : 2.0f);
        }
    }
}
} // namespace
