// A mesh filled by the test, awakened (uploaded) and drawn on the real OpenGL device (llvmpipe
// through EGL) as a renderer draws it: its buffers, a sub-mesh's draw range and DrawBuffers, with
// a pass built from GLSL as the shader builder writes it.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The comma expression runs the three registrations while statics are initialized, before any test
// starts; its last value, true, merely gives the variable something to hold.
const bool s_ClassesAdded = (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
                             AddClassListRegistrar(&RegisterMeshClasses), true);

constexpr uint32_t kPosition = 1u << kShaderChannelVertex;
constexpr uint32_t kNormal = 1u << kShaderChannelNormal;
constexpr int kSize = 16;

// Position only, in the pass colour green.
const char* const kFlatGLSL =
    "#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\n"
    "void main(){gl_Position=vec4(in_POSITION0.xy,0.0,1.0);}\n#endif\n"
    "#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(0.0,1.0,0.0,1.0);}\n#endif\n";
// The normal as the colour.
const char* const kNormalGLSL =
    "#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 n;\n"
    "void main(){gl_Position=vec4(in_POSITION0.xy,0.0,1.0);n=in_NORMAL0;}\n#endif\n"
    "#ifdef FRAGMENT\nin vec3 n;\nout vec4 o;\nvoid main(){o=vec4(n,1.0);}\n#endif\n";

class MeshGLESTest : public ShaderGLESFixture
{
protected:
    void TearDown() override
    {
        // The meshes are deleted before the base fixture tears down what it set up for them.
        for (Mesh* mesh : m_Meshes)
            DeleteObjectImmediate(mesh);
        ShaderGLESFixture::TearDown();
    }

    // Vertices at the given clip-space positions: a triangle in the lower left corner and a quad
    // over the right part of the target.
    Mesh& MakeMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Meshes.push_back(mesh);
        // On the 16-pixel target, clip x maps to (x + 1) * 8. The triangle has its corners at
        // pixels (0, 0), (8, 0) and (0, 8), and the quad starts at x = 0.25, column 10, and runs
        // to the right edge over the full height.
        const float positions[][3] = {{-1, -1, 0},   {0, -1, 0}, {-1, 0, 0}, {0.25f, -1, 0},
                                      {1, -1, 0},    {1, 1, 0},  {0.25f, 1, 0}};
        FillTestMesh(*mesh, 7, kPosition, {{{0, 1, 2}}, {{3, 4, 5, 6}, kPrimitiveQuads}});
        VertexData& vertices = mesh->GetVertexData();
        // Positions are written vertex by vertex with the channel's stride, which need not equal
        // three floats. This has to come before AwakeFromLoad, which uploads the data.
        for (uint32_t v = 0; v < 7; ++v)
            std::memcpy(vertices.GetChannelDataPtr(kShaderChannelVertex) + v * vertices.GetChannelStride(0),
                        positions[v], sizeof(positions[v]));
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return *mesh;
    }

    // Applies the pass and draws one sub-mesh as a mesh renderer does.
    void DrawSubMesh(Mesh& mesh, ShaderPass& pass, int subMesh, uint32_t requested)
    {
        SubProgram* chosen[6] = {};
        // The pass goes first, because applying it yields the channels its program reads and makes
        // its shader stages the active ones that the tessellation check below asks about.
        const uint32_t* channels = pass.ApplyPass(0, nullptr, *GetGlobalShaderState(), nullptr, nullptr, chosen);
        ASSERT_NE(channels, nullptr);
        // What the program reads joined with what the caller asks for. The same mask goes to
        // GetMeshBuffers and DrawBuffers, so the streams and the declaration describe the same
        // channels.
        const uint32_t mask = *channels | requested;
        MeshBuffers buffers;
        ASSERT_TRUE(mesh.GetMeshBuffers(buffers, mask));
        SubMeshDrawRange range;
        const bool tessellation = m_Device->IsShaderStageActive(kShaderHull) || m_Device->IsShaderStageActive(kShaderDomain);
        mesh.GetSubMeshDrawRange(range, subMesh, tessellation);
        m_Device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1,
                              buffers.declaration, mask);
        m_LastStreamCount = buffers.streamCount;
    }

    std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        // Four bytes per pixel, rows of kSize pixels: (1, 1) starts at byte (16 + 1) * 4 = 68. Row
        // 0 is the bottom of the picture, where the triangle lies.
        const size_t at = size_t(y * kSize + x) * 4;
        return std::vector<uint8_t>(pixels.begin() + long(at), pixels.begin() + long(at) + 4);
    }
    RenderTexture* ClearedTarget()
    {
        RenderTexture* target = MakeRenderTexture(kSize, kSize);
        EXPECT_TRUE(target->Create());
        EXPECT_TRUE(RenderTexture::SetActive(target));
        // Red appears in none of the shaders' expected results, so a red pixel means nothing was
        // drawn there.
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        return target;
    }

    std::vector<Mesh*> m_Meshes;
    int m_LastStreamCount = 0;
};

