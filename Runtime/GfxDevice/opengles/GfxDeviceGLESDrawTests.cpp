// The OpenGL device's render state and draws on Mesa llvmpipe through EGL: state objects interned
// and applied with only the calls that changed, triangles drawn from device buffers through a
// GLSL program and read back, vertex input, per-draw matrices, statistics and buffer writes. A
// counting layer over the real entry points shows which calls reach the driver; capabilities are
// switched off by hand only where llvmpipe has them.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Raw GL enum values, compared as numbers with the first recorded argument of glEnable and
// glDisable in CallsWithFirst, and for kGLTriangles with the mode argument of a draw.
constexpr GLenum kGLSampleAlphaToCoverage = 0x809E;
constexpr GLenum kGLPolygonOffsetFill = 0x8037;
constexpr GLenum kGLCullFace = 0x0B44;
constexpr GLenum kGLProgramPointSize = 0x8642;
constexpr GLenum kGLTriangles = 0x0004;

// Channels are widened from bytes to int, so a failed EXPECT_EQ prints them as plain numbers
// instead of characters.
struct Pixel
{
    int r, g, b, a;
};

// Reads one pixel of the framebuffer that is current for reading, so the GL context has to be
// current on the calling thread. GL counts rows from the bottom, so (0, 0) is the lower left
// corner. The array starts as zeros; a read that GL refuses therefore gives 0, 0, 0, 0, which
// differs from the cleared blue.
Pixel ReadPixelAt(ApiGLES& api, int x, int y)
{
    unsigned char rgba[4] = {};
    CallGLES<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(api.glReadPixels, x, y, 1, 1, GL_RGBA,
                                                                          GL_UNSIGNED_BYTE, rgba);
    return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Opaque blue shares no colour channel with the red or green triangles: a pixel nothing was drawn
// on reads 0, 0, 255, 255, and a covered one loses its blue as well as gaining its own colour.
const ColorRGBAf kClearColor{0.0f, 0.0f, 1.0f, 1.0f};

// Position from the MVP slot, the normal read so the program's channel mask holds it.
const char kRedProgram[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
out vec3 n;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; n = _glesNormal; }
#endif
#ifdef FRAGMENT
in vec3 n;
out vec4 o;
void main() { o = vec4(1.0, 0.0, 0.0, 1.0) + vec4(n * 0.0, 0.0); }
#endif
)";

// Every per-draw slot as a plain uniform.
const char kMatrixProgram[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
uniform mat4 glstate_matrix_modelview0;
uniform mat4 nimbo_ObjectToWorld;
uniform mat4 nimbo_WorldToObject;
uniform mat4 glstate_matrix_transpose_modelview0;
uniform mat4 glstate_matrix_invtrans_modelview0;
void main()
{
    gl_Position = glstate_matrix_mvp * glstate_matrix_modelview0 * nimbo_ObjectToWorld * nimbo_WorldToObject *
                  glstate_matrix_transpose_modelview0 * glstate_matrix_invtrans_modelview0 * _glesVertex;
}
#endif
#ifdef FRAGMENT
out vec4 o;
void main() { o = vec4(1.0); }
#endif
)";

// The geometry stage accepts triangles only, so a draw of points with this program has a topology
// that disagrees with it.
const char kGeometryProgram[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
out vec4 o;
void main() { o = vec4(1.0); }
#endif
#ifdef GEOMETRY
layout(triangles) in; layout(points, max_vertices=1) out;
void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }
#endif
)";

// Counts the recorded calls of one function whose first argument has the given value, for example
// glEnable of GL_BLEND among all glEnable calls, or glUniformMatrix4fv at one location. A call
// recorded without arguments counts as no match instead of being indexed.
size_t CallsWithFirst(const CountingGLES& counting, const char* function, int64_t first)
{
    size_t n = 0;
    for (const CountingGLES::Call& call : counting.CallsOf(function))
        n += !call.arguments.empty() && call.arguments[0] == first;
    return n;
}

// Fixture for tests that talk to the real device directly, with no client in between. Projection,
// view and world all start as identity, so a vertex position is already a clip-space position
// unless a test sets a matrix. Programs and buffers made through the helpers are put in the
// fixture's lists, and a test that creates one on its own adds it there by hand.
class GfxDeviceGLESDrawTest : public GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        // The pixel and capability expectations are written for the software driver, so the setup
        // stops here without it. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(s_Software);
        GfxDeviceGLESFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the device
        // pointer is checked again before it is used.
        ASSERT_NE(m_Device, nullptr);
        // With this viewport a clip coordinate x lands at (x + 1) * 16: the centre of pixel 16 is
        // 16.5, which is x = 0.03, inside the test triangles, while pixel 0 is x = -0.97, outside
        // those that reach only to -0.5.
        m_Device->SetViewport(RectInt{0, 0, 32, 32});
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
    }

    // Builds a program from one GLSL text and leaves its parameter description in the caller's
    // holder, which Use later needs together with the program. The check is an EXPECT because
    // ASSERT macros cannot be used in a function that returns a value; the build's console text is
    // shown when it fails. The program is listed before the check, so an unsupported one is listed
    // too.
    GlslGpuProgram* Build(const char* text, GpuProgramParamsHolder& holder)
    {
        std::string console;
        GpuProgram* program = BuildTestProgramGLES(*m_Device, text, holder, &console);
        m_Programs.push_back(program);
        EXPECT_TRUE(program->IsSupported()) << console;
        return static_cast<GlslGpuProgram*>(program);
    }
    void Use(GlslGpuProgram* program, GpuProgramParamsHolder& holder) { UseTestProgramGLES(*m_Device, program, holder); }
    // Fills a new buffer from offset 0; the size is in bytes, so nine floats make 36. The usage
    // decides how the buffer may be written later: the write test passes 1 and 2 to get buffers
    // that can be mapped, where usage 0 cannot.
    GfxBuffer* VertexBuffer(const std::vector<float>& data, int usage = 0)
    {
        GfxBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Buffers.push_back(buffer);
        m_Device->UpdateBuffer(buffer, usage, 0, data.size() * sizeof(float), data.data(), 0);
        return buffer;
    }
    // Indices are 16 bits wide, which is why the draws are expected to carry GL_UNSIGNED_SHORT and
    // why a first index turns into a byte offset by doubling.
    GfxBuffer* IndexBuffer(const std::vector<uint16_t>& data)
    {
        GfxBuffer* buffer = m_Device->CreateIndexBuffer();
        m_Buffers.push_back(buffer);
        m_Device->UpdateBuffer(buffer, 0, 0, data.size() * sizeof(uint16_t), data.data(), 0);
        return buffer;
    }
    // Positions only, three floats in stream 0; channel 1 (normal) from the stream after the last.
    static VertexChannelsLayout PositionLayout(int normalStream = -1)
    {
        // Zeroed first, so channels that are not filled in below have dimension 0. The default
        // argument of -1 leaves the normal out as well; 0 and above name the stream it is read
        // from.
        VertexChannelsLayout layout{};
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        if (normalStream >= 0)
            layout.channels[1] = ChannelInfo{static_cast<uint8_t>(normalStream), 0, 2, 4};
        return layout;
    }
    // Depth is cleared to 1, the far end. The triangles have z = 0.5, which the default depth
    // range maps to 0.75, so they lie in front of the cleared depth.
    void ClearScreen() { m_Device->Clear(kGfxClearColor | kGfxClearDepth, kClearColor, 1.0f, 0); }
};

// A triangle around the centre of the 32 x 32 surface, shifted left by 10 so that only the world
// matrix brings it back; clockwise, the front face with back faces culled.
const std::vector<float> kShiftedTriangle = {-10.5f, -0.5f, 0.5f, -10.0f, 0.8f, 0.5f, -9.5f, -0.5f, 0.5f};

// Two ranges of the same triangle are drawn, the second with two instances, once outside and once
// inside a statistics frame. The pixels prove the world matrix, the program and both vertex
// streams; the counters prove that only the recorded call was counted.
TEST_F(GfxDeviceGLESDrawTest, ATriangleDrawnFromDeviceBuffersIsReadBackWithItsCounters)
{
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kRedProgram, holder);
    // Bit 1 of the mask is the normal channel. The shader multiplies the normal by 0.0 but still
    // reads it, and the draw below depends on that: without this bit there would be no missing
    // channel for the default stream to fill.
    ASSERT_NE(program->GetChannelMask() & 2u, 0u);
    GfxBuffer* vertices = VertexBuffer(kShiftedTriangle);
    EXPECT_NE(m_Device->GetNativeVertexBufferPointer(vertices), nullptr);
    // A buffer that was created but not filled has no GL storage yet, so its native pointer is
    // null, whereas the filled one gives its GL name.
    GfxBuffer* unfilled = m_Device->CreateVertexBuffer();
    m_Buffers.push_back(unfilled);
    EXPECT_EQ(m_Device->GetNativeVertexBufferPointer(unfilled), nullptr);

    Matrix4x4f world;
    world.SetIdentity();
    // Row 0, column 3 is the x translation. It moves the stored x range of -10.5 to -9.5 onto -0.5
    // to 0.5; were the world matrix ignored, the triangle would lie outside the view and the
    // centre would stay blue.
    world.Get(0, 3) = 10.0f;
    m_Device->SetWorldMatrix(world);
    ClearScreen();
    Use(program, holder);
    // The mesh has no normals: the normal comes from the default stream after the last stream.
    const VertexChannelsLayout layout = PositionLayout(1);
    // The layout puts the normal in stream 1 while the draw passes one stream, so the index equals
    // the stream count, the case served by the default stream. Asking for an equal layout again
    // has to return the same declaration, since declarations are cached by layout.
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(m_Device->GetVertexDeclaration(layout), declaration);
    // The stride of 12 bytes is three floats, the position alone.
    const VertexStreamSource streams[1] = {{vertices, 12}};
    DrawBuffersRange ranges[2];
    ranges[0].vertexCount = 3;
    ranges[1].vertexCount = 3;
    ranges[1].instanceCount = 2;
    // Cleared by hand so that the zero expected after the first draw speaks for that draw alone
    // and not for anything counted earlier.
    m_Device->GetFrameStats().counters = GfxFrameStats::Counters{};
    m_Device->DrawBuffers(nullptr, streams, 1, ranges, 1, declaration, program->GetChannelMask());
    EXPECT_EQ(m_Device->GetFrameStats().counters.drawCounters[1], 0) << "not recording";
    m_Device->BeginFrameStats();
    m_Device->DrawBuffers(nullptr, streams, 1, ranges, 2, declaration, program->GetChannelMask());
    m_Device->EndFrameStats();

    ApiGLES& api = m_Device->GetApi();
    // The centre lies inside the moved triangle and the corner outside it, so the two reads
    // together exclude both a draw that covered nothing and one that covered the whole target.
    const Pixel centre = ReadPixelAt(api, 16, 16);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.b, 0);
    const Pixel corner = ReadPixelAt(api, 0, 0);
    EXPECT_EQ(corner.r, 0);
    EXPECT_EQ(corner.b, 255);
    // One call, a draw per range, instances x primitives twice, instances x vertices.
    const int* counters = m_Device->GetFrameStats().counters.drawCounters;
    EXPECT_EQ(counters[0], 1);
    EXPECT_EQ(counters[1], 2);
    // The ranges hold 1 and 2 instances of one triangle: 1 x 1 + 2 x 1 = 3 primitives, and 1 x 3 +
    // 2 x 3 = 9 vertices.
    EXPECT_EQ(counters[2], 3);
    EXPECT_EQ(counters[3], 3);
    EXPECT_EQ(counters[4], 9);
    EXPECT_TRUE(CheckGLError("triangle", "", 0));
}

