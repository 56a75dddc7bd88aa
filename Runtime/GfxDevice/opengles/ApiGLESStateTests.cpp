// The GL state cache, the context reset and the draw and clear wrappers, on Mesa's llvmpipe
// through EGL surfaceless with a counting layer over the real entry points.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
constexpr GLenum GL_DEPTH_TEST_ = 0x0B71;
constexpr GLenum GL_CULL_FACE_ = 0x0B44;

// Each test calls Start, then builds a CountingGLES over api, so the calls of the setup are not
// counted. From there it checks either which calls got past the cache, by name and count, or what
// the driver holds, read back through GL. The fixture owns api, while the graphics caps are
// global, so they are saved and put back around each test.
class StateCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs its GL calls
        // when this is false.
        ASSERT_TRUE(s_Software);
        // A copy by value, because GetGraphicsCaps returns a reference to the shared caps and
        // DrawWrappersChooseTheirCall switches supportsInstancing in place.
        m_SavedCaps = GetGraphicsCaps();
        static const char* arguments[] = {"player"}; // the command line keeps the pointers
        SetupCommandLine(1, arguments);
        ResetGLContextTablesForTests();
    }
    void TearDown() override
    {
        SetApiGLES(nullptr);
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Brings up a master context of the requested level and fails if another level comes back. The
    // order matters: Init needs the context's identifier, the vertex array is generated through
    // the initialised api, and ResetState takes that vertex array. After it, cache and driver
    // agree on the defaults that the counts in the tests build on.
    void Start(int level)
    {
        ASSERT_EQ(CreateMasterGraphicsContext(level), level);
        // Whatever Init prints is captured and dropped, which keeps it out of the test log.
        testing::internal::CaptureStdout();
        api.Init(GetMasterGraphicsContext()->identifier, level);
        testing::internal::GetCapturedStdout();
        vertexArray = api.GenVertexArray();
        api.ResetState(kWindowFramebufferGLES, vertexArray);
        ASSERT_TRUE(CheckGLError("reset", "", 0));
    }
    // Creates a 64-byte buffer of zeros and leaves it bound to the target. The calls go straight
    // to the entry points, not through the api's own BindBuffer, so the cache is not told about
    // the binding.
    GLuint MakeBuffer(GLenum target)
    {
        GLuint buffer = 0;
        Gl<void(GLsizei, GLuint*)>(api.glGenBuffers)(1, &buffer);
        Gl<void(GLenum, GLuint)>(api.glBindBuffer)(target, buffer);
        const char data[64] = {};
        Gl<void(GLenum, intptr_t, const void*, GLenum)>(api.glBufferData)(target, sizeof(data), data, GL_STATIC_DRAW);
        return buffer;
    }
    GLint Integer(GLenum pname) { return api.GetInteger(pname); }
    // Asks the driver through glIsEnabled, so a stale cache entry cannot make a check pass.
    bool Enabled(GLenum cap) { return Gl<GLboolean(GLenum)>(api.glIsEnabled)(cap) != 0; }

    ApiGLES api;
    VertexArrayHandleGLES vertexArray;
    GraphicsCaps m_SavedCaps;
};

