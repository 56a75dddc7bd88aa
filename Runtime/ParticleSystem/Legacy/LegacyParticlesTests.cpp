/*
 * Runs the legacy emitters on real game objects, from the random draws and the module's
 * registration to emission, script copies, mesh placement and stored forms. The fixture seeds the
 * shared generators, marks the world as playing and destroys the meshes it made. Tests reach an
 * emitter by two routes: Update or UpdateAllWithDeltaTime for a frame, and Emit or SetParticles
 * for scripted calls. Emitters of one class draw from a static generator, so the order of draws
 * affects every later particle.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/ParticleSystem/Bindings/LegacyParticleBindings.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleComponents.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesLayoutsTestSupport.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesModule.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
class LegacyParticlesTest : public ParticleSystemTest
{
protected:
    // The generators are static and outlive a test, so fixed seeds keep results independent of
    // which tests ran before. worldPlaying has to be raised too, since UpdateAllWithDeltaTime
    // emits nothing without it.
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        ParticleEmitter::GetRandom().SetSeed(5);
        EllipsoidParticleEmitter::GetRandom().SetSeed(3);
        MeshParticleEmitter::GetRandom().SetSeed(4);
        GetPlayerLoopFlags().worldPlaying = true;
    }
    void TearDown() override
    {
        // The flag is global and would otherwise carry over into later tests.
        GetPlayerLoopFlags().worldPlaying = false;
        // Meshes are not in objects, the list of game objects, so they are destroyed here by hand.
        for (Mesh* mesh : meshes)
            DestroyObjectChecked(mesh, true);
        meshes.clear();
        ParticleSystemTest::TearDown();
    }
    // The component is added by name but fetched and cast by type, so className has to name T
    // itself or a class derived from it.
    template <typename T>
    T* MakeEmitter(const char* className)
    {
        GameObject* object = CreateGameObjectWithComponents("Emitter", "Transform", nullptr);
        objects.push_back(object);
        AddComponentsByName(*object, className, nullptr);
        return static_cast<T*>(object->QueryComponentByType(*TypeOf<T>()));
    }
    EllipsoidParticleEmitter* MakeEllipsoid() { return MakeEmitter<EllipsoidParticleEmitter>("EllipsoidParticleEmitter"); }
    MeshParticleEmitter* MakeMeshEmitter() { return MakeEmitter<MeshParticleEmitter>("MeshParticleEmitter"); }
    // Three vertices at x = 1, 2, 3; normals (0, 1, 0) when asked; sub-mesh 0 with the given indices.
    Mesh* MakeMesh(bool normals, GfxPrimitiveType topology, std::vector<uint16_t> indices)
    {
        auto* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->Reset();
        meshes.push_back(mesh);
        const Vector3f positions[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
        mesh->SetVertices(positions, 3);
        if (normals)
        {
            const Vector3f n[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
            mesh->SetNormals(n, 3);
        }
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology, 0);
        return mesh;
    }
    std::vector<Mesh*> meshes;
};

// The float draw by its formula, for checking the generator against it.
float FormulaFirstFloat(uint32_t seed)
{
    // Only the first draw is wanted, so the state words are not shifted along as the generator
    // does; computing the new w is enough.
    uint32_t x = seed, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    // The factor is (2^23 + 1) / 2^46. The largest masked draw, 2^23 − 1, gives 1 − 2^−46, which
    // rounds to exactly 1 as a float. That is why the upper bound below is inclusive.
    return float(double(w & 0x7FFFFFu) * (8388609.0 / 70368744177664.0));
}

TEST(XorshiftRandom, FloatDrawFollowsTheFormulaBitExactly)
{
    // Seed 0 still works because the second word becomes 0 × 1812433253 + 1 = 1, so the state is
    // not all zero. The largest seed exercises the unsigned wrap-around.
    for (uint32_t seed : {2u, 3u, 4u, 5u, 0u, 0xFFFFFFFFu})
    {
        XorshiftRandom random(seed);
        const float drawn = random.GetFloat();
        EXPECT_EQ(drawn, FormulaFirstFloat(seed)) << seed;
        EXPECT_GE(drawn, 0.0f);
        EXPECT_LE(drawn, 1.0f);
    }
    XorshiftRandom five(5);
    // A literal value guards against a mistake made alike in the generator and in the formula
    // above.
    EXPECT_NEAR(five.GetFloat(), 0.65959638f, 1e-7f);
    // between a and b: b at r = 0, a at r = 1.
    EXPECT_EQ(RandomBetween(2.0f, 7.0f, 0.0f), 7.0f);
    EXPECT_EQ(RandomBetween(2.0f, 7.0f, 1.0f), 2.0f);
    // The upper bound is excluded: draw mod 3 is 0, 1 or 2, giving 2, 3 or 4.
    XorshiftRandom range(9);
    for (int i = 0; i < 200; ++i)
    {
        const int32_t v = RandomRangeInt(range, 2, 5);
        EXPECT_TRUE(v >= 2 && v < 5) << v;
    }
    // Equal bounds return before anything is drawn, so this call does not advance the generator.
    EXPECT_EQ(RandomRangeInt(range, 4, 4), 4);
    // Reversed bounds count down from the first: (a − b, a].
    for (int i = 0; i < 200; ++i)
    {
        const int32_t v = RandomRangeInt(range, 5, 2);
        EXPECT_TRUE(v > 2 && v <= 5) << v;
    }
}

TEST_F(LegacyParticlesTest, ModuleRegistersItsClassesSlotFinalizeEventAndCallsInOrder)
{
    const struct
    {
        const char* name;
        int id;
        const char* base;
        bool abstract;
    } rows[] = {{"ParticleAnimator", 12, "Component", false},
                {"EllipsoidParticleEmitter", 15, "ParticleEmitter", false},
                {"ParticleRenderer", 26, "Renderer", false},
                {"WorldParticleCollider", 76, "Component", false},
                {"MeshParticleEmitter", 87, "ParticleEmitter", false},
                {"ParticleEmitter", 88, "Component", true}};
    // The module registers them in this order.
    const char* const listed[] = {
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag) #Class,
#include "Runtime/ParticleSystem/Legacy/LegacyParticleClasses.inc"
#undef ENGINE_CLASS
    };
    // Both arrays are indexed together below, so their lengths must agree before the loop. The
    // names in listed come from the same list the registration expands, which ties this check to
    // the real order.
    ASSERT_EQ(std::size(listed), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_STREQ(listed[i], rows[i].name);
    for (const auto& row : rows)
    {
        const TypeRecord* record = FindTypeByName(row.name);
        ASSERT_NE(record, nullptr) << row.name;
        EXPECT_EQ(record->persistentTypeID, row.id);
        // Must stop the test when it fails, because the next line reads through the pointer.
        ASSERT_NE(record->baseType, nullptr);
        EXPECT_STREQ(record->baseType->className, row.base);
        EXPECT_EQ(record->isAbstract != 0, row.abstract) << row.name;
    }
    // The slot is written as a number here instead of being looked up by name, so a change of slot
    // shows as a failure.
    EXPECT_EQ(GetPlayerLoopHooks()[69], &LegacyParticles::UpdateAllHook);
    EXPECT_TRUE(GetEngineEventCallbacks().resetAfterSceneLoad.IsRegistered(&LegacyParticles::UpdateAllHook));

    const char* const expected[] = {
        "get_emit", "set_emit", "get_minSize", "set_minSize", "get_maxSize", "set_maxSize", "get_minEnergy",
        "set_minEnergy", "get_maxEnergy", "set_maxEnergy", "get_minEmission", "set_minEmission", "get_maxEmission",
        "set_maxEmission", "get_emitterVelocityScale", "set_emitterVelocityScale", "INTERNAL_get_worldVelocity",
        "INTERNAL_set_worldVelocity", "INTERNAL_get_localVelocity", "INTERNAL_set_localVelocity",
        "INTERNAL_get_rndVelocity", "INTERNAL_set_rndVelocity", "get_useWorldSpace", "set_useWorldSpace",
        "get_rndRotation", "set_rndRotation", "get_angularVelocity", "set_angularVelocity", "get_rndAngularVelocity",
        "set_rndAngularVelocity", "get_particles", "set_particles", "get_particleCount",
        "INTERNAL_CALL_ClearParticles", "Emit2", "Emit3", "Simulate", "get_enabled", "set_enabled"};
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleEmitterInternalCalls(count);
    // Asserted first, since the loop reads expected at every index of the call table. Names are
    // compared by position, so a reordered table fails as well as a renamed call.
    ASSERT_EQ(count, std::size(expected));
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(std::string(calls[i].name), std::string("NimboEngine.ParticleEmitter::") + expected[i]);
}

TEST_F(LegacyParticlesTest, TheFrameGateSkipsTinyDeltasAndTheListFollowsActivity)
{
    EllipsoidParticleEmitter* emitter = MakeEllipsoid();
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->IsInEmitterList());
    // Equal limits make the burst exactly 10, so the count tells plainly whether a frame ran.
    emitter->SetOneShot(true);
    emitter->SetMinEmission(10.0f);
    emitter->SetMaxEmission(10.0f);

    // The gate lies between these two deltas and lets 0.0001 itself through. A skipped frame
    // leaves no burst behind, and the one-shot fires whole on the first frame that passes.
    ParticleEmitter::UpdateAllWithDeltaTime(0.00009f);
    EXPECT_EQ(emitter->GetParticleCount(), 0);
    ParticleEmitter::UpdateAllWithDeltaTime(0.0001f);
    EXPECT_EQ(emitter->GetParticleCount(), 10);
    EXPECT_TRUE(emitter->GetPrivateInfo().hadEverEmitted);

    // Not playing: nothing.
    emitter->ClearParticles();
    // The emitter was emptied just before, so any particle counted after this call would have come
    // from it.
    GetPlayerLoopFlags().worldPlaying = false;
    ParticleEmitter::UpdateAllWithDeltaTime(0.1f);
    EXPECT_EQ(emitter->GetParticleCount(), 0);
    GetPlayerLoopFlags().worldPlaying = true;

    // A deactivated game object leaves the list and forgets it ever emitted.
    emitter->GetGameObject().SetActive(false);
    // Going inactive both unlinks the emitter and clears hadEverEmitted; going active again has to
    // link it back without any further call.
    EXPECT_FALSE(emitter->IsInEmitterList());
    EXPECT_FALSE(emitter->GetPrivateInfo().hadEverEmitted);
    emitter->GetGameObject().SetActive(true);
    EXPECT_TRUE(emitter->IsInEmitterList());
}

TEST_F(LegacyParticlesTest, ContinuousRateCarriesItsRemainderAndNeverGrowsTheReservedArray)
{
    EllipsoidParticleEmitter* emitter = MakeEllipsoid();
    // maxEnergy 3 × maxEmission 50: room for 150.
    emitter->Update(0.016f);
    // 50 per second × 0.016 s = 0.8, less than one particle, so nothing is emitted and the whole
    // 0.8 is carried over.
    EXPECT_EQ(emitter->GetParticleCount(), 0);
    EXPECT_NEAR(emitter->GetEmissionRemainder(), 0.8f, 1e-5f);
    EXPECT_EQ(emitter->GetParticles().capacity(), 150u);
    // 0.8 + 0.8 = 1.6: one particle comes out and 0.6 stays for the next frame.
    emitter->Update(0.016f);
    EXPECT_EQ(emitter->GetParticleCount(), 1);
    EXPECT_NEAR(emitter->GetEmissionRemainder(), 0.6f, 1e-5f);

    // Over 10 s (each frame's particles taken away, as a short life would) the rate averages 50.
    emitter->ClearParticles();
    // Kept to show at the end that the array was never reallocated: same address, same capacity.
    // Clearing must therefore keep the memory.
    const LegacyParticle* block = emitter->GetParticles().data();
    int emitted = 0;
    // 625 frames × 0.016 s = 10 s, so about 500 particles are due. The tolerance of 0.2 per second
    // allows an error of two particles over the whole run; dropping the remainder each frame would
    // give none at all.
    for (int frame = 0; frame < 625; ++frame)
    {
        emitter->EmitForFrame(0.016f);
        emitted += emitter->GetParticleCount();
        emitter->ClearParticles();
    }
    EXPECT_NEAR(emitted / 10.0, 50.0, 0.2);
    EXPECT_EQ(emitter->GetParticles().capacity(), 150u);
    EXPECT_EQ(emitter->GetParticles().data(), block);
}

TEST_F(LegacyParticlesTest, LimitsHoldForBurstsAssignmentsAndWildSettings)
{
    EllipsoidParticleEmitter* emitter = MakeEllipsoid();
    emitter->SetOneShot(true);
    // Above the limit of 16250, so the burst has to be cut to it.
    emitter->SetMinEmission(20000.0f);
    emitter->SetMaxEmission(20000.0f);
    emitter->Update(0.02f);
    EXPECT_EQ(emitter->GetParticleCount(), kMaxParticlesPerEmitter);
    emitter->Update(0.02f); // holds particles: no second burst
    EXPECT_EQ(emitter->GetParticleCount(), kMaxParticlesPerEmitter);
    const uint8_t white[4] = {255, 255, 255, 255};
    // A single scripted particle on a full emitter is dropped; the array does not grow and nothing
    // is overwritten to make room in the count.
    emitter->EmitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 1.0f, white, 0.0f, 0.0f);
    EXPECT_EQ(emitter->GetParticleCount(), kMaxParticlesPerEmitter);

    // Emission settings of 1e30 or NaN never reserve past the limit.
    for (float wild : {1e30f, std::nanf(""), -1e30f})
    {
        EllipsoidParticleEmitter* other = MakeEllipsoid();
        other->SetMaxEmission(wild);
        other->SetMaxEnergy(wild);
        // For NaN the minimums are set as well, so neither end of the range is a usable number.
        // Comparisons with NaN are false, which is how a plain clamp could let it through to the
        // reservation.
        if (std::isnan(wild))
        {
            other->SetMinEmission(wild);
            other->SetMinEnergy(wild);
        }
        for (int frame = 0; frame < 3; ++frame)
            other->Update(0.5f);
        EXPECT_LE(other->GetParticles().capacity(), size_t(kMaxParticlesPerEmitter)) << wild;
        EXPECT_LE(other->GetParticleCount(), kMaxParticlesPerEmitter) << wild;
    }

    std::vector<ScriptParticle> source(20000);
    // Every second particle is dead on arrival. Assignment first cuts the 20000 to 16250 and then
    // drops those without energy, which leaves 16250 / 2 = 8125; filtering first would have left
    // 10000.
    for (size_t i = 0; i < source.size(); ++i)
    {
        source[i] = ScriptParticle{};
        source[i].energy = (i % 2 == 0) ? 2.0f : 0.0f;
        // Smaller than the energy of 2, so the stored startEnergy must be raised to 2, as checked
        // below. A particle may not have more life left than it was assigned at birth.
        source[i].startEnergy = 1.0f;
        source[i].rotation = 180.0f;
        // The channels cover both clamps and the rounding: 2 becomes 255, −1 becomes 0, and 0.5 ×
        // 255 = 127.5 becomes 128.
        source[i].color[0] = 2.0f;
        source[i].color[1] = 0.5f;
        source[i].color[2] = -1.0f;
        source[i].color[3] = 1.0f;
    }
    LogCapture log;
    emitter->SetParticles(source.data(), int(source.size()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "You are assigning more than 16250 particles");
    // Of the first 16250, the odd ones had no energy.
    ASSERT_EQ(emitter->GetParticleCount(), 8125);
    const LegacyParticle& kept = emitter->GetParticles()[0];
    // Raised from 1 to the particle's energy.
    EXPECT_EQ(kept.startEnergy, 2.0f);
    EXPECT_NEAR(kept.rotation, 3.14159265f, 1e-5f);
    EXPECT_EQ(kept.color[0], 255);
    EXPECT_EQ(kept.color[1], 128);
    EXPECT_EQ(kept.color[2], 0);

    // Read back: degrees and colour floats again.
    ScriptParticle back{};
    emitter->ReadParticles(&back, 0, 1);
    EXPECT_NEAR(back.rotation, 180.0f, 1e-3f);
    // The byte is what survives, so 0.5 comes back as 128 / 255, about 0.502.
    EXPECT_NEAR(back.color[1], 128.0f / 255.0f, 1e-6f);

    // Out of range reads log and write nothing.
    for (auto range : {std::pair{-1, 1}, std::pair{8125, 1}, std::pair{0, 8126}})
    {
        // A fresh capture per range, so each must log exactly one line. With 8125 particles held,
        // the ranges are a negative start, a start one past the last particle, and a count one too
        // long from the beginning.
        LogCapture bad;
        ScriptParticle untouched{};
        // A marker value: if it is still 42 afterwards, the refused read wrote nothing to the
        // caller's memory.
        untouched.size = 42.0f;
        emitter->ReadParticles(&untouched, range.first, range.second);
        ASSERT_EQ(bad.Entries().size(), 1u);
        EXPECT_EQ(bad.Entries()[0].text, "Reading out of bounds particles");
        EXPECT_EQ(untouched.size, 42.0f);
    }
    // A null assignment removes every particle.
    emitter->SetParticles(nullptr, 0);
    EXPECT_EQ(emitter->GetParticleCount(), 0);
}

TEST_F(LegacyParticlesTest, EllipsoidShellRangeAndScriptedEmission)
{
    EllipsoidParticleEmitter* emitter = MakeEllipsoid();
    emitter->m_Ellipsoid = Vector3f(2.0f, 1.0f, 3.0f);
    // A minimum range of 1 leaves only the surface of the ellipsoid; the 0 used further down opens
    // the whole volume.
    emitter->m_MinEmitterRange = 1.0f;
    emitter->SetUseWorldSpace(false);
    emitter->Emit(200, 1.0f);
    ASSERT_EQ(emitter->GetParticleCount(), 200);
    for (const LegacyParticle& p : emitter->GetParticles())
    {
        // Dividing by the radii maps the ellipsoid onto the unit sphere, so a point on its surface
        // has length 1. This relies on local space, where positions are measured from the emitter.
        const Vector3f q(p.position.x / 2.0f, p.position.y / 1.0f, p.position.z / 3.0f);
        EXPECT_NEAR(Magnitude(q), 1.0f, 1e-4f);
        // Holds right after Emit, before any update has aged the particle.
        EXPECT_GT(p.energy, p.startEnergy);
        EXPECT_EQ(p.color[3], 255);
    }
    EXPECT_FALSE(emitter->GetPrivateInfo().BoundsEmpty());

    // Range 0 fills the volume: some particles lie well inside.
    emitter->ClearParticles();
    emitter->m_MinEmitterRange = 0.0f;
    emitter->Emit(200, 1.0f);
    // If the points were spread evenly by volume, 0.8³ = 0.512 of them, about 102 of 200, would
    // lie within this radius. Requiring more than 50 leaves ample room for chance, while a shell
    // would give none.
    int inside = 0;
    for (const LegacyParticle& p : emitter->GetParticles())
        inside += Magnitude(Vector3f(p.position.x / 2.0f, p.position.y, p.position.z / 3.0f)) < 0.8f;
    EXPECT_GT(inside, 50);

    // The setters that clamp, and one that does not.
    emitter->SetMinEnergy(-1.0f);
    EXPECT_EQ(emitter->GetMinEnergy(), 0.0f);
    emitter->SetMaxSize(-2.0f);
    EXPECT_EQ(emitter->GetMaxSize(), 0.0f);
    emitter->SetEmitterVelocityScale(-1.0f);
    EXPECT_EQ(emitter->GetEmitterVelocityScale(), -1.0f);
}

TEST_F(LegacyParticlesTest, SimulateZeroBurstsOneShotsButEmitsNoRateAndEmitZeroResetsThePosition)
{
    EllipsoidParticleEmitter* continuous = MakeEllipsoid();
    // The rate gives 50 × 0 = 0 particles for an empty time step.
    continuous->Update(0.0f);
    EXPECT_EQ(continuous->GetParticleCount(), 0);

    EllipsoidParticleEmitter* burst = MakeEllipsoid();
    burst->SetOneShot(true);
    // A burst does not depend on the length of the step, so the same zero delta releases all 50.
    burst->Update(0.0f);
    EXPECT_EQ(burst->GetParticleCount(), 50);

    // Emit(0) after a move still takes the new position (the scripted call resets first).
    Transform* transform = TransformOf(*burst);
    transform->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    burst->ResetEmitterPosition();
    // The stored position is the base from which the next world-space emission measures the
    // emitter's motion, so even a call that emits nothing has to refresh it.
    burst->Emit(0, 0.0f);
    EXPECT_EQ(burst->GetEmitterPosition().x, 5.0f);
}

// One mesh set-up with its expected outcome. normals also decides the expected velocity: without
// them the normal speed adds nothing.
struct MeshCase
{
    const char* name;
    bool normals;
    GfxPrimitiveType topology;
    std::vector<uint16_t> indices;
    bool interpolate;
    bool onMesh; // false: the mesh refuses the indices, so the emitter falls back to its own place
};

TEST_F(LegacyParticlesTest, MeshEmitterPlacesParticlesOnTheMeshAndFallsBackSafely)
{
    // A strip forms a triangle from every three neighbouring indices. {0, 0, 1, 1, 1} yields
    // (0,0,1), (0,1,1) and (1,1,1), each with a repeated index, so particles must land on the mesh
    // without a proper triangle to pick. {0, 0, 1, 2} yields one good triangle, (0,1,2), after a
    // degenerate one.
    const MeshCase cases[] = {
        {"triangles with normals", true, kPrimitiveTriangles, {0, 1, 2}, true, true},
        {"vertices without normals", false, kPrimitiveTriangles, {0, 1, 2}, false, true},
        {"short triangle list", true, kPrimitiveTriangles, {0, 1}, true, false},
        {"strip without a proper triangle", true, kPrimitiveTriangleStrip, {0, 0, 1, 1, 1}, true, true},
        {"strip with one proper triangle", true, kPrimitiveTriangleStrip, {0, 0, 1, 2}, true, true},
    };
    for (const MeshCase& c : cases)
    {
        MeshParticleEmitter* emitter = MakeMeshEmitter();
        emitter->m_Mesh = MakeMesh(c.normals, c.topology, c.indices);
        emitter->m_InterpolateTriangles = c.interpolate;
        // Equal limits fix the speed along the normal at exactly 2, which with normals of (0, 1,
        // 0) shows up as velocity.y.
        emitter->m_MinNormalVelocity = emitter->m_MaxNormalVelocity = 2.0f;
        emitter->SetUseWorldSpace(false);
        emitter->Emit(64, 1.0f);
        ASSERT_EQ(emitter->GetParticleCount(), 64) << c.name;
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            if (!c.onMesh)
            {
                // In local space the emitter's own place is the origin. The mesh has normals in
                // this case, so a zero velocity.y shows that nothing was read from them.
                EXPECT_EQ(Magnitude(p.position), 0.0f) << c.name;
                EXPECT_EQ(p.velocity.y, 0.0f) << c.name;
                continue;
            }
            // The vertices lie at x = 1, 2 and 3, so interpolated points stay between 1 and 3 too.
            // A particle left at the emitter would have x = 0 and fail here.
            EXPECT_GE(p.position.x, 1.0f - 1e-5f) << c.name;
            EXPECT_LE(p.position.x, 3.0f + 1e-5f) << c.name;
            EXPECT_NEAR(p.velocity.y, c.normals ? 2.0f : 0.0f, 1e-5f) << c.name;
        }
    }
    // No mesh: every particle at the emitter.
    MeshParticleEmitter* bare = MakeMeshEmitter();
    bare->SetUseWorldSpace(false);
    bare->Emit(8, 1.0f);
    for (const LegacyParticle& p : bare->GetParticles())
        EXPECT_EQ(Magnitude(p.position), 0.0f);

    // Systematic emission walks the vertices in order.
    MeshParticleEmitter* walk = MakeMeshEmitter();
    walk->m_Mesh = MakeMesh(false, kPrimitiveTriangles, {0, 1, 2});
    walk->m_Systematic = true;
    walk->SetUseWorldSpace(false);
    // One more than the three vertices, so the fourth particle shows the walk wrapping round to
    // the first.
    walk->Emit(4, 1.0f);
    const float xs[4] = {1.0f, 2.0f, 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(walk->GetParticles()[size_t(i)].position.x, xs[i]);
}

TEST_F(LegacyParticlesTest, TheFirstParticlesAfterASceneLoadRepeat)
{
    // The event comes first and the emitter second, so the positions depend on the generator's
    // state just after the load.
    auto firstPositions = [&] {
        GetEngineEventCallbacks().afterLoadedMessageSent.Invoke();
        EllipsoidParticleEmitter* emitter = MakeEllipsoid();
        emitter->SetUseWorldSpace(false);
        emitter->Emit(5, 1.0f);
        std::vector<float> xs;
        for (const LegacyParticle& p : emitter->GetParticles())
            xs.push_back(p.position.x);
        return xs;
    };
    const std::vector<float> first = firstPositions();
    // An extra draw on top of those already used puts the generator out of step, so the two runs
    // can match only if the event seeds it again.
    EllipsoidParticleEmitter::GetRandom().Get();
    EXPECT_EQ(firstPositions(), first);
}

TEST_F(LegacyParticlesTest, StoredFormRoundTrips)
{
    EllipsoidParticleEmitter* written = MakeEllipsoid();
    written->SetEmitterVelocityScale(2.0f);
    written->m_Ellipsoid = Vector3f(4.0f, 5.0f, 6.0f);
    written->SetOneShot(true);
    // The form is read into a different emitter, so the values checked can only have come through
    // the stored data.
    const ParticleStoredForm form = WriteParticleObject(*written);
    EllipsoidParticleEmitter* read = MakeEllipsoid();
    SafeReadParticleForm(form, *read);
    EXPECT_EQ(read->GetEmitterVelocityScale(), 2.0f);
    EXPECT_EQ(read->m_Ellipsoid.z, 6.0f);
    EXPECT_TRUE(read->GetOneShot());

    // The first stored version kept the emitter velocity scale 40 times larger.
    VersionOneEmitterLayout first;
    // Written under the emitter's class name but with the old fields and version 1, which the
    // layout sets itself; that version is what calls for the conversion on reading.
    const ParticleStoredForm old = WriteParticleLayout(first, "EllipsoidParticleEmitter");
    EllipsoidParticleEmitter* upgraded = MakeEllipsoid();
    SafeReadParticleForm(old, *upgraded);
    EXPECT_FLOAT_EQ(upgraded->GetEmitterVelocityScale(), 2.0f / 40.0f);
    // Shows that the other fields pass through unscaled.
    EXPECT_EQ(upgraded->GetWorldVelocity().y, 1.0f);
}

TEST_F(LegacyParticlesTest, WorldSpaceParticlesTakeTheEmitterMotionAndLocalOnesTheRotatedWorldVelocity)
{
    EllipsoidParticleEmitter* moving = MakeEllipsoid();
    // With no extent, each particle starts at the emitter's centre and the velocities below follow
    // from the settings alone.
    moving->m_Ellipsoid = Vector3f(0.0f, 0.0f, 0.0f);
    moving->SetEmitterVelocityScale(0.5f);
    moving->SetWorldVelocity(Vector3f(0.0f, 3.0f, 0.0f));
    moving->Emit(1, 1.0f); // the first emission resets the position
    // Removes the particle of the first emission, so that index 0 below is the one emitted after
    // the move.
    moving->ClearParticles();
    TransformOf(*moving)->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    moving->Emit(1, 2.0f);
    ASSERT_EQ(moving->GetParticleCount(), 1);
    // (4 − 0) × invDeltaTime 2 × scale 0.5 along x, plus the world velocity.
    EXPECT_NEAR(moving->GetParticles()[0].velocity.x, 4.0f, 1e-5f);
    EXPECT_NEAR(moving->GetParticles()[0].velocity.y, 3.0f, 1e-5f);

    EllipsoidParticleEmitter* local = MakeEllipsoid();
    local->m_Ellipsoid = Vector3f(0.0f, 0.0f, 0.0f);
    local->SetUseWorldSpace(false);
    local->SetWorldVelocity(Vector3f(0.0f, 0.0f, 1.0f));
    const Quaternionf quarter(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    // The turn carries the emitter's x axis onto world −z, so the world velocity (0, 0, 1) reads
    // as (−1, 0, 0) in its axes. Turning the wrong way would give +1.
    TransformOf(*local)->SetRotation(quarter);
    local->Emit(1, 1.0f);
    // World +z seen from axes turned a quarter about y is local −x.
    EXPECT_NEAR(local->GetParticles()[0].velocity.x, -1.0f, 1e-5f);
    EXPECT_NEAR(local->GetParticles()[0].velocity.z, 0.0f, 1e-5f);
}

TEST_F(LegacyParticlesTest, MeshEmitterTakesTheMeshOfItsFilterWhenTheFilterChanges)
{
    MeshParticleEmitter* emitter = MakeMeshEmitter();
    Mesh* mesh = MakeMesh(true, kPrimitiveTriangles, {0, 1, 2});
    AddComponentsByName(emitter->GetGameObject(), "MeshFilter", nullptr);
    auto* filter = static_cast<MeshFilter*>(emitter->GetGameObject().QueryComponentByType(*TypeOf<MeshFilter>()));
    ASSERT_NE(filter, nullptr);
    // The emitter's m_Mesh is never assigned here: setting the mesh on the filter has to reach the
    // emitter on the same game object. Instance IDs are compared because the filter is given an
    // ID, not a pointer.
    filter->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(emitter->m_Mesh.GetInstanceID(), mesh->GetInstanceID());
}
} // namespace