// GL applies the colour write mask to clears as well, so a clear under a state that masks colour
// would leave the target as it was. The device therefore clears under a state of its own, and this
// test checks both halves: the clear gets through, and a later draw under the masking state does
// not.
TEST_F(GfxDeviceGLESDrawTest, ClearingUnderANoColourStateWritesEveryChannelAndTheStateStillMasksDraws)
{
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kRedProgram, holder);
    // These positions need no world translation, unlike kShiftedTriangle: the fixture's identity
    // matrices put them around the centre as they stand.
    GfxBuffer* vertices = VertexBuffer({-0.5f, -0.5f, 0.5f, 0.0f, 0.8f, 0.5f, 0.5f, -0.5f, 0.5f});
    BlendStateDesc noColor;
    noColor.renderTargets[0].colorWriteMask = 0;
    m_Device->SetBlendState(m_Device->CreateBlendState(noColor));
    ClearScreen();
    ApiGLES& api = m_Device->GetApi();
    // Alpha is checked beside blue because the mask covers all four channels; blue alone would not
    // show that alpha was written too.
    const Pixel cleared = ReadPixelAt(api, 16, 16);
    EXPECT_EQ(cleared.b, 255);
    EXPECT_EQ(cleared.a, 255);

    // The clear's own state replaced the current one, so setting the no-colour state masks again.
    m_Device->SetBlendState(m_Device->CreateBlendState(noColor));
    Use(program, holder);
    const VertexStreamSource streams[1] = {{vertices, 12}};
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->DrawBuffers(nullptr, streams, 1, &range, 1, m_Device->GetVertexDeclaration(PositionLayout()),
                          program->GetChannelMask());
    // The red triangle covers this pixel, so finding the clear's blue here means that the draw was
    // masked rather than missed.
    const Pixel masked = ReadPixelAt(api, 16, 16);
    EXPECT_EQ(masked.r, 0);
    EXPECT_EQ(masked.b, 255);
}

// Follows blend states from creation to the GL calls. Equal descriptions have to share one state
// object, setting a state has to issue only the calls in which it differs from the applied one,
// and two cases replace the state asked for: a first target with mask 0, and a first colour
// surface without storage.
TEST_F(GfxDeviceGLESDrawTest, BlendStatesAreInternedAndIssueOnlyWhatChanged)
{
    ApiGLES& api = m_Device->GetApi();
    BlendStateDesc additive;
    additive.renderTargets[0].srcBlend = 1;
    additive.renderTargets[0].dstBlend = 1;
    DeviceBlendState* state = m_Device->CreateBlendState(additive);
    // The same pointer for an equal description is what lets a repeated set be recognised cheaply
    // and lets other tests compare states by address.
    EXPECT_EQ(m_Device->CreateBlendState(additive), state);
    {
        // Each counting block has its own scope and its own layer, so its expectations cover only
        // the calls made inside that block.
        CountingGLES counting(api, true);
        m_Device->SetBlendState(state);
        // The second set repeats the first, so each count below is 1 rather than 2.
        m_Device->SetBlendState(state);
        EXPECT_EQ(counting.Count("glBlendFuncSeparate"), 1u);
        EXPECT_EQ(counting.Count("glBlendEquationSeparate"), 1u);
        EXPECT_EQ(CallsWithFirst(counting, "glEnable", GL_BLEND), 1u);
        EXPECT_EQ(CallsWithFirst(counting, "glDisable", kGLSampleAlphaToCoverage), 0u) << "already off";
    }

    // A first mask of 0 takes the no-colour state, whatever the other targets ask.
    BlendStateDesc firstMasked = additive;
    // Target 1 keeps a full mask of 15 on purpose: it shows that the first target alone decides,
    // and the result is the device's shared no-colour state and not one built from this
    // description.
    firstMasked.renderTargets[0].colorWriteMask = 0;
    firstMasked.renderTargets[1].colorWriteMask = 15;
    m_Device->SetBlendState(m_Device->CreateBlendState(firstMasked));
    EXPECT_EQ(m_Device->GetDeviceState().blendState, m_Device->GetDeviceState().noColorBlendState);

    // Alpha to coverage follows its flag.
    BlendStateDesc coverage = additive;
    coverage.flags = BlendStateDesc::kAlphaToMask;
    {
        CountingGLES counting(api, true);
        m_Device->SetBlendState(m_Device->CreateBlendState(coverage));
        EXPECT_EQ(CallsWithFirst(counting, "glEnable", kGLSampleAlphaToCoverage), 1u);
        m_Device->SetBlendState(state);
        EXPECT_EQ(CallsWithFirst(counting, "glDisable", kGLSampleAlphaToCoverage), 1u);
    }

    // Per-target blending: only targets that differ get their indexed calls.
    BlendStateDesc separate = additive;
    separate.flags = BlendStateDesc::kSeparateMRTBlend;
    // Set outside the counting block as the starting point, so that the calls counted next come
    // from differences between separate-blend states and not from switching over to per-target
    // blending.
    m_Device->SetBlendState(m_Device->CreateBlendState(separate));
    BlendStateDesc otherTarget = separate;
    // Only the fourth target differs here, and no indexed blend call is expected for it, neither
    // on the way to this state nor when it is left for the next one, where target 3 changes back
    // from 5 to 1.
    otherTarget.renderTargets[3].dstBlend = 5;
    BlendStateDesc firstFactors = separate;
    firstFactors.renderTargets[0].dstBlend = 5;
    {
        CountingGLES counting(api, true);
        m_Device->SetBlendState(m_Device->CreateBlendState(otherTarget));
        EXPECT_EQ(counting.Count("glBlendFuncSeparatei"), 0u);
        m_Device->SetBlendState(m_Device->CreateBlendState(firstFactors));
        // The one indexed call belongs to target 0, whose destination factor went from 1 to 5.
        // Masks and equations are equal in both states and stay silent, and the call for all
        // targets at once is not used either.
        EXPECT_EQ(counting.Count("glBlendFuncSeparatei"), 1u);
        EXPECT_EQ(Args(counting, "glBlendFuncSeparatei")[0], 0);
        EXPECT_EQ(counting.Count("glColorMaski"), 0u);
        EXPECT_EQ(counting.Count("glBlendEquationSeparatei"), 0u);
        EXPECT_EQ(counting.Count("glBlendFuncSeparate"), 0u);
    }

    // A first colour surface without storage writes nothing: same state, every mask 0.
    FramebufferManagerGLES* framebuffers = m_Device->GetCurrentFramebufferManager();
    // The flag below is put on the back buffer's colour surface, which matters only while that
    // surface is the first colour target of the pending setup.
    ASSERT_EQ(framebuffers->GetPendingSetup().color[0], &framebuffers->GetBackBufferColor());
    // The failure flag has to be set while SetBlendState runs, because the replacement is chosen
    // there. It comes off again before the assertions: a failing ASSERT leaves the function, and
    // the surface would otherwise stay marked as failed.
    framebuffers->GetBackBufferColor().flags |= kSurfaceCreateFailed;
    m_Device->SetBlendState(state);
    const BlendStateGLES* applied = m_Device->GetDeviceState().blendState;
    framebuffers->GetBackBufferColor().flags &= ~kSurfaceCreateFailed;
    ASSERT_NE(applied, nullptr);
    // This is a different replacement from the one for a first mask of 0: the additive factors
    // survive, as dstBlend 1 shows, and only the write masks become 0, on every target of the
    // description.
    EXPECT_NE(applied, m_Device->GetDeviceState().noColorBlendState);
    EXPECT_EQ(applied->desc.renderTargets[0].dstBlend, 1);
    for (const BlendStateDesc::RenderTarget& target : applied->desc.renderTargets)
        EXPECT_EQ(target.colorWriteMask, 0);
}

