// A ParticleSystem as a scene or bundle file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree (native or byte-swapped data), then what a load
// runs next: the checks, the procedural test, the particle estimate, a Play and the live-list
// reservation. The first byte picks the reader (its low two bits: 0 native stream, 1 swapped
// stream, 2 a tree blob and data, 3 the same with swapped data). A read may clamp and log; it
// never leaves a duration or speed outside its range nor reserves beyond the 50016-particle cap.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemLayoutsTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/ParticleSystem/ShapeModule.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void WriteLayoutSeed(const std::string& folder, const std::string& name, OldestParticleSystemLayout& layout)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(kSkipOwnerReferences);
    writer.SetupWrite(sink);
    TransferObjectRoot(writer, layout, "ParticleSystem");
    writer.CompleteWriting();
    TypeTree tree;
    TypeTreeTransfer generate(tree, kSkipOwnerReferences);
    TransferObjectRoot(generate, layout, "ParticleSystem");
    ByteBuilder safe;
    safe.U8(2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}

// A sub-emitter kind no writer stores, so the one entry's place in the stream can be found.
constexpr int32_t kSubEmitterCountMarker = 0x5EB5EB5;

// The stream and tree seeds of system, whose one sub-emitter entry has the marker kind, with the
// list's element count replaced by count. The element is the emitter reference (file id 4 bytes,
// path id 8), the kind, the properties; the count comes just before it.
void WriteSubEmitterCountSeeds(const std::string& folder, const std::string& name, ParticleSystem& system,
                               int32_t count)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    system.VirtualTransfer(writer);
    writer.CompleteWriting();
    size_t at = 0;
    for (; at + 4 <= bytes.size(); ++at)
    {
        int32_t word;
        std::memcpy(&word, bytes.data() + at, 4);
        if (word == kSubEmitterCountMarker)
            break;
    }
    if (at + 4 > bytes.size() || at < 16)
    {
        std::fprintf(stderr, "The sub-emitter count seed found no marked entry\n");
        return;
    }
    std::memcpy(bytes.data() + at - 16, &count, 4);
    std::vector<uint8_t> stream{0};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &system, static_cast<int>(sizeof(ParticleSystem)));
    system.VirtualTransfer(generate);
    WriteSeedFile(folder, name + "-tree", FuzzTreeSeed(tree, bytes));
}

