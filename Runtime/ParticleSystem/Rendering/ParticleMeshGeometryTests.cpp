// Mesh particles: the batch cut below 65535 vertices and its overflow warning, the mesh choice
// from the seed, the sixteen kernel members against the renderer's layout, the custom streams,
// a first texture channel of four floats, a dead particle and a mesh whose indices pass its
// vertices.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/ParticleSystem/ParticleRandom.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/ParticleSystem/Rendering/ParticleMeshGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
TEST(MeshParticleBatches, TheCutStaysBelow65535VerticesAndStopsAfterEightBatches)
{
    // The expected batches hold running totals, not sizes: each entry is {endParticle,
    // vertexTotal, indexTotal} counted from the first particle of the draw. A case that overflows
    // leaves the list empty, because its eight batches are checked by arithmetic in the loop.
    struct Case
    {
        uint32_t vertices, indices, particles;
        bool overflow;
        std::vector<ParticleMeshBatchInfo::Batch> batches;
    };
    // With 24 vertices a copy, 2730 copies make 65520 vertices and one more would make 65544, so
    // the first batch ends at 2730. The other 270 particles bring the totals to 3000 × 24 = 72000
    // vertices and 3000 × 36 = 108000 indices. With 200 vertices, 327 copies make 65400 and the
    // last batch takes the remaining 19 particles.
    const Case cases[] = {
        {24, 36, 3000, false, {{2730, 65520, 98280}, {3000, 72000, 108000}}},
        {200, 300, 1000, false, {{327, 65400, 98100}, {654, 130800, 196200}, {981, 196200, 294300},
                                 {1000, 200000, 300000}}},
        {500, 750, 1100, true, {}},
    };
    for (const Case& c : cases)
    {
        // The info starts zeroed and gets just what the cut needs here: the mesh count, the
        // largest vertex count and the index count. No shared mesh data is attached, since the
        // vertex counts come in as a separate array.
        ParticleMeshBatchInfo info{};
        info.meshCount = 1;
        info.maxVertexCount = c.vertices;
        info.meshes[0].indexCount = c.indices;
        // With a single mesh the seed has no say in the choice, so one value serves every
        // particle.
        const std::vector<uint32_t> seeds(c.particles, 7u);
        // The address of the single vertex count stands as an array of one entry, matching
        // meshCount 1.
        EXPECT_EQ(CutParticleMeshBatches(info, seeds.data(), c.particles, &c.vertices, false), c.overflow);
        if (c.overflow)
        {
            // 131 particles a batch: the eighth closes at 1048 and the rest get nothing.
            ASSERT_EQ(info.batchCount, 8);
            for (int b = 0; b < 8; ++b)
            {
                EXPECT_EQ(info.batches[b].endParticle, 131u * uint32_t(b + 1)) << b;
                // 131 × 500 = 65500 vertices a batch, and a further copy would reach 66000. The
                // totals keep growing across batches, so the eighth ends at 524000.
                EXPECT_EQ(info.batches[b].vertexTotal, 131u * 500u * uint32_t(b + 1)) << b;
            }
            // The expected list is empty for this case, so the comparison below must be skipped.
            continue;
        }
        // This has to be an assertion that stops the test, because the loop below indexes the
        // info's batches by the size of the expected list.
        ASSERT_EQ(info.batchCount, c.batches.size()) << c.vertices;
        for (size_t b = 0; b < c.batches.size(); ++b)
        {
            EXPECT_EQ(info.batches[b].endParticle, c.batches[b].endParticle) << c.vertices << " batch " << b;
            EXPECT_EQ(info.batches[b].vertexTotal, c.batches[b].vertexTotal) << c.vertices << " batch " << b;
            EXPECT_EQ(info.batches[b].indexTotal, c.batches[b].indexTotal) << c.vertices << " batch " << b;
        }
    }
}

// The fraction written out from the generator's definition, apart from the code under test.
float FractionBySeeding(uint32_t seed)
{
    // The four state words come from a linear congruential chain that starts at the seed itself.
    // The arithmetic is unsigned and wraps modulo 2^32, which the sequence depends on.
    uint32_t x = seed, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    // One xorshift128 step: the new last word mixes the old last word with the shifted first word.
    // The shift by 19 reads w before it is overwritten, all within one expression.
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    // Keeping 23 bits makes the conversion to float exact, so the result lies in [0, 1) without
    // rounding. For example 0x400000 gives 2^22 × 2^-23 = 0.5 exactly, the value the next test
    // searches for.
    return std::ldexp(float(w & 0x7FFFFFu), -23);
}