// Checks the front face, depth and raster setters for calls that change nothing. The expected
// counts depend on the state left by the lines before, so the order of the steps matters.
TEST_F(GfxDeviceGLESDrawTest, CullingDepthAndRasterStatesIssueOnlyWhatDiffers)
{
    ApiGLES& api = m_Device->GetApi();
    {
        CountingGLES counting(api, true);
        // Inverted culling and a flipped front face cancel each other. With neither the front is
        // clockwise, with the first alone GL_CCW is issued, with both it is GL_CW again. The two
        // repeated setters issue nothing, so four setters give two calls.
        m_Device->SetInvertCulling(true);
        m_Device->SetFrontFaceFlipped(true);
        m_Device->SetFrontFaceFlipped(true);
        m_Device->SetInvertCulling(true);
        ASSERT_EQ(counting.Count("glFrontFace"), 2u);
        EXPECT_EQ(Args(counting, "glFrontFace", 0)[0], GL_CCW);
        EXPECT_EQ(Args(counting, "glFrontFace", 1)[0], GL_CW);
    }
    // Both switches go back, so the rest of the test runs with the usual winding.
    m_Device->SetInvertCulling(false);
    m_Device->SetFrontFaceFlipped(false);

    DepthStateDesc lessWrite;
    lessWrite.depthFunc = 2;
    lessWrite.depthWrite = 1;
    DepthStateDesc lessNoWrite = lessWrite;
    lessNoWrite.depthWrite = 0;
    m_Device->SetDepthState(m_Device->CreateDepthState(lessWrite));
    {
        CountingGLES counting(api, true);
        m_Device->SetDepthState(m_Device->CreateDepthState(lessWrite));
        // The equal description yields the state that is already applied, so not one GL call of
        // any kind is made.
        EXPECT_EQ(counting.Total(), 0u);
        m_Device->SetDepthState(m_Device->CreateDepthState(lessNoWrite));
        // The two states share their comparison function and differ in the write flag, so only
        // glDepthMask is issued.
        EXPECT_EQ(counting.Count("glDepthFunc"), 0u);
        EXPECT_EQ(counting.Count("glDepthMask"), 1u);
    }
    // No depth storage: the default depth state stands in.
    FramebufferManagerGLES* framebuffers = m_Device->GetCurrentFramebufferManager();
    // As with the colour surface, the flag is needed only while the state is being set, and it is
    // removed before the result is compared. The state asked for is dropped in favour of the
    // device's default one, recognised here by its address.
    framebuffers->GetBackBufferDepth().flags |= kSurfaceCreateFailed;
    m_Device->SetDepthState(m_Device->CreateDepthState(lessWrite));
    framebuffers->GetBackBufferDepth().flags &= ~kSurfaceCreateFailed;
    EXPECT_EQ(m_Device->GetDeviceState().depthState, m_Device->GetDeviceState().defaultDepthState);

    // A global depth bias of 1.5 adds 1 (truncated) to a state without bias.
    RasterStateDesc back;
    DeviceRasterState* raster = m_Device->CreateRasterState(back);
    {
        CountingGLES counting(api, true);
        // The global bias is combined with the state's own when the raster state is applied, so it
        // is set first. glPolygonOffset takes the slope factor before the constant units, hence
        // the expected pair 0, 1.
        m_Device->SetGlobalDepthBias(1.5f, 0.0f);
        m_Device->SetRasterState(raster);
        ASSERT_EQ(counting.Count("glPolygonOffset"), 1u);
        EXPECT_EQ(Args(counting, "glPolygonOffset"), (std::vector<int64_t>{0, 1}));
        EXPECT_EQ(CallsWithFirst(counting, "glEnable", kGLPolygonOffsetFill), 1u);
        m_Device->SetGlobalDepthBias(0.0f, 0.0f);
        // The very same raster state is set a second time and still has an effect, since the
        // global bias changed in between. Skipping a set on the state pointer alone would leave
        // the polygon offset enabled.
        m_Device->SetRasterState(raster);
        EXPECT_EQ(CallsWithFirst(counting, "glDisable", kGLPolygonOffsetFill), 1u);
        // A forced cull mode re-applies the current state with it.
        m_Device->SetForceCullMode(0);
        EXPECT_EQ(CallsWithFirst(counting, "glDisable", kGLCullFace), 1u);
        EXPECT_EQ(m_Device->GetDeviceState().rasterState->desc.cullMode, 0);
        m_Device->SetForceCullMode(-1);
        EXPECT_EQ(m_Device->GetDeviceState().rasterState->desc.cullMode, 2);
    }
}

// Collects settings that depend on a capability or a comparison: sRGB writes, the blend barrier,
// render target changes and the flags the matrix setters raise for the next draw.
TEST_F(GfxDeviceGLESDrawTest, SRGBWritesAndTheBlendBarrierFollowTheCapabilities)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // Both capabilities are switched on by hand so that the request for sRGB writes is honoured;
    // the second part takes the write control away and expects the same request to leave the
    // setting off.
    caps.hasSRGBReadWrite = true;
    caps.gles.hasSRGBWriteControl = true;
    ApiGLES& api = m_Device->GetApi();
    {
        CountingGLES counting(api, true);
        m_Device->SetSRGBWrite(true);
        m_Device->SetSRGBWrite(true);
        EXPECT_TRUE(m_Device->GetSRGBWrite());
        // Two requests for the same value give one glEnable, and every glEnable in this block
        // counts, whatever its argument.
        EXPECT_EQ(counting.Count("glEnable"), 1u);
        m_Device->SetSRGBWrite(false);
        EXPECT_EQ(counting.Count("glDisable"), 1u);
    }
    caps.gles.hasSRGBWriteControl = false;
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(m_Device->GetSRGBWrite());

    {
        CountingGLES counting(api, true);
        m_Device->RenderTargetBarrier();
        EXPECT_EQ(counting.Count("glBlendBarrier"), 0u) << "llvmpipe's advanced blending is coherent or absent";
    }

    // The same framebuffer asked again does nothing; asked to switch now, it applies at once. Each
    // request that gets past the key comparison is a render-target change while statistics are
    // recorded.
    FramebufferManagerGLES* framebuffers = m_Device->GetCurrentFramebufferManager();
    // A copy of the pending setup, so changing its flags further down does not touch the
    // framebuffer manager until the setup is handed back.
    RenderTargetSetup setup = framebuffers->GetPendingSetup();
    // Bound as a reference to the live counter, so each later check reads the present value
    // without fetching the statistics again.
    const int& changes = m_Device->GetFrameStats().counters.renderTargetChanges;
    m_Device->BeginFrameStats();
    {
        CountingGLES counting(api, true);
        m_Device->SetRenderTargets(setup);
        EXPECT_EQ(counting.Total(), 0u);
        EXPECT_EQ(changes, 0);
        // One changed flag is enough to make the setup differ from the pending one. This flag also
        // asks for the switch at once, which is why no switch is pending afterwards.
        setup.flags |= 0x10;
        m_Device->SetRenderTargets(setup);
        EXPECT_FALSE(framebuffers->IsSwitchPending());
        EXPECT_EQ(changes, 1);
    }
    RenderSurfaceGLES texture{};
    texture.textureID = TextureID(41);
    texture.colorSurface = true;
    RenderTargetSetup other = setup;
    // The flag that asks for an immediate switch is dropped again. What counts for this step is
    // that a different first colour surface is one more change, from 1 to 2.
    other.flags = 0;
    other.color[0] = &texture;
    other.colorCount = 1;
    m_Device->SetRenderTargets(other);
    EXPECT_EQ(changes, 2);
    m_Device->EndFrameStats();
    m_Device->SetRenderTargets(other);
    EXPECT_EQ(changes, 2) << "not recording";

    // The matrix setters mark world; world and view; projection.
    DeviceStateGLES& state = m_Device->GetDeviceState();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The setters only raise these flags and a draw lowers them, so they are cleared by hand
    // before each setter. The expectations then show exactly which flags that one setter raised.
    state.worldMatrixChanged = state.viewMatrixChanged = state.projectionMatrixChanged = false;
    m_Device->SetWorldMatrix(identity);
    EXPECT_TRUE(state.worldMatrixChanged && !state.viewMatrixChanged && !state.projectionMatrixChanged);
    state.worldMatrixChanged = false;
    // A new view raises the world flag too, since the model-view matrices are products of both.
    m_Device->SetViewMatrix(identity);
    EXPECT_TRUE(state.worldMatrixChanged && state.viewMatrixChanged && !state.projectionMatrixChanged);
    state.worldMatrixChanged = state.viewMatrixChanged = false;
    m_Device->SetProjectionMatrix(identity);
    EXPECT_TRUE(!state.worldMatrixChanged && !state.viewMatrixChanged && state.projectionMatrixChanged);
}

// Table test of which of the six per-draw matrices a draw uploads after one of the inputs changed.
// The program multiplies all six together, so the linker cannot remove one and each has a location
// to look for.
TEST_F(GfxDeviceGLESDrawTest, BuiltinMatricesAreSentForWhatChanged)
{
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kMatrixProgram, holder);
    const BuiltinPerDrawMatrixSlots& slots = holder.GetParams().GetPerDrawMatrixSlots();
    int locations[6];
    for (int i = 0; i < 6; ++i)
    {
        locations[i] = slots.GetSlot(static_cast<BuiltinShaderPerDrawMatrixParam>(i)).location;
        ASSERT_GE(locations[i], 0) << i;
    }
    Use(program, holder);
    // This first call uploads everything and clears the change flags, so each case below starts
    // from a state in which nothing is outstanding.
    m_Device->BeforeDrawCall();

    Matrix4x4f identity;
    identity.SetIdentity();
    ApiGLES& api = m_Device->GetApi();
    // The world matrix goes into all six. The view leaves out object-to-world and its inverse, and
    // the projection touches only the combined matrix. The last row proves that a draw with no
    // change sends nothing.
    struct Case
    {
        const char* change;
        bool sent[6];
    } cases[] = {
        {"world", {true, true, true, true, true, true}},
        {"view", {true, true, false, false, true, true}},
        {"projection", {true, false, false, false, false, false}},
        {"nothing", {false, false, false, false, false, false}},
    };
    // Every setter is given the identity that is already there, and the uploads are expected all
    // the same: sending follows the change flags and not a comparison of values.
    for (const Case& c : cases)
    {
        if (std::strcmp(c.change, "world") == 0)
            m_Device->SetWorldMatrix(identity);
        else if (std::strcmp(c.change, "view") == 0)
        {
            m_Device->SetViewMatrix(identity);
            m_Device->GetDeviceState().worldMatrixChanged = false; // view alone
        }
        else if (std::strcmp(c.change, "projection") == 0)
            m_Device->SetProjectionMatrix(identity);
        // Created after the setter, so that only the calls of BeforeDrawCall are counted.
        CountingGLES counting(api, true);
        m_Device->BeforeDrawCall();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(CallsWithFirst(counting, "glUniformMatrix4fv", locations[i]), c.sent[i] ? 1u : 0u)
                << c.change << " slot " << i;
        const DeviceStateGLES& state = m_Device->GetDeviceState();
        EXPECT_FALSE(state.worldMatrixChanged || state.viewMatrixChanged || state.projectionMatrixChanged);
    }
}

