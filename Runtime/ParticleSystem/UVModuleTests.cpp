// The texture sheet module: its default ramp, cycles wrapping, a fixed and a random row (a draw of
// exactly 1.0 kept in the last row), a start frame read at time 0, one value for constant inputs,
// what stored values load as, and two geometry jobs evaluating one system's render-time modules
// at once on the job system's workers.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ParticleSystem/ColorModule.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleRenderModulesTestSupport.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadTestSupport.h"
#include "Runtime/ParticleSystem/SizeModule.h"
#include "Runtime/ParticleSystem/UVModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// n particles at ages spread over the life (0 to 100 percent), seeds spread too.
struct SheetBuffer : RenderModuleBuffer
{
    explicit SheetBuffer(size_t n) : RenderModuleBuffer(n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            SetAge(i, 100.0f * float(i) / float(n - 1));
            particles.randomSeed[i] = uint32_t(i) * 2246822519u + 3u;
        }
    }
};
} // namespace

TEST(UVModule, TheDefaultRampAndCyclesRunOverTheSheetWithoutReachingOne)
{
    SheetBuffer buffer(21);
    UVModule module;
    module.Evaluate(buffer.particles, buffer.frames.data());
    for (size_t i = 0; i < 21; ++i)
    {
        const float t = buffer.particles.lifetime[i] * 0.01f;
        EXPECT_NEAR(buffer.frames[i], 0.9999f * t, 1e-5f) << i;
        EXPECT_LT(buffer.frames[i], 1.0f);
    }
    // Two cycles wrap once in the middle of the life.
    module.cycles = 2.0f;
    module.Evaluate(buffer.particles, buffer.frames.data());
    EXPECT_NEAR(buffer.frames[5], 2.0f * 0.9999f * 0.25f, 1e-5f);
    EXPECT_GT(buffer.frames[10], 0.99f) << "t = 0.5 stops just short of the wrap";
    EXPECT_NEAR(buffer.frames[11], 2.0f * 0.9999f * 0.55f - 1.0f, 1e-5f);
    EXPECT_NEAR(buffer.frames[20], 2.0f * 0.9999f - 1.0f, 1e-5f);
}

TEST(UVModule, ARowHoldsItsValuesAndARandomRowDrawOfOneStaysInTheLastRow)
{
    SheetBuffer buffer(40);
    UVModule module;
    module.animationType = kUVAnimationSingleRow;
    module.tilesX = 3;
    module.tilesY = 4;
    module.randomRow = false;
    module.rowIndex = 2;
    module.Evaluate(buffer.particles, buffer.frames.data());
    for (size_t i = 0; i < 40; ++i)
    {
        EXPECT_GE(buffer.frames[i], 0.5f) << i;
        EXPECT_LT(buffer.frames[i], 0.75f) << i;
    }
    // A random row per particle, the draw of the row offset; seeds found so that one particle's
    // draw is exactly 1.0 (the largest raw value).
    module.randomRow = true;
    uint32_t one = 0;
    for (uint32_t s = 0; s < 50000000u; ++s)
        if (RandomFloatFromSeed(s + kUVModuleRowSeedOffset) == 1.0f)
        {
            one = s;
            break;
        }
    ASSERT_EQ(RandomFloatFromSeed(one + kUVModuleRowSeedOffset), 1.0f);
    buffer.particles.randomSeed[7] = one;
    module.Evaluate(buffer.particles, buffer.frames.data());
    for (size_t i = 0; i < 40; ++i)
    {
        const float draw = RandomFloatFromSeed(buffer.particles.randomSeed[i] + kUVModuleRowSeedOffset);
        const float row = std::fmin(std::floor(draw * 4.0f), 3.0f);
        EXPECT_GE(buffer.frames[i], row * 0.25f) << i;
        EXPECT_LT(buffer.frames[i], row * 0.25f + 0.25f) << i;
    }
    EXPECT_GE(buffer.frames[7], 0.75f);
    EXPECT_LT(buffer.frames[7], 1.0f);
}

