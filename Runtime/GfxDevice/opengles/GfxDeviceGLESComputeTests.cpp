// The OpenGL device's compute side on Mesa llvmpipe through EGL: kernels that write buffers read
// back on the CPU, the reflected kernel records, the barrier rules seen in the GL call log, compute
// uniforms read back from the program, random-write targets bound for draws, atomic counters moved
// through the shared counter slots, and indirect null-geometry draws.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Platform/Host/HostGL.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/SoftwareGLTestSupport.h"
#include "Runtime/GfxDevice/ComputeShaderData.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The access and format that the random-write test expects in the logged glBindImageTexture call,
// where the whole argument list is compared.
constexpr GLenum kGLWriteOnly = 0x88B9;
constexpr GLenum kGLRGBA8 = 0x8058;

// One group covers 64 elements, so the bound buffer must hold at least 64 per group dispatched.
// The smallest value written is 1, for i = 0, so an element the kernel never reached still reads 0
// and cannot pass for a written one.
const char* const kWriteKernel = R"(#version 430
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;
layout(std430, binding = 0) buffer Data { uint v[]; };
void main() { uint i = gl_GlobalInvocationID.x; v[i] = 3u * i + 1u; }
)";

// Each invocation appends its slot number through the atomic counter of its buffer.
const char* const kAppendKernel = R"(#version 430
layout(local_size_x = 1) in;
layout(binding = 0, offset = 0) uniform atomic_uint Data_counter;
layout(std430, binding = 0) buffer Data { uint v[]; };
void main() { uint i = atomicCounterIncrement(Data_counter); v[i % 64u] = i; }
)";

// All three uniforms feed the result. A GLSL linker may drop a uniform that has no effect, and
// then there would be no reflected record for the test to find.
const char* const kUniformKernel = R"(#version 430
layout(local_size_x = 1) in;
uniform mat4 transform;
uniform ivec2 pair;
uniform uvec3 triple;
layout(std430, binding = 0) buffer Data { vec4 v[]; };
void main() { v[0] = transform * vec4(1.0) + vec4(pair, 0, 0) + vec4(triple, 0); }
)";

// Keeps a list of the programs and buffers a test makes through its helpers, so a test body that
// stops early at a failed ASSERT still has them destroyed in TearDown.
class GfxDeviceGLESComputeTest : public GfxDeviceGLESFixture
{
protected:
    void SetUp() override
    {
        // The kernel records name their resources: the property-name registry must exist.
        ExecutePendingRuntimeStaticInitializers();
        // The base comes first because the check below needs m_Device. GTEST_SKIP here keeps the
        // test body from running, but TearDown still runs.
        GfxDeviceGLESFixture::SetUp();
        if (m_Device != nullptr && !GetGraphicsCaps().supportsComputeShaders)
            GTEST_SKIP() << "the context has no compute shaders";
    }
    void TearDown() override
    {
        // Runs after a skipped or failed set-up too, so the device may be null.
        if (m_Device != nullptr)
        {
            for (ComputeProgramHandle& program : m_ComputePrograms)
                m_Device->DestroyComputeProgram(program);
            for (ComputeBufferID id : m_ComputeBuffers)
                m_Device->DestroyComputeBuffer(id);
        }
        // The base goes last: the programs and buffers above are destroyed through m_Device.
        GfxDeviceGLESFixture::TearDown();
    }