TEST(MeshParticleBatches, TheMeshFollowsTheSeedAndAFractionOfOneHalfTakesTheFirstMesh)
{
    // Zero doubles as "not found yet" for both seeds. An exact 0.5 is one value among 2^23, about
    // 8.4 million, so the search may run over many millions of seeds; the bound keeps it finite
    // and the assertions after it report a miss.
    uint32_t half = 0, above = 0;
    for (uint32_t s = 0; (half == 0 || above == 0) && s < 50000000u; ++s)
    {
        const float r = FractionBySeeding(s);
        // The offset is added because ChooseParticleMesh subtracts it before seeding its
        // generator. The sum may wrap past 2^32, and the subtraction wraps back to s.
        if (half == 0 && r == 0.5f)
            half = s + 0x43ADB1A1u;
        // The window just above one half holds roughly one seed in ten thousand. It is kept narrow
        // so that the same seed also lies near the lower edge of the third quarter when there are
        // four meshes.
        if (above == 0 && r > 0.5f && r < 0.5001f)
            above = s + 0x43ADB1A1u;
    }
    ASSERT_NE(half, 0u);
    ASSERT_NE(above, 0u);
    EXPECT_EQ(ParticleSeedFraction(half - 0x43ADB1A1u), 0.5f);
    EXPECT_EQ(ChooseParticleMesh(half, 2), 0) << "0.5 lies in both halves: the first wins";
    EXPECT_EQ(ChooseParticleMesh(above, 2), 1);
    EXPECT_EQ(ChooseParticleMesh(above, 1), 0);
    // Four meshes: r just above 0.5 is in the third quarter.
    EXPECT_EQ(ChooseParticleMesh(above, 4), 2);
}