TEST_F(StateCacheTest, RedundantChangesStopAtTheCacheAndTheResetReachesTheDriver)
{
    Start(12);
    CountingGLES counting(api);
    api.Enable(kGLCapBlend);
    api.Enable(kGLCapBlend);
    EXPECT_EQ(counting.Count("glEnable"), 1u);
    api.Disable(kGLCapBlend);
    api.Disable(kGLCapBlend);
    EXPECT_EQ(counting.Count("glDisable"), 1u);
    // All five calls ask for what ResetState has already set: program 0, cull mode 2, this vertex
    // array, unit 0 and no 2D texture. The total therefore stays at 2, the one glEnable and the
    // one glDisable from above.
    api.UseProgram(0, false);
    api.SetCullMode(2);
    api.BindVertexArray(vertexArray);
    api.ActiveTexture(0);
    api.BindTexture(0, kTexDim2D);
    EXPECT_EQ(counting.Total(), 2u);

    // Every call of a reset reaches the driver, however often it runs.
    counting.Reset();
    // The state is already at its defaults here, so a reset that went through the cache would send
    // next to nothing. One glBindTexture and one glBindSampler per unit, and an equal total on the
    // second run, show that nothing is skipped.
    api.ResetState(kWindowFramebufferGLES, vertexArray);
    const uint64_t first = counting.Total();
    const int units = GetGraphicsCaps().maxTexImageUnits;
    EXPECT_EQ(counting.Count("glBindTexture"), static_cast<uint64_t>(units));
    EXPECT_EQ(counting.Count("glBindSampler"), static_cast<uint64_t>(units));
    EXPECT_EQ(counting.Count("glDisableVertexAttribArray"), 15u);
    counting.Reset();
    api.ResetState(kWindowFramebufferGLES, vertexArray);
    EXPECT_EQ(counting.Total(), first);

    // The reset also marks what it set, so the next enable reaches the driver again.
    counting.Reset();
    api.Enable(kGLCapBlend);
    api.Enable(kGLCapDepthTest); // left enabled by the reset
    // Blending was turned off by the reset, so its enable is the one counted. The depth test is
    // already on and its enable stops at the cache.
    EXPECT_EQ(counting.Count("glEnable"), 1u);
    EXPECT_TRUE(CheckGLError("cache", "", 0));
}

TEST_F(StateCacheTest, AttributeSetupsStencilStatesAndForeignVertexArrays)
{
    Start(12);
    const GLuint buffer = MakeBuffer(GL_ARRAY_BUFFER);
    api.BindBuffer(1, 0);
    // The second argument goes with reading recorded arguments through CallsOf; tests that only
    // use Count or Total leave it out.
    CountingGLES counting(api, true);

    api.VertexAttribPointer(0, buffer, 0, 3, 0, 12, 0);
    api.VertexAttribPointer(0, buffer, 0, 3, 0, 12, 0);
    EXPECT_EQ(counting.Count("glVertexAttribPointer"), 1u);
    EXPECT_EQ(counting.Count("glEnableVertexAttribArray"), 1u);
    EXPECT_EQ(counting.Count("glBindBuffer"), 1u);
    api.VertexAttribPointer(0, buffer, 1, 3, 0, 12, 0); // normalized: another key
    // Only the stride differs from the call before, 16 instead of 12, and that is enough to send
    // the setup again: 1 + 1 + 1 makes the 3 calls expected.
    api.VertexAttribPointer(0, buffer, 1, 3, 0, 16, 0);
    EXPECT_EQ(counting.Count("glVertexAttribPointer"), 3u);
    // The third argument selects the kind: 0 is plain, 1 normalized, 2 integer. Kind 2 goes to
    // glVertexAttribIPointer, where attribute 1 with 4 components, type 2, stride 16 and offset 4
    // arrives as 1, 4, GL_UNSIGNED_BYTE, 16, 4.
    api.VertexAttribPointer(1, buffer, 2, 4, 2, 16, 4);
    ASSERT_EQ(counting.CallsOf("glVertexAttribIPointer").size(), 1u);
    EXPECT_EQ(counting.CallsOf("glVertexAttribIPointer")[0].arguments,
              (std::vector<int64_t>{1, 4, GL_UNSIGNED_BYTE, 16, 4}));
    EXPECT_EQ(counting.CallsOf("glVertexAttribPointer")[1].arguments[3], 1); // normalized
    // The integer setup above enabled attribute 1, so the first disable reaches the driver and the
    // second finds it already off.
    api.DisableVertexAttribArray(1);
    api.DisableVertexAttribArray(1);
    EXPECT_EQ(counting.Count("glDisableVertexAttribArray"), 1u);

    StencilStateDesc description;
    description.stencilEnable = 1;
    description.stencilFuncFront = 3;
    description.stencilPassOpFront = 2;
    description.stencilFailOpFront = 1;
    description.stencilZFailOpFront = 6;
    const GfxStencilStateGLES stencil = TranslateStencilState(description);
    counting.Reset();
    api.SetStencilState(&stencil, 7);
    const uint64_t applied = counting.Total();
    EXPECT_EQ(applied, 6u); // enable, two funcs, two ops, mask
    ASSERT_EQ(counting.CallsOf("glStencilOpSeparate").size(), 2u);
    // glStencilOpSeparate takes the operations in the order stencil fail, depth fail, pass. Fail 1
    // becomes GL_ZERO, depth fail 6 becomes GL_INCR_WRAP and pass 2 becomes GL_REPLACE.
    EXPECT_EQ(counting.CallsOf("glStencilOpSeparate")[0].arguments,
              (std::vector<int64_t>{GL_FRONT, GL_ZERO, GL_INCR_WRAP, GL_REPLACE}));
    // Function 3 becomes GL_EQUAL and 7 is the reference passed to SetStencilState. The 255 is the
    // read mask, which the description leaves at its default.
    EXPECT_EQ(counting.CallsOf("glStencilFuncSeparate")[0].arguments,
              (std::vector<int64_t>{GL_FRONT, GL_EQUAL, 7, 255}));
    api.SetStencilState(&stencil, 7);
    EXPECT_EQ(counting.Total(), applied);
    // The reference is part of what the cache compares. Going from 7 to 8 resends both funcs, both
    // ops and the mask, 5 calls, and leaves out only the enable.
    api.SetStencilState(&stencil, 8);
    EXPECT_EQ(counting.Total(), applied + 5); // the stencil test stays enabled

    // A vertex array of another context reaches the driver as -1.
    counting.Reset();
    api.BindVertexArray(VertexArrayHandleGLES{vertexArray.name, api.GetContext() + 1});
    ASSERT_EQ(counting.CallsOf("glBindVertexArray").size(), 1u);
    // The driver takes the name as an unsigned 32-bit value, so -1 is recorded as 4294967295 and
    // not as a negative number.
    EXPECT_EQ(counting.CallsOf("glBindVertexArray")[0].arguments[0], static_cast<int64_t>(0xFFFFFFFFu));
    // The bind of an unknown name raises a GL error. This check also consumes it, which the final
    // CheckGLError of the test depends on.
    EXPECT_FALSE(CheckGLError("foreign vertex array", "", 0));
    api.BindVertexArray(vertexArray);
    EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BINDING), vertexArray.name);
    EXPECT_TRUE(CheckGLError("attributes", "", 0));
}