    // Builds a kernel and returns an invalid handle when that fails. The reflected records are
    // resolved only for a valid program and only when `kernel` is given; without it `uniforms`
    // stays untouched.
    ComputeProgramHandle Program(const char* text, ComputeShaderKernel* kernel = nullptr,
                                 std::vector<ComputeShaderParam>* uniforms = nullptr)
    {
        ComputeProgramHandle program;
        // Swallows what the build prints to stdout. The capture must be closed by
        // GetCapturedStdout before another can start, so nothing may return between the two calls.
        testing::internal::CaptureStdout();
        m_Device->CreateComputeProgram(program, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
        testing::internal::GetCapturedStdout();
        if (program.IsValid())
        {
            // Only programs that built are tracked, so TearDown never sees an invalid handle from
            // here.
            m_ComputePrograms.push_back(program);
            if (kernel != nullptr)
                m_Device->ResolveComputeProgramResources(program, *kernel, &m_ConstantBuffers, uniforms,
                                                         false);
        }
        return program;
    }
    // `count` is in elements and `stride` in bytes, so Buffer(1024, 4) asks for 4096 bytes. The id
    // is tracked whatever the create call did, since destroying an id the device does not hold is
    // ignored.
    ComputeBufferID Buffer(size_t count, size_t stride, uint32_t flags = 0)
    {
        const ComputeBufferID id = m_Device->CreateComputeBufferId();
        m_Device->CreateComputeBuffer(id, count, stride, flags);
        m_ComputeBuffers.push_back(id);
        return id;
    }
    // Binds the buffers for the next dispatch: written ones as outputs, the rest as inputs, each at
    // binding 0 with the given counter binding and offset (-1: none).
    void Bind(ComputeBufferID buffer, bool write, int counterBinding = -1, int counterOffset = -1)
    {
        const uint32_t bindPoint = 0;
        // The default -1 turns into 0xFFFFFFFF in the unsigned pair, which is how "no counter"
        // reaches the device.
        const uint32_t counter[2] = {uint32_t(counterBinding), uint32_t(counterOffset)};
        // The resource record only points at the parameter and the locals above, so it must be
        // handed over before this function returns.
        ComputeResources resources;
        if (write)
        {
            resources.outputCount = 1;
            resources.outputBuffers = &buffer;
            resources.outputBindPoints = &bindPoint;
            resources.outputCounters = counter;
        }
        else
        {
            resources.inputCount = 1;
            resources.inputBuffers = &buffer;
            resources.inputBindPoints = &bindPoint;
            resources.inputCounters = counter;
        }
        m_Device->UpdateComputeResources(resources);
    }
    std::vector<uint32_t> Read(ComputeBufferID buffer, size_t count)
    {
        // The fill value differs from zero, so a read-back that delivers nothing is not mistaken
        // for a zero-filled buffer.
        std::vector<uint32_t> values(count, 0xCDCDCDCDu);
        m_Device->GetComputeBufferData(buffer, values.data(), count * 4);
        return values;
    }
    // Gives the GL name behind a handle so that a test can ask the driver directly. The handle
    // must be valid, as its object is dereferenced.
    GLuint GLProgram(ComputeProgramHandle program)
    {
        return static_cast<ComputeProgramGLES*>(program.object)->program;
    }
    // A reference into the live device state: tests read the barrier counts through it and also
    // preset them.
    MemoryBarrierStateGLES& Barriers() { return m_Device->GetDeviceState().barriers; }

    std::vector<ComputeProgramHandle> m_ComputePrograms;
    std::vector<ComputeBufferID> m_ComputeBuffers;
    // Shared by all the resolve calls of one test.
    std::vector<ComputeShaderCB> m_ConstantBuffers;
};

// Returns the bit argument of each logged glMemoryBarrier in the half-open range [from, to), in
// call order. `to` may lie past the end of the log.
std::vector<int64_t> BarriersIn(const std::vector<CountingGLES::Call>& calls, size_t from, size_t to)
{
    std::vector<int64_t> bits;
    for (size_t i = from; i < to && i < calls.size(); ++i)
        if (calls[i].name == "glMemoryBarrier")
            bits.push_back(calls[i].arguments[0]);
    return bits;
}

// The returned indices point into the log and serve as range ends for BarriersIn, so the barriers
// between two dispatches can be told apart. Indirect dispatches are not counted.
std::vector<size_t> DispatchPositions(const std::vector<CountingGLES::Call>& calls)
{
    std::vector<size_t> positions;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == "glDispatchCompute")
            positions.push_back(i);
    return positions;
}
} // namespace