// A renderer over a hand-filled mesh of three vertices with every channel, and one particle.
class MeshParticleKernelTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        // The capabilities are shared by the whole process, so the old value is kept for TearDown.
        // RGBA order is forced because the colour test compares single bytes.
        savedBGRA = GetGraphicsCaps().vertexColorsBGRA;
        GetGraphicsCaps().vertexColorsBGRA = false;
        system = MakeSystem("MeshKernels");
        system->GetMainSettings().moveWithTransform = kParticleSimulationSpaceWorld;
        renderer = system->GetRenderer();
        renderer->renderMode = kParticleRenderMesh;
        // The fixture owns this reference and drops it in TearDown. A test that wants another mesh
        // must release this one and store its replacement in the same member.
        mesh = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
        // Clearing the third and fourth texture channels from the eight bits leaves position,
        // normal, colour, tangent and two texture channels.
        const uint32_t channels = 0xFF & ~(1u << kShaderChannelTexCoord2) & ~(1u << kShaderChannelTexCoord3);
        FillTestVertexData(mesh->m_VertexData, 3, channels);
        for (uint32_t v = 0; v < 3; ++v)
        {
            const float fv = float(v);
            // x rises and z falls with the vertex number, so swapped axes or a vertex written
            // twice show up in the expected positions.
            SetChannel(kShaderChannelVertex, v, {fv, 1.0f, -fv});
            SetChannel(kShaderChannelNormal, v, {0.0f, 0.0f, 1.0f});
            SetChannel(kShaderChannelTexCoord0, v, {0.25f * fv, 0.5f});
            SetChannel(kShaderChannelTexCoord1, v, {0.1f, 0.2f});
            SetChannel(kShaderChannelTangent, v, {1.0f, 0.0f, 0.0f, -1.0f});
            // 127 is chosen for the rounding in the colour product: 127 + 1 = 128 is exactly half
            // of 256, so the particle's green 0x40 becomes 0x20. The bytes are copied directly
            // because SetChannel writes floats.
            const uint8_t color[4] = {255, 127, 0, 255};
            std::memcpy(mesh->m_VertexData.GetChannelDataPtr(kShaderChannelColor) +
                            v * mesh->m_VertexData.GetChannelStride(kShaderChannelColor),
                        color, 4);
        }
        ParticleSystemParticle p;
        // Clearing the whole record first leaves every field not set below at zero.
        std::memset(&p, 0, sizeof(p));
        p.position = Vector3f(1.0f, 2.0f, 3.0f);
        p.velocity = Vector3f(0.0f, 4.0f, 0.0f);
        p.size = Vector3f(2.0f, 2.0f, 2.0f);
        p.rotation = Vector3f(0.0f, 0.0f, 0.0f);
        p.color = 0x80FF4020u; // r 0x20, g 0x40, b 0xFF, a 0x80
        p.randomSeed = 1234u;
        // 1.5 of 2 seconds remain, so a quarter of the life has passed. Write stores its own
        // percentage over this before the vertices are made.
        p.remainingLifetime = 1.5f;
        p.startLifetime = 2.0f;
        system->SetParticles(&p, 1);
    }
    void TearDown() override
    {
        mesh->Release();
        GetGraphicsCaps().vertexColorsBGRA = savedBGRA;
        ParticleSystemTest::TearDown();
    }
    // The channel must exist in the mesh, hold floats and have room for as many components as the
    // list has. The copy goes by the channel's stride, so interleaved data is reached correctly.
    void SetChannel(int channel, uint32_t v, std::initializer_list<float> values)
    {
        std::memcpy(mesh->m_VertexData.GetChannelDataPtr(channel) + v * mesh->m_VertexData.GetChannelStride(channel),
                    values.begin(), values.size() * 4);
    }

    // Writes the particle with the renderer's custom layout for mask; the vertex bytes, with
    // 16 guard bytes after them.
    std::vector<uint8_t> Write(int32_t mask, bool sheet, float lifePercent = 25.0f)
    {
        // The count is read from the current mesh, so a test that has swapped the mesh gets a
        // matching buffer and batch.
        const uint32_t vertices = mesh->m_VertexData.GetVertexCount();
        // The order matters: the flag and the mask must be set before UpdateVertexFormat works out
        // the layout, and the job's renderer data and the stride are taken after it.
        renderer->useCustomVertexStreams = true;
        renderer->vertexStreamMask = mask;
        renderer->UpdateVertexFormat();
        ParticleGeometryJobData job;
        job.rendererData = MakeParticleSystemRendererData(*renderer);
        if (sheet)
        {
            // The sheet needs both halves: the grid and flag on the job here, and the frame values
            // in the scratch below. Both follow the same argument, so they cannot disagree.
            SetParticleJobSheet(job, 2, 2, 1u, true, false);
            job.flags |= kParticleJobHasSheetValues;
        }
        ParticleSystemParticles& ps = system->GetParticles();
        // The lifetime column holds the percentage of life already passed, so 25 is a quarter used
        // and 100 is a dead particle. The inverse start lifetime matches the record's 2 seconds.
        ps.lifetime[0] = lifePercent;
        ps.inverseStartLifetime[0] = 0.5f;
        ParticleMeshBatchInfo info{};
        info.meshCount = 1;
        info.batchCount = 1;
        info.maxVertexCount = vertices;
        // One batch that ends after one particle, with all the mesh's vertices and three indices.
        // Three indices are enough for a larger mesh too, as the vertices are written whether or
        // not an index names them.
        info.batches[0] = {1, vertices, 3};
        const uint16_t indices[3] = {0, 1, 2};
        info.meshes[0] = {3, indices, mesh};
        float size[4] = {2.0f, 2.0f, 2.0f, 2.0f};
        float frame[4] = {0.75f, 0.0f, 0.0f, 0.0f};
        uint32_t colors[4] = {0x80FF4020u, 0, 0, 0};
        ParticleRenderScratch scratch;
        // The scratch only points at the local arrays above. That holds because the writer runs to
        // its end inside this function.
        scratch.colors = colors;
        scratch.sizeX = scratch.sizeY = scratch.sizeZ = size;
        scratch.sheetValue = sheet ? frame : nullptr;
        stride = renderer->GetVertexStride();
        // The fill value 0xCD marks bytes not yet written. The 16 extra bytes let a test see a
        // kernel run past its last vertex without the write leaving the vector.
        std::vector<uint8_t> bytes(vertices * stride + 16, 0xCD);
        uint16_t written[3] = {};
        ParticleSystemRenderer::WriteMeshParticlesSingleMesh(info, job, ps, scratch, job.rendererData, bytes.data(),
                                                             written, false);
        // The first copy in a batch starts at vertex 0, so its indices come out unchanged and the
        // last one is 2.
        EXPECT_EQ(written[2], 2u);
        return bytes;
    }
    // The channel's offset in the renderer's layout.
    uint32_t Offset(int channel) const { return renderer->GetVertexFormat()->GetChannels()[channel].offset; }
    // The bytes are copied out rather than read through a cast pointer, since the byte vector
    // holds no Vector3f objects and an offset need not be aligned.
    static Vector3f Read3(const std::vector<uint8_t>& bytes, size_t at)
    {
        Vector3f v;
        std::memcpy(&v, bytes.data() + at, 12);
        return v;
    }
    static float ReadFloat(const std::vector<uint8_t>& bytes, size_t at)
    {
        float f;
        std::memcpy(&f, bytes.data() + at, 4);
        return f;
    }

    ParticleSystem* system = nullptr;
    ParticleSystemRenderer* renderer = nullptr;
    SharedMeshData* mesh = nullptr;
    // Set by each Write and by the test that fills its own scratch. It describes the latest layout
    // only, so a test comparing two layouts must copy it in between.
    uint32_t stride = 0;
    bool savedBGRA = false;
};

