// GPU skinning of the OpenGL device on Mesa llvmpipe through EGL: a small mesh skinned with 1, 2
// and 4 bones per vertex in each of the three bone storages (the last two chosen through reduced
// capability limits) against a CPU reference, the state a batch leaves, the storage choice and
// rounding, the generated program text and its cache, and the failure paths.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Platform/Host/HostGL.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// Runs the skinning path on a real context and compares it with matrix arithmetic done on the CPU.
// The mesh, bones and influences at the top feed both sides: InfluenceBytes packs them for the GPU
// and Reference computes the expected floats. The fixture's Skin builds the buffers, runs one
// immediate pass and reads the output back, with a marker value showing where nothing was written.
// The tests steer the storage choice by lowering capability limits before the poses are uploaded,
// because that is when the storage is chosen.
constexpr GLenum kGLRasterizerDiscard = 0x8C89;
constexpr GLenum kGLTransformFeedbackBufferBinding = 0x8C8F;
constexpr GLenum kGLTexture2D = 0x0DE1;

// The field order and the 40-byte size are what RunSkinningJobs expects for a source with normals
// and tangents: normal at byte 12, tangent at byte 24. A captured vertex has the same layout, ten
// floats.
struct Vertex
{
    float position[3];
    float normal[3];
    float tangent[4];
};

// Rotation about z with uniform scale, plus a translation in the fourth column. The matrix is not
// symmetric for the angles used, so a transposed upload or a swapped multiplication would change
// the results.
Matrix4x4f Bone(float angle, float tx, float ty, float tz, float scale)
{
    Matrix4x4f m;
    std::memset(m.GetPtr(), 0, sizeof(float) * 16);
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    m.Get(0, 0) = c;
    m.Get(0, 1) = -s;
    m.Get(1, 0) = s;
    m.Get(1, 1) = c;
    m.Get(2, 2) = scale;
    m.Get(0, 3) = tx;
    m.Get(1, 3) = ty;
    m.Get(2, 3) = tz;
    m.Get(3, 3) = 1.0f;
    return m;
}

// Three bones are fewer than the rounding step of eight, so each upload of this set also contains
// five padding bones.
const std::vector<Matrix4x4f> kBones = {Bone(0.3f, 1, 2, 3, 1.0f), Bone(-1.1f, -0.5f, 0.25f, 4, 2.0f),
                                        Bone(2.0f, 0, -3, 0.5f, 0.5f)};

const std::vector<Vertex> kVertices = {
    {{1, 0, 0}, {0, 0, 1}, {1, 0, 0, 1}},          {{0, 1, 0}, {0, 1, 0}, {0, 0, 1, -1}},
    {{-1, 2, 0.5f}, {1, 0, 0}, {0, 1, 0, 1}},      {{3, -1, 2}, {0.6f, 0.8f, 0}, {0.8f, -0.6f, 0, 1}},
    {{0.5f, 0.5f, -4}, {0, -1, 0}, {1, 0, 0, -1}},
};

struct Influence
{
    std::vector<float> weights;
    std::vector<uint32_t> indices;
};

// Gives the weights and bone indices of one vertex; the weights sum to one. In the four-bone case
// the last index repeats one of the first three, so contributions of the same bone must add up:
// vertex 0 takes bone 0 with 0.4 + 0.1.
Influence InfluenceOf(int vertex, int bones)
{
    if (bones == 1)
        return {{1.0f}, {uint32_t(vertex % 3)}};
    // Vertex 1 has a zero second weight, and vertex 2 has three of them in the four-bone case
    // below. These drive the shader's weight test down the branch that skips a bone.
    if (bones == 2)
        return vertex == 1 ? Influence{{1.0f, 0.0f}, {2, 0}}
                           : Influence{{0.75f, 0.25f}, {uint32_t(vertex % 3), uint32_t((vertex + 1) % 3)}};
    return vertex == 2 ? Influence{{1.0f, 0, 0, 0}, {1, 0, 0, 0}}
                       : Influence{{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 2, uint32_t(vertex % 3)}};
}