TEST_F(GfxDeviceGLESComputeTest, AKernelWritesABufferThatComesBackWithItsValues)
{
    ComputeShaderKernel kernel;
    const ComputeProgramHandle program = Program(kWriteKernel, &kernel);
    ASSERT_TRUE(program.IsValid());
    EXPECT_EQ(kernel.threadGroupSize[0], 64u);
    EXPECT_EQ(kernel.threadGroupSize[1], 1u);
    EXPECT_EQ(kernel.threadGroupSize[2], 1u);
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_STREQ(kernel.outBuffers[0].name.GetName(), "Data");
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 0);
    // The kernel declares no atomic counter, and -1 marks that in the record.
    EXPECT_EQ(kernel.outBuffers[0].counter.bindpoint, -1);

    const ComputeBufferID buffer = Buffer(1024, 4);
    EXPECT_EQ(Read(buffer, 4), (std::vector<uint32_t>{0, 0, 0, 0})) << "created zero-filled";
    Bind(buffer, true);
    // 1024 / 64 gives 16 groups, which reach every element once. The last one, 1023, must hold 3 *
    // 1023 + 1 = 3070.
    m_Device->DispatchCompute(program, 1024 / 64, 1, 1);
    const std::vector<uint32_t> values = Read(buffer, 1024);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(values[i], 3 * i + 1) << "element " << i;
    EXPECT_NE(m_Device->GetNativeComputeBufferPointer(buffer), nullptr);

    // Resolving again keeps the lists and updates them by name.
    kernel.outBuffers[0].bindPoint = 7;
    // The bind point was just spoiled with 7, so getting 0 back proves that the existing entry was
    // refreshed, and the size check shows that no second "Data" entry was added.
    m_Device->ResolveComputeProgramResources(program, kernel, &m_ConstantBuffers, nullptr, true);
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 0);
}

TEST_F(GfxDeviceGLESComputeTest, DataSetWhileTheGPUMayReadTheBufferGoesToAFreshBuffer)
{
    // 16 elements of 4 bytes make the 64 bytes that each write below replaces in full.
    const ComputeBufferID buffer = Buffer(16, 4);
    const std::vector<uint32_t> first(16, 7), second(16, 9);
    m_Device->SetComputeBufferData(buffer, first.data(), 64);
    // The native pointer serves as the identity of the storage: if it changes, the data went into
    // another GL buffer.
    const void* before = m_Device->GetNativeComputeBufferPointer(buffer);
    m_Device->SetComputeBufferData(buffer, second.data(), 64);
    EXPECT_EQ(m_Device->GetNativeComputeBufferPointer(buffer), before) << "not in flight: written in place";

    ComputeShaderKernel kernel;
    const ComputeProgramHandle program = Program(kWriteKernel, &kernel);
    Bind(buffer, false); // marks it used this frame
    // The kernel is never dispatched here. Binding the buffer is enough for it to count as in use,
    // so this write must not touch the old storage.
    m_Device->SetComputeBufferData(buffer, first.data(), 64);
    EXPECT_NE(m_Device->GetNativeComputeBufferPointer(buffer), before);
    EXPECT_EQ(Read(buffer, 16), first);
    EXPECT_TRUE(program.IsValid());
}

TEST_F(GfxDeviceGLESComputeTest, KernelsThatDoNotBuildGiveNoProgram)
{
    {
        // The inner scope ends this capture before the next one starts, so the log checked below
        // can only come from the second program.
        LogCapture log;
        EXPECT_FALSE(
            Program("#version 430\nlayout(local_size_x = 1) in;\nvoid main() { oops; }\n").IsValid());
    }
    LogCapture log;
    // Compiles, but a compute shader without a work-group size does not link.
    EXPECT_FALSE(Program("#version 430\nvoid main() {}\n").IsValid());
    // The message names the link step, which shows that the second source got past compilation and
    // failed later than the first one.
    EXPECT_TRUE(log.Contains("ERROR: Unable to link compute shader!"));
}