TEST_F(MeshParticleKernelTest, EachOfTheSixteenMembersWritesTheRenderersLayout)
{
    for (int member = 1; member <= 16; ++member)
    {
        const bool sheet = member <= 8;
        // The low bits of the position within a set are "absent" flags: 4 drops the normal, 2 the
        // colour, 1 the tangent. Member 11 gives 10 % 8 = 2, so normal and tangent are present
        // without colour.
        const int within = (member - 1) % 8; // N C T, N C, N T, N, C T, C, T, none
        const bool n = within < 4, c = (within & 2) == 0, t = (within & 1) == 0;
        // Position and both texture streams are in every mask, so the members differ just in the
        // three optional streams and the sheet.
        const int32_t mask = kParticleStreamPosition | kParticleStreamUV | kParticleStreamUV2BlendAndFrame |
                             (n ? kParticleStreamNormal : 0) | (c ? kParticleStreamColor : 0) |
                             (t ? kParticleStreamTangent : 0);
        EXPECT_EQ(ParticleMeshKernelMember(sheet, mask), member);
        const std::vector<uint8_t> bytes = Write(mask, sheet);
        // The stride from the renderer's format must equal the one computed from the mask alone. A
        // mismatch ends the test, as every offset below would be meaningless.
        ASSERT_EQ(stride, ParticleVertexStride(mask)) << member;
        // These two bytes lie either side of the end of the third vertex, so together they catch a
        // kernel that advances too far or stops short.
        EXPECT_EQ(bytes[3 * stride], 0xCD) << "member " << member << " wrote past its vertices";
        EXPECT_NE(bytes[3 * stride - 1], 0xCD) << "member " << member << " wrote fewer bytes than the layout";
        for (uint32_t v = 0; v < 3; ++v)
        {
            const size_t at = size_t(v) * stride;
            // Size 2, no rotation, world space with scale 1: (1, 2, 3) + 2 × mesh position.
            const Vector3f p = Read3(bytes, at + Offset(kShaderChannelVertex));
            EXPECT_FLOAT_EQ(p.x, 1.0f + 2.0f * float(v)) << member;
            EXPECT_FLOAT_EQ(p.y, 4.0f) << member;
            EXPECT_FLOAT_EQ(p.z, 3.0f - 2.0f * float(v)) << member;
            if (n)
            {
                EXPECT_FLOAT_EQ(Read3(bytes, at + Offset(kShaderChannelNormal)).z, 1.0f) << member;
            }
            if (c)
            {
                // ((mesh + 1) × particle) >> 8: (256 × 0x20) >> 8, (128 × 0x40) >> 8, (1 × 0xFF) >> 8, 0x80.
                const uint8_t* color = bytes.data() + at + Offset(kShaderChannelColor);
                EXPECT_EQ(color[0], 0x20) << member;
                EXPECT_EQ(color[1], 0x20) << member;
                EXPECT_EQ(color[2], 0x00) << member;
                EXPECT_EQ(color[3], 0x80) << member;
            }
            const size_t uv0 = at + Offset(kShaderChannelTexCoord0), uv1 = at + Offset(kShaderChannelTexCoord1);
            if (sheet)
            {
                // Frame 0.75 × 4 = 3: row 1, column 1 of 2 × 2 on channel 0 only.
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv0), (1.0f + 0.25f * float(v)) / 2.0f) << member;
                // Rows count from the top while v grows upwards, so row 1 of 2 starts at 1 - 2/2 =
                // 0 and the mesh's 0.5 becomes 0.25. In u, vertex 1 gives (1 + 0.25) / 2 = 0.625.
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv0 + 4), 1.0f - 2.0f / 2.0f + 0.5f / 2.0f) << member;
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv1), 0.1f) << member;
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv1 + 8), 0.0f) << member;
                // The second channel is four floats wide: the mesh's own pair, then the blend,
                // then the frame. 0.75 × 4 is exactly 3, so the blend beside it is zero.
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv1 + 12), 3.0f) << member;
            }
            else
            {
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv0), 0.25f * float(v)) << member;
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv1 + 4), 0.2f) << member;
                // Without a sheet the last two floats must still be written, as zeros. Leaving
                // them out would shift whatever stream follows.
                EXPECT_FLOAT_EQ(ReadFloat(bytes, uv1 + 12), 0.0f) << member;
            }
            if (t)
            {
                EXPECT_FLOAT_EQ(Read3(bytes, at + Offset(kShaderChannelTangent)).x, 1.0f) << member;
                EXPECT_FLOAT_EQ(ReadFloat(bytes, at + Offset(kShaderChannelTangent) + 12), -1.0f) << member;
            }
        }
    }
}