// A script stores tile counts unchecked: the extreme ones evaluate without overflowing the row
// arithmetic (the renderer refuses such a sheet).
TEST(UVModule, ASingleRowWithTheExtremeTileCountsAScriptCanStoreEvaluates)
{
    SheetBuffer buffer(8);
    UVModule module;
    module.animationType = kUVAnimationSingleRow;
    for (const int32_t tiles : {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max()})
    {
        module.tilesX = module.tilesY = tiles;
        module.rowIndex = tiles;
        module.Evaluate(buffer.particles, buffer.frames.data());
        module.randomRow = !module.randomRow;
        module.Evaluate(buffer.particles, buffer.frames.data());
    }
}

TEST(UVModule, AStartFrameCurveCountsOnlyAtTimeZeroAndConstantInputsWriteOneValue)
{
    SheetBuffer buffer(9);
    UVModule module;
    module.frameOverTime.SetMode(kMinMaxConstant);
    module.frameOverTime.SetScalar(0.25f);
    module.cycles = 3.0f;
    module.startFrame.SetScalar(0.5f);
    module.Evaluate(buffer.particles, buffer.frames.data());
    for (size_t i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(buffer.frames[i], 0.25f) << "frac(3 × 0.25 + 0.5), padding too: " << i;
    // Start frame 0.2 → 0.9 over the life: only its value at 0 counts, for every age.
    SetLinearCurve(module.startFrame, 0.2f, 0.9f);
    module.Evaluate(buffer.particles, buffer.frames.data());
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(buffer.frames[i], 0.95f, 1e-5f) << i;
    // The same on the keyframe path and in a single row of a 2 × 2 sheet (row 1: [0.5, 1)).
    SetLinearCurve(module.startFrame, 0.2f, 0.9f, true);
    ASSERT_FALSE(module.startFrame.IsOptimized());
    module.animationType = kUVAnimationSingleRow;
    module.randomRow = false;
    module.tilesX = module.tilesY = 2;
    module.rowIndex = 1;
    module.Evaluate(buffer.particles, buffer.frames.data());
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(buffer.frames[i], 0.5f + 0.5f * 0.95f, 1e-5f) << i;
}

TEST(UVModule, ASingleRowsValuesBecomeTheTilesOfThatRowInTheBillboardsTextureCoordinates)
{
    // A 4 × 4 sheet, row 2 (v from 0.25 to 0.5: rows count down from the top), the default ramp
    // over life: the sheet value, the job's tiles and the kernels' corner coordinates together.
    QuadFixture f(8);
    for (size_t i = 0; i < 8; ++i)
        f.particles.lifetime[i] = 12.5f * float(i);
    f.uv.SetEnabled(true);
    f.uv.tilesX = f.uv.tilesY = 4;
    f.uv.animationType = kUVAnimationSingleRow;
    f.uv.randomRow = false;
    f.uv.rowIndex = 2;
    int32_t tilesX = 0, tilesY = 0;
    f.uv.GetNumTiles(tilesX, tilesY);
    SetParticleJobSheet(f.job, tilesX, tilesY, uint32_t(f.uv.uvChannelMask), true, false);
    f.scratch.Allocate(f.particles.array_size(), true, false, false);
    ParticleSystem::EvaluateRenderData(f.job.buffer.modules, f.particles, f.scratch.AsRenderValues());
    f.Fill(kParticleStreamsBillboardDefault, false);
    for (size_t i = 0; i < 8; ++i)
    {
        const float t = f.particles.lifetime[i] * 0.01f;
        const float v = 0.5f + 0.25f * (0.9999f * t);
        EXPECT_NEAR(f.scratch.sheetValue[i], v, 1e-6f) << i;
        const int column = int(std::floor(v * 16.0f)) % 4;
        const float uMin = 0.25f * float(column), uMax = uMin + 0.25f;
        const float corners[4][2] = {{uMin, 0.5f}, {uMax, 0.5f}, {uMax, 0.25f}, {uMin, 0.25f}};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(f.Stream(i * 4 + k, 4)[0], corners[k][0], 1e-6f) << i << " corner " << k;
            EXPECT_NEAR(f.Stream(i * 4 + k, 4)[1], corners[k][1], 1e-6f) << i << " corner " << k;
        }
    }
}

