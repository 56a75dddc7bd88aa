// One scripted run of device calls gives the same real-device calls whether the engine talks to
// the real device (mode 0), to the client without a worker (mode 2) or to the client whose worker
// thread replays the stream (mode 1).
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestDeadline.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
std::string Digest(const void* data, size_t size)
{
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; bytes != nullptr && i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    char text[40];
    std::snprintf(text, sizeof(text), "%zu:%016llx", size, static_cast<unsigned long long>(hash));
    return text;
}

template <typename T>
std::string DigestOf(const T& value)
{
    return Digest(&value, sizeof(T));
}

// The recording device, with what the plain record cannot show: the buffers by creation number
// (a client proxy reaching the device shows as "#?"), whether a state object is one the device
// made, and digests of the data and records passed.
class ReplayDevice : public RecordingGfxDevice
{
public:
    std::map<size_t, std::string> notes; // by call index

    GfxBuffer* CreateVertexBuffer() override { return Numbered(RecordingGfxDevice::CreateVertexBuffer()); }
    GfxBuffer* CreateIndexBuffer() override { return Numbered(RecordingGfxDevice::CreateIndexBuffer()); }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        const std::string name = NameOf(buffer);
        RecordingGfxDevice::DeleteBuffer(buffer);
        Note(name);
        m_Numbers.erase(buffer);
        m_Storage.erase(buffer);
        m_WriteOffsets.erase(buffer);
    }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int word, size_t size, const void* data,
                      uint32_t flags) override
    {
        RecordingGfxDevice::UpdateBuffer(buffer, usage, word, size, data, flags);
        Note(NameOf(buffer) + " " + Digest(data, data != nullptr ? size : 0));
        if (buffer == nullptr)
            return;
        buffer->m_Size = size;
        std::vector<uint8_t>& storage = m_Storage[buffer];
        storage.assign(size, 0);
        if (data != nullptr)
            std::memcpy(storage.data(), data, size);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
        Note(NameOf(buffer));
        std::vector<uint8_t>& storage = m_Storage[buffer];
        if (storage.size() < offset + size)
            storage.resize(offset + size);
        m_WriteOffsets[buffer] = offset;
        return storage.data() + offset;
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t written) override
    {
        RecordingGfxDevice::EndBufferWrite(buffer, written);
        const std::vector<uint8_t>& storage = m_Storage[buffer];
        const size_t offset = std::min(m_WriteOffsets[buffer], storage.size());
        Note(NameOf(buffer) + " " +
             Digest(storage.data() + offset, std::min(written, storage.size() - offset)));
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                        channelMask);
        std::string note = NameOf(indexBuffer);
        for (int i = 0; i < streamCount; ++i)
            note += " " + NameOf(streams[i].buffer) + "/" + std::to_string(streams[i].stride);
        Note(note + " " + Digest(ranges, size_t(rangeCount) * sizeof(DrawBuffersRange)));
    }
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, size_t size,
                         int width, int height, TextureFormat format, int mips, uint32_t flags, uint32_t w9,
                         uint32_t w10) override
    {
        RecordingGfxDevice::UploadTexture2D(texture, dimension, data, size, width, height, format, mips,
                                            flags, w9, w10);
        Note(Digest(data, size));
    }
#define REPLAY_STATE(Desc, Device, Create, Set)                                                              \
    Device* Create(const Desc& desc) override                                                                \
    {                                                                                                        \
        Device* state = RecordingGfxDevice::Create(desc);                                                    \
        Note(DigestOf(desc));                                                                                \
        m_States.insert(state);                                                                              \
        return state;                                                                                        \
    }                                                                                                        \
    void Set(const Device* state) override                                                                   \
    {                                                                                                        \
        RecordingGfxDevice::Set(state);                                                                      \
        Note(m_States.count(state) != 0 ? "made here" : "foreign");                                          \
    }
    REPLAY_STATE(BlendStateDesc, DeviceBlendState, CreateBlendState, SetBlendState)
    REPLAY_STATE(DepthStateDesc, DeviceDepthState, CreateDepthState, SetDepthState)
    REPLAY_STATE(RasterStateDesc, DeviceRasterState, CreateRasterState, SetRasterState)
