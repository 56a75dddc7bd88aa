// Billboards drawn by real OpenGL (Mesa llvmpipe through EGL): three particles of different
// colours filled by the renderer's selection with the default streams for a 64 × 64 perspective
// camera, drawn with the geometry job's quad indices through a vertex-colour program, and read
// back at each particle's projected centre and outside every quad.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// The colour passes through untouched: the normal and texture coordinate are multiplied by 0.0 and
// added, so the shader mentions the four attributes the vertex layout supplies while the output
// stays the particle's colour exactly.
const char kVertexColorProgram[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesColor;
in vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
out vec4 c;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    c = _glesColor + (vec4(_glesNormal, 0.0) + _glesMultiTexCoord0) * 0.0;
}
#endif
#ifdef FRAGMENT
in vec4 c;
out vec4 o;
void main() { o = c; }
#endif
)";

class ParticleBillboardGLESTest : public GfxDeviceGLESFixture
{
protected:
    // The software check precedes the base set-up, so a failure there leaves the device uncreated;
    // the test framework still calls TearDown after a fatal SetUp failure.
    void SetUp() override
    {
        ASSERT_TRUE(s_Software);
        GfxDeviceGLESFixture::SetUp();
    }
    void TearDown() override
    {
        // The target is unbound before its surface is destroyed, and both happen before the base
        // TearDown, since they need the device. The null test covers a SetUp that stopped early.
        if (m_Device != nullptr)
        {
            RenderTargetSetup none;
            none.colorCount = 1;
            none.cubemapFace = -1;
            m_Device->SetRenderTargets(none);
        }
        if (m_Device != nullptr)
            for (RenderSurfaceHandle& surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
        GfxDeviceGLESFixture::TearDown();
    }
    // Surfaces the test creates; TearDown destroys them, so a test that stops at a failed
    // assertion leaks none.
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

struct DrawnParticle
{
    Vector3f position;
    uint32_t color; // R, G, B, A bytes
};

TEST_F(ParticleBillboardGLESTest, EachParticleShowsItsColourAtItsProjectedCentreAndTheRestIsClear)
{
    constexpr int kSize = 64;
    // The lowest byte is R, so 0xFF0000FF is opaque red, 0xFF00FF00 green and 0xFFFF0000 blue. The
    // third particle is also farther away, which gives it another perspective divide.
    const DrawnParticle drawn[3] = {{{-2.0f, 0.0f, -10.0f}, 0xFF0000FFu},
                                    {{0.0f, 1.5f, -10.0f}, 0xFF00FF00u},
                                    {{2.5f, -1.0f, -12.0f}, 0xFFFF0000u}};
    // The camera at (0, 0, 2) looking down −z; its view matrix is the job's worldToCamera.
    QuadFixture f(3);
    for (int i = 0; i < 3; ++i)
    {
        for (int c = 0; c < 3; ++c)
            f.particles.position[c][i] = (&drawn[i].position.x)[c];
        f.particles.color[i] = drawn[i].color;
        f.particles.size[0][i] = 1.0f;
    }
    f.job.cameraToWorld.SetIdentity();
    f.job.cameraToWorld.Get(2, 3) = 2.0f;
    InvertMatrix4x4Affine(f.job.cameraToWorld, f.job.worldToCamera);
    // The same matrix serves as system-to-camera, so the positions count as world positions, as
    // the projection at the end of the test assumes.
    f.job.systemToCamera = f.job.worldToCamera;
    // Depth is the negated camera z, positive in front of the camera: a particle at z = −10 has
    // camera z −10 − 2 = −12 and so depth 12.
    for (int c = 0; c < 4; ++c)
        f.job.depthRow[c] = -f.job.worldToCamera.Get(2, c);
    SetParticleJobQuadConstants(f.job, kParticleRenderBillboard, 1.0f);
    f.Fill(kParticleStreamsBillboardDefault);
    // 12 bytes of position, 12 of normal, 4 of colour and 8 of texture coordinate.
    ASSERT_EQ(f.stride, 36u);
    std::vector<uint16_t> indices(4 * 6);
    WriteParticleQuadIndices(indices.data(), static_cast<uint32_t>(indices.size()));

    const TextureID id = m_Device->CreateTextureId();
    m_Surfaces.push_back(
        m_Device->CreateRenderColorSurface(id, kSize, kSize, 1, 1, kTexDim2D, kRTFormatRGBA8, 0));
    RenderTargetSetup setup;
    setup.color[0] = m_Surfaces.back().object;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    m_Device->SetRenderTargets(setup);
    m_Device->SetViewport(RectInt{0, 0, kSize, kSize});
    Matrix4x4f projection, world;
    // At depth 12 the view is 2 × 12 × tan 30° ≈ 13.9 units high, so a quad of side 1 covers about
    // 4.6 of the 64 pixels and the sampled centre stays clear of its edges.
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    world.SetIdentity();
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(f.job.worldToCamera);
    m_Device->SetWorldMatrix(world);
    const ColorRGBAf clear(0.2f, 0.2f, 0.2f, 1.0f);
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, clear, 1.0f, 0);

    GpuProgramParamsHolder holder;
    std::string console;
    GpuProgram* program = BuildTestProgramGLES(*m_Device, kVertexColorProgram, holder, &console);
    m_Programs.push_back(program);
    ASSERT_TRUE(program->IsSupported()) << console;
    UseTestProgramGLES(*m_Device, program, holder);

    GfxBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Buffers.push_back(vertices);
    // Vertices come in whole groups of four particles, so three particles still fill 16 vertices
    // (576 bytes); the draw below leaves the last four out.
    m_Device->UpdateBuffer(vertices, 0, 0, 16 * f.stride, f.bytes.data(), 0);
    GfxBuffer* indexBuffer = m_Device->CreateIndexBuffer();
    m_Buffers.push_back(indexBuffer);
    m_Device->UpdateBuffer(indexBuffer, 0, 0, indices.size() * sizeof(uint16_t), indices.data(), 0);
    // The renderer's declaration of mask 27: position, normal, four unsigned normalized bytes of
    // colour, texture coordinate 0.
    VertexChannelsLayout layout{};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 24, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 28, kChannelFormatFloat, 2};
    const VertexStreamSource streams[1] = {{vertices, f.stride}};
    DrawBuffersRange range;
    range.indexCount = 3 * 6; // the three live particles
    range.vertexCount = 12;
    m_Device->DrawBuffers(indexBuffer, streams, 1, &range, 1, m_Device->GetVertexDeclaration(layout),
                          static_cast<GlslGpuProgram*>(program)->GetChannelMask());
    EXPECT_TRUE(CheckGLError("particles", "", 0));