TEST_F(GfxDeviceGLESComputeTest, BarriersAreIssuedOnlyForWritesNotYetVisible)
{
    ComputeShaderKernel kernel;
    const ComputeProgramHandle program = Program(kWriteKernel, &kernel);
    const ComputeBufferID buffer = Buffer(64, 4);
    ASSERT_TRUE(program.IsValid());
    EXPECT_EQ(Barriers().mask, kBarrierMaskDrawGLES);
    {
        // Logging starts before the first bind, so a barrier issued by the bind itself would be
        // seen as well.
        CountingGLES counting(m_Device->GetApi(), true);
        Bind(buffer, true);
        m_Device->DispatchCompute(program, 1, 1, 1);
        EXPECT_EQ(Barriers().mask, kBarrierMaskDispatchGLES) << "nothing pending: the mask stays";
        // Binding the buffer as an input notes a use of what the first dispatch wrote. The barrier
        // is not issued until the next dispatch flushes it.
        Bind(buffer, false);
        m_Device->DispatchCompute(program, 1, 1, 1);
        EXPECT_EQ(Barriers().mask, kBarrierMaskDrawGLES) << "after a flush";
        Bind(buffer, false);
        // The same kernel runs all three times and stores to the buffer each time. No barrier is
        // due before this dispatch because the device goes by how the buffer was bound, not by
        // what the shader does.
        m_Device->DispatchCompute(program, 1, 1, 1);

        const std::vector<CountingGLES::Call> calls = counting.Calls();
        const std::vector<size_t> dispatches = DispatchPositions(calls);
        // An ASSERT, because the positions are used as indices right below.
        ASSERT_EQ(dispatches.size(), 3u);
        EXPECT_TRUE(BarriersIn(calls, 0, dispatches[0]).empty());
        // 0x2000 is the bit that a deferred kBarrierShaderStorage use leaves in `pending`, as the
        // next test shows. It must appear exactly once between the write and its first reader.
        EXPECT_EQ(BarriersIn(calls, dispatches[0], dispatches[1]), (std::vector<int64_t>{0x2000}));
        EXPECT_TRUE(BarriersIn(calls, dispatches[1], dispatches[2]).empty()) << "a reader after the barrier";
    }
    {
        // An immediate use issues its barrier at once, once.
        Bind(buffer, true);
        // Dispatched before the counter exists, so the log holds only what the reads cause.
        m_Device->DispatchCompute(program, 1, 1, 1);
        CountingGLES counting(m_Device->GetApi(), true);
        Read(buffer, 4);
        EXPECT_EQ(BarriersIn(counting.Calls(), 0, counting.Calls().size()), (std::vector<int64_t>{0x200}));
        // The first read already made the write visible, so the count must stay at one.
        Read(buffer, 4);
        EXPECT_EQ(counting.Count("glMemoryBarrier"), 1u);
    }
    {
        // Masks: an indirect draw lets the command bit through, a dispatch its own set.
        // (Zero-filled arguments: the draw draws nothing, and nothing is pending before it.)
        const ComputeBufferID arguments = Buffer(4, 4, kComputeBufferFlagIndirectArgsGLES);
        CountingGLES counting(m_Device->GetApi(), true);
        m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 0);
        EXPECT_EQ(Barriers().mask, kBarrierMaskIndirectDrawGLES);
        ASSERT_EQ(counting.CallsOf("glDrawArraysIndirect").size(), 1u);
        EXPECT_EQ(counting.CallsOf("glDrawArraysIndirect")[0].arguments[1], 0);
        // The mask follows the latest kind of command: the indirect draw left its own, and this
        // dispatch has to replace it.
        m_Device->DispatchCompute(program, 1, 1, 1);
        EXPECT_EQ(Barriers().mask, kBarrierMaskDispatchGLES);
        // Buffers the device does not hold draw nothing.
        m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, ComputeBufferID(999999), 0);
        // Here the argument buffer is valid and only the index buffer is missing. The total of one
        // below is the draw made earlier, so neither of these calls reached GL.
        m_Device->DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, nullptr, arguments, 0);
        EXPECT_EQ(counting.Count("glDrawArraysIndirect") + counting.Count("glDrawElementsIndirect"), 1u);
    }
}

TEST_F(GfxDeviceGLESComputeTest, CounterBitsKeepTheirFullWidth)
{
    // A count past 32 bits still compares above a barrier stamped below it.
    Barriers().operation = 0xFFFFFFFFull;
    Barriers().issued[kBarrierShaderStorage] = 0xFFFFFFFFull;
    // The mark 0x100000000 is one above the stamp. Cut to 32 bits it would become 0, look older
    // than the barrier and leave nothing pending.
    DeferredResourceUseGLES(m_Device->GetDeviceState(), 0x100000000ull, kBarrierShaderStorage);
    EXPECT_EQ(Barriers().pending, 0x2000u);
    CountingGLES counting(m_Device->GetApi(), true);
    FlushMemoryBarriersGLES(m_Device->GetApi(), m_Device->GetDeviceState());
    // The flush stamps the barrier with the operation count as it stood, 0xFFFFFFFF, and then
    // moves the count on by one, to a value that needs 33 bits.
    EXPECT_EQ(Barriers().issued[kBarrierShaderStorage], 0xFFFFFFFFull);
    EXPECT_EQ(Barriers().operation, 0x100000000ull);
    EXPECT_EQ(counting.Count("glMemoryBarrier"), 1u);
}