ParticleSystem* MakeFuzzedSystem(GameObject*& owner)
{
    owner = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    return static_cast<ParticleSystem*>(AddComponentByName(*owner, "ParticleSystem", nullptr));
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    GameObject* owner = nullptr;
    ParticleSystem* system = MakeFuzzedSystem(owner);
    WriteObjectFuzzSeeds(folder, "default", *system, sizeof(ParticleSystem));
    // The main settings and the initial, emission and shape modules away from their defaults, by
    // their serialized names (state 0: a constant curve, a single colour).
    const char* const kEveryField = R"({"lengthInSec": 2.5, "speed": 3, "looping": false, "prewarm": true,
        "playOnAwake": false, "autoRandomSeed": false, "randomSeed": 1234,
        "startDelay": {"minMaxState": 0, "scalar": 0.75}, "moveWithTransform": 1, "scalingMode": 0,
        "InitialModule": {"startLifetime": {"minMaxState": 0, "scalar": 2}, "startSpeed": {"minMaxState": 0, "scalar": 4},
                          "startSize": {"minMaxState": 0, "scalar": 0.25}, "startRotation": {"minMaxState": 0, "scalar": 1},
                          "gravityModifier": {"minMaxState": 0, "scalar": 0.5},
                          "startColor": {"minMaxState": 0, "maxColor": [1, 0.5, 0.25, 0.75]}, "maxNumParticles": 70000},
        "EmissionModule": {"rateOverTime": {"minMaxState": 0, "scalar": 20}, "rateOverDistance": {"minMaxState": 0, "scalar": 3},
                           "cnt0": 5, "cnt1": 5, "cnt2": 5, "cnt3": 5, "cntmax0": 9, "cntmax1": 9, "cntmax2": 9, "cntmax3": 9,
                           "time0": 0.5, "time1": 0.5, "time2": 0.5, "time3": 0.5, "m_BurstCount": 2},
        "ShapeModule": {"type": 8, "radius": 2, "angle": 40, "randomDirectionAmount": 1}})";
    core::string error;
    if (!ReadObjectDescriptionText(*system, kEveryField, error))
        std::fprintf(stderr, "The particle system seed's text does not read: %s\n", error.c_str());
    WriteObjectFuzzSeeds(folder, "everyfield", *system, sizeof(ParticleSystem));
    // Out of range as stored: burst counts past both ends, a NaN radius (which no text holds),
    // shape types past both ends.
    struct OutOfRange
    {
        const char* name;
        int32_t burstCount;
        float radius;
        int32_t shapeType;
    };
    for (const OutOfRange& c : {OutOfRange{"bursts7-type20", 7, 1.0f, 20}, OutOfRange{"bursts-3-type-1", -3, 1.0f, -1},
                                OutOfRange{"nanradius", 1, std::nanf(""), 0}})
    {
        if (!ReadObjectDescriptionText(
                *system, Format(R"({"EmissionModule": {"m_BurstCount": %d}, "ShapeModule": {"type": %d}})", c.burstCount, c.shapeType),
                error))
            std::fprintf(stderr, "The particle system seed's text does not read: %s\n", error.c_str());
        system->GetShapeModule().radius = c.radius;
        WriteObjectFuzzSeeds(folder, c.name, *system, sizeof(ParticleSystem));
    }
    // The velocity modules out of range as stored: inherit modes past both ends, a limit below 0,
    // dampen past both ends, and NaN scalars (which no text holds) in all three modules.
    struct VelocityOutOfRange
    {
        const char* name;
        int32_t inheritMode;
        float magnitude;
        float dampen;
        bool nanScalars;
    };
    for (const VelocityOutOfRange& c :
         {VelocityOutOfRange{"inheritmode7-dampen3", 7, 1.0f, 3.0f, false},
          VelocityOutOfRange{"inheritmode-1-dampen-1", -1, 1.0f, -1.0f, false},
          VelocityOutOfRange{"magnitude-2", 0, -2.0f, 1.0f, false},
          VelocityOutOfRange{"velocity-nan-scalars", 1, 1.0f, 0.5f, true}})
    {
        // The text read runs the checks: the values out of range are set after it.
        if (!ReadObjectDescriptionText(*system, R"({"moveWithTransform": 1,
                "VelocityModule": {"enabled": true, "x": {"minMaxState": 1, "scalar": 2}, "inWorldSpace": true},
                "InheritVelocityModule": {"enabled": true, "m_Curve": {"minMaxState": 1, "scalar": 0.5}},
                "ClampVelocityModule": {"enabled": true}})",
                                       error))
            std::fprintf(stderr, "The particle system seed's text does not read: %s\n", error.c_str());
        system->GetInheritVelocityModule().SetMode(c.inheritMode);
        system->GetClampVelocityModule().magnitude.SetScalar(c.magnitude);
        system->GetClampVelocityModule().dampen = c.dampen;
        if (c.nanScalars)
        {
            system->GetVelocityModule().y.SetScalar(std::nanf(""));
            system->GetInheritVelocityModule().GetCurve().SetScalar(std::nanf(""));
            system->GetClampVelocityModule().x.SetScalar(std::nanf(""));
            system->GetClampVelocityModule().magnitude.SetScalar(std::nanf(""));
            system->GetClampVelocityModule().dampen = std::nanf("");
        }
        WriteObjectFuzzSeeds(folder, c.name, *system, sizeof(ParticleSystem));
    }
    // The force modules: NaN and huge force scalars, a per-step random force, a negative
    // multiplier of the wind zones.
    ForceModule& force = system->GetForceModule();
    force.SetEnabled(true);
    force.randomizePerFrame = true;
    force.x.SetScalar(std::nanf(""));
    force.y.SetScalar(3e38f);
    OptimizedPolynomialCurve ramp; // SetScalar rebuilds the curve's own form below
    SetCurveToLinearRamp(force.z.GetMaxCurve(), ramp);
    force.z.SetMode(kMinMaxCurve);
    force.z.SetScalar(-1e30f);
    system->GetExternalForcesModule().SetEnabled(true);
    system->GetExternalForcesModule().multiplier = -3.0f;
    WriteObjectFuzzSeeds(folder, "force-nan-huge-multiplier-negative", *system, sizeof(ParticleSystem));
    // The collision module out of range as stored: an unknown quality, a negative shape count,
    // voxel sizes 0 and NaN, a NaN radius scale and curve scalars outside their ranges.
    struct CollisionOutOfRange
    {
        const char* name;
        int32_t type, quality, maxShapes;
        float voxelSize, radiusScale, bounce;
    };
    for (const CollisionOutOfRange& c :
         {CollisionOutOfRange{"collision-quality9-shapes-1-voxel0", 1, 9, -1, 0.0f, 1.0f, 5.0f},
          CollisionOutOfRange{"collision-voxel-nan-radius-nan", 1, 1, 256, std::nanf(""), std::nanf(""), -1.0f},
          CollisionOutOfRange{"collision-planes-kill-speeds", 0, -3, 0, -2.0f, -4.0f, std::nanf("")}})
    {
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.type = c.type;
        collision.quality = c.quality;
        collision.maxCollisionShapes = c.maxShapes;
        collision.voxelSize = c.voxelSize;
        collision.radiusScale = c.radiusScale;
        collision.m_Bounce.SetScalar(c.bounce);
        collision.maxKillSpeed = -5.0f;
        collision.minKillSpeed = 3.0f;
        collision.collisionMessages = true;
        WriteObjectFuzzSeeds(folder, c.name, *system, sizeof(ParticleSystem));
    }
    // The trigger module out of range as stored: actions past both ends, radius scales NaN and 0.
    struct TriggerOutOfRange
    {
        const char* name;
        int32_t action;
        float radiusScale;
    };
    for (const TriggerOutOfRange& c : {TriggerOutOfRange{"trigger-actions7-radius-nan", 7, std::nanf("")},
                                       TriggerOutOfRange{"trigger-actions-1-radius0", -1, 0.0f}})
    {
        TriggerModule& trigger = system->GetTriggerModule();
        trigger.SetEnabled(true);
        trigger.inside = trigger.outside = trigger.enter = trigger.exit = c.action;
        trigger.radiusScale = c.radiusScale;
        WriteObjectFuzzSeeds(folder, c.name, *system, sizeof(ParticleSystem));
    }
    // The sub-emitter list as stored: a kind past the three and every property bit, beside a
    // death entry and an entry naming no system.
    {
        SubModule& sub = system->GetSubModule();
        sub.SetEnabled(true);
        sub.subEmitters.clear();
        sub.subEmitters.push_back({PPtr<ParticleSystem>::FromInstanceID(system->GetInstanceID()), 7, -1});
        sub.subEmitters.push_back({PPtr<ParticleSystem>::FromInstanceID(system->GetInstanceID()), kSubEmitterDeath, 2});
        sub.subEmitters.push_back({PPtr<ParticleSystem>(), kSubEmitterCollision, 0});
        WriteObjectFuzzSeeds(folder, "sub-type7-properties-1", *system, sizeof(ParticleSystem));
        // One entry whose stored element count says 2^31 - 1: the bytes hold one.
        sub.subEmitters.clear();
        sub.subEmitters.push_back({PPtr<ParticleSystem>(), kSubEmitterCountMarker, 0});
        WriteSubEmitterCountSeeds(folder, "sub-count-2pow31-1", *system, 0x7FFFFFFF);
        sub.subEmitters.clear();
        sub.Reset();
    }
    // The render-time modules out of range as stored: no tiles and negative tiles, a row past the
    // sheet, NaN cycles, gradients of an unknown mode, speed ranges reversed or not a number.
    struct RenderOutOfRange
    {
        const char* name;
        int32_t tilesX, tilesY, rowIndex;
        float cycles;
        int16_t gradientMode;
        Vector2f range;
    };
    for (const RenderOutOfRange& c :
         {RenderOutOfRange{"sheet-tiles0-row9-range5to2", 0, 0, 9, 2.7f, 1, Vector2f(5.0f, 2.0f)},
          RenderOutOfRange{"sheet-tiles-4-nancycles-mode9", -4, -4, 9, std::nanf(""), 9, Vector2f(0.0f, 1.0f)},
          RenderOutOfRange{"sheet-row9-range-nan", 3, 4, 9, 1.0f, 3, Vector2f(std::nanf(""), 1.0f)}})
    {
        UVModule& sheet = system->GetUVModule();
        sheet.SetEnabled(true);
        sheet.tilesX = c.tilesX;
        sheet.tilesY = c.tilesY;
        sheet.rowIndex = c.rowIndex;
        sheet.cycles = c.cycles;
        sheet.animationType = 1;
        sheet.randomRow = c.tilesX > 0;
        for (MinMaxGradient* g : {&system->GetColorModule().gradient, &system->GetColorBySpeedModule().gradient})
            g->minMaxState = c.gradientMode;
        system->GetColorModule().SetEnabled(true);
        system->GetColorBySpeedModule().SetEnabled(true);
        system->GetColorBySpeedModule().range = c.range;
        system->GetSizeBySpeedModule().SetEnabled(true);
        system->GetSizeBySpeedModule().range = c.range;
        system->GetSizeModule().SetEnabled(true);
        system->GetSizeModule().separateAxes = true;
        WriteObjectFuzzSeeds(folder, c.name, *system, sizeof(ParticleSystem));
    }
    // The mesh kinds with references that name no mesh (or another kind of object), a material
    // index below 0 and a placement mode past the end.
    for (int32_t type : {int32_t(kShapeMesh), int32_t(kShapeMeshRenderer), int32_t(kShapeSkinnedMeshRenderer)})
    {
        ShapeModule& meshShape = system->GetShapeModule();
        meshShape.type = type;
        meshShape.placementMode = 7;
        meshShape.mesh.SetInstanceID(owner->GetInstanceID());
        meshShape.meshRenderer.SetInstanceID(2);
        meshShape.skinnedMeshRenderer.SetInstanceID(-4);
        meshShape.useMeshMaterialIndex = true;
        meshShape.meshMaterialIndex = -5;
        meshShape.meshNormalOffset = std::nanf("");
        WriteObjectFuzzSeeds(folder, "meshshape-type" + std::to_string(type), *system, sizeof(ParticleSystem));
    }
    // The rotation modules: separate axes, a reversed speed range and one that is not a number.
    for (const Vector2f& range : {Vector2f(2.0f, 1.0f), Vector2f(1.0f, std::nanf(""))})
    {
        system->GetRotationModule().SetEnabled(true);
        system->GetRotationModule().separateAxes = true;
        system->GetRotationBySpeedModule().SetEnabled(true);
        system->GetRotationBySpeedModule().separateAxes = true;
        system->GetRotationBySpeedModule().range = range;
        WriteObjectFuzzSeeds(folder, range.y == 1.0f ? "rotation-range2to1" : "rotation-range-nan", *system,
                             sizeof(ParticleSystem));
    }
    // The noise module: qualities, octaves and frequencies past the clamps, remaps of 0 and 9 keys.
    {
        NoiseModule& noise = system->GetNoiseModule();
        noise.SetEnabled(true);
        noise.remapEnabled = true;
        const struct
        {
            const char* name;
            int32_t quality, octaves;
            float frequency;
            int remapKeys;
        } noiseSeeds[] = {{"noise-quality7", 7, 0, 0.0f, 0}, {"noise-quality-1", -1, 9, std::nanf(""), 9}};
        for (const auto& seed : noiseSeeds)
        {
            noise.quality = seed.quality;
            noise.octaves = seed.octaves;
            noise.frequency = seed.frequency;
            noise.separateAxes = seed.remapKeys != 0;
            std::vector<Keyframe> keys;
            for (int k = 0; k < seed.remapKeys; ++k)
                keys.emplace_back(float(k) / 8.0f, float(k % 3) - 1.0f);
            noise.remapY.GetMaxCurve().Assign(keys.data(), keys.data() + keys.size());
            noise.remapY.RebuildOptimized();
            WriteObjectFuzzSeeds(folder, seed.name, *system, sizeof(ParticleSystem));
        }
    }
    // The trail and lights modules: ratios not a number and 2, a negative vertex distance and
    // light count, a trail lifetime scalar of 5, and a template light that names no object.
    {
        const struct
        {
            const char* name;
            float ratio;
        } lightSeeds[] = {{"trails-lights-ratio-nan", std::nanf("")}, {"trails-lights-ratio2", 2.0f}};
        TrailModule& trails = system->GetTrailModule();
        LightsModule& lights = system->GetLightsModule();
        trails.SetEnabled(true);
        lights.SetEnabled(true);
        for (const auto& seed : lightSeeds)
        {
            trails.ratio = lights.ratio = seed.ratio;
            trails.minVertexDistance = -1.0f;
            trails.lifetime.SetScalar(5.0f);
            trails.dieWithParticles = false;
            lights.maxLights = -1;
            lights.randomDistribution = seed.ratio == 2.0f;
            lights.light = PPtr<Light>::FromInstanceID(987654321);
            WriteObjectFuzzSeeds(folder, seed.name, *system, sizeof(ParticleSystem));
        }
        trails.Reset();
        lights.Reset();
        lights.light = PPtr<Light>();
    }
    DestroyObjectChecked(owner, false);
    OldestParticleSystemLayout oldest;
    WriteLayoutSeed(folder, "version1", oldest);
    oldest.inheritVelocity = -1.0f;
    oldest.lengthInSec = 0.0f;
    WriteLayoutSeed(folder, "version1-clamped", oldest);
    // Old emission (version 2 with "m_Type" and "rate", version 1 without maximum counts) and an
    // old shape with its "randomDirection" switch.
    oldest.withOldModules = true;
    WriteLayoutSeed(folder, "oldmodules-emission2", oldest);
    oldest.emission.version = 1;
    oldest.emission.type = 0;
    oldest.emission.burstCount = 7;
    WriteLayoutSeed(folder, "oldmodules-emission1", oldest);
    // Older collision modules: version-1 floats, version-2 world 3D (its radius scale replaced),
    // and a mask of 16 layers with layer 5 (widened on read).
    oldest.withOldModules = false;
    oldest.withOldCollision = true;
    oldest.collision.bounce = 7.0f;
    WriteLayoutSeed(folder, "collision-version1-floats", oldest);
    oldest.collision.version = 2;
    oldest.collision.type = 1;
    oldest.collision.radiusScale = std::nanf("");
    WriteLayoutSeed(folder, "collision-version2-world3d", oldest);
    oldest.collision.type = 0;
    oldest.collision.radiusScale = 1.0f;
    oldest.collision.collidesWith.version = 1;
    oldest.collision.collidesWith.bits = 0x21u;
    WriteLayoutSeed(folder, "collision-mask16", oldest);
    // A version-1 sub-emitter module: the six references, two of them set.
    oldest.withOldCollision = false;
    oldest.withOldSubModule = true;
    oldest.subModule.ids[0] = 2;
    oldest.subModule.ids[4] = 4;
    WriteLayoutSeed(folder, "sub-version1-six-references", oldest);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    GameObject* owner = nullptr;
    ParticleSystem* system = MakeFuzzedSystem(owner);
    if (system == nullptr)
    {
        DestroyObjectChecked(owner, false);
        return 0;
    }
    system->RemoveFromManager();
    FuzzReadObjectEitherOrder(*system, data[0] & 3, data + 1, data + size);
    const ParticleSystemMainSettings& main = system->GetMainSettings();
    if (!(main.lengthInSec >= 0.1f && main.lengthInSec <= 100000.0f) || !(main.speed >= 0.0f && main.speed <= 100.0f))
        __builtin_trap();
    const EmissionModule& emission = system->GetEmissionModule();
    const ShapeModule& shape = system->GetShapeModule();
    if (emission.burstCount < 0 || emission.burstCount > EmissionModule::kMaxBursts || shape.type < 0 ||
        shape.type > kShapeBoxEdges || !(shape.radius >= 0.01f))
        __builtin_trap();
    // The velocity modules' checks: a mode the birth stream exists for, finite bounded factors
    // and limits, a dampen within [0, 1].
    const InheritVelocityModule& inherit = system->GetInheritVelocityModule();
    const ClampVelocityModule& clamp = system->GetClampVelocityModule();
    const float inheritScalar = inherit.GetCurve().GetScalar();
    if ((inherit.GetMode() != kInheritVelocityInitial && inherit.GetMode() != kInheritVelocityCurrent) ||
        !(inheritScalar >= -100000.0f && inheritScalar <= 100000.0f) || !(clamp.dampen >= 0.0f && clamp.dampen <= 1.0f))
        __builtin_trap();
    for (const MinMaxCurve* limit : {&clamp.x, &clamp.y, &clamp.z, &clamp.magnitude})
        if (!(limit->GetScalar() >= 0.0f))
            __builtin_trap();
    // The collision module's checks: curve scalars in range, kill speeds ordered, a radius scale
    // and a shape count that can size nothing negative.
    const CollisionModule& collision = system->GetCollisionModule();
    if (!(collision.m_Dampen.GetScalar() >= 0.0f && collision.m_Dampen.GetScalar() <= 1.0f) ||
        !(collision.m_Bounce.GetScalar() >= 0.0f && collision.m_Bounce.GetScalar() <= 2.0f) ||
        !(collision.m_EnergyLossOnCollision.GetScalar() >= 0.0f && collision.m_EnergyLossOnCollision.GetScalar() <= 1.0f) ||
        !(collision.maxKillSpeed >= 0.0f) || collision.minKillSpeed > collision.maxKillSpeed ||
        !(collision.radiusScale >= 0.01f) || collision.maxCollisionShapes < 0 || collision.quality < 0 ||
        collision.quality > 2)
        __builtin_trap();
    // The trigger module's checks: known actions only and a radius scale of at least 0.01.
    const TriggerModule& trigger = system->GetTriggerModule();
    for (int32_t action : {trigger.inside, trigger.outside, trigger.enter, trigger.exit})
        if (action < kTriggerIgnore || action > kTriggerCallback)
            __builtin_trap();
    if (!(trigger.radiusScale >= 0.01f))
        __builtin_trap();
    // The render-time modules' checks: a sheet of at least one tile, its row inside it, whole
    // cycles of at least 1, the flips and scalars in range, speed ranges with their lower end below.
    const UVModule& sheet = system->GetUVModule();
    if (sheet.tilesX < 1 || sheet.tilesY < 1 || sheet.rowIndex < 0 || sheet.rowIndex >= sheet.tilesY ||
        sheet.animationType < 0 || sheet.animationType > 1 || !(sheet.cycles >= 1.0f) ||
        sheet.cycles != std::trunc(sheet.cycles) || !(sheet.flipU >= 0.0f && sheet.flipU <= 1.0f) ||
        !(sheet.flipV >= 0.0f && sheet.flipV <= 1.0f) || !(sheet.frameOverTime.GetScalar() >= 0.0f) ||
        sheet.frameOverTime.GetScalar() > 0.9999f || !(sheet.startFrame.GetScalar() >= 0.0f) ||
        sheet.startFrame.GetScalar() > 0.9999f)
        __builtin_trap();
    for (const Vector2f& range : {system->GetColorBySpeedModule().range, system->GetSizeBySpeedModule().range})
        if (range.x > range.y - 0.001f)
            __builtin_trap();
    if (!(system->GetRotationBySpeedModule().range.y >= system->GetRotationBySpeedModule().range.x) &&
        !std::isnan(system->GetRotationBySpeedModule().range.x))
        __builtin_trap();
    const NoiseModule& noise = system->GetNoiseModule();
    if (!(noise.frequency >= 0.0001f && noise.frequency <= 100000.0f) || noise.octaves < 1 || noise.octaves > 4 ||
        !(noise.octaveMultiplier >= 0.0f && noise.octaveMultiplier <= 1.0f) ||
        !(noise.octaveScale >= 1.0f && noise.octaveScale <= 4.0f) || noise.quality < 0 || noise.quality > 2)
        __builtin_trap();
    // The trail and lights modules' checks: the ratios within [0, 1], a distance, lifetime scalar
    // and light count that size nothing negative.
    const TrailModule& trails = system->GetTrailModule();
    const LightsModule& lights = system->GetLightsModule();
    if (!(trails.ratio >= 0.0f && trails.ratio <= 1.0f) || !(trails.minVertexDistance >= 0.0f) ||
        !(trails.lifetime.GetScalar() >= 0.0f && trails.lifetime.GetScalar() <= 1.0f) ||
        !(trails.widthOverTrail.GetScalar() >= 0.0f) || !(lights.ratio >= 0.0f && lights.ratio <= 1.0f) ||
        lights.maxLights < 0 || !(lights.rangeCurve.GetScalar() >= 0.0f) ||
        !(lights.intensityCurve.GetScalar() >= 0.0f))
        __builtin_trap();
    system->ComputeIsProcedural();
    system->EstimateMaxParticleCount();
    // What a step of the birth code asks of the two modules read.
    EmissionState counting;
    uint32_t rateCount = 0;
    EmissionModule::EmitOverTime(counting, rateCount, emission, 0.0f, 0.1f, main.lengthInSec);
    ParticleSystemParticles placed;
    placed.Reserve(32);
    placed.Resize(8);
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < 32; ++i)
            placed.position[c][i] = placed.velocity[c][i] = 0.0f;
    for (size_t i = 0; i < 32; ++i)
        placed.color[i] = 0xFFFFFFFFu;
    Matrix4x4f identity;
    identity.SetIdentity();
    // The mesh kinds build their cache from the references read and hold what they resolve.
    system->GetShapeModule().UpdateMeshCache();
    system->GetShapeModule().AcquireMeshData(identity);
    system->GetShapeModule().PlaceParticles(main, system->GetState(), placed, identity, 0, false);
    system->GetShapeModule().ReleaseMeshData();
    // The pre pass of the velocity modules over the placed particles, at ages across a life.
    for (size_t i = 0; i < 32; ++i)
    {
        placed.lifetime[i] = float(i % 8) * 12.5f;
        placed.inverseStartLifetime[i] = 1.0f;
        placed.randomSeed[i] = uint32_t(i) * 2654435761u;
        for (int c = 0; c < 3; ++c)
            placed.animatedVelocity[c][i] = 0.0f;
    }
    const __m128 step = _mm_set1_ps(0.02f);
    system->GetVelocityModule().Update(main, system->GetState(), placed, 0, 8);
    inherit.Update(main, system->GetState(), placed, 0, 8);
    clamp.Update(main, system->GetState(), placed, 0, 8, step);
    if (system->GetVelocityModule().CurvesAreIntegrable())
        system->GetVelocityModule().IntegrateVelocity(main, system->GetState(), placed);
    system->GetForceModule().Update(main, system->GetState(), placed, 0, 8, step);
    system->GetExternalForcesModule().Update(main, system->GetState(), placed, 0, 8, step);
    if (system->GetForceModule().CurvesAreIntegrable())
        system->GetForceModule().IntegrateForce(main, system->GetState(), placed);
    // The rotation modules over the placed particles, with angular velocities and three axes.
    placed.SetUsesAngularVelocity();
    placed.SetUsesRotation3D();
    const __m128 direction = _mm_set1_ps(system->GetInitialModule().randomizeRotationDirection);
    system->GetRotationModule().Update(main, system->GetState(), placed, direction, 0, 8);
    system->GetRotationBySpeedModule().Update(main, system->GetState(), placed, direction, 0, 8);
    if (system->GetRotationModule().CurvesAreIntegrable())
        system->GetRotationModule().IntegrateRotation(system->GetState(), placed, direction);
    // The noise jobs over the placed particles (run at once without the job system).
    system->GetNoiseModule().Update(main, placed, 0, 8, system->GetState().time, step);
    system->GetForceModule().CalculateProceduralBounds(system->GetState().worldToLocal, 5.0f);
    // The voxel keys of the stored voxel size, and a plane step over the placed particles.
    CollisionVoxelKey(Vector3f(1e30f, -1e30f, 3.0f), Vector3f(0.0f, -1.0f, 0.0f), collision.voxelSize);
    {
        const CollisionPlane ground{Vector3f(0.0f, 1.0f, 0.0f), 0.0f, 1};
        for (size_t i = 0; i < 32; ++i)
            placed.size[0][i] = 1.0f;
        dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
        CollisionModule::CollidePlanes(placed, 0, &ground, 1, collision.radiusScale * 0.5f, hits);
        system->GetCollisionModule().ApplyCollisions(main, system->GetState(), placed, hits, 0.02f,
                                                     collision.type == 1 && collision.quality > 0);
    }
    // The render-time evaluation of the placed particles (colours, sizes, sheet values) and the
    // one-particle queries; sheet values stay finite.
    {
        for (size_t i = 0; i < 32; ++i)
            placed.color[i] = 0xFFFFFFFFu;
        alignas(16) uint32_t colors[32];
        alignas(16) float sizes[32];
        alignas(16) float frames[32];
        ParticleRenderValues out;
        out.colors = colors;
        out.sizes[0] = sizes;
        out.frames = frames;
        ParticleSystem::EvaluateRenderData(GetParticleRenderModules(*system), placed, out);
        if (sheet.GetEnabled())
            for (size_t i = 0; i < 8; ++i)
                if (!std::isfinite(frames[i]))
                    __builtin_trap();
        ParticleSystemParticle record{};
        placed.CopyToScriptParticles(&record, 1, 3);
        float current[3] = {1.0f, 1.0f, 1.0f};
        system->GetCurrentSize(record, true, current);
        (void)system->GetCurrentColor(record);
    }
    // Trail points and lights over the placed particles: the rings grow, the stored template
    // resolves or not.
    {
        placed.SetUsesTrails();
        placed.SetUsesLights();
        TrailModule& trailModule = system->GetTrailModule();
        LightsModule& lightModule = system->GetLightsModule();
        lightModule.AssignLights(placed, 0, 8);
        for (int k = 0; k < 6; ++k)
        {
            for (size_t i = 0; i < 8; ++i)
                placed.position[0][i] += 1.0f;
            trailModule.Update(main, system->GetState(), placed, 0, step);
        }
        if (placed.trails.ringLength > 8)
            __builtin_trap();
        trailModule.CountTrailVertices(placed);
        lightModule.PrepareTemplate(system->GetState());
        lightModule.Update(main, system->GetState(), placed, *system);
        LightsModule::ReleaseTemplate(system->GetState());
        if (lightModule.GetActiveLights().count > 8)
            __builtin_trap();
    }
    MinMaxAABB bounds;
    shape.CalculateBounds(bounds, Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 1.0f);
    system->Play();
    system->RemoveFromManager();
    system->AddToManager();
    if (system->GetParticles().array_capacity() > 50016)
        __builtin_trap();
    system->Stop(false);
    DestroyObjectChecked(owner, false);
    return 0;
}