TEST_F(MeshParticleKernelTest, CustomStreamsFollowTheTextureChannelsInBitOrder)
{
    const int32_t mask = kParticleStreamPosition | kParticleStreamCenterAndVertexID | kParticleStreamSize |
                         kParticleStreamRotation | kParticleStreamVelocity;
    std::vector<uint8_t> bytes = Write(mask, false, 25.0f);
    // Position, centre with vertex number, size, rotation and velocity add up to 64 bytes. No
    // texture bit is set, so the custom streams start straight after the position.
    ASSERT_EQ(stride, 12u + 16u + 12u + 12u + 12u);
    for (uint32_t v = 0; v < 3; ++v)
    {
        // The added 12 skips the position. From there the streams begin at 0, 16, 28 and 40.
        const size_t at = size_t(v) * stride + 12;
        const Vector3f centre = Read3(bytes, at);
        EXPECT_EQ(centre.x, 1.0f);
        EXPECT_EQ(centre.z, 3.0f);
        EXPECT_EQ(ReadFloat(bytes, at + 12), float(v)) << "the vertex index within the copy";
        EXPECT_EQ(Read3(bytes, at + 16).y, 2.0f) << "the stored start size";
        EXPECT_EQ(Read3(bytes, at + 28).x, 0.0f) << "the rotation angle three times";
        EXPECT_FLOAT_EQ(Read3(bytes, at + 40).y, 4.0f) << "the velocity through the rotation";
    }

    const int32_t later = kParticleStreamPosition | kParticleStreamAgeAndLifetime | kParticleStreamCustom1 |
                          kParticleStreamRandom;
    const Vector4f custom(5.0f, 6.0f, 7.0f, 8.0f);
    // The custom column has to exist before a value can be stored in it, and both steps come
    // before Write, which reads it.
    system->GetParticles().EnsureCustomData(0);
    system->GetParticles().WriteCustomData(&custom, 0, 1);
    bytes = Write(later, false, 25.0f);
    // 52 bytes: age and inverse lifetime at 12, the custom vector at 20 to 35, the random values
    // from 36.
    ASSERT_EQ(stride, 12u + 8u + 16u + 16u);
    EXPECT_FLOAT_EQ(ReadFloat(bytes, 12), 0.25f) << "age: percent × 0.01";
    EXPECT_FLOAT_EQ(ReadFloat(bytes, 16), 0.5f) << "1 / start lifetime";
    EXPECT_EQ(ReadFloat(bytes, 20), 5.0f);
    EXPECT_EQ(ReadFloat(bytes, 32), 8.0f);
    const uint32_t seed = system->GetParticles().randomSeed[0];
    EXPECT_EQ(ReadFloat(bytes, 36), RandomFloatFromSeed(seed));
    EXPECT_EQ(ReadFloat(bytes, 40), RandomFloatFromSeed(seed + 1u));
    EXPECT_EQ(ReadFloat(bytes, 44), RandomFloatFromSeed(seed + 2u));
    // The first three random values depend on the seed alone and stay fixed for a particle's life.
    // The fourth also adds the life percentage, so it changes as the particle ages.
    EXPECT_EQ(ReadFloat(bytes, 48), RandomFloatFromSeed(seed + 2500000u)) << "+ trunc(25 × 100000)";
}

// The layout gives the first channel four floats when only the second channel's bit is set: the
// kernel writes four there, so the following stream sits where the layout puts it.
TEST_F(MeshParticleKernelTest, ASecondChannelBitAloneWidensTheFirstChannelToFourFloats)
{
    const int32_t mask = kParticleStreamPosition | kParticleStreamUV2BlendAndFrame | kParticleStreamColor |
                         kParticleStreamSize;
    // The sheet is on so that the fourth float has a value other than zero; 3 cannot be mistaken
    // for an absent value.
    const std::vector<uint8_t> bytes = Write(mask, true);
    // The 16 is the widened first channel, between the 4 colour bytes and the 12 of the size
    // stream. Two floats there would give 36 in place of 44.
    ASSERT_EQ(stride, 12u + 4u + 16u + 12u);
    EXPECT_EQ(renderer->GetVertexFormat()->GetChannels()[kShaderChannelTexCoord0].dimension, 4);
    EXPECT_EQ(bytes[3 * stride], 0xCD);
    for (uint32_t v = 0; v < 3; ++v)
    {
        const size_t uv = size_t(v) * stride + Offset(kShaderChannelTexCoord0);
        EXPECT_FLOAT_EQ(ReadFloat(bytes, uv + 12), 3.0f) << "the frame after the first channel";
        EXPECT_EQ(Read3(bytes, size_t(v) * stride + Offset(kShaderChannelTexCoord1)).x, 2.0f)
            << "the size stream at the layout's offset";
    }
}