TEST_F(StateCacheTest, DrawWrappersChooseTheirCall)
{
    Start(12);
    // The indexed draws pass offsets into the bound element buffer. MakeBuffer leaves this one
    // bound, and the binding belongs to the current vertex array.
    const GLuint elements = MakeBuffer(GL_ELEMENT_ARRAY_BUFFER);
    (void)elements;
    CountingGLES counting(api, true);
    GraphicsCaps& caps = GetGraphicsCaps();

    // A tessellation program turns every topology into patches.
    api.UseProgram(0, true);
    api.DrawArrays(1, 0, 3, 1);
    api.DrawElements(5, 0, 3, 0, 1);
    EXPECT_EQ(counting.CallsOf("glDrawArrays")[0].arguments[0], GL_PATCHES);
    EXPECT_EQ(counting.CallsOf("glDrawElements")[0].arguments[0], GL_PATCHES);
    api.UseProgram(0, false);

    counting.Reset();
    api.DrawArrays(0, 0, 3, 2);
    EXPECT_EQ(counting.Count("glDrawArraysInstanced"), 1u);
    // The caps are consulted at draw time, so the switch acts on the very next call. Without
    // instancing, a request for 2 instances becomes one plain draw and the instanced count stays
    // at 1.
    caps.supportsInstancing = false;
    api.DrawArrays(0, 0, 3, 2);
    api.DrawElements(0, 0, 3, 0, 2);
    EXPECT_EQ(counting.Count("glDrawArraysInstanced"), 1u);
    EXPECT_EQ(counting.Count("glDrawArrays"), 1u);
    EXPECT_EQ(counting.Count("glDrawElementsInstanced"), 0u);
    ASSERT_EQ(counting.CallsOf("glDrawElements").size(), 1u);
    EXPECT_EQ(counting.CallsOf("glDrawElements")[0].arguments, (std::vector<int64_t>{GL_TRIANGLES, 3,
                                                                                     GL_UNSIGNED_SHORT, 0}));
    // The three-instance draw below needs instancing back on to reach
    // glDrawElementsInstancedBaseVertex.
    caps.supportsInstancing = true;

    ASSERT_TRUE(caps.gles.hasDrawBaseVertex);
    // A base vertex of 5 selects the BaseVertex variants, and the instance count then picks
    // between them: 1 gives the plain one, 3 the instanced one. The recorded lists leave out the
    // index pointer, so the 5 directly follows the type in the first and the instance count in the
    // second.
    api.DrawElements(3, 0, 2, 5, 1);
    api.DrawElements(3, 0, 2, 5, 3);
    EXPECT_EQ(counting.CallsOf("glDrawElementsBaseVertex")[0].arguments,
              (std::vector<int64_t>{GL_LINES, 2, GL_UNSIGNED_SHORT, 5}));
    EXPECT_EQ(counting.CallsOf("glDrawElementsInstancedBaseVertex")[0].arguments,
              (std::vector<int64_t>{GL_LINES, 2, GL_UNSIGNED_SHORT, 3, 5}));

    // One draw buffer on a core context is glDrawBuffer.
    const GLenum back = GL_BACK;
    counting.Reset();
    api.DrawBuffers(1, &back);
    EXPECT_EQ(counting.Count("glDrawBuffer"), 1u);
    EXPECT_EQ(counting.Count("glDrawBuffers"), 0u);
    // Clears any GL error the draws left behind; the result is deliberately not tested.
    CheckGLError(nullptr, "", 0); // draws without a program
}