// The four-vector form goes as four vectors; a member of a uniform block is written into the
// block's bytes in the constant-buffer set, also when the block is the program's first.
TEST_F(GfxDeviceGLESDrawTest, BuiltinMatricesInTheFourVectorFormAndInUniformBlocks)
{
    // In std140 layout _Pad takes bytes 0 to 15, so nimbo_ObjectToWorld starts at byte 16 and ends
    // at 79, with _Tint after it. The padding keeps the matrix off offset 0, where a write that
    // ignored the offset would pass unnoticed.
    const char* text = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
uniform vec4 hlslcc_mtx4x4glstate_matrix_mvp[4];
layout(std140) uniform PerDraw { vec4 _Pad; mat4 nimbo_ObjectToWorld; vec4 _Tint; };
void main()
{
    gl_Position = hlslcc_mtx4x4glstate_matrix_mvp[1] * _glesVertex.x + _Tint + nimbo_ObjectToWorld * _glesVertex + _Pad;
}
#endif
#ifdef FRAGMENT
out vec4 o;
void main() { o = vec4(1.0); }
#endif
)";
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(text, holder);
    const GpuProgramParams& params = holder.GetParams();
    const BuiltinPerDrawMatrixSlot& mvp = params.GetPerDrawMatrixSlots().GetSlot(kShaderInstanceMatMatrixMVP);
    const BuiltinPerDrawMatrixSlot& world = params.GetPerDrawMatrixSlots().GetSlot(kShaderInstanceMatObjectToWorld);
    ASSERT_GE(mvp.location, 0);
    // A non-zero flag marks the form with four vectors; it decides between glUniform4fv and
    // glUniformMatrix4fv.
    ASSERT_NE(mvp.flag, 0);
    // For a matrix inside a block the location is its byte offset within the block, as the
    // comparison further down uses it, and not a GL uniform location.
    ASSERT_GE(world.location, 0);
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    EXPECT_NE(world.constantBufferBinding, 0);

    // The block's set entry, by its binding, once the program was applied.
    std::vector<uint32_t> parameters = {0xFFFF};
    for (size_t i = 0; i < params.GetConstantBuffers().size(); ++i)
        parameters.push_back(0xFFFF);
    parameters.push_back(0);
    parameters.push_back(0xFFFFFFFF);
    // The arrays have one entry per shader stage and must agree with each other. The program, its
    // description and its values all sit at index 1, and the other stages stay null.
    GpuProgram* programs[6] = {nullptr, program};
    const GpuProgramParams* descriptions[6] = {nullptr, &params};
    const uint8_t* buffers[6] = {nullptr, reinterpret_cast<const uint8_t*>(parameters.data())};
    Matrix4x4f translation;
    translation.SetIdentity();
    // A translation of 3 along y makes the matrix differ from the fixture's identity, so the byte
    // comparison at the end cannot succeed on a value written earlier.
    translation.Get(1, 3) = 3.0f;
    m_Device->SetWorldMatrix(translation);
    {
        CountingGLES counting(m_Device->GetApi(), true);
        m_Device->SetShadersThreadable(programs, descriptions, buffers);
        // Applying the program makes GL calls of its own; they are dropped here so that what
        // remains comes from BeforeDrawCall.
        counting.Reset();
        m_Device->BeforeDrawCall();
        bool fourVectors = false;
        // The second argument of glUniform4fv is the number of vectors, so a single call with 4
        // carries the whole matrix.
        for (const CountingGLES::Call& call : counting.CallsOf("glUniform4fv"))
            fourVectors |= call.arguments[0] == mvp.location && call.arguments[1] == 4;
        EXPECT_TRUE(fourVectors);
        EXPECT_EQ(CallsWithFirst(counting, "glUniformMatrix4fv", world.location), 0u);
    }
    const ConstantBufferSetGLES& set = m_Device->GetDeviceState().constantBuffers;
    bool found = false;
    for (size_t i = 0; i < set.GetCount(); ++i)
    {
        // The entry is found by its binding and not by its position in the set. Its bytes have to
        // reach at least to 16 + 64 = 80 before the 64 bytes of the matrix are compared.
        const ConstantBufferSetGLES::Entry& entry = set.GetEntry(static_cast<int>(i));
        if (entry.binding != world.constantBufferBinding)
            continue;
        found = true;
        ASSERT_GE(entry.data.size(), size_t(world.location) + 64);
        EXPECT_EQ(std::memcmp(entry.data.data() + world.location, translation.GetPtr(), 64), 0);
    }
    // Without this check a set that lacks the binding would run through the loop without comparing
    // anything, and the test would pass.
    EXPECT_TRUE(found);
}

// Draws the same small mesh in several ways and looks at the attribute and draw calls: with
// base-vertex draws, without them, with a channel that has no stream, and with fewer attributes
// allowed than the program uses.
TEST_F(GfxDeviceGLESDrawTest, VertexInputFollowsBaseVerticesDefaultStreamsAndTheAttributeLimit)
{
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kRedProgram, holder);
    Use(program, holder);
    // Room for 200 vertices: indices 0 to 2 with a base vertex of 100 reach vertex 102, well
    // inside the buffer.
    std::vector<float> many(3 * 200, 0.0f);
    GfxBuffer* vertices = VertexBuffer(many);
    GfxBuffer* indices = IndexBuffer({0, 1, 2, 0, 1, 2});
    const VertexStreamSource streams[1] = {{vertices, 12}};
    DrawBuffersRange ranges[3];
    // The second and third range share a base vertex on purpose, so that a pointer set per change
    // can be told from one set per draw. The vertex counts become 50, 60 and 70, of which the last
    // sizes the default stream.
    const uint32_t bases[3] = {0, 100, 100};
    for (int i = 0; i < 3; ++i)
    {
        ranges[i].indexCount = 3;
        ranges[i].baseVertex = bases[i];
        ranges[i].vertexCount = 50 + i * 10;
    }
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(PositionLayout(1));
    ApiGLES& api = m_Device->GetApi();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The first block expects glDrawElementsBaseVertex, so it has to start with the capability
    // present; the test switches it off itself later.
    ASSERT_TRUE(caps.gles.hasDrawBaseVertex);

    // Collects the offsets given for the position, attribute 0. The sixth argument of
    // glVertexAttribPointer is the pointer, which is a byte offset into the bound buffer.
    auto positionOffsets = [](const CountingGLES& counting) {
        std::vector<int64_t> offsets;
        for (const CountingGLES::Call& call : counting.CallsOf("glVertexAttribPointer"))
            if (call.arguments[0] == 0)
                offsets.push_back(call.arguments[5]);
        return offsets;
    };
    {
        CountingGLES counting(api, true);
        m_Device->DrawBuffers(indices, streams, 1, ranges, 3, declaration, program->GetChannelMask());
        EXPECT_TRUE(CheckGLError("base vertex draws", "", 0));
        // Three draws need one position pointer, at offset 0: the driver adds the base vertex, so
        // the vertex input is the same for all ranges.
        EXPECT_EQ(positionOffsets(counting), (std::vector<int64_t>{0}));
        EXPECT_EQ(counting.Count("glDrawElementsBaseVertex"), 2u);
        EXPECT_EQ(counting.Count("glDrawElements"), 1u) << "base vertex 0";
        for (const CountingGLES::Call& call : counting.Calls())
            if (call.name.rfind("glDrawElements", 0) == 0)
            {
                EXPECT_EQ(call.arguments[2], GL_UNSIGNED_SHORT);
            }
    }
    // The normal came from the default stream, sized for the largest range.
    const VertexStreamSource normals = m_Device->GetDefaultVertexStream(1, 0);
    // One default normal takes 8 bytes, so the largest range of 70 vertices needs at least 560
    // bytes.
    EXPECT_GE(normals.buffer->m_Size, 70u * 8u);

    // Without base-vertex draws the attribute offsets absorb the base vertex, set per change.
    caps.gles.hasDrawBaseVertex = false;
    // Forgets the vertex input the device believes to be set. Offset 0 is still in place from the
    // draws before, and without this its pointer call could be left out as unchanged, while the
    // expectation below includes it.
    m_Device->InvalidateState();
    {
        CountingGLES counting(api, true);
        m_Device->DrawBuffers(indices, streams, 1, ranges, 3, declaration, program->GetChannelMask());
        EXPECT_TRUE(CheckGLError("offset draws", "", 0));
        // Base vertex 100 becomes 100 x 12 = 1200 bytes. The third range has the same base and
        // needs no new pointer, so three draws give two offsets.
        EXPECT_EQ(positionOffsets(counting), (std::vector<int64_t>{0, 100 * 12}));
        EXPECT_EQ(counting.Count("glDrawElementsBaseVertex"), 0u);
        EXPECT_EQ(counting.Count("glDrawElements"), 3u);
    }
    caps.gles.hasDrawBaseVertex = true;

    // A stream index above the stream count skips the channel, and its location, unused now, is
    // disabled; location 0 keeps its state. A location past the limit warns.
    {
        CountingGLES counting(api, true);
        // Stream 2 lies beyond the stream count of 1, where stream 1 in the other declaration was
        // equal to it and got the default stream.
        m_Device->DrawBuffers(indices, streams, 1, ranges, 1, m_Device->GetVertexDeclaration(PositionLayout(2)),
                              program->GetChannelMask());
        EXPECT_EQ(CallsWithFirst(counting, "glVertexAttribPointer", 1), 0u);
        EXPECT_EQ(CallsWithFirst(counting, "glDisableVertexAttribArray", 1), 1u);
        EXPECT_EQ(CallsWithFirst(counting, "glDisableVertexAttribArray", 0), 0u);
        EXPECT_EQ(counting.Count("glDrawElements"), 1u);
    }
    const int savedMax = caps.gles.maxVertexAttribs;
    // With a limit of 1 only location 0 is allowed. The normal at location 1 would need two
    // attributes, which gives the numbers in the expected warning.
    caps.gles.maxVertexAttribs = 1;
    testing::internal::CaptureStdout();
    m_Device->DrawBuffers(indices, streams, 1, ranges, 1, declaration, program->GetChannelMask());
    const std::string console = testing::internal::GetCapturedStdout();
    // Put back before the results are checked, so the reduced limit applies to the one captured
    // draw only.
    caps.gles.maxVertexAttribs = savedMax;
    EXPECT_NE(console.find("OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 1).\n"),
              std::string::npos)
        << console;
    EXPECT_TRUE(CheckGLError("vertex input", "", 0));
}