TEST_F(MeshParticleKernelTest, ADeadParticleDrawsEveryVertexAtItsPosition)
{
    // At 100 percent the copy collapses to one point. Its triangles have no area, yet its vertices
    // are still written, so the vertex and index totals of the prepared batch stay true.
    const std::vector<uint8_t> bytes = Write(kParticleStreamPosition | kParticleStreamColor, false, 100.0f);
    for (uint32_t v = 0; v < 3; ++v)
    {
        // The position is the first stream of this layout, so the vertex start is also its offset.
        const Vector3f p = Read3(bytes, size_t(v) * stride);
        EXPECT_EQ(p.x, 1.0f);
        EXPECT_EQ(p.y, 2.0f);
        EXPECT_EQ(p.z, 3.0f);
    }
}

// A position-only layout turns whole groups of four vertices at once and the rest one by one:
// over 4 + 3 vertices of a turned, stretched particle, every position has the bits the per-vertex
// path gives with a texture channel beside it.
TEST_F(MeshParticleKernelTest, PositionOnlyVerticesMatchThePerVertexPathBitForBit)
{
    // The fixture's mesh is released before the member is overwritten; TearDown then releases the
    // replacement.
    mesh->Release();
    mesh = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
    FillTestVertexData(mesh->m_VertexData, 7,
                       (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
    // The coordinates are not exact in binary, so a different order of multiplications and
    // additions would show in the last bits. Whole numbers could hide it.
    for (uint32_t v = 0; v < 7; ++v)
        SetChannel(kShaderChannelVertex, v, {0.37f * float(v) - 1.1f, 0.13f + 0.71f * float(v % 3), -0.29f * float(v)});
    ParticleSystemParticles& ps = system->GetParticles();
    // The third rotation component is the angle about the stored axis. The axis is not of unit
    // length, so both paths also depend on the same normalization.
    ps.rotation[2][0] = 0.7f;
    ps.SetUsesAxisOfRotation();
    ps.axisOfRotation[0][0] = 0.3f;
    ps.axisOfRotation[1][0] = 0.8f;
    ps.axisOfRotation[2][0] = -0.5f;
    const std::vector<uint8_t> alone = Write(kParticleStreamPosition, false);
    // The second Write replaces the stride member and the renderer's format, so the first stride
    // is saved here. Offset in the comparison below therefore refers to the second layout.
    const uint32_t aloneStride = stride;
    const std::vector<uint8_t> beside = Write(kParticleStreamPosition | kParticleStreamUV, false);
    ASSERT_EQ(aloneStride, 12u);
    EXPECT_EQ(alone[7 * 12], 0xCD) << "wrote past its vertices";
    // Comparing bytes is stricter than comparing floats: even a zero of the other sign would fail.
    for (uint32_t v = 0; v < 7; ++v)
        EXPECT_EQ(std::memcmp(alone.data() + v * aloneStride, beside.data() + v * stride + Offset(kShaderChannelVertex),
                              12),
                  0)
            << "vertex " << v;
}

// Single-axis rotations are made several particles at once: in sorted order over six particles
// (a stored axis, a zero and a too-short one that turn about y, long ones), each normal has the
// bits of the quaternion about the normalized axis turning the mesh's normal.
TEST_F(MeshParticleKernelTest, BatchedRotationsTurnEachNormalAsItsOwnQuaternionDoes)
{
    // The squares add up to 0.36 + 0.2304 + 0.4096 = 1, so the normal has unit length, and no
    // component is zero, so every matrix column takes part.
    const Vector3f normal(0.6f, -0.48f, 0.64f);
    for (uint32_t v = 0; v < 3; ++v)
        SetChannel(kShaderChannelNormal, v, {normal.x, normal.y, normal.z});
    constexpr uint32_t kCount = 6;
    const Vector3f axes[kCount] = {{0.3f, 0.8f, -0.5f}, {0.0f, 0.0f, 0.0f},  {1e-6f, 0.0f, 0.0f},
                                   {2.0f, 0.0f, 0.0f},  {0.1f, -0.2f, 0.9f}, {-3.0f, 1.0f, 1.0f}};
    std::vector<ParticleSystemParticle> records(kCount);
    std::memset(static_cast<void*>(records.data()), 0, records.size() * sizeof(ParticleSystemParticle));
    for (uint32_t i = 0; i < kCount; ++i)
    {
        records[i].position = Vector3f(float(i), 0.0f, 0.0f);
        records[i].size = Vector3f(1.0f, 1.0f, 1.0f);
        // The angles run from 0.4 to 4.9, past half a turn, so half angles with a negative cosine
        // are covered too.
        records[i].rotation = Vector3f(0.0f, 0.0f, 0.4f + 0.9f * float(i));
        records[i].remainingLifetime = 1.0f;
        records[i].startLifetime = 2.0f;
    }
    system->SetParticles(records.data(), kCount);
    ParticleSystemParticles& ps = system->GetParticles();
    // The axes are written into the columns after SetParticles has filled the system and the axis
    // columns are in use.
    ps.SetUsesAxisOfRotation();
    for (uint32_t i = 0; i < kCount; ++i)
        for (int c = 0; c < 3; ++c)
            ps.axisOfRotation[c][i] = axes[i][c];

    renderer->useCustomVertexStreams = true;
    renderer->vertexStreamMask = kParticleStreamPosition | kParticleStreamNormal;
    renderer->UpdateVertexFormat();
    ParticleGeometryJobData job;
    job.rendererData = MakeParticleSystemRendererData(*renderer);
    ParticleMeshBatchInfo info{};
    info.meshCount = 1;
    info.batchCount = 1;
    info.maxVertexCount = 3;
    info.batches[0] = {kCount, 3 * kCount, 3 * kCount};
    const uint16_t indices[3] = {0, 1, 2};
    info.meshes[0] = {3, indices, mesh};
    std::vector<float> size(kCount, 1.0f);
    // The sort data has two words for each particle and the first is the particle's index. The
    // second stays zero here.
    std::vector<uint32_t> colors(kCount, 0xFFFFFFFFu), pairs(2 * kCount);
    // Reversed order makes the output slot differ from the particle index: slot 0 holds particle 5
    // and slot 5 holds particle 0.
    for (uint32_t j = 0; j < kCount; ++j)
        pairs[2 * j] = kCount - 1 - j;
    ParticleRenderScratch scratch;
    scratch.colors = colors.data();
    scratch.sizeX = scratch.sizeY = scratch.sizeZ = size.data();
    scratch.sortPairs = pairs.data();
    stride = renderer->GetVertexStride();
    std::vector<uint8_t> bytes(3 * kCount * stride, 0xCD);
    std::vector<uint16_t> written(3 * kCount);
    ParticleSystemRenderer::WriteMeshParticlesSingleMesh(info, job, ps, scratch, job.rendererData, bytes.data(),
                                                         written.data(), false);
    for (uint32_t j = 0; j < kCount; ++j)
    {
        // Slots are walked in drawing order, and the particle is looked up through the pair. Its
        // axis and angle go by i while its place in the buffer goes by j.
        const uint32_t i = pairs[2 * j];
        Vector3f axis(0.0f, 1.0f, 0.0f);
        // Only an axis longer than 1e-5 is used. The zero axis and the one of length 1e-6 keep the
        // y axis, which also avoids a division by zero.
        if (Magnitude(axes[i]) > 1e-5f)
            axis = axes[i] / Magnitude(axes[i]);
        // A quaternion holds the half angle: the axis times its sine, and its cosine as the last
        // component.
        const float half = records[i].rotation.z * 0.5f;
        const float s = std::sin(half);
        Matrix3x3f m;
        QuaternionToMatrix3x3(Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half)), m);
        const Vector3f expected = m.MultiplyVector3(normal);
        // Each copy has three vertices, so vertex v of slot j is at (j × 3 + v) strides. All three
        // share one normal and must give the same twelve bytes.
        for (uint32_t v = 0; v < 3; ++v)
            EXPECT_EQ(std::memcmp(&expected, bytes.data() + (j * 3 + v) * stride + Offset(kShaderChannelNormal), 12), 0)
                << "particle " << i << " vertex " << v;
    }
}