TEST_F(StateCacheTest, OneDrawBufferOnAnESContextIsAList)
{
    // OpenGL ES has no glDrawBuffer, so even a single buffer has to go out as a list of length 1.
    Start(2);
    CountingGLES counting(api, true);
    const GLenum back = GL_BACK;
    api.DrawBuffers(1, &back);
    EXPECT_EQ(counting.Count("glDrawBuffer"), 0u);
    ASSERT_EQ(counting.CallsOf("glDrawBuffers").size(), 1u);
    EXPECT_EQ(counting.CallsOf("glDrawBuffers")[0].arguments, (std::vector<int64_t>{1, GL_BACK}));
    EXPECT_TRUE(CheckGLError("draw buffers", "", 0));
}

TEST_F(StateCacheTest, AlphaOnlyClearKeepsTheColourAndRestoresTheMask)
{
    Start(12);
    GLuint texture = api.CreateTexture(kTexDim2D, GetRenderTextureFormatRowGLES(kRTFormatRGBA8), 1, 4, 4, 1);
    FramebufferHandleGLES framebuffer = api.GenFramebuffer();
    // Clear writes to the draw framebuffer while glReadPixels reads from the read framebuffer, so
    // the texture has to be behind both.
    api.BindFramebuffer(kFramebufferDraw, framebuffer);
    api.BindFramebuffer(kFramebufferRead, framebuffer);
    api.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_TRUE(api.CheckFramebufferStatus(framebuffer));
    Gl<void(GLint, GLint, GLsizei, GLsizei)>(api.glViewport)(0, 0, 4, 4);

    // Multiples of 1/255 are stored exactly in 8 bits, so the colour channels can be compared for
    // equality later.
    const float start[4] = {10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f};
    api.Clear(GL_COLOR_BUFFER_BIT, start, false, 1.0f, 0);
    const float white[4] = {1, 1, 1, 0.5f};
    // The third argument restricts the clear to alpha. White would show up as 255 in any colour
    // channel the mask let through, while alpha 0.5 is 127.5 of 255 and may round either way,
    // hence the tolerance of 1 below.
    api.Clear(GL_COLOR_BUFFER_BIT, white, true, 1.0f, 0);

    unsigned char pixel[4] = {};
    Gl<void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>(api.glReadPixels)(1, 1, 1, 1, GL_RGBA,
                                                                                      GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 10);
    EXPECT_EQ(pixel[1], 20);
    EXPECT_EQ(pixel[2], 30);
    EXPECT_NEAR(pixel[3], 128, 1);
    // Read from the driver: the alpha-only clear narrows the colour mask, and a mask left narrowed
    // would silently drop colour writes of later draws.
    GLint mask[4] = {};
    Gl<void(GLenum, GLint*)>(api.glGetIntegerv)(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<GLint>(mask, mask + 4), (std::vector<GLint>{1, 1, 1, 1}));

    CountingGLES counting(api);
    api.Clear(0, white, true, 1.0f, 0);
    EXPECT_EQ(counting.Total(), 0u);
    // Each clear value is sent only when its buffer bit is set, so the white passed here never
    // becomes a glClearColor.
    api.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, white, false, 0.5f, 3);
    EXPECT_EQ(counting.Count("glClearDepthf"), 1u);
    EXPECT_EQ(counting.Count("glClearColor"), 0u);
    EXPECT_EQ(counting.Count("glClearStencil"), 1u);

    // The framebuffer is still bound when it is deleted, so the second argument names what takes
    // its place: the draw binding ends up at the window framebuffer, name 0. The handle is changed
    // in place and its name becomes -1.
    api.DeleteFramebuffer(framebuffer, kWindowFramebufferGLES);
    EXPECT_EQ(framebuffer.name, -1);
    EXPECT_EQ(api.GetFramebufferBinding(kFramebufferDraw).name, 0);
    api.DeleteTexture(texture);
    EXPECT_TRUE(CheckGLError("clear", "", 0));
}