// Runs one indexed draw per topology and checks the primitive count in the statistics, the
// point-size switch around the draw and the GL error state, then the draws that come without
// vertex input.
TEST_F(GfxDeviceGLESDrawTest, DrawTopologiesCountPrimitivesAndUseTheirOwnEnables)
{
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kRedProgram, holder);
    Use(program, holder);
    GfxBuffer* vertices = VertexBuffer(std::vector<float>(3 * 8, 0.0f));
    GfxBuffer* indices = IndexBuffer({0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3});
    const VertexStreamSource streams[1] = {{vertices, 12}};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(PositionLayout());
    struct Case
    {
        GfxPrimitiveType topology;
        uint32_t count;
        int primitives;
    } cases[] = {{kPrimitiveTriangles, 7, 2},  {kPrimitiveTriangleStrip, 6, 4}, {kPrimitiveQuads, 8, 4},
                 {kPrimitiveLines, 5, 2},      {kPrimitiveLineStrip, 4, 3},     {kPrimitivePoints, 3, 3}};
    GetGraphicsCaps().gles.hasProgramPointSizeEnable = true;
    m_Device->BeginFrameStats();
    for (const Case& c : cases)
    {
        DrawBuffersRange range;
        range.topology = c.topology;
        range.indexCount = c.count;
        range.vertexCount = 8;
        // Starts each case from zero while recording goes on, so the counters hold this one draw.
        m_Device->GetFrameStats().counters = GfxFrameStats::Counters{};
        CountingGLES counting(m_Device->GetApi(), true);
        m_Device->DrawBuffers(indices, streams, 1, &range, 1, declaration, program->GetChannelMask());
        EXPECT_EQ(m_Device->GetFrameStats().counters.drawCounters[2], c.primitives) << c.topology;
        // The vertex statistic comes from the range's vertexCount of 8 and not from the number of
        // indices, which differs from case to case.
        EXPECT_EQ(m_Device->GetFrameStats().counters.drawCounters[4], 8) << c.topology;
        // The enable and the matching disable are both expected within one point draw, and neither
        // for the other topologies, so the switch does not stay on for the next draw.
        const size_t pointSize = c.topology == kPrimitivePoints ? 1u : 0u;
        EXPECT_EQ(CallsWithFirst(counting, "glEnable", kGLProgramPointSize), pointSize) << c.topology;
        EXPECT_EQ(CallsWithFirst(counting, "glDisable", kGLProgramPointSize), pointSize) << c.topology;
        // Core GL has no quads (meshes are drawn as triangles above the device): the driver refuses.
        if (c.topology == kPrimitiveQuads)
            CallGLES<GLenum()>(m_Device->GetApi().glGetError);
        EXPECT_TRUE(CheckGLError("topology", "", c.topology));
    }

    // Null geometry: a first index of 6 is byte offset 12, without an index buffer nothing.
    {
        CountingGLES counting(m_Device->GetApi(), true);
        m_Device->DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 3, 1, 6);
        // Without an index buffer this call must not reach GL, so the count of glDrawElements
        // stays at the 1 made by the line before.
        m_Device->DrawIndexedNullGeometry(kPrimitiveTriangles, nullptr, 3, 1, 6);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        ASSERT_EQ(counting.Count("glDrawElements"), 1u);
        EXPECT_EQ(Args(counting, "glDrawElements"), (std::vector<int64_t>{kGLTriangles, 3, GL_UNSIGNED_SHORT, 12}));
        EXPECT_EQ(Args(counting, "glDrawArrays"), (std::vector<int64_t>{kGLTriangles, 0, 3}));
    }
    EXPECT_TRUE(CheckGLError("topologies", "", 0));
}

// Two point ranges go to a program whose geometry stage takes triangles. The mismatch should be
// logged once for both, and both draws should still be issued. The result is judged by the calls
// alone and not by pixels, because GL itself rejects such a draw.
TEST_F(GfxDeviceGLESDrawTest, AGeometryShaderOfAnotherTopologyIsReportedOnceAndStillDraws)
{
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kGeometryProgram, holder);
    Use(program, holder);
    GfxBuffer* vertices = VertexBuffer(std::vector<float>(9, 0.0f));
    const VertexStreamSource streams[1] = {{vertices, 12}};
    DrawBuffersRange points[2];
    points[0].topology = points[1].topology = kPrimitivePoints;
    points[0].vertexCount = points[1].vertexCount = 3;
    LogCapture log;
    CountingGLES counting(m_Device->GetApi());
    m_Device->DrawBuffers(nullptr, streams, 1, points, 2, m_Device->GetVertexDeclaration(PositionLayout()),
                          program->GetChannelMask());
    EXPECT_EQ(log.CountContaining(
                  "The given primitive topology does not match with the topology expected by the geometry shader"),
              1u);
    EXPECT_EQ(counting.Count("glDrawArrays"), 2u);
}

// Three buffers of 64 bytes, one per usage, go through the two ways of writing: mapping the GL
// buffer, and a CPU copy that is uploaded at the end. The last part checks that an update does not
// overwrite storage a draw may still be reading.
TEST_F(GfxDeviceGLESDrawTest, BufferWritesMapOrCopyAndUpdatesAvoidBuffersInFlight)
{
    ApiGLES& api = m_Device->GetApi();
    GfxBuffer* dynamic = VertexBuffer(std::vector<float>(16, 0.0f), 1);
    GfxBuffer* stream = VertexBuffer(std::vector<float>(16, 0.0f), 2);
    GfxBuffer* fixed = VertexBuffer(std::vector<float>(16, 0.0f), 0);
    {
        CountingGLES counting(api, true);
        void* written = m_Device->BeginBufferWrite(dynamic, 0, 32);
        ASSERT_NE(written, nullptr);
        std::memset(written, 0, 32);
        // The second argument is the number of bytes really written. The mapping uses explicit
        // flushing, so GL takes over only ranges that are flushed, and the end of the write has to
        // know how far the data goes.
        m_Device->EndBufferWrite(dynamic, 32);
        ASSERT_NE(m_Device->BeginBufferWrite(stream, 0, 0), nullptr);
        m_Device->EndBufferWrite(stream, 64);
        // A static buffer is not mapped, and while mapping is available it has no CPU copy to
        // offer either, so the caller gets null. That leaves two mappings in the count below.
        EXPECT_EQ(m_Device->BeginBufferWrite(fixed, 0, 16), nullptr);
        ASSERT_EQ(counting.Count("glMapBufferRange"), 2u);
        // The usage decides how much old content is given up: the whole buffer for the dynamic
        // one, only the mapped range for the stream one. Both are unsynchronised, so the driver
        // does not wait for the GPU.
        EXPECT_EQ(Args(counting, "glMapBufferRange", 0)[3], GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT |
                                                                 GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        EXPECT_EQ(Args(counting, "glMapBufferRange", 1)[2], 64) << "a size of 0 runs to the end";
        EXPECT_EQ(Args(counting, "glMapBufferRange", 1)[3], GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT |
                                                                 GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    }

    // Without mappable buffers the CPU copy is uploaded over the written range, and freed for
    // static buffers.
    GetGraphicsCaps().gles.hasMapBufferRange = false;
    {
        CountingGLES counting(api, true);
        // The static buffer refused above can be written now, because the CPU copy serves every
        // usage when there is no mapping.
        float* written = static_cast<float*>(m_Device->BeginBufferWrite(fixed, 16, 16));
        ASSERT_NE(written, nullptr);
        written[0] = 7.0f;
        // 16 bytes were asked for and 8 are reported as written, so the upload covers 8 bytes from
        // offset 16 and not the whole requested range.
        m_Device->EndBufferWrite(fixed, 8);
        ASSERT_EQ(counting.Count("glBufferSubData"), 1u);
        EXPECT_EQ(Args(counting, "glBufferSubData")[1], 16);
        EXPECT_EQ(Args(counting, "glBufferSubData")[2], 8);
        EXPECT_TRUE(static_cast<GfxBufferGLES*>(fixed)->m_CpuCopy.empty());
    }
    // Mapping is back before the draw, so the rest of the test runs with the driver's ordinary
    // capabilities.
    GetGraphicsCaps().gles.hasMapBufferRange = true;

    // Once a draw used the storage, an update takes a fresh pooled buffer.
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kRedProgram, holder);
    Use(program, holder);
    const VertexStreamSource streams[1] = {{fixed, 12}};
    DrawBuffersRange range;
    range.vertexCount = 3;
    m_Device->DrawBuffers(nullptr, streams, 1, &range, 1, m_Device->GetVertexDeclaration(PositionLayout()),
                          program->GetChannelMask());
    // The native pointer carries the GL buffer name, so a different pointer after the update means
    // different storage. The new data has the same 64 bytes as the old; size is therefore no
    // reason for the change, only the draw that used the buffer.
    void* before = m_Device->GetNativeVertexBufferPointer(fixed);
    const std::vector<float> data(16, 1.0f);
    m_Device->UpdateBuffer(fixed, 0, 0, data.size() * sizeof(float), data.data(), 0);
    EXPECT_NE(m_Device->GetNativeVertexBufferPointer(fixed), before);
    EXPECT_TRUE(CheckGLError("buffers", "", 0));
}
// The label the call layer reads back, and the one the KHR_debug query gives where the driver has
// it (empty when it has not), so both label paths see the same name.
struct Labels
{
    // What the call layer's own GetObjectLabel returned.
    std::string layer;
    std::string khr;
};

// The same GL object is named in two ways: kind is the call layer's own number for the object
// type, khrType the GL enum for the direct query. Both text buffers start as zeros, so a query
// that writes nothing yields an empty string.
Labels LabelsOf(ApiGLES& api, int kind, GLenum khrType, GLuint name)
{
    Labels labels;
    char text[64] = {};
    api.GetObjectLabel(kind, name, sizeof(text), text);
    labels.layer = text;
    // The entry point is null where the driver lacks it; the second label then stays empty.
    if (api.glGetObjectLabel != nullptr)
    {
        GLsizei length = 0;
        char khr[64] = {};
        CallGLES<void(GLenum, GLuint, GLsizei, GLsizei*, char*)>(api.glGetObjectLabel, khrType, name, sizeof(khr),
                                                                 &length, khr);
        labels.khr = khr;
    }
    return labels;
}

// The call layer's label is checked on every driver. The direct query is compared only where it
// exists, since its empty result would otherwise fail against a real name.
void ExpectLabel(ApiGLES& api, int kind, GLenum khrType, GLuint name, const std::string& expected)
{
    const Labels labels = LabelsOf(api, kind, khrType, name);
    EXPECT_EQ(labels.layer, expected);
    if (api.glGetObjectLabel != nullptr)
    {
        EXPECT_EQ(labels.khr, expected);
    }
}

// Names programs and buffers through the device and reads the labels back from GL. It also passes
// objects with nothing to name, and switches the capability off to see that naming then does
// nothing.
TEST_F(GfxDeviceGLESDrawTest, ProgramsAndBuffersCarryTheirDebugNames)
{
    ApiGLES& api = m_Device->GetApi();
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel) << "llvmpipe lists GL_EXT_debug_label";
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kRedProgram, holder);
    m_Device->SetGpuObjectName(program, "Hidden/Red pass");
    ExpectLabel(api, 2, GL_PROGRAM, program->GetGLProgram(), "Hidden/Red pass");

    // Filled before it is named: the label belongs to the GL buffer, and that exists only once
    // there is storage.
    GfxBuffer* vertices = VertexBuffer(kShiftedTriangle);
    m_Device->SetBufferName(vertices, "Triangle vertices");
    // The native pointer is not an address but the GL name stored in a pointer; it is turned into
    // an integer first and then narrowed to GLuint.
    const auto bufferName = static_cast<GLuint>(reinterpret_cast<uintptr_t>(m_Device->GetNativeVertexBufferPointer(vertices)));
    ExpectLabel(api, 0, GL_BUFFER, bufferName, "Triangle vertices");

    // A program the device could not build, one of another family, and none: nothing to name.
    const std::string broken = "#version 330\n#ifdef VERTEX\nvoid main() { gl_Position = undefined; }\n#endif\n";
    CreateGpuProgramOutput output;
    // Keeps the messages of the two expected failures out of the test's own output.
    testing::internal::CaptureStdout();
    GpuProgram* failed =
        m_Device->CreateGpuProgram(kGpuProgramGLFirst + 2, GpuProgramSource(broken.data(), broken.size()), output);
    // A program type of another graphics API still gives an object, one that reports itself as
    // unsupported. It is listed together with the failed program before the assertions, which may
    // leave the function.
    GpuProgram* foreign = m_Device->CreateGpuProgram(kGpuProgramD3D11VertexFirst, GpuProgramSource(), output);
    testing::internal::GetCapturedStdout();
    m_Programs.push_back(failed);
    m_Programs.push_back(foreign);
    ASSERT_FALSE(failed->IsSupported());
    ASSERT_FALSE(foreign->IsSupported());
    // The cast gives the null pointer the same type as the other two; without it the braced list
    // would have no common element type and the loop would not compile.
    for (GpuProgram* unnamed : {failed, foreign, static_cast<GpuProgram*>(nullptr)})
        m_Device->SetGpuObjectName(unnamed, "never");
    EXPECT_TRUE(CheckGLError("names", "", 0));

    // Without debug labels nothing is named.
    GetGraphicsCaps().gles.hasDebugLabel = false;
    GpuProgramParamsHolder otherHolder;
    GlslGpuProgram* other = Build(kRedProgram, otherHolder);
    m_Device->SetGpuObjectName(other, "unlabelled");
    // Switched back on before the label is read, so the empty result comes from the naming that
    // was skipped and not from the reading side.
    GetGraphicsCaps().gles.hasDebugLabel = true;
    ExpectLabel(api, 2, GL_PROGRAM, other->GetGLProgram(), "");
}