TEST_F(GfxDeviceGLESComputeTest, ABarrierBeforeADispatchNeverCoversTheDispatchsOwnWrites)
{
    DeviceStateGLES& state = m_Device->GetDeviceState();
    Barriers().operation = 10;
    DeferredResourceUseGLES(state, 4, kBarrierShaderStorage); // an older write, read now
    const uint64_t written = NextWriteMarkGLES(state);        // this dispatch writes a buffer
    // Binding an append buffer moves another buffer's counter out first, at once.
    ImmediateResourceUseGLES(m_Device->GetApi(), state, 1, kBarrierAtomicCounter);
    // Two barriers are issued after `written` was taken, this one at once and the next in the
    // flush. Both stamps must stay strictly below the mark, or the write could be taken for
    // covered by a barrier that came before it.
    EXPECT_LT(Barriers().issued[kBarrierAtomicCounter], written);
    // Set by hand because no real dispatch runs in this test.
    Barriers().mask = kBarrierMaskDispatchGLES;
    FlushMemoryBarriersGLES(m_Device->GetApi(), state);
    EXPECT_LT(Barriers().issued[kBarrierShaderStorage], written);
    // A later reader of the written buffer still waits for it.
    DeferredResourceUseGLES(state, written, kBarrierShaderStorage);
    EXPECT_EQ(Barriers().pending, 0x2000u);
}

TEST_F(GfxDeviceGLESComputeTest, UniformsAreSetStraightIntoTheProgramWithTheirSizeChecked)
{
    ComputeShaderKernel kernel;
    std::vector<ComputeShaderParam> uniforms;
    const ComputeProgramHandle program = Program(kUniformKernel, &kernel, &uniforms);
    ASSERT_TRUE(program.IsValid());
    // Returns a pointer into `uniforms`, or null when the name was not reflected. The vector must
    // not grow while such a pointer is in use.
    auto find = [&](const char* name) -> const ComputeShaderParam*
    {
        for (const ComputeShaderParam& param : uniforms)
            if (std::strcmp(param.name.GetName(), name) == 0)
                return &param;
        return nullptr;
    };
    const ComputeShaderParam* transform = find("transform");
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->rowCount, 4);
    EXPECT_EQ(transform->colCount, 4);

    // Asks the driver for the value stored in the program object, so the check does not rely on
    // what the device believes it has set. The -1 fill shows up if the query writes nothing.
    auto readBack = [&]
    {
        std::vector<float> values(16, -1.0f);
        Driver<void(GLuint, GLint, float*)>("glGetUniformfv")(GLProgram(program), transform->offset,
                                                              values.data());
        return values;
    };
    // Four more floats than a mat4 takes. Each value equals its index, so a shifted or reordered
    // upload would show.
    std::vector<float> twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i)
        twenty[i] = float(i);
    {
        LogCapture log;
        // The size is passed in bytes: 80 bytes count as 20 elements against the 16 expected, so 0
        // to 15 are stored and 16 to 19 dropped.
        m_Device->SetComputeUniform(program, *transform, twenty.size() * 4, twenty.data());
        EXPECT_TRUE(log.Contains("ComputeShader: Trying to set uniform with 20 elements whereas only 16 were "
                                 "expected. The excess data is being discarded."));
    }
    EXPECT_EQ(readBack(), std::vector<float>(twenty.begin(), twenty.begin() + 16));
    {
        LogCapture log;
        const std::vector<float> twelve(12, 5.0f);
        // Too little data is refused as a whole rather than set in part. The matrix must still
        // hold 0 to 15 afterwards, with no 5.0 in it.
        m_Device->SetComputeUniform(program, *transform, twelve.size() * 4, twelve.data());
        EXPECT_TRUE(
            log.Contains("ComputeShader: Trying to set uniform with 12 elements whereas 16 were expected. "
                         "Could not set uniform."));
    }
    EXPECT_EQ(readBack(), std::vector<float>(twenty.begin(), twenty.begin() + 16)) << "nothing set";

    const ComputeShaderParam* pair = find("pair");
    const ComputeShaderParam* triple = find("triple");
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(triple, nullptr);
    // Created after the matrix uploads, so the counts cover only the two vector uniforms.
    CountingGLES counting(m_Device->GetApi(), true);
    const int32_t pairValues[2] = {-3, 4};
    const uint32_t tripleValues[3] = {5, 6, 7};
    m_Device->SetComputeUniform(program, *pair, sizeof(pairValues), pairValues);
    m_Device->SetComputeUniform(program, *triple, sizeof(tripleValues), tripleValues);
    // The GL entry point follows the reflected type: the signed pair takes the "iv" form and the
    // unsigned triple the "uiv" form. The glProgramUniform calls name their program, so it need
    // not be the current one.
    EXPECT_EQ(counting.Count("glProgramUniform2iv"), 1u);
    EXPECT_EQ(counting.Count("glProgramUniform3uiv"), 1u);
    GLint readPair[2] = {};
    GLuint readTriple[3] = {};
    Driver<void(GLuint, GLint, GLint*)>("glGetUniformiv")(GLProgram(program), pair->offset, readPair);
    Driver<void(GLuint, GLint, GLuint*)>("glGetUniformuiv")(GLProgram(program), triple->offset, readTriple);
    EXPECT_EQ(readPair[0], -3);
    EXPECT_EQ(readPair[1], 4);
    EXPECT_EQ(readTriple[2], 7u);
}