#undef REPLAY_STATE
    DeviceStencilState* CreateStencilState(const StencilStateDesc& desc) override
    {
        DeviceStencilState* state = RecordingGfxDevice::CreateStencilState(desc);
        Note(DigestOf(desc));
        m_States.insert(state);
        return state;
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        RecordingGfxDevice::SetStencilState(state, stencilRef);
        Note(m_States.count(state) != 0 ? "made here" : "foreign");
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
        Note(DigestOf(color));
    }
    void SetViewport(const RectInt& rect) override
    {
        RecordingGfxDevice::SetViewport(rect);
        Note(DigestOf(rect));
    }
    void SetScissorRect(const RectInt& rect) override
    {
        RecordingGfxDevice::SetScissorRect(rect);
        Note(DigestOf(rect));
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetWorldMatrix(matrix);
        Note(DigestOf(matrix));
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetViewMatrix(matrix);
        Note(DigestOf(matrix));
    }
    void SetBuiltinVector(int index, const Vector4f& value) override
    {
        RecordingGfxDevice::SetBuiltinVector(index, value);
        Note(DigestOf(value));
    }
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* bindings) override
    {
        RecordingGfxDevice::SetTextures(stage, count, bindings);
        Note(Digest(bindings, size_t(count) * sizeof(GfxTextureParam)));
    }
    void ImmediateBegin(GfxPrimitiveType type, const uint32_t* channelMask) override
    {
        RecordingGfxDevice::ImmediateBegin(type, channelMask);
        Note(std::to_string(channelMask != nullptr ? *channelMask : 0u));
    }

private:
    void Note(const std::string& text)
    {
        notes[Calls().size() - 1] = text;
    }
    GfxBuffer* Numbered(GfxBuffer* buffer)
    {
        if (buffer != nullptr)
            m_Numbers[buffer] = ++m_Created;
        Note(NameOf(buffer));
        return buffer;
    }
    std::string NameOf(const GfxBuffer* buffer) const
    {
        if (buffer == nullptr)
            return "none";
        auto found = m_Numbers.find(buffer);
        return found != m_Numbers.end() ? "#" + std::to_string(found->second) : "#?";
    }

    std::map<const GfxBuffer*, int> m_Numbers;
    std::map<const GfxBuffer*, std::vector<uint8_t>> m_Storage;
    std::set<const void*> m_States;
    std::map<const GfxBuffer*, size_t> m_WriteOffsets;
    int m_Created = 0;
};

ReplayDevice* s_ReplayDevice = nullptr;

std::vector<uint8_t> Bytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return bytes;
}