TEST(UVModule, TheStartAndProgressDrawsAreEachParticlesOwnFractions)
{
    // Two constants 0 and 1 make a curve's value its draw: over the whole sheet with the other
    // input 0, v is the progress draw (frameOverTime) or the start draw (startFrame).
    SheetBuffer buffer(64);
    for (int which = 0; which < 2; ++which)
    {
        UVModule module;
        MinMaxCurve& drawn = which == 0 ? module.frameOverTime : module.startFrame;
        MinMaxCurve& other = which == 0 ? module.startFrame : module.frameOverTime;
        const Keyframe low(0.0f, 0.0f), high(0.0f, 1.0f);
        drawn.GetMinCurve().Assign(&low, &low + 1);
        drawn.GetMaxCurve().Assign(&high, &high + 1);
        drawn.SetMode(kMinMaxTwoConstants);
        drawn.SetScalar(1.0f);
        other.SetMode(kMinMaxConstant);
        other.SetScalar(0.0f);
        module.Evaluate(buffer.particles, buffer.frames.data());
        const uint32_t offset = which == 0 ? kUVModuleProgressSeedOffset : kUVModuleStartSeedOffset;
        for (size_t i = 0; i < 64; ++i)
        {
            const float r = RandomFloatFromSeed(buffer.particles.randomSeed[i] + offset);
            EXPECT_FLOAT_EQ(buffer.frames[i], r < 1.0f ? r : 0.0f) << which << " " << i;
        }
    }
}