// Packs the records the way the batch reads them, weights before indices, without padding: 4, 16
// or 32 bytes per vertex for one, two or four bones. With one bone the weight is left out, as the
// shader has no input for it.
std::vector<uint8_t> InfluenceBytes(int bones)
{
    std::vector<uint8_t> bytes;
    for (int v = 0; v < int(kVertices.size()); ++v)
    {
        const Influence influence = InfluenceOf(v, bones);
        if (bones > 1)
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(influence.weights.data()),
                         reinterpret_cast<const uint8_t*>(influence.weights.data() + bones));
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(influence.indices.data()),
                     reinterpret_cast<const uint8_t*>(influence.indices.data() + bones));
    }
    return bytes;
}

// Position, normal and tangent of each vertex as the GPU must give them.
std::vector<float> Reference(int bones)
{
    std::vector<float> out;
    for (int v = 0; v < int(kVertices.size()); ++v)
    {
        const Influence influence = InfluenceOf(v, bones);
        float m[3][4] = {};
        for (int j = 0; j < bones; ++j)
        {
            // Mirrors the generated shader: the first influence always counts, later ones only
            // with a positive weight.
            if (j > 0 && influence.weights[j] <= 0.0f)
                continue;
            const Matrix4x4f& bone = kBones[influence.indices[j]];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    m[r][c] += bone.Get(r, c) * influence.weights[j];
        }
        const Vertex& vertex = kVertices[v];
        // Positions take the translation column. The normal and tangent below leave it out, which
        // corresponds to the w of 0 in the shader.
        for (int r = 0; r < 3; ++r)
            out.push_back(m[r][0] * vertex.position[0] + m[r][1] * vertex.position[1] +
                          m[r][2] * vertex.position[2] + m[r][3]);
        for (int r = 0; r < 3; ++r)
            out.push_back(m[r][0] * vertex.normal[0] + m[r][1] * vertex.normal[1] +
                          m[r][2] * vertex.normal[2]);
        for (int r = 0; r < 3; ++r)
            out.push_back(m[r][0] * vertex.tangent[0] + m[r][1] * vertex.tangent[1] +
                          m[r][2] * vertex.tangent[2]);
        // The handedness value is copied, not transformed. It closes the ten floats of a vertex,
        // in the order of the captured varyings.
        out.push_back(vertex.tangent[3]);
    }
    return out;
}

class GfxDeviceGLESSkinningTest : public GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESFixture::SetUp();
        // The base set-up can leave the device null, so that is checked before the capability is.
        if (m_Device != nullptr && !GetGraphicsCaps().hasTransformFeedback)
            GTEST_SKIP() << "the context has no transform feedback";
    }
    void TearDown() override
    {
        // The infos are deleted through the device, so this has to come before the base class
        // tears down.
        if (m_Device != nullptr)
            for (GPUSkinningInfo* info : m_Infos)
                m_Device->DeleteGpuSkinningInfo(info);
        GfxDeviceGLESFixture::TearDown();
    }

    // Without data the buffer is created but nothing is uploaded. Skin uses that for the output,
    // whose storage the batch has to provide itself.
    GfxBuffer* VertexBuffer(const void* data, size_t size)
    {
        GfxBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Buffers.push_back(buffer);
        if (data != nullptr)
            m_Device->UpdateBuffer(buffer, 0, 0, size, data, 0);
        return buffer;
    }
    // The info is recorded for TearDown, so tests do not delete it themselves.
    GpuSkinningInfoGLES* Info()
    {
        GPUSkinningInfo* info = m_Device->CreateGpuSkinningInfo();
        m_Infos.push_back(info);
        return static_cast<GpuSkinningInfoGLES*>(info);
    }
    // Skins the mesh once and reads the output back.
    std::vector<float> Skin(GpuSkinningInfoGLES* info, int bones, uint32_t flags = 0x83)
    {
        GfxBuffer* source = VertexBuffer(kVertices.data(), kVertices.size() * sizeof(Vertex));
        const std::vector<uint8_t> influences = InfluenceBytes(bones);
        GfxBuffer* influenceBuffer = VertexBuffer(influences.data(), influences.size());
        GfxBuffer* output = VertexBuffer(nullptr, 0);
        // The stride passed with the source is the full vertex size, whatever flags are used. The
        // job runs at once, so the output can be read right after the call.
        GpuSkinningParams params;
        params.source = VertexStreamSource{source, sizeof(Vertex)};
        params.boneInfluences = influenceBuffer;
        params.info = info;
        params.output = output;
        params.vertexCount = int(kVertices.size());
        params.bonesPerVertex = bones;
        params.flags = flags;
        params.runNow = true;
        m_Device->SkinOnGpu(params);
        // The marker is a value the mesh cannot produce, so a float that was never written stands
        // out. The size assumes all ten floats per vertex, which fits the default flags with
        // normals and tangents.
        std::vector<float> values(kVertices.size() * 10, -12345.0f);
        const GLuint name = GetGLBufferName(output);
        // Name 0 means the output never got a GL buffer, as when the job was skipped; the markers
        // are then returned untouched.
        if (name != 0)
            Driver<void(GLuint, intptr_t, intptr_t, void*)>("glGetNamedBufferSubData")(
                name, 0, intptr_t(values.size() * sizeof(float)), values.data());
        return values;
    }

    std::vector<GPUSkinningInfo*> m_Infos;
};
} // namespace