// Through the renderer's cache: the warning's text each time the batches are made, the shared
// data references the record holds, and a mesh whose index list passes its vertices.
class MeshParticleBatchTest : public ParticleSystemTest
{
protected:
    void TearDown() override
    {
        // The meshes made by this fixture are destroyed before the base class tears down its own
        // state.
        for (Mesh* mesh : meshes)
            DestroyObjectChecked(mesh, true);
        ParticleSystemTest::TearDown();
    }
    Mesh* MakeMesh(uint32_t vertexCount)
    {
        auto* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->Reset();
        meshes.push_back(mesh);
        // Only the counts matter to the batch cut, so all positions are zero. The count must be at
        // least 3, since the one triangle names vertices 0 to 2.
        std::vector<Vector3f> positions(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
        mesh->SetVertices(positions.data(), int(vertexCount));
        const uint16_t triangle[3] = {0, 1, 2};
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, 0);
        return mesh;
    }
    ParticleSystemRenderer* MeshRenderer(uint32_t vertexCount, size_t particles)
    {
        ParticleSystem* system = MakeSystem("MeshBatches");
        std::vector<ParticleSystemParticle> records(particles);
        std::memset(static_cast<void*>(records.data()), 0, records.size() * sizeof(ParticleSystemParticle));
        system->SetParticles(records.data(), records.size());
        ParticleSystemRenderer* renderer = system->GetRenderer();
        renderer->renderMode = kParticleRenderMesh;
        renderer->meshes[0] = MakeMesh(vertexCount);
        // The cache is refreshed after the mesh is assigned, because PrepareMeshBatches works from
        // the cached meshes.
        renderer->UpdateCachedMeshes();
        // The member follows the latest call. A test that makes two renderers must finish with the
        // first system before asking for the second.
        this->system = system;
        return renderer;
    }
    std::vector<Mesh*> meshes;
    ParticleSystem* system = nullptr;
};