// Textures and render surfaces are named through the texture id's GL texture. The device finds a
// texture id's GL name through GetNativeTexturePointer, which needs the device's texture records.
TEST_F(GfxDeviceGLESDrawTest, TexturesAndRenderSurfacesAreNamedThroughTheirGLTexture)
{
    ApiGLES& api = m_Device->GetApi();
    // glGenTextures only reserves names. A texture object comes into being when the name is first
    // bound, and only an object can carry a label, hence the loop of binds.
    GLuint textures[3] = {api.GenTexture(), api.GenTexture(), api.GenTexture()};
    for (GLuint& texture : textures)
        api.BindTexture(texture, kTexDim2D);
    const TextureID ids[3] = {TextureID(501), TextureID(502), TextureID(503)};
    for (int i = 0; i < 3; ++i)
        m_Device->RegisterNativeTexture(ids[i], static_cast<intptr_t>(textures[i]), 2);
    // Looks up one registered id to learn whether the device can translate ids at all; everything
    // about names depends on it, and the test is skipped at the end if it cannot.
    const bool found = m_Device->GetNativeTexturePointer(ids[0]) != nullptr;
    if (found)
    {
        m_Device->SetTextureName(ids[0], "Albedo");
        // An id that was not registered has no GL texture, and the call has to pass without naming
        // anything.
        m_Device->SetTextureName(TextureID(999), "no such texture");
        RenderSurfaceGLES color{};
        color.textureID = ids[1];
        color.colorSurface = true;
        m_Device->SetRenderSurfaceName(&color, "Shadow map");
        // A copy that differs in its texture and in the back buffer flag. Its id does belong to a
        // real GL texture, so the empty label expected for that texture shows that the flag alone
        // prevents the naming.
        RenderSurfaceGLES backBuffer = color;
        backBuffer.textureID = ids[2];
        backBuffer.backBuffer = true;
        m_Device->SetRenderSurfaceName(&backBuffer, "never");
        m_Device->SetRenderSurfaceName(nullptr, "never");
        ExpectLabel(api, 7, GL_TEXTURE, textures[0], "Albedo");
        ExpectLabel(api, 7, GL_TEXTURE, textures[1], "Shadow map");
        ExpectLabel(api, 7, GL_TEXTURE, textures[2], "");
    }
    // The clean-up comes before the skip, because GTEST_SKIP returns from the test. Each id is
    // unregistered before its texture is deleted, so no id refers to a GL name that is gone.
    for (int i = 0; i < 3; ++i)
    {
        m_Device->UnregisterNativeTexture(ids[i]);
        api.DeleteTexture(textures[i]);
    }
    if (!found)
        GTEST_SKIP() << "the device has no texture records yet, so a texture id has no GL name";
}

// The OpenGL device behind the device client: in threading mode 1 the programs are built on the
// worker, buffers filled and triangles drawn from the recorded stream, and the worker hands the
// context back for read-backs; in mode 2 the client calls the real device at once, so it writes
// the programs' values itself and hands them over as the worker would. The triangle's colour is a
// program value from a property sheet, so the values have to arrive as well as the program.
struct ClientMode
{
    // Creation flags handed to CreateTestClientGLES; the mode beside them is the threading mode
    // they are expected to give, which SetUp checks.
    uint32_t flags;
    int mode;
};

// Runs each test once per threading mode with the same code. The fixture owns the client, one
// program and one vertex buffer; DrawFrame records a frame, and WithContext brings the GL context
// to the test's thread so that the result can be read.
class GfxDeviceGLESClientTest : public testing::TestWithParam<ClientMode>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_Software);
        // Saved before the client is made and written back after it is destroyed, so that one
        // mode's capabilities do not carry over into the next test.
        m_SavedCaps = GetGraphicsCaps();
        m_Client = CreateTestClientGLES(GetParam().flags);
        ASSERT_NE(m_Client, nullptr);
        ASSERT_EQ(GetGfxThreadingMode(), GetParam().mode);

        const std::string text = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
uniform vec4 _TriangleColor;
out vec4 o;
void main() { o = _TriangleColor; }
#endif
)";
        CreateGpuProgramOutput output;
        // Creation writes the parameter description into the fixture's holder. Each frame passes a
        // pointer to those parameters, so they have to last as long as the client uses the
        // program.
        output.holder = &m_Holder;
        testing::internal::CaptureStdout();
        m_Program = m_Client->CreateGpuProgram(kGpuProgramGLFirst + 2, GpuProgramSource(text.data(), text.size()),
                                               output);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(m_Program, nullptr);
        ASSERT_TRUE(m_Program->IsSupported());
        m_ColorName.Init("_TriangleColor");
    }
    // Runs also when SetUp stopped early, hence the null checks. The buffer and the program go
    // back to the client before the client itself is destroyed.
    void TearDown() override
    {
        if (m_Client != nullptr)
        {
            if (m_Vertices != nullptr)
                m_Client->DeleteBuffer(m_Vertices);
            if (m_Program != nullptr)
                m_Client->DestroyGpuProgram(m_Program);
        }
        DestroyTestClientGLES();
        GetGraphicsCaps() = m_SavedCaps;
    }

    // One frame: clear, the program with the sheet's values (null: none), the triangle, present.
    void DrawFrame(const ShaderPropertySheet* sheet)
    {
        const std::vector<float> triangle = {-0.5f, -0.5f, 0.5f, 0.0f, 0.8f, 0.5f, 0.5f, -0.5f, 0.5f};
        m_Client->BeginFrame();
        m_Client->SetViewport(RectInt{0, 0, 32, 32});
        m_Client->Clear(kGfxClearColor | kGfxClearDepth, kClearColor, 1.0f, 0);
        // Made in the first frame and kept, so a test that draws several frames uses the same
        // buffer again and TearDown has one to delete.
        if (m_Vertices == nullptr)
        {
            m_Vertices = m_Client->CreateVertexBuffer();
            m_Client->UpdateBuffer(m_Vertices, 0, 0, triangle.size() * sizeof(float), triangle.data(), 0);
        }
        // The one program object holds the vertex and the fragment text, so it is set for the
        // vertex stage alone, together with its parameter description.
        ClientShaderStagePrograms stages;
        stages.programs[kShaderVertex] = m_Program;
        stages.params[kShaderVertex] = &m_Holder.GetParams();
        m_Client->SetShadersMainThread(&stages, sheet, nullptr);
        VertexChannelsLayout layout{};
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        const VertexStreamSource streams[1] = {{m_Vertices, 12}};
        DrawBuffersRange range;
        range.vertexCount = 3;
        m_Client->DrawBuffers(nullptr, streams, 1, &range, 1, m_Client->GetVertexDeclaration(layout),
                              static_cast<GlslGpuProgram*>(m_Program)->GetChannelMask());
        m_Client->EndFrame();
        m_Client->PresentFrame(0);
        m_Client->BeginFrame();
        m_Client->EndFrame();
    }
    // Runs with the context on this thread, once every recorded command is done.
    template <typename Work>
    void WithContext(Work work)
    {
        // Ownership is a pair: what is acquired here has to be released below, or the worker could
        // not go on. For that reason the null check is an EXPECT, as an ASSERT would return before
        // the release.
        m_Client->AcquireThreadOwnership();
        ApiGLES* api = GetApiGLES();
        EXPECT_NE(api, nullptr);
        if (api != nullptr)
            work(*api);
        m_Client->ReleaseThreadOwnership();
    }
    // Compares the centre in all four channels and checks that the corner still shows the blue of
    // the clear, so a colour that filled the whole target would not pass.
    void ExpectCentre(const Pixel& expected)
    {
        WithContext([&](ApiGLES& api) {
            const Pixel centre = ReadPixelAt(api, 16, 16);
            EXPECT_EQ(centre.r, expected.r);
            EXPECT_EQ(centre.g, expected.g);
            EXPECT_EQ(centre.b, expected.b);
            EXPECT_EQ(centre.a, expected.a);
            const Pixel corner = ReadPixelAt(api, 0, 0);
            EXPECT_EQ(corner.g, 0);
            EXPECT_EQ(corner.b, 255);
        });
    }

    GraphicsCaps m_SavedCaps;
    GfxDevice* m_Client = nullptr;
    GpuProgramParamsHolder m_Holder;
    GpuProgram* m_Program = nullptr;
    GfxBuffer* m_Vertices = nullptr;
    FastPropertyName m_ColorName;
};