TEST_F(GfxDeviceGLESSkinningTest, EveryStorageAndBoneCountMatchesTheCPUReference)
{
    struct Case
    {
        BoneStorageKindGLES kind;
        int vertexUniformComponents; // 0: the driver's
        int uniformBlockSize;        // 0: the driver's
    };
    const GraphicsCaps saved = GetGraphicsCaps();
    // With 40 components the uniform array has room for (40 / 4 - 10) / 3 = 0 bones and is ruled
    // out. A block of 100 bytes holds 100 / 48 = 2 bones, fewer than the rounded 8, which leaves
    // the texture.
    for (const Case& c : {Case{kBoneStorageUniformArray, 0, 0}, Case{kBoneStorageUniformBuffer, 40, 0},
                          Case{kBoneStorageTexture, 40, 100}})
        for (int bones : {1, 2, 4})
        {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", " << bones << " bones per vertex");
            // Starts each combination from the real limits, so a reduced value from the previous
            // case does not carry over.
            GetGraphicsCaps() = saved;
            if (c.vertexUniformComponents != 0)
                GetGraphicsCaps().gles.maxVertexUniformComponents = c.vertexUniformComponents;
            if (c.uniformBlockSize != 0)
                GetGraphicsCaps().gles.maxUniformBlockSize = c.uniformBlockSize;
            // A new info for each combination makes the storage be chosen again under the limits
            // just set; an existing storage that still fits would be kept.
            GpuSkinningInfoGLES* info = Info();
            ASSERT_NE(info, nullptr);
            // Has to precede Skin: without a storage the request would not be queued, and the
            // output would keep its markers.
            m_Device->UpdateGpuSkinningPoses(info, kBones.data(), int(kBones.size()));
            ASSERT_NE(info->storage, nullptr);
            EXPECT_EQ(info->storage->GetKind(), c.kind);
            EXPECT_EQ(info->boneCount, 8);

            CountingGLES counting(m_Device->GetApi(), true);
            const std::vector<float> skinned = Skin(info, bones);
            const std::vector<float> expected = Reference(bones);
            ASSERT_EQ(skinned.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(skinned[i], expected[i], 1e-5) << "value " << i;

            // Rasterisation is off for the batch only; the bindings it used are given back.
            std::vector<int64_t> discard;
            // Records 1 for an enable and 0 for a disable of rasteriser discard. The expected {1,
            // 0} demands one pair, in that order, for the single batch that runs.
            for (const CountingGLES::Call& call : counting.Calls())
                if ((call.name == "glEnable" || call.name == "glDisable") &&
                    call.arguments[0] == kGLRasterizerDiscard)
                    discard.push_back(call.name == "glEnable");
            EXPECT_EQ(discard, (std::vector<int64_t>{1, 0}));
            EXPECT_EQ(m_Device->GetApi().GetUniformBufferBinding(0), 0u);
            // Starts at -1 so that a query that writes nothing is not mistaken for an unbound
            // buffer.
            GLint feedback = -1;
            Driver<void(GLenum, GLuint, GLint*)>("glGetIntegeri_v")(kGLTransformFeedbackBufferBinding, 0,
                                                                    &feedback);
            EXPECT_EQ(feedback, 0);
        }
}