TEST_F(MeshParticleBatchTest, TooManyVerticesWarnEachTimeTheBatchesAreMade)
{
    ParticleSystemRenderer* renderer = MeshRenderer(500, 1100);
    SharedMeshData* shared = meshes[0]->GetSharedMeshData();
    // Counts are compared with this starting value, since the mesh and the renderer's cache may
    // hold references of their own.
    const int before = shared->GetRefCount();
    LogCapture log;
    // Each round uses a fresh record, so two warnings show that the message is not limited to the
    // first preparation.
    for (int round = 0; round < 2; ++round)
    {
        ParticleGeometryJobData record;
        renderer->PrepareMeshBatches(record, system->GetParticles());
        EXPECT_EQ(record.meshBatches.batchCount, 8);
        EXPECT_EQ(record.meshBatches.batches[7].endParticle, 1048u);
        EXPECT_EQ(shared->GetRefCount(), before + 1) << "the record holds one reference";
        // The reference must be given back before the record goes out of scope; the next check
        // shows that exactly one was held.
        ReleaseParticleMeshReferences(record);
        EXPECT_EQ(shared->GetRefCount(), before);
    }
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const LogCapture::Entry& e : entries)
    {
        EXPECT_EQ(e.type, LogType_Warning);
        // 550000 is 1100 × 500, the vertices asked for, and 524280 is 8 × 65535. The particles
        // kept fill only 1048 × 500 = 524000, because a batch never splits a copy.
        EXPECT_EQ(e.text, "Mesh particle system has too many vertices - some particles will be ignored (550000 "
                          "exceeds limit of 524280)");
    }

    LogCapture quiet;
    ParticleSystemRenderer* fits = MeshRenderer(200, 1000);
    ParticleGeometryJobData record;
    // The system member now names the second system, whose 1000 particles of 200 vertices fit in
    // four batches.
    fits->PrepareMeshBatches(record, system->GetParticles());
    EXPECT_EQ(record.meshBatches.batchCount, 4);
    ReleaseParticleMeshReferences(record);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(MeshParticleBatchTest, AMeshWhoseIndicesNameMissingVerticesIsRefused)
{
    ParticleSystemRenderer* renderer = MeshRenderer(3, 4);
    // Shared data edited by hand past what the mesh's setters allow: index 7 of 3 vertices.
    std::vector<uint8_t>& indices = meshes[0]->GetSharedMeshData()->m_IndexBuffer;
    const uint16_t past = 7;
    // Byte 2 is the second 16-bit index, so the triangle becomes 0, 7, 2.
    std::memcpy(indices.data() + 2, &past, 2);
    renderer->UpdateCachedMeshes();
    // The count is taken after the cache refresh, so that a reference held by the cache is not
    // mistaken for one taken by the record.
    const int before = meshes[0]->GetSharedMeshData()->GetRefCount();
    ParticleGeometryJobData record;
    renderer->PrepareMeshBatches(record, system->GetParticles());
    // A refused mesh leaves the record with no meshes and no batches, so nothing is drawn and
    // there is no reference to release afterwards.
    EXPECT_EQ(record.meshBatches.meshCount, 0);
    EXPECT_EQ(record.meshBatches.batchCount, 0);
    EXPECT_EQ(meshes[0]->GetSharedMeshData()->GetRefCount(), before) << "no reference taken on a refused mesh";
}
} // namespace