// Green is neither the clear colour nor the zeros of a uniform that was not set, so this one pixel
// shows that both the program and the sheet's value arrived.
TEST_P(GfxDeviceGLESClientTest, ATriangleSetThroughTheClientIsDrawnWithTheSheetsColour)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(m_ColorName, Vector4f(0, 1, 0, 1));
    DrawFrame(&sheet);
    ExpectCentre(Pixel{0, 255, 0, 255});
}

// Without a sheet the device gets no values: a program never given its colour draws with GL's
// initial zeros, and one given a colour before keeps it.
TEST_P(GfxDeviceGLESClientTest, WithoutASheetTheProgramKeepsTheValuesItHas)
{
    // GL sets uniforms to zero when a program is linked, so the triangle is drawn in 0, 0, 0, 0.
    // That still differs from the clear's opaque blue, which proves that the draw took place.
    DrawFrame(nullptr);
    ExpectCentre(Pixel{0, 0, 0, 0});
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetVector(m_ColorName, Vector4f(0, 1, 0, 1));
    DrawFrame(&sheet);
    ExpectCentre(Pixel{0, 255, 0, 255});
    // The third frame passes no sheet after one that did. The colour has to stay green, as uniform
    // values belong to the program and last until they are overwritten.
    DrawFrame(nullptr);
    ExpectCentre(Pixel{0, 255, 0, 255});
}

// The debug names reach the device in command order, and a program holder handed over for
// destruction goes on the thread that executes the device (the worker in mode 1).
TEST_P(GfxDeviceGLESClientTest, NamesAndProgramHoldersReachTheDeviceOnItsThread)
{
    // Records, on destruction, which thread ran it. The result is stored before the destroyed
    // flag, so whoever sees the flag set also sees a valid answer. The pointers lead to locals of
    // the test, so the object has to be gone before the test returns.
    struct ProbeHolder : GpuProgramData
    {
        std::atomic<bool>* destroyed;
        std::atomic<bool>* onCaller;
        std::thread::id caller;
        ~ProbeHolder() override
        {
            onCaller->store(std::this_thread::get_id() == caller);
            destroyed->store(true);
        }
    };
    std::atomic<bool> destroyed{false};
    std::atomic<bool> onCaller{false};
    auto* holder = new ProbeHolder;
    holder->destroyed = &destroyed;
    holder->onCaller = &onCaller;
    holder->caller = std::this_thread::get_id();

    // Draws first because the vertex buffer is created inside DrawFrame, and there has to be one
    // to name.
    DrawFrame(nullptr);
    m_Client->SetGpuObjectName(m_Program, "Triangle pass");
    m_Client->SetBufferName(m_Vertices, "Triangle vertices");
    // Hands over ownership; the test does not delete the holder itself.
    m_Client->DestroyGpuProgramData(holder);
    const auto buffer =
        static_cast<GLuint>(reinterpret_cast<uintptr_t>(m_Client->GetNativeVertexBufferPointer(m_Vertices)));
    // Acquiring the context waits for all recorded commands, so afterwards the labels are set and
    // the holder is destroyed, and both can be checked without further waiting.
    WithContext([&](ApiGLES& api) {
        ExpectLabel(api, 2, GL_PROGRAM, static_cast<GlslGpuProgram*>(m_Program)->GetGLProgram(), "Triangle pass");
        ExpectLabel(api, 0, GL_BUFFER, buffer, "Triangle vertices");
    });
    EXPECT_TRUE(destroyed.load());
    // In mode 2 the client calls the device on this thread, so the destructor ran here; in mode 1
    // the worker ran it and the flag is false.
    EXPECT_EQ(onCaller.load(), GetParam().mode == 2);
}

// Two runs of every test in the fixture: the threaded flag gives mode 1, no flags give mode 2. The
// lambda turns the mode into the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, GfxDeviceGLESClientTest,
                         testing::Values(ClientMode{kGfxCreateThreaded, 1}, ClientMode{0, 2}),
                         [](const testing::TestParamInfo<ClientMode>& info) {
                             return info.param.mode == 1 ? std::string("Worker") : std::string("NoWorker");
                         });

// An immediate-mode triangle begun without a channel mask takes the device's default channels, so
// its vertex colour reaches the program: the frame is the same red triangle on blue whether the
// real device is called directly (mode 0), through the worker (mode 1) or by the client at once
// (mode 2).
std::vector<uint8_t> DrawImmediateFrame(uint32_t flags, int mode)
{
    std::vector<uint8_t> pixels;
    GfxDevice* device = CreateTestClientGLES(flags);
    EXPECT_NE(device, nullptr);
    if (device == nullptr)
    {
        // Called even though no device came back, so the helper is left in the same state on every
        // path. The empty result then fails the size check or the comparison in the caller.
        DestroyTestClientGLES();
        return pixels;
    }
    EXPECT_EQ(GetGfxThreadingMode(), mode);
    // Every channel of the immediate vertex is read, so the program's attribute locations are those
    // of the default channel mask.
    const char text[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
in vec3 _glesNormal;
in vec4 _glesColor;
in vec4 _glesMultiTexCoord0;
in vec4 _glesMultiTexCoord1;
in vec4 _glesMultiTexCoord2;
in vec4 _glesMultiTexCoord3;
out vec4 c;
void main()
{
    gl_Position = _glesVertex;
    c = _glesColor + vec4(_glesNormal, 0.0) * 0.0 +
        (_glesMultiTexCoord0 + _glesMultiTexCoord1 + _glesMultiTexCoord2 + _glesMultiTexCoord3) * 0.0;
}
#endif
#ifdef FRAGMENT
in vec4 c;
out vec4 o;
void main() { o = c; }
#endif
)";
    GpuProgramParamsHolder holder;
    GpuProgram* program = BuildTestProgramGLES(*device, text, holder);
    EXPECT_NE(program, nullptr);
    if (program != nullptr && program->IsSupported())
    {
        // The triangle is begun without a mask and so uses the default channels; the program has
        // to read exactly those for its attribute locations to match. The shader keeps the unused
        // ones alive by adding them multiplied by 0.0.
        EXPECT_EQ(static_cast<GlslGpuProgram*>(program)->GetChannelMask(), ImmediateModeState::kDefaultChannelMask);
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 32, 32});
        device->Clear(kGfxClearColor | kGfxClearDepth, kClearColor, 1.0f, 0);
        UseTestProgramGLES(*device, program, holder);
        device->ImmediateBegin(kPrimitiveTriangles, nullptr);
        // The colour is current state that the vertices after it take on, so one call before the
        // first vertex colours all three.
        device->ImmediateColor(1.0f, 0.0f, 0.0f, 1.0f);
        device->ImmediateVertex(-0.5f, -0.5f, 0.5f);
        device->ImmediateVertex(0.0f, 0.8f, 0.5f);
        device->ImmediateVertex(0.5f, -0.5f, 0.5f);
        device->ImmediateEnd();
        device->EndFrame();

        // 32 x 32 pixels of 4 bytes are 4096 bytes. The fill value is neither the clear colour nor
        // the triangle's, so a read that wrote nothing would not be mistaken for a frame.
        pixels.assign(32 * 32 * 4, 0xCD);
        // Without a worker the context is already here; a worker hands it over and takes it back.
        if (mode != 0)
            device->AcquireThreadOwnership();
        if (ApiGLES* api = GetApiGLES())
            CallGLES<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(
                api->glReadPixels, 0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        else
            ADD_FAILURE() << "no context on the test thread";
        // Mirrors the acquire above under the same condition. A missing context is reported with
        // ADD_FAILURE, which does not return, so this line is still reached.
        if (mode != 0)
            device->ReleaseThreadOwnership();
    }
    // An unsupported program is destroyed as well, and in either case before its device.
    if (program != nullptr)
        device->DestroyGpuProgram(program);
    DestroyTestClientGLES();
    return pixels;
}

// Draws the same frame in the three threading modes and compares them byte for byte. The
// capabilities are put back after each device, so every mode starts from the same values.
TEST(GfxDeviceGLESImmediateTest, AnUnmaskedImmediateTriangleIsTheSameFrameInTheThreeModes)
{
    ASSERT_TRUE(s_Software);
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    const std::vector<uint8_t> direct = DrawImmediateFrame(kGfxCreateDirect, 0);
    GetGraphicsCaps() = savedCaps;
    const std::vector<uint8_t> worker = DrawImmediateFrame(kGfxCreateThreaded, 1);
    GetGraphicsCaps() = savedCaps;
    const std::vector<uint8_t> noWorker = DrawImmediateFrame(0, 2);
    GetGraphicsCaps() = savedCaps;

    // Fatal, since the pixel lookups below index into this vector and an empty one comes back when
    // the device could not be made.
    ASSERT_EQ(direct.size(), 32u * 32u * 4u);
    // Address of a pixel in the tightly packed rows: (16, 16) is at (16 x 32 + 16) x 4 = 2112.
    const auto at = [&](int x, int y) { return &direct[(static_cast<size_t>(y) * 32 + x) * 4]; };
    EXPECT_EQ(at(16, 16)[0], 255);
    EXPECT_EQ(at(16, 16)[1], 0);
    EXPECT_EQ(at(16, 16)[2], 0);
    EXPECT_EQ(at(0, 0)[0], 0);
    EXPECT_EQ(at(0, 0)[2], 255);
    // Compared as a boolean, so a failure prints the message and not two lists of 4096 bytes.
    EXPECT_TRUE(worker == direct) << "the worker's frame differs from the direct one";
    EXPECT_TRUE(noWorker == direct) << "the client's own frame differs from the direct one";
}