TEST_F(ParticleSystemTest, StoredSheetSettingsLoadWithinTheirRanges)
{
    struct Case
    {
        int32_t tilesX, tilesY, rowIndex, animationType;
        float cycles, scalar, flip;
        int32_t wantX, wantY, wantRow, wantType;
        float wantCycles, wantScalar, wantFlip;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {0, 4, 9, 1, 2.7f, 0.5f, 0.5f, 1, 4, 3, 1, 2.0f, 0.5f, 0.5f},
        {-4, 0, -2, 7, nan, 1.5f, 2.0f, 1, 1, 0, 1, 1.0f, 0.9999f, 1.0f},
        {5, 3, 1, -1, 0.2f, -1.0f, nan, 5, 3, 1, 0, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = MakeSystem("Sheet");
        UVModule& written = system->GetUVModule();
        written.SetEnabled(true);
        written.tilesX = c.tilesX;
        written.tilesY = c.tilesY;
        written.rowIndex = c.rowIndex;
        written.animationType = c.animationType;
        written.cycles = c.cycles;
        written.frameOverTime.SetScalar(c.scalar);
        written.startFrame.SetScalar(c.scalar);
        written.flipU = c.flip;
        written.flipV = c.flip;
        written.uvChannelMask = 5;
        const ParticleStoredForm form = WriteParticleObject(*system);
        for (int reader = 0; reader < 2; ++reader)
        {
            ParticleSystem* read = MakeLooseSystem();
            if (reader == 0)
                SafeReadParticleForm(form, *read);
            else
                StreamReadParticleForm(form, *read);
            const UVModule& m = read->GetUVModule();
            EXPECT_EQ(m.tilesX, c.wantX) << c.tilesX << " reader " << reader;
            EXPECT_EQ(m.tilesY, c.wantY) << c.tilesX;
            EXPECT_EQ(m.rowIndex, c.wantRow) << c.tilesX;
            EXPECT_EQ(m.animationType, c.wantType) << c.tilesX;
            EXPECT_EQ(m.cycles, c.wantCycles) << c.tilesX;
            EXPECT_FLOAT_EQ(m.frameOverTime.GetScalar(), c.wantScalar) << c.tilesX;
            EXPECT_FLOAT_EQ(m.startFrame.GetScalar(), c.wantScalar) << c.tilesX;
            EXPECT_EQ(m.flipU, c.wantFlip) << c.tilesX;
            EXPECT_EQ(m.uvChannelMask, 5);
            int32_t x = 0, y = 0;
            m.GetNumTiles(x, y);
            EXPECT_EQ(x, c.wantX);
            EXPECT_EQ(y, c.wantY);
        }
    }
    UVModule off;
    off.tilesX = 8;
    int32_t x = 0, y = 0;
    off.GetNumTiles(x, y);
    EXPECT_EQ(x, 1) << "a disabled module answers one tile";
    EXPECT_EQ(y, 1);
}

namespace
{
// One geometry job's share of render-time work: the system's modules over its buffer into the
// job's own arrays.
struct SheetJob
{
    const ParticleRenderModules* modules;
    const ParticleSystemParticles* particles;
    RenderModuleBuffer* arrays;
    int repeats;
};
} // namespace

TEST(UVModule, TwoGeometryJobsEvaluatingOneSystemAtOnceGiveTheValuesOfOneJobAlone)
{
    if (GetJobQueue() == nullptr)
        InitializeJobSystem(2);
    // Curve-path size and sheet curves (fast forms left unbuilt), so each job's caches are used.
    ColorModule color;
    color.SetEnabled(true);
    SetFadingGradient(color.gradient.maxGradient, ColorRGBAf(1, 0.5f, 0.25f, 1), 1.0f, 0.0f);
    SizeModule size;
    size.SetEnabled(true);
    SetLinearCurve(size.curve, 1.0f, 0.25f, true);
    UVModule sheet;
    sheet.SetEnabled(true);
    sheet.tilesX = sheet.tilesY = 4;
    sheet.frameOverTime = MinMaxCurve();
    {
        const Keyframe keys[3] = {Keyframe(0.0f, 0.0f), Keyframe(0.3f, 0.8f), Keyframe(1.0f, 0.9f)};
        sheet.frameOverTime.GetMaxCurve().Assign(keys, keys + 3);
        sheet.frameOverTime.SetMode(kMinMaxCurve);
    }
    ASSERT_FALSE(sheet.frameOverTime.IsOptimized());
    ASSERT_FALSE(size.curve.IsOptimized());
    ParticleRenderModules modules;
    modules.colorModule = &color;
    modules.sizeModule = &size;
    modules.uvModule = &sheet;

    SheetBuffer shared(997);
    for (size_t i = 0; i < 997; ++i)
        shared.SetAge(i, float((i * 37) % 101));
    // Each job's arrays beside a buffer of the same colours and sizes (CopyOut reads those).
    SheetBuffer alone(997), first(997), second(997);
    ParticleSystem::EvaluateRenderData(modules, shared.particles, alone.CopyOut());

    SheetJob jobs[2] = {{&modules, &shared.particles, &first, 50}, {&modules, &shared.particles, &second, 50}};
    JobGroupFence fences[2];
    for (int j = 0; j < 2; ++j)
        SubmitJob(fences[j], [](void* data) {
            SheetJob& job = *static_cast<SheetJob*>(data);
            for (int k = 0; k < job.repeats; ++k)
            {
                const ParticleRenderValues out = job.arrays->CopyOut();
                ParticleSystem::EvaluateRenderData(*job.modules, *job.particles, out);
            }
        }, &jobs[j]);
    WaitForFence(fences[0]);
    WaitForFence(fences[1]);
    for (const SheetBuffer* job : {&first, &second})
    {
        EXPECT_EQ(job->colors, alone.colors);
        EXPECT_EQ(std::memcmp(job->sizes[0].data(), alone.sizes[0].data(), 997 * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(job->frames.data(), alone.frames.data(), 997 * sizeof(float)), 0);
    }
}