const std::vector<uint8_t> kGreen = {0, 255, 0, 255};
const std::vector<uint8_t> kRed = {255, 0, 0, 255};
} // namespace

TEST_F(MeshGLESTest, TheTriangleSubMeshAndTheWholeQuadFromItsTriangulatedCopyArePainted)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    Mesh& mesh = MakeMesh();
    ShaderPass* pass = Pass({{kFlatGLSL, nullptr}});
    ASSERT_NE(pass, nullptr);
    ClearedTarget();

    DrawSubMesh(mesh, *pass, 0, kPosition);
    std::vector<uint8_t> pixels = ReadCurrent(kSize, kSize);
    // The long edge joins (8, 0) and (0, 8), so a pixel is inside when its centre's x + y is below
    // 8: 3 for (1, 1), but 13 for (6, 6).
    EXPECT_EQ(Pixel(pixels, 1, 1), kGreen) << "inside the triangle";
    EXPECT_EQ(Pixel(pixels, 6, 6), kRed) << "beside its long edge";
    EXPECT_EQ(Pixel(pixels, 14, 1), kRed) << "the quad is not drawn yet";

    DrawSubMesh(mesh, *pass, 1, kPosition);
    pixels = ReadCurrent(kSize, kSize);
    // The four quad indices 3, 4, 5, 6 are drawn as two triangles split along the diagonal from
    // (10, 0) to (16, 16). Pixel (14, 1) lies below it and (10, 14) above it, so the two checks
    // cover one triangle each.
    EXPECT_EQ(Pixel(pixels, 14, 1), kGreen) << "the quad's first triangle";
    EXPECT_EQ(Pixel(pixels, 10, 14), kGreen) << "its second triangle, read from past the mesh's own indices";
    EXPECT_EQ(Pixel(pixels, 15, 15), kGreen);
    EXPECT_EQ(Pixel(pixels, 7, 14), kRed) << "left of the quad";
    EXPECT_TRUE(CheckGLError("mesh draw", "", 0));
}

TEST_F(MeshGLESTest, AShaderReadingNormalsOfAMeshWithoutThemReadsTheDefaultStream)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL device";
    GetGraphicsCaps().vertexChannelMask |= kNormal; // the device binds every normal it is asked for
    Mesh& mesh = MakeMesh();
    ShaderPass* pass = Pass({{kNormalGLSL, nullptr}});
    ASSERT_NE(pass, nullptr);
    ClearedTarget();

    // MakeMesh fills positions only, so the normals the shader reads must come from a second
    // stream that GetMeshBuffers adds.
    DrawSubMesh(mesh, *pass, 0, kPosition | kNormal);
    EXPECT_EQ(m_LastStreamCount, 2) << "the mesh's stream and the default normals";
    const std::vector<uint8_t> pixels = ReadCurrent(kSize, kSize);
    // The shader writes the normal as the colour, so (0, 0, 1) shows as pure blue. This drawing
    // default differs from the (0, 1, 0) that mesh combining stores for a missing normal.
    EXPECT_EQ(Pixel(pixels, 1, 1), (std::vector<uint8_t>{0, 0, 255, 255})) << "+Z from the default stream";
    EXPECT_EQ(Pixel(pixels, 6, 6), kRed);
    EXPECT_TRUE(CheckGLError("mesh draw with default normals", "", 0));
}