TEST_F(GfxDeviceGLESComputeTest, RandomWriteTargetsAreKeptByIndexAndBoundBeforeDraws)
{
    const ComputeBufferID buffer = Buffer(16, 4);
    {
        LogCapture log;
        // An index out of range is logged and leaves no target behind.
        m_Device->SetRandomWriteTargetBuffer(8, buffer);
        EXPECT_TRUE(log.Contains("Random write target index out of bounds"));
        EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    }
    m_Device->SetRandomWriteTargetBuffer(2, buffer);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    const TextureID texture = m_Device->CreateTextureId();
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    m_Device->UploadTexture2D(texture, kTexDim2D, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0,
                              0, 0);
    // An index holds either a buffer or a texture, so the texture pushes out the buffer set at 2
    // before. The highest used index stays 2.
    m_Device->SetRandomWriteTargetTexture(2, texture);
    EXPECT_FALSE(m_Device->GetComputeState().randomWriteBuffers[2].IsValid());
    EXPECT_EQ(m_Device->GetComputeState().randomWriteHighest, 2);

    const TextureGLES* record = m_Device->FindTexture(texture);
    ASSERT_NE(record, nullptr);
    // Copied before the draw work, because `record` points at the live texture record and its mark
    // changes below.
    const uint64_t markBefore = record->writeMark;
    {
        CountingGLES counting(m_Device->GetApi(), true);
        // No draw call is needed: this step is what binds the targets.
        m_Device->BeforeDrawCall();
        const std::vector<CountingGLES::Call> binds = counting.CallsOf("glBindImageTexture");
        ASSERT_EQ(binds.size(), 1u);
        // In GL's argument order: unit 2, the texture, level 0, layered, layer 0, then access and
        // format.
        EXPECT_EQ(binds[0].arguments,
                  (std::vector<int64_t>{2, record->texture, 0, 1, 0, kGLWriteOnly, kGLRGBA8}));
    }
    EXPECT_GT(record->writeMark, markBefore);
    // The draw's write is not visible to a later fetch until a barrier.
    DeferredResourceUseGLES(m_Device->GetDeviceState(), record->writeMark, kBarrierTextureFetch);
    // Only the texture-fetch bit is tested, since other bits may be pending at the same time.
    EXPECT_NE(Barriers().pending & 0x8u, 0u);

    // The targets are cleared before the texture is deleted, so the device no longer has it set as
    // a target by then.
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    m_Device->DeleteTexture(texture);
}

TEST_F(GfxDeviceGLESComputeTest, CountersMoveThroughTheSharedSlots)
{
    ComputeShaderKernel kernel;
    const ComputeProgramHandle program = Program(kAppendKernel, &kernel);
    ASSERT_TRUE(program.IsValid());
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    // Both numbers come from the layout qualifier of the kernel's atomic counter.
    EXPECT_EQ(kernel.outBuffers[0].counter.bindpoint, 0);
    EXPECT_EQ(kernel.outBuffers[0].counter.offset, 0);

    // Both append buffers will use counter binding 0, offset 0, so only one of them can have its
    // count in the shared slot at a time.
    const ComputeBufferID first = Buffer(64, 4, kComputeBufferFlagAppendGLES);
    const ComputeBufferID second = Buffer(64, 4, kComputeBufferFlagAppendGLES);
    const ComputeBufferID counts = Buffer(2, 4);
    m_Device->SetComputeBufferCounterValue(first, 5);
    m_Device->SetComputeBufferCounterValue(second, 100);

    Bind(first, true, 0, 0);
    m_Device->DispatchCompute(program, 3, 1, 1); // 5 -> 8
    Bind(second, true, 0, 0);                    // the first one's 8 goes home first
    m_Device->DispatchCompute(program, 2, 1, 1); // 100 -> 102
    // At this point the first count has been moved back out of the slot, while the second is still
    // in it. The copy has to find the right value in both cases.
    m_Device->CopyComputeBufferCount(first, counts, 0);
    m_Device->CopyComputeBufferCount(second, counts, 4);
    EXPECT_EQ(Read(counts, 2), (std::vector<uint32_t>{8, 102}));

    // The counter started at 5 and an increment returns the old value, so the three invocations
    // store 5, 6 and 7 at those same indices, whichever runs first.
    const std::vector<uint32_t> appended = Read(first, 8);
    EXPECT_EQ((std::vector<uint32_t>(appended.begin() + 5, appended.begin() + 8)),
              (std::vector<uint32_t>{5, 6, 7}));

    // Setting a counter writes the shared slot of the buffer that holds it.
    m_Device->SetComputeBufferCounterValue(second, 40);
    // The second buffer still occupies the slot, so a value written anywhere else would make this
    // copy return 102 instead of 40.
    m_Device->CopyComputeBufferCount(second, counts, 0);
    EXPECT_EQ(Read(counts, 1)[0], 40u);
}