TEST_F(GfxDeviceGLESSkinningTest, BonesAreRoundedToEightsAndTheStorageFollowsTheLimits)
{
    std::vector<Matrix4x4f> seventy(70, kBones[0]);
    GpuSkinningInfoGLES* info = Info();
    m_Device->UpdateGpuSkinningPoses(info, seventy.data(), 70);
    // (70 + 7) / 8 * 8 = 72.
    EXPECT_EQ(info->boneCount, 72);

    struct Case
    {
        int vertexUniformComponents;
        bool uniformBuffers;
        int blockSize;
        int bones;
        BoneStorageKindGLES kind;
    };
    const GraphicsCaps saved = GetGraphicsCaps();
    // (16384 / 4 - 10) / 3 = 1362: below it the uniform array.
    for (const Case& c : {Case{16384, true, 65536, 1360, kBoneStorageUniformArray},
                          Case{16384, true, 65536, 1362, kBoneStorageUniformBuffer},
                          Case{16384, true, 48 * 1361, 1362, kBoneStorageTexture},
                          Case{16384, false, 65536, 1362, kBoneStorageTexture},
                          Case{40, true, 480, 10, kBoneStorageUniformBuffer}})
    {
        // Calls the choice directly, so the counts here are not rounded. 1362 bones just miss the
        // array; 65536 / 48 = 1365 still holds them in a block, while a block of 48 * 1361 bytes
        // is one bone short. The last case shows that a block of exactly the needed size, 480
        // bytes for 10 bones, is accepted.
        GetGraphicsCaps().gles.maxVertexUniformComponents = c.vertexUniformComponents;
        GetGraphicsCaps().gles.hasUniformBuffer = c.uniformBuffers;
        GetGraphicsCaps().gles.maxUniformBlockSize = c.blockSize;
        EXPECT_EQ(ChooseBoneStorageGLES(c.bones), c.kind)
            << c.bones << " bones, " << c.vertexUniformComponents;
    }
    GetGraphicsCaps() = saved;
}

TEST_F(GfxDeviceGLESSkinningTest, TextureStorageTakesThreeTexturesInTurn)
{
    // These limits rule out the array and the uniform buffer for 8 bones, as in the reference
    // test, and must be set before the first pose update.
    GetGraphicsCaps().gles.maxVertexUniformComponents = 40;
    GetGraphicsCaps().gles.maxUniformBlockSize = 100;
    GpuSkinningInfoGLES* info = Info();
    // The pass binds its bone texture last (uploads rebind what was bound before them).
    std::vector<int64_t> passTextures;
    for (int pass = 0; pass < 4; ++pass)
    {
        // A new counter for each pass keeps the bindings of earlier passes out of the search
        // below.
        CountingGLES counting(m_Device->GetApi(), true);
        // Poses are sent again before every pass, because the upload goes to the texture whose
        // turn it is. The same info is kept throughout, since the turn counter lives in its
        // storage.
        m_Device->UpdateGpuSkinningPoses(info, kBones.data(), int(kBones.size()));
        Skin(info, 1);
        int64_t last = 0;
        for (const CountingGLES::Call& call : counting.CallsOf("glBindTexture"))
            if (call.arguments[0] == kGLTexture2D && call.arguments[1] != 0)
                last = call.arguments[1];
        passTextures.push_back(last);
    }
    EXPECT_EQ(info->storage->GetKind(), kBoneStorageTexture);
    // Three different names in the first three passes show that no texture is reused early; the
    // fourth pass then closes the cycle.
    EXPECT_EQ(std::set<int64_t>(passTextures.begin(), passTextures.begin() + 3).size(), 3u);
    EXPECT_EQ(passTextures[3], passTextures[0]) << "the fourth pass comes back to the first texture";
}