// About two hundred calls: buffers made, filled, written and drawn, state objects (repeated
// descriptions among them), the three payload forms of a texture upload, immediate mode, dynamic
// chunks and three frames. Bracketed by FinishRendering, which also makes a threaded client wait
// for its worker.
void RunScript(GfxDevice& device)
{
    device.FinishRendering();
    const std::vector<uint8_t> vertexData = Bytes(256, 1);
    const std::vector<uint8_t> indexData = Bytes(64, 2);
    GfxBuffer* vertices[3];
    for (int i = 0; i < 3; ++i)
    {
        vertices[i] = device.CreateVertexBuffer();
        device.UpdateBuffer(vertices[i], 0, 1, vertexData.size(), vertexData.data(), 0);
    }
    GfxBuffer* indices = device.CreateIndexBuffer();
    device.UpdateBuffer(indices, 0, 1, indexData.size(), indexData.data(), 1); // the caller keeps the data

    // Inline, pointer and block forms of an upload.
    const std::vector<uint8_t> small = Bytes(1000, 3);
    const std::vector<uint8_t> kept = Bytes(4096, 4);
    const std::vector<uint8_t> large = Bytes(4194305, 5);
    device.UploadTexture2D(TextureID(1), kTexDim2D, small.data(), small.size(), 10, 25, TextureFormat(4), 1,
                           0, 0, 0);
    device.UploadTexture2D(TextureID(2), kTexDim2D, kept.data(), kept.size(), 32, 32, TextureFormat(4), 1, 1,
                           0, 0);
    device.UploadTexture2D(TextureID(3), kTexDim2D, large.data(), large.size(), 1024, 1024, TextureFormat(4),
                           1, 0, 0, 0);
    // The other dimensions, each with its own words.
    device.UploadTextureCube(TextureID(4), small.data(), 600, 100, 5, TextureFormat(4), 1, 0, 1);
    device.UploadTexture3D(TextureID(5), small.data(), 512, 4, 4, 8, TextureFormat(4), 1, 0);
    device.UploadTexture2DArray(TextureID(6), small.data(), 256, 64, 4, 4, 4, TextureFormat(4), 1, 0, 1);
    device.UploadTextureCubeArray(TextureID(7), small.data(), 96, 16, 2, 1, TextureFormat(4), 1, 0, 1);

    BlendStateDesc opaque;
    BlendStateDesc additive;
    additive.renderTargets[0].dstBlend = 1;
    DepthStateDesc depthDesc;
    depthDesc.depthWrite = 1;
    RasterStateDesc rasterDesc;
    StencilStateDesc stencilDesc;

    for (int frame = 0; frame < 3; ++frame)
    {
        device.BeginFrame();
        device.SetViewport(RectInt{0, 0, 640 + frame, 480});
        device.SetScissorRect(RectInt{frame, 0, 100, 100});
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.1f * frame, 0.2f, 0.3f, 1.0f), 1.0f, 0);
        Matrix4x4f view;
        view.SetIdentity();
        view.m_Data[14] = -5.0f - frame;
        device.SetViewMatrix(view);
        for (int draw = 0; draw < 4; ++draw)
        {
            device.SetBlendState(device.CreateBlendState(draw % 2 == 0 ? opaque : additive));
            device.SetDepthState(device.CreateDepthState(depthDesc));
            device.SetRasterState(device.CreateRasterState(rasterDesc));
            device.SetStencilState(device.CreateStencilState(stencilDesc), draw);
            device.SetInvertCulling(draw == 3);
            Matrix4x4f world;
            world.SetIdentity();
            world.m_Data[12] = float(draw);
            device.SetWorldMatrix(world);
            device.SetBuiltinVector(draw, Vector4f(1.0f, float(draw), float(frame), 0.0f));
            const GfxTextureParam bindings[2] = {{TextureID(1), 0, 0},
                                                 {TextureID(uint32_t(2 + draw % 2)), 1, 1}};
            device.SetTextures(kShaderFragment, 2, bindings);
            GfxBuffer* target = vertices[draw % 3];
            auto* written = static_cast<uint8_t*>(device.BeginBufferWrite(target, 16, 32));
            if (written != nullptr)
                std::memset(written, 0x40 + draw + frame * 4, 32);
            device.EndBufferWrite(target, 32);
            const VertexStreamSource stream{target, 32};
            DrawBuffersRange range;
            range.indexCount = 6;
            range.vertexCount = 4;
            range.firstVertex = uint32_t(draw);
            device.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, 3);
        }

        const uint32_t mask = 5;
        device.ImmediateBegin(kPrimitiveTriangles, &mask);
        for (int i = 0; i < 3; ++i)
        {
            device.ImmediateColor(1.0f, 0.5f, 0.25f * i, 1.0f);
            device.ImmediateVertex(float(i), float(frame), 0.0f);
        }
        device.ImmediateEnd();

        // One dynamic chunk per frame, asked for exactly what is written.
        DynamicGeometryBuffer* dynamic = device.GetDynamicGeometryBuffer();
        DynamicGeometryChunk chunk;
        if (dynamic != nullptr && dynamic->GetChunk(16, 4, 6, kPrimitiveTriangles, chunk))
        {
            const std::vector<uint8_t> chunkVertices = Bytes(64, 10 + frame);
            const uint16_t chunkIndices[6] = {0, 1, 2, 2, 1, 3};
            std::memcpy(chunk.vertexData, chunkVertices.data(), chunkVertices.size());
            std::memcpy(chunk.indexData, chunkIndices, sizeof(chunkIndices));
            dynamic->ReleaseChunk(chunk, 4, 6);
            DrawBuffersRange range;
            range.indexCount = 6;
            range.vertexCount = 4;
            dynamic->DrawChunk(chunk, 1, 1, nullptr, &range, 1);
        }
        device.EndFrame();
        device.PresentFrame(frame == 2 ? 1 : 0);
    }

    for (GfxBuffer* buffer : vertices)
        device.DeleteBuffer(buffer);
    device.DeleteBuffer(indices);
    device.FinishRendering();
}