TEST_F(StateCacheTest, ResetBringsTheContextToItsDefaults)
{
    Start(12);
    const int units = GetGraphicsCaps().maxTexImageUnits;
    // The test dirties units 5 and 9, and the loop below walks every unit up to this count.
    ASSERT_EQ(units, 32);
    // Leave the driver in a state the reset must undo, behind the cache's back.
    GLuint texture = api.GenTexture();
    // Unit 5 stays active, so the reset has to restore the active unit as well as clear the
    // bindings of each one.
    Gl<void(GLenum)>(api.glActiveTexture)(GL_TEXTURE0 + 5);
    Gl<void(GLenum, GLuint)>(api.glBindTexture)(GL_TEXTURE_2D, texture);
    GLuint sampler = 0;
    Gl<void(GLsizei, GLuint*)>(api.glGenSamplers)(1, &sampler);
    Gl<void(GLuint, GLuint)>(api.glBindSampler)(9, sampler);
    Gl<void(GLenum, GLint)>(api.glPixelStorei)(GL_PACK_ALIGNMENT, 4);
    Gl<void(GLenum, GLint)>(api.glPixelStorei)(GL_UNPACK_ALIGNMENT, 8);
    Gl<void(GLenum)>(api.glDisable)(GL_DEPTH_TEST_);
    Gl<void(GLenum)>(api.glFrontFace)(0x0901);
    Gl<void(GLboolean)>(api.glDepthMask)(1);

    api.ResetState(kWindowFramebufferGLES, vertexArray);
    EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0));
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 1);
    EXPECT_TRUE(Enabled(GL_DEPTH_TEST_));
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), static_cast<GLint>(GL_ALWAYS));
    EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), 0);
    EXPECT_EQ(Integer(GL_FRONT_FACE), static_cast<GLint>(GL_CW));
    EXPECT_TRUE(Enabled(GL_CULL_FACE_));
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), static_cast<GLint>(GL_BACK));
    EXPECT_EQ(Integer(GL_VERTEX_ARRAY_BINDING), vertexArray.name);
    // Both bindings are queried for the active unit, so each unit has to be selected first.
    // Counting down ends on unit 0, the unit the reset left active.
    for (int unit = units - 1; unit >= 0; --unit)
    {
        Gl<void(GLenum)>(api.glActiveTexture)(GL_TEXTURE0 + static_cast<GLenum>(unit));
        EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), 0) << unit;
        EXPECT_EQ(Integer(GL_SAMPLER_BINDING), 0) << unit;
    }
    api.ResetState(kWindowFramebufferGLES, vertexArray);
    EXPECT_EQ(api.GetActiveTextureUnit(), 0);
    api.DeleteTexture(texture);
    Gl<void(GLsizei, const GLuint*)>(api.glDeleteSamplers)(1, &sampler);
    EXPECT_TRUE(CheckGLError("reset", "", 0));

    // The device's reset empties its texture-unit table first.
    DeviceStateGLES device;
    // Every value differs from the one expected after the reset, so an entry the reset missed
    // would fail the checks.
    for (TextureUnitEntryGLES& entry : device.textureUnits)
        entry = TextureUnitEntryGLES{7, 1, kTexDimCube};
    device.textureUnitsInUse = 12;
    device.appliedProgram = 3;
    ResetDeviceStateGLES(api, device, kWindowFramebufferGLES, vertexArray);
    for (const TextureUnitEntryGLES& entry : device.textureUnits)
    {
        // Emptied means -1 here, as for appliedProgram below, and not 0, which in GL is a valid
        // request for no texture or no program.
        EXPECT_EQ(entry.texture, static_cast<GLuint>(-1));
        EXPECT_EQ(entry.inlineSampler, 4);
        EXPECT_EQ(entry.dimension, 0);
    }
    EXPECT_EQ(device.textureUnitsInUse, 0);
    EXPECT_EQ(device.appliedProgram, static_cast<GLuint>(-1));
    EXPECT_FALSE(device.defaultBlend.needsBlending);
    EXPECT_EQ(device.defaultStencil.frontFunc, GL_ALWAYS);
    EXPECT_FALSE(device.defaultStencil.enable);
    // Cull mode 2 is the value that the driver reports as GL_BACK after the reset.
    EXPECT_EQ(device.defaultRasterDesc.cullMode, 2);

    // A program change marks the matrices for upload.
    SetGpuProgramGLES(device, 0, false, 3);
    EXPECT_TRUE(device.worldMatrixChanged && device.viewMatrixChanged && device.projectionMatrixChanged);
}