TEST_F(GfxDeviceGLESSkinningTest, ProgramsAreGeneratedOnceAndCached)
{
    // The whole text is compared, spaces included. Flags 0x3 ask for normals but no tangents, so
    // there is no in_tangent input or out_tangent output, and the indices and weights take
    // locations 2 and 3.
    const std::string expected =
        "#version 150\n"
        "\n"
        "#extension GL_ARB_explicit_attrib_location : enable\n"
        "const int max_bone_count = 72;\n"
        "const float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
        "const float half_texel = 0.5 * max_bone_count_inv; \n"
        "layout(location=0) in vec3 in_vertex;\n"
        "layout(location=1) in vec3 in_normal;\n"
        "layout(location=2) in ivec2 in_boneIndices;\n"
        "layout(location=3) in vec2  in_boneWeights;\n"
        "out vec3 out_pos;\n"
        "out vec3 out_normal;\n"
        "\n"
        "uniform vec4 bones[max_bone_count*3];\n"
        "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], "
        "vec4(0.0, 0.0, 0.0, 1.0))\n"
        "\n"
        "void main(void)\n"
        "{\n"
        "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
        "\tmat4 localToWorldMatrix = GET_MATRIX(in_boneIndices[0]) * in_boneWeights[0];\n"
        "\tif(in_boneWeights[1] > 0.0)\n"
        "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices[1]) * in_boneWeights[1];\n"
        "\tout_pos = (inpos * localToWorldMatrix).xyz;\n"
        "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
        "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n"
        "}\n";
    EXPECT_EQ(BuildSkinningVertexSourceGLES(0x3, 2, kBoneStorageUniformArray, 72, false), expected);
    EXPECT_EQ(BuildSkinningFragmentSourceGLES(true),
              "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\n"
              "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n");

    CountingGLES counting(m_Device->GetApi());
    const SkinningProgramGLES* first = m_Device->GetSkinningProgram(0x3, 2, kBoneStorageUniformArray, 72);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(counting.Count("glCompileShader"), 2u) << "vertex and the shared fragment shader";
    // The same pointer shows that the entry came from the cache and was not rebuilt.
    EXPECT_EQ(m_Device->GetSkinningProgram(0x3, 2, kBoneStorageUniformArray, 72), first);
    // Only the bone count differs, yet it is compiled into the text and is part of the key, so a
    // second program is needed. It adds one vertex compile to the earlier two.
    const SkinningProgramGLES* other = m_Device->GetSkinningProgram(0x3, 2, kBoneStorageUniformArray, 80);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(counting.Count("glCompileShader"), 3u) << "the fragment shader is built once";
}

namespace
{
// Replaces glCompileShader and does nothing, so the shader object exists but its compile status
// never becomes true.
void NoCompile(GLuint) {}
} // namespace

TEST_F(GfxDeviceGLESSkinningTest, AProgramThatDoesNotCompileSkinsNothing)
{
    // Building any program first compiles the shared fragment shader while the real entry point is
    // still in place. Otherwise the failure below would hit that shader and print a different
    // message.
    ASSERT_NE(m_Device->GetSkinningProgram(0x1, 1, kBoneStorageUniformArray, 8),
              nullptr); // the fragment shader
    GpuSkinningInfoGLES* info = Info();
    const std::vector<Matrix4x4f> sixteen(16, kBones[0]); // 16 bones: a key not built yet
    m_Device->UpdateGpuSkinningPoses(info, sixteen.data(), 16);
    void* real = m_Device->GetApi().glCompileShader;
    // Swapped in just before Skin and put back before the first expectation, so the replacement
    // covers that one call and the clean-up runs with the real function.
    m_Device->GetApi().glCompileShader = reinterpret_cast<void*>(&NoCompile);
    testing::internal::CaptureStdout();
    const std::vector<float> skinned = Skin(info, 1, 0x1);
    const std::string console = testing::internal::GetCapturedStdout();
    m_Device->GetApi().glCompileShader = real;
    EXPECT_NE(console.find("ERROR: Unable to compile Transform Feedback vertex shader!\n"),
              std::string::npos);
    // The job was queued with a null program and skipped before the output was touched, so the
    // first marker is still there.
    EXPECT_EQ(skinned[0], -12345.0f) << "no output written";
}

TEST_F(GfxDeviceGLESSkinningTest, WithoutTransformFeedbackThereIsNoSkinningInfo)
{
    // The capability is read when the info is created, so clearing it after the device exists is
    // enough to get null.
    GetGraphicsCaps().hasTransformFeedback = false;
    EXPECT_EQ(m_Device->CreateGpuSkinningInfo(), nullptr);
}