    const std::vector<uint8_t> pixels = ReadTargetRGBA32GLES(*m_Device, kSize, kSize);
    // Row 0 is the bottom of clip space (y = −1), because the mapping below does not flip y.
    auto pixel = [&](int x, int y) { return pixels.data() + (static_cast<size_t>(y) * kSize + x) * 4; };
    Matrix4x4f viewProjection = projection;
    viewProjection *= f.job.worldToCamera;
    for (const DrawnParticle& p : drawn)
    {
        const Vector3f v = p.position;
        float clip[4];
        for (int r = 0; r < 4; ++r)
            clip[r] = viewProjection.Get(r, 0) * v.x + viewProjection.Get(r, 1) * v.y +
                      viewProjection.Get(r, 2) * v.z + viewProjection.Get(r, 3);
        // Red particle: clip x = −2 × 1.732 = −3.46 and w = 12, so x = (−0.289 × 0.5 + 0.5) × 64 =
        // 22.8, truncated to 22; its y is 32.
        const int x = static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * kSize);
        const int y = static_cast<int>((clip[1] / clip[3] * 0.5f + 0.5f) * kSize);
        // A fatal assertion, since the coordinates index the pixel array next.
        ASSERT_TRUE(x > 0 && x < kSize && y > 0 && y < kSize) << x << " " << y;
        const uint8_t* got = pixel(x, y);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], (p.color >> (8 * c)) & 0xFF, 2) << "particle at " << v.x << " channel " << c;
    }
    // A corner of the target lies outside every quad.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(pixel(2, 2)[c], 51, 2);
}
} // namespace