TEST(BlendTranslationTest, FlagsOperationsAndDecidesWhetherToBlend)
{
    // One row of input for a single render target, with the target flags and the blending decision
    // expected from it. The flags field is the input of the whole description; expectedFlags
    // belongs to the target.
    struct Case
    {
        uint8_t src, dst, op, opAlpha;
        uint32_t flags;
        uint8_t expectedFlags;
        bool blending;
    };
    // In the expected flags, 1 marks min or max in either operation and 2 marks an advanced
    // equation. Operation 35 with alpha operation 3 gives 2 + 1 = 3. Subtract sets no flag but
    // still needs blending, because any departure from the default factors or operations does.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, false}, // the defaults
        {1, 0, 0, 0, 1, 0, true},  // the description asks for it
        {5, 10, 0, 0, 0, 0, true}, // other factors
        {1, 0, 3, 0, 0, 1, true},  // min
        {1, 0, 0, 4, 0, 1, true},  // max on alpha
        {1, 0, 21, 0, 0, 2, true}, // the first advanced equation
        {1, 0, 35, 3, 0, 3, true},
        {1, 0, 1, 0, 0, 0, true},  // subtract
    };
    for (const Case& c : cases)
    {
        BlendStateDesc description;
        // Only target 4 is changed. It alone has to turn on needsBlending for the whole state,
        // while target 0 must keep its flags at 0.
        description.renderTargets[4].srcBlend = c.src;
        description.renderTargets[4].dstBlend = c.dst;
        description.renderTargets[4].blendOp = c.op;
        description.renderTargets[4].blendOpAlpha = c.opAlpha;
        description.flags = c.flags;
        const GfxBlendStateGLES state = TranslateBlendState(description);
        EXPECT_EQ(state.targets[4].flags, c.expectedFlags) << int(c.op);
        EXPECT_EQ(state.needsBlending, c.blending) << int(c.op) << " " << int(c.src);
        EXPECT_EQ(state.targets[0].flags, 0);
    }
    // Checks the translated enums: factor 5 becomes GL_SRC_ALPHA, 10 becomes
    // GL_ONE_MINUS_SRC_ALPHA and operation 2 becomes GL_FUNC_REVERSE_SUBTRACT. The alpha operation
    // is left alone and stays GL_FUNC_ADD, so the two operations are translated separately.
    BlendStateDesc description;
    description.renderTargets[0].srcBlend = 5;
    description.renderTargets[0].dstBlend = 10;
    description.renderTargets[0].blendOp = 2;
    const GfxBlendStateGLES state = TranslateBlendState(description);
    EXPECT_EQ(state.targets[0].srcColor, GL_SRC_ALPHA);
    EXPECT_EQ(state.targets[0].dstColor, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(state.targets[0].colorOp, GL_FUNC_REVERSE_SUBTRACT);
    EXPECT_EQ(state.targets[0].alphaOp, GL_FUNC_ADD);
}
} // namespace