TEST_F(GfxDeviceGLESComputeTest, IdsTheDeviceDoesNotHoldAreIgnored)
{
    const ComputeBufferID unknown(987654);
    // Passed as source and as destination below; it must come out unchanged.
    uint32_t value = 0xABCDu;
    ComputeProgramHandle none;
    // Covers every call that follows, so the zero total means that none of them reached GL.
    CountingGLES counting(m_Device->GetApi(), true);
    m_Device->SetComputeBufferData(unknown, &value, 4);
    m_Device->GetComputeBufferData(unknown, &value, 4);
    m_Device->SetComputeBufferCounterValue(unknown, 3);
    m_Device->CopyComputeBufferCount(unknown, unknown, 0);
    m_Device->DestroyComputeBuffer(unknown);
    m_Device->DispatchCompute(none, 1, 1, 1);
    m_Device->DispatchComputeIndirect(none, unknown, 0);
    Bind(unknown, true, 0, 0);
    // The handle wraps a made-up number, not the address of an object, so the device has to look
    // it up rather than follow it.
    ConstantBufferHandle handle{reinterpret_cast<void*>(uintptr_t(987653))};
    const int binding = 1;
    const uint32_t size = 16;
    const uint8_t bytes[16] = {};
    // The dirty mask is 1, so a known buffer would have been uploaded here.
    m_Device->UpdateComputeConstantBuffers(1, &handle, &binding, &size, bytes, 1, 16, 0);
    m_Device->DestroyComputeConstantBuffers(1, &handle);
    EXPECT_EQ(value, 0xABCDu);
    EXPECT_EQ(m_Device->GetNativeComputeBufferPointer(unknown), nullptr);
    EXPECT_EQ(counting.Total(), 0u);
    // Destroying resets the caller's handle even when the device knew nothing of it.
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(GfxDeviceGLESComputeTest, ConstantBuffersAreUploadedWhenDirtyAndBound)
{
    const uint32_t sizes[2] = {16, 32};
    ConstantBufferHandle handles[2];
    m_Device->CreateComputeConstantBuffers(2, sizes, handles);
    ASSERT_TRUE(handles[0].IsValid());
    ASSERT_TRUE(handles[1].IsValid());
    // 48 bytes hold both buffers one after the other, 16 for the first and 32 for the second.
    std::vector<uint8_t> data(48, 0x11);
    // -1 marks the second buffer as not bound by the kernel.
    const int bindings[2] = {1, -1};
    {
        CountingGLES counting(m_Device->GetApi(), true);
        m_Device->UpdateComputeConstantBuffers(2, handles, bindings, sizes, data.data(), 0x3, 48, 0);
        // Both dirty bits are set, yet only the buffer with a binding is uploaded. The two GL
        // calls are summed because an upload may use either.
        EXPECT_EQ(counting.Count("glBufferSubData") + counting.Count("glBufferData"), 1u)
            << "only the bound one";
        EXPECT_EQ(m_Device->GetApi().GetUniformBufferBinding(1) != 0, true);
    }
    {
        CountingGLES counting(m_Device->GetApi(), true);
        m_Device->UpdateComputeConstantBuffers(2, handles, bindings, sizes, data.data(), 0x0, 48, 0);
        EXPECT_EQ(counting.Count("glBufferSubData") + counting.Count("glBufferData"), 0u)
            << "clean: bound only";
    }
    m_Device->DestroyComputeConstantBuffers(2, handles);
    EXPECT_FALSE(handles[0].IsValid());
}

TEST_F(GfxDeviceGLESComputeTest, WithoutComputeSupportNothingIsCreated)
{
    GetGraphicsCaps().supportsComputeShaders = false;
    ComputeProgramHandle program;
    // The same source builds in the tests above, so only the cleared capability can be the reason
    // for the invalid handle.
    m_Device->CreateComputeProgram(program, reinterpret_cast<const uint8_t*>(kWriteKernel),
                                   std::strlen(kWriteKernel));
    EXPECT_FALSE(program.IsValid());
    // An id is still handed out, but no GL buffer stands behind it.
    const ComputeBufferID buffer = Buffer(16, 4);
    EXPECT_EQ(m_Device->GetNativeComputeBufferPointer(buffer), nullptr);
    const uint32_t size = 16;
    // Starts with a non-null value, so the check below proves that the create call reset the
    // handle.
    ConstantBufferHandle handle{reinterpret_cast<void*>(uintptr_t(1))};
    m_Device->CreateComputeConstantBuffers(1, &size, &handle);
    EXPECT_FALSE(handle.IsValid());
}

// Through the device client with its worker: the kernel records are filled before the resolve
// returns, counters keep their (binding, offset) pairs across the stream, and the read-back waits
// for the worker.
TEST(GfxDeviceGLESComputeClient, AKernelRunsThroughTheWorker)
{
    ASSERT_TRUE(s_Software);
    ExecutePendingRuntimeStaticInitializers();
    // The caps are global and the test client may change them, so they are put back at the end for
    // the tests that follow.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GfxDevice* client = CreateTestClientGLES(kGfxCreateThreaded);
    ASSERT_NE(client, nullptr);
    if (GetGraphicsCaps().supportsComputeShaders)
    {
        ComputeProgramHandle program;
        client->CreateComputeProgram(program, reinterpret_cast<const uint8_t*>(kAppendKernel),
                                     std::strlen(kAppendKernel));
        ComputeShaderKernel kernel;
        std::vector<ComputeShaderCB> constantBuffers;
        client->ResolveComputeProgramResources(program, kernel, &constantBuffers, nullptr, false);
        EXPECT_EQ(kernel.threadGroupSize[0], 1u);
        ASSERT_EQ(kernel.outBuffers.size(), 1u);

        const ComputeBufferID buffer = client->CreateComputeBufferId();
        const ComputeBufferID counts = client->CreateComputeBufferId();
        client->CreateComputeBuffer(buffer, 64, 4, kComputeBufferFlagAppendGLES);
        client->CreateComputeBuffer(counts, 1, 4, 0);
        client->SetComputeBufferCounterValue(buffer, 5);
        // Takes the bindings from the reflected record rather than from constants, so a record not
        // yet filled by the worker would bind the wrong slots.
        const uint32_t bindPoint = uint32_t(kernel.outBuffers[0].bindPoint);
        const uint32_t counter[2] = {uint32_t(kernel.outBuffers[0].counter.bindpoint),
                                     uint32_t(kernel.outBuffers[0].counter.offset)};
        ComputeResources resources;
        resources.outputCount = 1;
        resources.outputBuffers = &buffer;
        resources.outputBindPoints = &bindPoint;
        resources.outputCounters = counter;
        client->UpdateComputeResources(resources);
        client->DispatchCompute(program, 3, 1, 1);
        // The counter goes from 5 to 8 over three invocations. The copy is queued behind the
        // dispatch, and the read below has to wait for both.
        client->CopyComputeBufferCount(buffer, counts, 0);
        uint32_t count = 0;
        client->GetComputeBufferData(counts, &count, 4);
        EXPECT_EQ(count, 8u);
        // Eight elements reach just up to the last slot appended, index 7, which holds its own
        // number.
        std::vector<uint32_t> values(8, 0);
        client->GetComputeBufferData(buffer, values.data(), values.size() * 4);
        EXPECT_EQ(values[7], 7u);

        // Released through the client while it still exists.
        client->DestroyComputeBuffer(buffer);
        client->DestroyComputeBuffer(counts);
        client->DestroyComputeProgram(program);
    }
    DestroyTestClientGLES();
    GetGraphicsCaps() = savedCaps;
}