// The player's device made, drawn with, destroyed and made again in one process: the engine-wide
// vertex format hands each device a declaration of its own, not the one the destroyed device freed,
// and every device draws its triangle.
TEST(GfxDeviceGLESRecreationTest, EachDeviceMadeAgainDrawsThroughTheSharedVertexFormat)
{
    ASSERT_TRUE(s_Software);
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // The table of built-in names is shared by the process. The test remembers whether it was
    // absent before, and takes it down at the end only in that case.
    const bool ownNames = GetBuiltinShaderParamNames() == nullptr;
    InitBuiltinShaderParamNames();
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[0] = ChannelInfo{0, 0, 0, 3};
    // Fetched once, before any device exists, and used in all three rounds, so the same format
    // object meets three different devices.
    const VertexFormat* format = VertexFormatCache::GetVertexFormat(channels);
    const char text[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
out vec4 o;
void main() { o = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
)";
    const std::vector<float> triangle = {-0.5f, -0.5f, 0.5f, 0.0f, 0.8f, 0.5f, 0.5f, -0.5f, 0.5f};
    // The real device itself, then the client in front of a new one, then a real device again.
    const uint32_t rounds[] = {kGfxCreateDirect, 0, kGfxCreateDirect};
    for (int round = 0; round < 3; ++round)
    {
        GfxDevice* device = CreateTestClientGLES(rounds[round]);
        ASSERT_NE(device, nullptr) << "round " << round;
        GpuProgramParamsHolder holder;
        GpuProgram* program = BuildTestProgramGLES(*device, text, holder);
        ASSERT_TRUE(program != nullptr && program->IsSupported()) << "round " << round;
        GfxBuffer* vertices = device->CreateVertexBuffer();
        device->UpdateBuffer(vertices, 0, 0, triangle.size() * sizeof(float), triangle.data(), 0);
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, 32, 32});
        device->Clear(kGfxClearColor | kGfxClearDepth, kClearColor, 1.0f, 0);
        UseTestProgramGLES(*device, program, holder);
        const uint32_t mask = static_cast<GlslGpuProgram*>(program)->GetChannelMask();
        const VertexStreamSource streams[1] = {{vertices, 12}};
        DrawBuffersRange range;
        range.vertexCount = 3;
        // The format supplies the declaration for the device in use, built from its own channels
        // and the program's mask. A declaration kept from an earlier round would point to memory
        // that went with its device.
        device->DrawBuffers(nullptr, streams, 1, &range, 1, format->GetVertexDeclaration(mask, nullptr), mask);
        // Read inside the frame, before EndFrame, so these are the pixels of the draw just made.
        const std::vector<uint8_t> pixels = ReadTargetRGBA32GLES(*device, 32, 32);
        const auto at = [&](int x, int y)
        {
            const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * 32 + x) * 4];
            return std::vector<uint8_t>(pixel, pixel + 4);
        };
        EXPECT_EQ(at(16, 16), (std::vector<uint8_t>{255, 0, 0, 255})) << "round " << round;
        EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{0, 0, 255, 255})) << "round " << round;
        EXPECT_TRUE(CheckGLError("recreated device", "", 0)) << "round " << round;
        device->EndFrame();
        // The objects go back to the device while it still exists, and the device is destroyed
        // last.
        device->DeleteBuffer(vertices);
        device->DestroyGpuProgram(program);
        DestroyTestClientGLES();
        GetGraphicsCaps() = savedCaps;
        // Checked after the device is gone: its declarations must have left the shared format with
        // it, so that the next round has to ask its own device for a new one.
        EXPECT_EQ(format->GetDeclarationCount(), 0u) << "round " << round << ": the format still holds the "
                                                     << "destroyed device's declarations";
    }
    if (ownNames)
        CleanupBuiltinShaderParamNames();
}
} // namespace

// A sampler named as a built-in texture ("nimbo_NHxRoughness") takes the device's built-in
// texture of that index, beside a sampler whose texture the sheet holds; with no built-in texture
// set on the device the built-in sampler is left unbound.
const char kBuiltinTextureProgram[] = R"(#version 330
#ifdef VERTEX
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
uniform sampler2D nimbo_NHxRoughness;
uniform sampler2D _MainTex;
out vec4 o;
void main() { o = vec4(texture(nimbo_NHxRoughness, vec2(0.5)).rg, texture(_MainTex, vec2(0.5)).b, 1.0); }
#endif
)";

// Gives a built-in sampler and an ordinary one two different textures and lets the shader combine
// them in one pixel, so each channel tells which texture it came from. A second part looks at the
// parameter buffer itself when the device has no built-in texture.
TEST_F(GfxDeviceGLESDrawTest, ABuiltinTextureOfTheDeviceIsBoundToTheProgramThatSamplesIt)
{
    // Parameter writes read the built-in values of the thread's current device.
    GfxDevice* previous = GetCurrentGfxDevice();
    // The previous device of the thread is kept and put back at the end, since the current device
    // is state of the thread and outlasts the fixture.
    SetCurrentGfxDeviceForThread(m_Device);
    GpuProgramParamsHolder holder;
    GlslGpuProgram* program = Build(kBuiltinTextureProgram, holder);
    const TextureID builtinTexture(90001), sheetTexture(90002);
    // The shader takes red and green from the built-in texture and blue from the sheet's, so the
    // expected pixel is 200, 100, 50. Each texel is 0 in the channels the other one supplies, so
    // swapped textures would give black.
    const uint8_t builtinTexel[4] = {200, 100, 0, 255}, sheetTexel[4] = {0, 0, 50, 255};
    for (const auto& [id, texel] : {std::pair{builtinTexture, builtinTexel}, std::pair{sheetTexture, sheetTexel}})
    {
        m_Device->UploadTexture2D(id, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
        m_Device->SetTextureParams(id, kTexDim2D, 0, 1, 1, 0.0f, 0, 0, 0);
    }
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    ShaderPropertySheet sheet(kMemTempAlloc);
    sheet.SetTextureId(mainTex, sheetTexture.m_ID, kTexDim2D, 0);
    // A reference into the device's own values: assigning to it changes what the next parameter
    // write reads. The copy on the following line is what gets restored later.
    BuiltinShaderTextureValue& builtin = m_Device->GetBuiltinParamValues().GetWritableTextureParam(kShaderTexNHxRoughness);
    const BuiltinShaderTextureValue saved = builtin;

    // One triangle with corners at (-1, -1), (-1, 3) and (3, -1) covers the whole square from -1
    // to 1. It runs clockwise, like the other front faces here.
    const std::vector<float> fullScreen = {-1.0f, -1.0f, 0.5f, -1.0f, 3.0f, 0.5f, 3.0f, -1.0f, 0.5f};
    GfxBuffer* vertices = VertexBuffer(fullScreen);
    const VertexStreamSource streams[1] = {{vertices, 12}};
    DrawBuffersRange range;
    range.vertexCount = 3;
    const auto drawAndRead = [&]
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        // Written on every draw, because the built-in texture is looked up while the buffer is
        // filled; a buffer written before the device's value was set would not contain it.
        holder.GetParams().WriteParameterBuffer(sheet, buffer);
        GpuProgram* programs[6] = {nullptr, program};
        const GpuProgramParams* params[6] = {nullptr, &holder.GetParams()};
        const uint8_t* values[6] = {nullptr, buffer.data()};
        // Unit 0 holds something else first, so an unbound sampler does not read the texture.
        GfxTextureParam other{};
        // If the built-in sampler were left unbound, it could read this texture and give red 0 and
        // green 0 in place of 200 and 100.
        other.texture = sheetTexture;
        other.textureUnit = 0;
        m_Device->SetTextures(kShaderFragment, 1, &other);
        m_Device->SetShadersThreadable(programs, params, values);
        ClearScreen();
        m_Device->DrawBuffers(nullptr, streams, 1, &range, 1, m_Device->GetVertexDeclaration(PositionLayout()),
                              program->GetChannelMask());
        return ReadPixelAt(m_Device->GetApi(), 16, 16);
    };

    builtin.textureID = builtinTexture.m_ID;
    builtin.dimension = kTexDim2D;
    const Pixel bound = drawAndRead();
    EXPECT_EQ(bound.r, 200);
    EXPECT_EQ(bound.g, 100);
    EXPECT_EQ(bound.b, 50) << "the sheet's texture beside it";

    // From here on the device has no texture for this built-in parameter. Nothing is drawn; the
    // buffer is written again and its contents are inspected.
    builtin = BuiltinShaderTextureValue{0, 0, 1, 0, -1};
    dynamic_array<uint8_t> unset(kMemTempAlloc);
    holder.GetParams().WriteParameterBuffer(sheet, unset);
    uint32_t groupEnd = 0, textureCount = 0;
    // Copied out with memcpy because the buffer is plain bytes. The first word closes the group of
    // loose values; only when that group is empty does the texture count follow directly, at byte
    // 4, which is why the check on it is fatal.
    std::memcpy(&groupEnd, unset.data(), 4);
    ASSERT_EQ(groupEnd, 0xFFFFu) << "no values";
    std::memcpy(&textureCount, unset.data() + 4, 4);
    // The program has two samplers, and with both textures present there would be two entries. A
    // count of 1 shows that the built-in sampler is left out rather than written with an empty
    // texture.
    EXPECT_EQ(textureCount, 1u) << "only the sheet's texture without a built-in one";
    builtin = saved;
    SetCurrentGfxDeviceForThread(previous);
    m_Device->DeleteTexture(builtinTexture);
    m_Device->DeleteTexture(sheetTexture);
    EXPECT_TRUE(CheckGLError("built-in texture", "", 0));
}