// The real-device calls between the script's two FinishRendering calls, as text, without what a
// client answers itself and without repeated state-object creations it caches. A present
// without a display argument reaches the device as its swap-chain present in every mode.
std::vector<std::string> Compared(const ReplayDevice& device)
{
    const std::vector<RecordingGfxDevice::Call>& calls = device.Calls();
    std::vector<size_t> finishes;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == "FinishRendering")
            finishes.push_back(i);
    std::vector<std::string> result;
    if (finishes.size() < 2)
        return result;
    std::set<std::string> created;
    for (size_t i = finishes.front() + 1; i < finishes.back(); ++i)
    {
        const RecordingGfxDevice::Call& call = calls[i];
        if (GfxCommands::kServeOfOperation[call.slot] == kServeAnswered)
            continue;
        if (call.name == "PresentFrame" && call.arguments == "0")
            continue;
        auto note = device.notes.find(i);
        std::string text = call.name + "(" + call.arguments + ")";
        if (note != device.notes.end())
            text += " [" + note->second + "]";
        if (call.name.find("State") != std::string::npos && call.name.rfind("Create", 0) == 0 &&
            !created.insert(text).second)
            continue;
        result.push_back(text);
    }
    return result;
}

struct Mode
{
    const char* name;
    uint32_t flags;
};

class GfxDeviceClientReplay : public testing::Test
{
protected:
    void SetUp() override
    {
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_ReplayDevice = NIMBO_NEW(ReplayDevice, kMemGfxDevice);
            return s_ReplayDevice;
        };
    }
    void TearDown() override
    {
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
    }

    // Runs the script through the device made with these creation flags.
    std::vector<std::string> Run(const Mode& mode)
    {
        testing::internal::CaptureStdout();
        GfxDevice* device = CreateGfxDeviceClient(kGfxRendererNull, mode.flags);
        testing::internal::GetCapturedStdout();
        if (device == nullptr)
            return {};
        ScopedCurrentGfxDevice current(*device);
        RunScript(*device);
        // A threaded client's worker has performed everything once FinishRendering returned.
        std::vector<std::string> calls = Compared(*s_ReplayDevice);
        NIMBO_DELETE(device, kMemGfxDevice);
        SetExecutingGfxDevice(nullptr);
        return calls;
    }
};
} // namespace

TEST_F(GfxDeviceClientReplay, DirectUnthreadedAndThreadedRunsReachTheRealDeviceAlike)
{
    GfxTestDeadline deadline("GfxDeviceClientReplay");
    const Mode direct{"mode 0", kGfxCreateDirect};
    const std::vector<std::string> expected = Run(direct);
    ASSERT_GT(expected.size(), 150u);
    for (const char* name : {"UploadTexture2D", "EndBufferWrite", "DrawBuffers", "ImmediateEnd",
                             "PresentSwapChain", "UpdateBuffer", "SetBlendState", "UploadTextureCube",
                             "UploadTexture3D", "UploadTexture2DArray", "UploadTextureCubeArray"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [&](const std::string& call) { return call.rfind(name, 0) == 0; }));
    }
    for (const std::string& call : expected)
        EXPECT_EQ(call.find("#?"), std::string::npos) << call;

    for (const Mode& mode : {Mode{"mode 2", 0u}, Mode{"mode 1", kGfxCreateThreaded}})
    {
        SCOPED_TRACE(mode.name);
        const std::vector<std::string> calls = Run(mode);
        ASSERT_EQ(calls.size(), expected.size());
        for (size_t i = 0; i < calls.size(); ++i)
            ASSERT_EQ(calls[i], expected[i]) << "call " << i;
    }
}
