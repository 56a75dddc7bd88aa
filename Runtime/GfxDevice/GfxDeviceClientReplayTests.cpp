// One scripted run of device calls gives the same real-device calls whether the engine talks to
// the real device (mode 0), to the client without a worker (mode 2) or to the client whose worker
// thread replays the stream (mode 1).
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestDeadline.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Loading/AsyncUploadManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Shaders/Properties/RenderStateDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Runs a script of device calls through a device from CreateGfxDeviceClient in each threading mode
// and compares, as text, what the ReplayDevice behind it received. Run creates the device, runs
// the script and passes the record to Compared, which keeps the calls between the first and the
// last FinishRendering and drops those that may rightly differ in number. ReplayDevice attaches
// its notes to the latest recorded call, so its overrides call the base class before Note. The run
// in mode 0 gives the expected list, both for RunScript and for the entries of kOperationCases.
std::string Digest(const void* data, size_t size)
{
    // Each byte is mixed in before the multiplication, so the result depends on the order of the
    // bytes as well as on their values. The unsigned product wraps around, which is well defined.
    uint64_t hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Null data skips the loop whatever the size, and the text then holds the size and the
    // starting value.
    for (size_t i = 0; bytes != nullptr && i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    // The longest text is 20 digits of size, a colon, 16 hex digits and the terminator, 38
    // characters in all.
    char text[40];
    std::snprintf(text, sizeof(text), "%zu:%016llx", size, static_cast<unsigned long long>(hash));
    return text;
}

// Hashes the raw bytes of the object, so it suits plain value records. A pointer or padding inside
// T would enter the digest too.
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

    // Vertex and index buffers draw from one counter, so a number tells the place in the order of
    // all buffer creations.
    GfxBuffer* CreateVertexBuffer() override { return Numbered(RecordingGfxDevice::CreateVertexBuffer()); }
    GfxBuffer* CreateIndexBuffer() override { return Numbered(RecordingGfxDevice::CreateIndexBuffer()); }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // The name is looked up before the maps forget the buffer. After the base call the pointer
        // serves purely as a map key and is not followed.
        const std::string name = NameOf(buffer);
        RecordingGfxDevice::DeleteBuffer(buffer);
        Note(name);
        // With the entry gone, a later use of the deleted buffer shows as "#?", and a new buffer
        // at the same address does not inherit the old contents.
        m_Numbers.erase(buffer);
        m_Storage.erase(buffer);
        m_WriteOffsets.erase(buffer);
    }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int word, size_t size, const void* data,
                      uint32_t flags) override
    {
        RecordingGfxDevice::UpdateBuffer(buffer, usage, word, size, data, flags);
        // Null data is digested as zero bytes, so the size is not used to read from a null
        // pointer.
        Note(NameOf(buffer) + " " + Digest(data, data != nullptr ? size : 0));
        // An update of a null buffer is still recorded and noted as "none", but there is nothing
        // to store for it.
        if (buffer == nullptr)
            return;
        buffer->m_Size = size;
        std::vector<uint8_t>& storage = m_Storage[buffer];
        // Assigning replaces the old contents completely, so an update without data leaves zeros
        // and not bytes of an earlier update.
        storage.assign(size, 0);
        if (data != nullptr)
            std::memcpy(storage.data(), data, size);
    }
    // Hands out memory inside m_Storage. The pointer holds until the buffer is updated, deleted or
    // grown by another write, so the caller fills it before EndBufferWrite.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
        Note(NameOf(buffer));
        std::vector<uint8_t>& storage = m_Storage[buffer];
        // Grows and never shrinks: a write of 32 bytes at 16 needs 48, so a buffer of 256 stays as
        // it is, while one that was never updated gets 48 bytes.
        if (storage.size() < offset + size)
            storage.resize(offset + size);
        // EndBufferWrite is told how much was written but not where, so the offset is kept here.
        m_WriteOffsets[buffer] = offset;
        return storage.data() + offset;
    }
    // The digest is taken here and not at the beginning because the caller fills the memory
    // between the two calls. It covers the written part alone, bytes 16 to 47 for 32 bytes at
    // offset 16.
    void EndBufferWrite(GfxBuffer* buffer, size_t written) override
    {
        RecordingGfxDevice::EndBufferWrite(buffer, written);
        const std::vector<uint8_t>& storage = m_Storage[buffer];
        // The limit keeps storage.size() - offset from wrapping below zero. Without an earlier
        // BeginBufferWrite the maps supply offset 0 and, for a buffer with no storage yet, an
        // empty vector, which gives a digest of zero bytes.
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
        // Buffers appear by number because their addresses differ from run to run. A stream of the
        // first buffer with stride 32 reads "#1/32".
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
        // The payload may reach this call by different ways in the threaded mode, and the digest
        // shows that the bytes are the same at the end of each.
        Note(Digest(data, size));
    }
// Defines a creation and its setter for one kind of state. The creation notes a digest of the
// description and remembers the object, and the setter notes whether it got such an object. A
// state that belongs to the client and was not translated for the device therefore reads
// "foreign". Stencil states are written out below because their setter takes a reference value as
// well.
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
        // Goes into the same set as the other kinds of state, which works because the set holds
        // untyped pointers.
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
        // The digest compares the exact bits of the colour, so even the smallest change of a
        // component on its way through the stream is seen.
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
        // Covers all count records, so a lost or shortened second binding changes the note even
        // when the first one is right.
        Note(Digest(bindings, size_t(count) * sizeof(GfxTextureParam)));
    }
    // Real skinning objects, so every mode hands the same ones back.
    GPUSkinningInfo* CreateGpuSkinningInfo() override
    {
        // Called for its record alone; the object returned is the one made on the next line, which
        // DeleteGpuSkinningInfo frees.
        RecordingGfxDevice::CreateGpuSkinningInfo();
        return new GPUSkinningInfo;
    }
    void DeleteGpuSkinningInfo(GPUSkinningInfo* info) override
    {
        // The base call comes first, while the object still exists.
        RecordingGfxDevice::DeleteGpuSkinningInfo(info);
        delete info;
    }
    void ImmediateBegin(GfxPrimitiveType type, const uint32_t* channelMask) override
    {
        RecordingGfxDevice::ImmediateBegin(type, channelMask);
        // The value behind the pointer is noted, as the address differs between the caller's
        // variable and a copy in the stream. A null mask is noted as 0.
        Note(std::to_string(channelMask != nullptr ? *channelMask : 0u));
    }

private:
    // The key is the index of the latest call: after five recorded calls the note goes to index 4.
    // At least one call has to be recorded before, and a second note for the same call replaces
    // the first.
    void Note(const std::string& text)
    {
        notes[Calls().size() - 1] = text;
    }
    // The number is given before the note is written, so the creation itself already shows it.
    // Numbers start at 1, and a null result uses none.
    GfxBuffer* Numbered(GfxBuffer* buffer)
    {
        if (buffer != nullptr)
            m_Numbers[buffer] = ++m_Created;
        Note(NameOf(buffer));
        return buffer;
    }
    // "#?" stands for a pointer this device did not create or has already deleted.
    std::string NameOf(const GfxBuffer* buffer) const
    {
        if (buffer == nullptr)
            return "none";
        auto found = m_Numbers.find(buffer);
        return found != m_Numbers.end() ? "#" + std::to_string(found->second) : "#?";
    }

    std::map<const GfxBuffer*, int> m_Numbers;
    // The contents of each buffer as the real device would hold them, which is also the memory
    // BeginBufferWrite gives out.
    std::map<const GfxBuffer*, std::vector<uint8_t>> m_Storage;
    // Entries stay for the life of the device, since no override here removes a state.
    std::set<const void*> m_States;
    std::map<const GfxBuffer*, size_t> m_WriteOffsets;
    int m_Created = 0;
};

// Set by the factory in SetUp at every creation. Run reads the record through it before deleting
// the device.
ReplayDevice* s_ReplayDevice = nullptr;

// The same seed gives the same bytes in every run, which lets the digests of the modes be
// compared, and different seeds tell the payloads apart.
std::vector<uint8_t> ReplayBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of the state. With seed 1 the first state is 1664525 + 1013904223 =
        // 1015568748, whose top byte is 60.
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
    const std::vector<uint8_t> vertexData = ReplayBytes(256, 1);
    const std::vector<uint8_t> indexData = ReplayBytes(64, 2);
    GfxBuffer* vertices[3];
    for (int i = 0; i < 3; ++i)
    {
        vertices[i] = device.CreateVertexBuffer();
        device.UpdateBuffer(vertices[i], 0, 1, vertexData.size(), vertexData.data(), 0);
    }
    GfxBuffer* indices = device.CreateIndexBuffer();
    // indexData is a local vector that lives until the end of the script, and the closing
    // FinishRendering comes before that, so a worker that reads it late still finds it.
    device.UpdateBuffer(indices, 0, 1, indexData.size(), indexData.data(), 1); // the caller keeps the data

    // Inline, pointer and block forms of an upload.
    const std::vector<uint8_t> small = ReplayBytes(1000, 3);
    // Uploaded below with flag 1, so like indexData it has to stay unchanged until the closing
    // FinishRendering.
    const std::vector<uint8_t> kept = ReplayBytes(4096, 4);
    // One byte more than 4 MiB, which is 4194304. It goes up with flag 0 just like the small one,
    // so the size is what sets the two apart.
    const std::vector<uint8_t> large = ReplayBytes(4194305, 5);
    device.UploadTexture2D(TextureID(1), kTexDim2D, small.data(), small.size(), 10, 25, TextureFormat(4), 1,
                           0, 0, 0);
    device.UploadTexture2D(TextureID(2), kTexDim2D, kept.data(), kept.size(), 32, 32, TextureFormat(4), 1, 1,
                           0, 0);
    device.UploadTexture2D(TextureID(3), kTexDim2D, large.data(), large.size(), 1024, 1024, TextureFormat(4),
                           1, 0, 0, 0);
    // The other dimensions, each with its own words.
    device.UploadTextureCube(TextureID(4), small.data(), 600, 100, 5, TextureFormat(4), 1, 0, 1);
    // This and its neighbours read the front part of small. The largest of them takes 600 of its
    // 1000 bytes.
    device.UploadTexture3D(TextureID(5), small.data(), 512, 4, 4, 8, TextureFormat(4), 1, 0);
    device.UploadTexture2DArray(TextureID(6), small.data(), 256, 64, 4, 4, 4, TextureFormat(4), 1, 0, 1);
    device.UploadTextureCubeArray(TextureID(7), small.data(), 96, 16, 2, 1, TextureFormat(4), 1, 0, 1);

    BlendStateDesc opaque;
    BlendStateDesc additive;
    // One field is enough to make a second description, whose digest and state object differ from
    // those of opaque.
    additive.renderTargets[0].dstBlend = 1;
    DepthStateDesc depthDesc;
    depthDesc.depthWrite = 1;
    RasterStateDesc rasterDesc;
    StencilStateDesc stencilDesc;

    for (int frame = 0; frame < 3; ++frame)
    {
        device.BeginFrame();
        // The width grows with the frame, 640, 641 and 642, so a viewport replayed in the wrong
        // frame does not match.
        device.SetViewport(RectInt{0, 0, 640 + frame, 480});
        device.SetScissorRect(RectInt{frame, 0, 100, 100});
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.1f * frame, 0.2f, 0.3f, 1.0f), 1.0f, 0);
        Matrix4x4f view;
        view.SetIdentity();
        view.m_Data[14] = -5.0f - frame;
        device.SetViewMatrix(view);
        for (int draw = 0; draw < 4; ++draw)
        {
            // Draws 0 and 2 use opaque, 1 and 3 additive. Over three frames that is twelve
            // creation calls for two descriptions, and Compared keeps the first of each.
            device.SetBlendState(device.CreateBlendState(draw % 2 == 0 ? opaque : additive));
            device.SetDepthState(device.CreateDepthState(depthDesc));
            device.SetRasterState(device.CreateRasterState(rasterDesc));
            // The state stays the same while the reference value runs from 0 to 3, so the value
            // has to be passed on with each call.
            device.SetStencilState(device.CreateStencilState(stencilDesc), draw);
            // True for the last draw alone, and draw 0 of the next frame turns it off again.
            device.SetInvertCulling(draw == 3);
            Matrix4x4f world;
            world.SetIdentity();
            world.m_Data[12] = float(draw);
            device.SetWorldMatrix(world);
            device.SetBuiltinVector(draw, Vector4f(1.0f, float(draw), float(frame), 0.0f));
            // The second binding alternates between textures 2 and 3. The array ends with this
            // pass of the loop, long before the worker is waited for.
            const GfxTextureParam bindings[2] = {{TextureID(1), 0, 0},
                                                 {TextureID(uint32_t(2 + draw % 2)), 1, 1}};
            device.SetTextures(kShaderFragment, 2, bindings);
            // With three buffers and four draws, draws 0 and 3 write to the same buffer in one
            // frame, so the second write must not reach the device before the first draw.
            GfxBuffer* target = vertices[draw % 3];
            auto* written = static_cast<uint8_t*>(device.BeginBufferWrite(target, 16, 32));
            // The fill value is different for each of the twelve writes, from 0x40 in the first
            // draw to 0x4B in draw 3 of frame 2. A device that returns null is left without a
            // write.
            if (written != nullptr)
                std::memset(written, 0x40 + draw + frame * 4, 32);
            device.EndBufferWrite(target, 32);
            const VertexStreamSource stream{target, 32};
            DrawBuffersRange range;
            range.indexCount = 6;
            range.vertexCount = 4;
            // Makes the ranges of the four draws differ, so that their digests do as well.
            range.firstVertex = uint32_t(draw);
            device.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, 3);
        }

        // Passed by address and gone at the end of the frame, so ImmediateBegin has to take the
        // value during the call.
        const uint32_t mask = 5;
        device.ImmediateBegin(kPrimitiveTriangles, &mask);
        for (int i = 0; i < 3; ++i)
        {
            // The third component, 0, 0.25 and 0.5, ties each colour to its vertex.
            device.ImmediateColor(1.0f, 0.5f, 0.25f * i, 1.0f);
            device.ImmediateVertex(float(i), float(frame), 0.0f);
        }
        device.ImmediateEnd();

        // One dynamic chunk per frame, asked for exactly what is written.
        DynamicGeometryBuffer* dynamic = device.GetDynamicGeometryBuffer();
        DynamicGeometryChunk chunk;
        // Asks for 4 vertices of 16 bytes, which are the 64 bytes copied below, and 6 indices of 2
        // bytes. Without a dynamic buffer or a chunk the frame simply goes on without this draw.
        if (dynamic != nullptr && dynamic->GetChunk(16, 4, 6, kPrimitiveTriangles, chunk))
        {
            const std::vector<uint8_t> chunkVertices = ReplayBytes(64, 10 + frame);
            const uint16_t chunkIndices[6] = {0, 1, 2, 2, 1, 3};
            std::memcpy(chunk.vertexData, chunkVertices.data(), chunkVertices.size());
            std::memcpy(chunk.indexData, chunkIndices, sizeof(chunkIndices));
            // Released with the counts really written, and before the draw, because the memory
            // must not change any more once the chunk is drawn.
            dynamic->ReleaseChunk(chunk, 4, 6);
            DrawBuffersRange range;
            range.indexCount = 6;
            range.vertexCount = 4;
            dynamic->DrawChunk(chunk, 1, 1, nullptr, &range, 1);
        }
        device.EndFrame();
        // Frames 0 and 1 pass 0, whose PresentFrame record Compared leaves out, and the last frame
        // passes 1, which is compared.
        device.PresentFrame(frame == 2 ? 1 : 0);
    }

    // The buffers are deleted through the device that made them and after their last draw, so the
    // deletions follow the draws in the stream.
    for (GfxBuffer* buffer : vertices)
        device.DeleteBuffer(buffer);
    device.DeleteBuffer(indices);
    // The end mark for Compared. The vectors above go out of scope after it, when a worker no
    // longer reads from them.
    device.FinishRendering();
}

// The real-device calls between the script's two FinishRendering calls, as text, without what a
// client answers itself and without repeated state-object creations it caches. A present
// without a display argument reaches the device as its swap-chain present in every mode.
std::vector<std::string> Compared(const ReplayDevice& device)
{
    const std::vector<RecordingGfxDevice::Call>& calls = device.Calls();
    // Positions of all FinishRendering calls. Just the first and the last count as limits, so one
    // made by a script in between is compared like other calls.
    std::vector<size_t> finishes;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == "FinishRendering")
            finishes.push_back(i);
    std::vector<std::string> result;
    // Without two limits there is no range to compare, and the result is empty.
    if (finishes.size() < 2)
        return result;
    // Holds the full text of each state creation seen so far, including the digest of its
    // description.
    std::set<std::string> created;
    // Starts after the first limit, which leaves out what the device was asked while it was being
    // created, and stops before the last.
    for (size_t i = finishes.front() + 1; i < finishes.back(); ++i)
    {
        const RecordingGfxDevice::Call& call = calls[i];
        // What the client answers, and the base code it runs itself (the script's own queries of
        // the device in mode 0) are not the stream's business.
        if (call.slot >= 0 && (GfxCommands::kServeOfOperation[call.slot] == kServeAnswered ||
                               (GfxCommands::kServeOfOperation[call.slot] == kServeBaseCode &&
                                GfxCommands::kOfOperation[call.slot] == 0 &&
                                !GfxCommands::kHandWrittenOfOperation[call.slot])))
            continue;
        if (call.name == "PresentFrame" && call.arguments == "0")
            continue;
        // The index in the unfiltered record is the key, so calls skipped above do not shift the
        // notes.
        auto note = device.notes.find(i);
        // The worker hands a pass's programs to the device's threadable entry (the device itself
        // is asked on the main thread in the other modes); the programs are opaque pointers.
        if (call.name == "SetShadersThreadable" || call.name == "SetShadersMainThread")
        {
            // Both entries are reduced to one name without arguments, so the modes agree here if
            // the call comes at the same place.
            result.push_back("SetShaders");
            continue;
        }
        std::string text = call.name + "(" + call.arguments + ")";
        if (note != device.notes.end())
            text += " [" + note->second + "]";
        // The rfind test asks whether the name begins with Create. Setters and creations of other
        // objects do not get as far as the insert, so their repeats are all kept. Since the text
        // contains the digest, two descriptions that differ in one byte count as two creations.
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
    // kGfxCreateDirect gives the real device itself, 0 the client without a worker, and
    // kGfxCreateThreaded the client with one.
    uint32_t flags;
};

class GfxDeviceClientReplay : public testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures nothing, so the new device is passed to the tests through
        // s_ReplayDevice.
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_ReplayDevice = NIMBO_NEW(ReplayDevice, kMemGfxDevice);
            return s_ReplayDevice;
        };
    }
    void TearDown() override
    {
        // The factories, the executing device and the threading mode are global, and resetting
        // them keeps a run from affecting tests of other suites.
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
    }

    // Runs the script through the device made with these creation flags.
    std::vector<std::string> Run(const Mode& mode, const std::function<void(GfxDevice&)>& script = &RunScript)
    {
        // Catches what the creation prints, so that it does not mix with the output of the test.
        testing::internal::CaptureStdout();
        GfxDevice* device = CreateGfxDeviceClient(kGfxRendererNull, mode.flags);
        testing::internal::GetCapturedStdout();
        // An empty list stands for a failed creation, and the script is not run.
        if (device == nullptr)
            return {};
        ScopedCurrentGfxDevice current(*device);
        script(*device);
        // A threaded client's worker has performed everything once FinishRendering returned.
        std::vector<std::string> calls = Compared(*s_ReplayDevice);
        // Compared has already copied the record into strings, so nothing below needs
        // s_ReplayDevice.
        NIMBO_DELETE(device, kMemGfxDevice);
        // A test calls Run several times, and TearDown comes after the last of them, so the
        // pointer is cleared here between runs as well.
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
    // Two empty lists would be equal, so the direct run first has to show that the script really
    // did something.
    ASSERT_GT(expected.size(), 150u);
    // Makes sure the calls the script is meant to exercise are in the list, since a comparison
    // cannot notice what is absent in every mode. Entries are matched by their beginning, because
    // the arguments follow the name.
    for (const char* name : {"UploadTexture2D", "EndBufferWrite", "DrawBuffers", "ImmediateEnd",
                             "PresentSwapChain", "UpdateBuffer", "SetBlendState", "UploadTextureCube",
                             "UploadTexture3D", "UploadTexture2DArray", "UploadTextureCubeArray"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [&](const std::string& call) { return call.rfind(name, 0) == 0; }));
    }
    // Checking the direct run is enough: the other lists have to equal this one, so a proxy that
    // reached the device there would fail the comparison.
    for (const std::string& call : expected)
        EXPECT_EQ(call.find("#?"), std::string::npos) << call;

    for (const Mode& mode : {Mode{"mode 2", 0u}, Mode{"mode 1", kGfxCreateThreaded}})
    {
        SCOPED_TRACE(mode.name);
        const std::vector<std::string> calls = Run(mode);
        // Stops before the loop when the lengths differ, which keeps both lists within range for
        // the same index.
        ASSERT_EQ(calls.size(), expected.size());
        // The first difference ends the test, as one call too many or too few would make the
        // following ones differ too.
        for (size_t i = 0; i < calls.size(); ++i)
            ASSERT_EQ(calls[i], expected[i]) << "call " << i;
    }
}

// ---- Every recorded operation, one case each

namespace
{
// Static storage, so the bytes are still there when a worker reads data that the flags leave with
// the caller. Values after the first eight are zero.
uint8_t s_Bytes[256] = {1, 2, 3, 4, 5, 6, 7, 8};
// Built on first use and then shared, so the reference stays good after a case has returned.
const Matrix4x4f& Translation()
{
    static const Matrix4x4f matrix = []
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.m_Data[12] = 3.0f;
        return m;
    }();
    return matrix;
}

// Records no device reads: only the pointer travels.
alignas(16) uint8_t s_KernelStorage[512];
ComputeShaderKernel& Kernel()
{
    return *reinterpret_cast<ComputeShaderKernel*>(s_KernelStorage);
}

// The geometry cases schedule zero jobs, so these functions serve as arguments and have no work to
// do.
void NoGeometryJob(void*) {}
void NoDynamicGeometryJob(void*, uint32_t) {}
void NoDynamicGeometryCompletion(void*) {}
void NoRenderingEvent(int) {}

struct OperationCase
{
    const char* operation; // the operation the case exercises (others may run around it)
    // A plain function pointer, so the lambdas in the table cannot capture. What they share, such
    // as s_Bytes and Translation, lives at namespace scope.
    void (*run)(GfxDevice& device);
    // Why the real device sees other calls through the client, when it does by design; the case
    // must still run through every mode with the stream in step.
    const char* differs = nullptr;
};

// The tests look at whether a reason is given and not at its text, which is for the reader of the
// table.
constexpr const char* kJobTable = "the client and the worker act on the real device's geometry-job table";
constexpr const char* kClientOwns = "the client and its worker serve this between themselves";
constexpr const char* kClientChunk =
    "threaded, dynamic geometry jobs write into the client's chunk, which the worker gets as a dynamic chunk";

// One case per operation that has a command. Objects a case needs it makes and destroys through
// the same device, so proxies never reach the real device.
const OperationCase kOperationCases[] = {
    {"InvalidateState", [](GfxDevice& d) { d.InvalidateState(); }},
    {"SetMaxBufferedFrames", [](GfxDevice& d) { d.SetMaxBufferedFrames(3); }},
    {"Clear", [](GfxDevice& d) { d.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.25f, 0.5f, 0.75f, 1), 0.5f, 7); }},
    {"SetInvertProjectionMatrix",
     [](GfxDevice& d)
     {
         // Sends both values, so a replay that always passes the same one is noticed.
         d.SetInvertProjectionMatrix(true);
         d.SetInvertProjectionMatrix(false);
     }},
    {"RenderTargetBarrier", [](GfxDevice& d) { d.RenderTargetBarrier(); }},
    {"CreateBlendState",
     [](GfxDevice& d)
     {
         BlendStateDesc desc;
         // A field away from its default gives the digest something to tell this description from
         // an empty one.
         desc.renderTargets[0].dstBlend = 2;
         d.CreateBlendState(desc);
     }},
    {"CreateDepthState",
     [](GfxDevice& d)
     {
         DepthStateDesc desc;
         desc.depthWrite = 1;
         d.CreateDepthState(desc);
     }},
    {"CreateStencilState", [](GfxDevice& d) { d.CreateStencilState(StencilStateDesc()); }},
    {"CreateRasterState", [](GfxDevice& d) { d.CreateRasterState(RasterStateDesc()); }},
    {"SetBlendState", [](GfxDevice& d) { d.SetBlendState(d.CreateBlendState(BlendStateDesc())); }},
    {"SetRasterState", [](GfxDevice& d) { d.SetRasterState(d.CreateRasterState(RasterStateDesc())); }},
    {"SetDepthState", [](GfxDevice& d) { d.SetDepthState(d.CreateDepthState(DepthStateDesc())); }},
    {"SetStencilState", [](GfxDevice& d) { d.SetStencilState(d.CreateStencilState(StencilStateDesc()), 5); }},
    {"SetSRGBWrite", [](GfxDevice& d) { d.SetSRGBWrite(true); }},
    {"SetInvertCulling", [](GfxDevice& d) { d.SetInvertCulling(true); }},
    {"SetForceCullMode", [](GfxDevice& d) { d.SetForceCullMode(2); }},
    {"SetWireframe", [](GfxDevice& d) { d.SetWireframe(true); }},
    {"SetWorldMatrix", [](GfxDevice& d) { d.SetWorldMatrix(Translation()); }},
    {"SetViewMatrix", [](GfxDevice& d) { d.SetViewMatrix(Translation()); }},
    {"SetProjectionMatrix", [](GfxDevice& d) { d.SetProjectionMatrix(Translation()); }},
    {"UpdateViewProjectionMatrix", [](GfxDevice& d) { d.UpdateViewProjectionMatrix(); }},
    {"SetStereoMatrix", [](GfxDevice& d) { d.SetStereoMatrix(1, 0, Translation()); }},
    {"SetBuiltinVector", [](GfxDevice& d) { d.SetBuiltinVector(4, Vector4f(1, 2, 3, 4)); }},
    {"SetExtraPerDrawData", [](GfxDevice& d) { d.SetExtraPerDrawData(s_Bytes); }},
    {"UpdateConstantBufferRange", [](GfxDevice& d) { d.UpdateConstantBufferRange(1, 2, 3, 4); }},
    {"SetStereoTargetEyeMask", [](GfxDevice& d) { d.SetStereoTargetEyeMask(3); }},
    {"SaveConstantBufferState", [](GfxDevice& d) { d.SaveConstantBufferState(); }},
    {"RestoreConstantBufferState", [](GfxDevice& d) { d.RestoreConstantBufferState(); }},
    {"SetFrontFaceFlipped", [](GfxDevice& d) { d.SetFrontFaceFlipped(true); }},
    {"SetViewport", [](GfxDevice& d) { d.SetViewport(RectInt{1, 2, 30, 40}); }},
    {"SetScissorRect", [](GfxDevice& d) { d.SetScissorRect(RectInt{3, 4, 10, 20}); }},
    {"DisableScissor", [](GfxDevice& d) { d.DisableScissor(); }},
    {"SetTextures",
     [](GfxDevice& d)
     {
         // The array is gone when the lambda returns, which is before RunCase waits for the
         // worker, so the records have to be taken during the call.
         const GfxTextureParam bindings[2] = {{TextureID(5), 0, 1}, {TextureID(6), 2, 3}};
         d.SetTextures(kShaderFragment, 2, bindings);
     }},
    {"SetTextureParams", [](GfxDevice& d) { d.SetTextureParams(TextureID(5), kTexDim2D, 1, 2, 4, 0.5f, 6, 7, 8); }},
    {"ApplyShaderPrograms",
     [](GfxDevice& d)
     {
         // The sheet is also a local that ends before the closing FinishRendering.
         ShaderPropertySheet sheet(kMemTempAlloc);
         d.ApplyShaderPrograms(sheet);
     }},
    {"SetShaderPrograms", [](GfxDevice& d) { d.SetShaderPrograms(nullptr); }},
    {"CreateGpuProgram",
     [](GfxDevice& d)
     {
         CreateGpuProgramOutput output;
         // 13 is the length of the text without its terminator. The program is destroyed straight
         // away, so both commands are used and nothing is left over.
         d.DestroyGpuProgram(d.CreateGpuProgram(16, GpuProgramSource("void main(){}", 13), output));
     }},
    {"SetShadersMainThread",
     [](GfxDevice& d)
     {
         ClientShaderStagePrograms stages;
         // The other two arguments are null, and stages ends with the lambda. Compared reduces the
         // call to its name, so the pointers do not matter.
         d.SetShadersMainThread(&stages, nullptr, nullptr);
     }},
    {"DestroyGpuProgramData", [](GfxDevice& d) { d.DestroyGpuProgramData(new GpuProgramData); }},
    {"DestroyGpuProgram", [](GfxDevice& d) { d.DestroyGpuProgram(nullptr); }},
    {"CreateConstantBuffer", [](GfxDevice& d) { d.CreateConstantBuffer(12, 64, 0); }},
    {"CreateIndexBuffer", [](GfxDevice& d) { d.DeleteBuffer(d.CreateIndexBuffer()); }},
    {"CreateVertexBuffer", [](GfxDevice& d) { d.DeleteBuffer(d.CreateVertexBuffer()); }},
    {"UpdateBuffer",
     [](GfxDevice& d)
     {
         GfxBuffer* buffer = d.CreateVertexBuffer();
         // The three updates cover data the caller may reuse, data the caller keeps (flag 1) and
         // no data at all. The sizes 64, 32 and 16 tell them apart.
         d.UpdateBuffer(buffer, 0, 1, 64, s_Bytes, 0);
         d.UpdateBuffer(buffer, 1, 0, 32, s_Bytes, 1);
         d.UpdateBuffer(buffer, 0, 0, 16, nullptr, 0);
         d.DeleteBuffer(buffer);
     }},
    {"EndBufferWrite",
     [](GfxDevice& d)
     {
         GfxBuffer* buffer = d.CreateVertexBuffer();
         d.UpdateBuffer(buffer, 0, 1, 64, s_Bytes, 0);
         // The written range, bytes 16 to 47, lies inside the 64 bytes of the update before.
         // EndBufferWrite is called even when no memory was given.
         if (auto* bytes = static_cast<uint8_t*>(d.BeginBufferWrite(buffer, 16, 32)))
             std::memset(bytes, 0x33, 32);
         d.EndBufferWrite(buffer, 32);
         d.DeleteBuffer(buffer);
     }},
    {"DeleteBuffer", [](GfxDevice& d) { d.DeleteBuffer(d.CreateIndexBuffer()); }},
    {"DrawBuffers",
     [](GfxDevice& d)
     {
         GfxBuffer* vertices = d.CreateVertexBuffer();
         GfxBuffer* indices = d.CreateIndexBuffer();
         // 64 bytes hold the 4 vertices of stride 16, and the 12 bytes of the next update hold 6
         // indices of 2 bytes.
         d.UpdateBuffer(vertices, 0, 1, 64, s_Bytes, 0);
         d.UpdateBuffer(indices, 0, 1, 12, s_Bytes, 0);
         const VertexStreamSource stream{vertices, 16};
         DrawBuffersRange range;
         range.indexCount = 6;
         range.vertexCount = 4;
         d.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, 3);
         // The deletion may be asked for while the draw still waits in the stream. The order of
         // the commands keeps the buffer alive until it has been drawn.
         d.DeleteBuffer(vertices);
         d.DeleteBuffer(indices);
     }},
    {"ScheduleGeometryJobs", [](GfxDevice& d) { d.ScheduleGeometryJobs(&NoGeometryJob, nullptr, 0); }, kJobTable},
    {"ScheduleDynamicGeometryJobs",
     [](GfxDevice& d)
     {
         // Zero jobs are scheduled, so neither of the two functions has vertices or indices to
         // produce.
         DynamicGeometryJobHeader header{};
         DynamicGeometryChunk chunk;
         d.ScheduleDynamicGeometryJobs(&NoDynamicGeometryJob, &NoDynamicGeometryCompletion, &header, 0,
                                       kPrimitiveTriangles, chunk);
         d.FinishRendering(); // the header lives on this stack
     },
     kClientChunk},
    {"WaitOnGeometryJobFence",
     [](GfxDevice& d) { d.WaitOnGeometryJobFence(d.GetGeometryJobFencePool().Allocate()); }, kJobTable},
    {"WaitOnAllGeometryJobs", [](GfxDevice& d) { d.WaitOnAllGeometryJobs(); }, kJobTable},
    {"BeginDynamicBatch",
     [](GfxDevice& d)
     {
         uint32_t mask = 1;
         // The batch is ended only if it could be begun; a device that refuses it gets no
         // unmatched end here.
         if (d.BeginDynamicBatch(&mask, 1, 12, nullptr, 4, 6, kPrimitiveTriangles))
             d.EndDynamicBatch(0);
     }},
    {"DynamicBatchMesh",
     [](GfxDevice& d)
     {
         uint32_t mask = 1;
         d.BeginDynamicBatch(&mask, 1, 12, nullptr, 4, 6, kPrimitiveTriangles);
         // A null mesh still sends the command with its matrix, which is enough to compare the
         // call.
         d.DynamicBatchMesh(Translation(), nullptr, 0, 0, nullptr, 0, 0);
         d.EndDynamicBatch(1);
     }},
    {"EndDynamicBatch", [](GfxDevice& d) { d.EndDynamicBatch(2); }},
    {"CountSetPassCall", [](GfxDevice& d) { d.CountSetPassCall(); }},
    {"ReleaseSharedDataA", [](GfxDevice& d) { d.ReleaseSharedDataA(nullptr); }},
    {"ReleaseSharedDataB", [](GfxDevice& d) { d.ReleaseSharedDataB(nullptr); }},
    {"ReleaseSharedDataC", [](GfxDevice& d) { d.ReleaseSharedDataC(nullptr); }},
    {"CreateGpuSkinningInfo", [](GfxDevice& d) { d.DeleteGpuSkinningInfo(d.CreateGpuSkinningInfo()); }},
    {"DeleteGpuSkinningInfo", [](GfxDevice& d) { d.DeleteGpuSkinningInfo(d.CreateGpuSkinningInfo()); }},
    {"UpdateGpuSkinningPoses",
     [](GfxDevice& d)
     {
         // ReplayDevice makes a real object here, so the pointer that the update and the deletion
         // carry is one that can be freed.
         GPUSkinningInfo* info = d.CreateGpuSkinningInfo();
         d.UpdateGpuSkinningPoses(info, &Translation(), 1);
         d.DeleteGpuSkinningInfo(info);
     }},
    {"SkinOnGpu",
     [](GfxDevice& d)
     {
         GpuSkinningParams params;
         params.vertexCount = 4;
         params.bonesPerVertex = 2;
         params.runNow = true;
         d.SkinOnGpu(params);
     }},
    {"ResolveColorSurface",
     [](GfxDevice& d) { d.ResolveColorSurface(d.GetBackBufferColorSurface(), d.GetBackBufferColorSurface()); }},
    {"ResolveDepthIntoTexture",
     [](GfxDevice& d) { d.ResolveDepthIntoTexture(d.GetBackBufferColorSurface(), d.GetBackBufferDepthSurface()); }},
    {"DiscardContents",
     [](GfxDevice& d)
     {
         RenderSurfaceHandle surface = d.GetBackBufferColorSurface();
         d.DiscardContents(surface);
     }},
    {"SetBackBufferColorDepthSurface",
     [](GfxDevice& d)
     {
         d.SetBackBufferColorDepthSurface(d.GetBackBufferColorSurface().object, d.GetBackBufferDepthSurface().object);
     }},
    {"AllocRenderSurface", [](GfxDevice& d) { d.DeallocRenderSurface(d.AllocRenderSurface(true)); }},
    {"DeallocRenderSurface", [](GfxDevice& d) { d.DeallocRenderSurface(d.AllocRenderSurface(false)); }},
    {"CreateColorSurfacePlatform",
     [](GfxDevice& d)
     {
         RenderSurfaceBase* surface = d.AllocRenderSurface(true);
         // The size is set by hand on the surface, so the platform creation has values other than
         // the defaults to carry.
         surface->width = 8;
         surface->height = 4;
         d.CreateColorSurfacePlatform(surface, RenderTextureFormat(0));
         // The platform part goes before the surface itself, because deallocating first would
         // leave this call with a dead pointer.
         d.DestroyRenderSurfacePlatform(surface);
         d.DeallocRenderSurface(surface);
     }},
    {"CreateDepthSurfacePlatform",
     [](GfxDevice& d)
     {
         RenderSurfaceBase* surface = d.AllocRenderSurface(false);
         d.CreateDepthSurfacePlatform(surface, DepthBufferFormat(2));
         d.DestroyRenderSurfacePlatform(surface);
         d.DeallocRenderSurface(surface);
     }},
    {"DestroyRenderSurfacePlatform",
     [](GfxDevice& d)
     {
         RenderSurfaceBase* surface = d.AllocRenderSurface(true);
         // No platform part was created before, so this covers the destruction of a surface that
         // has been allocated and nothing more.
         d.DestroyRenderSurfacePlatform(surface);
         d.DeallocRenderSurface(surface);
     }},
    {"CopyRenderSurfaceDesc",
     [](GfxDevice& d)
     {
         RenderSurfaceBase* a = d.AllocRenderSurface(true);
         RenderSurfaceBase* b = d.AllocRenderSurface(true);
         // Both surfaces are allocated before the copy and released after it, so the command has
         // two live objects to refer to.
         d.CopyRenderSurfaceDesc(a, b);
         d.DeallocRenderSurface(a);
         d.DeallocRenderSurface(b);
     }},
    {"ResolveRenderSurfaceTexture",
     [](GfxDevice& d)
     {
         RenderSurfaceBase* surface = d.AllocRenderSurface(true);
         d.ResolveRenderSurfaceTexture(surface, TextureID(9));
         d.DeallocRenderSurface(surface);
     }},
    {"SetSurfaceFlags", [](GfxDevice& d) { d.SetSurfaceFlags(d.GetBackBufferColorSurface(), 3, 7); }},
    {"RegisterNativeTexture",
     [](GfxDevice& d)
     {
         d.RegisterNativeTexture(TextureID(40), 1234, 1);
         // Takes back the registration of texture 40, so the case leaves none behind.
         d.UnregisterNativeTexture(TextureID(40));
     }},
    {"UnregisterNativeTexture", [](GfxDevice& d) { d.UnregisterNativeTexture(TextureID(41)); }},
    {"UploadTexture2D",
     [](GfxDevice& d)
     {
         // Flag 0 lets the caller reuse the data and flag 1, in the next call, leaves it where it
         // is; s_Bytes suits both. The 64 bytes are 4 by 4 texels of 4 bytes.
         d.UploadTexture2D(TextureID(1), kTexDim2D, s_Bytes, 64, 4, 4, TextureFormat(4), 1, 0, 2, 3);
         d.UploadTexture2D(TextureID(2), kTexDim2D, s_Bytes, 64, 4, 4, TextureFormat(4), 1, 1, 0, 0);
     }},
    {"UploadTextureSubData2D",
     [](GfxDevice& d) { d.UploadTextureSubData2D(TextureID(1), s_Bytes, 16, 0, 1, 2, 2, 2, TextureFormat(4), 5); }},
    {"UploadTextureCube",
     [](GfxDevice& d) { d.UploadTextureCube(TextureID(3), s_Bytes, 96, 16, 2, TextureFormat(4), 1, 0, 1); }},
    {"UploadTexture3D",
     [](GfxDevice& d) { d.UploadTexture3D(TextureID(4), s_Bytes, 128, 2, 2, 8, TextureFormat(4), 1, 0); }},
    {"DeleteTexture", [](GfxDevice& d) { d.DeleteTexture(TextureID(4)); }},
    {"UploadTexture2DArray",
     [](GfxDevice& d)
     { d.UploadTexture2DArray(TextureID(5), s_Bytes, 64, 16, 2, 2, 4, TextureFormat(4), 1, 0, 1); }},
    {"UploadTextureCubeArray",
     [](GfxDevice& d)
     { d.UploadTextureCubeArray(TextureID(6), s_Bytes, 16, 8, 1, 2, TextureFormat(4), 1, 0, 1); }},
    {"GenerateMips", [](GfxDevice& d) { d.GenerateMips(TextureID(1)); }},
    {"CopyTextureRegion",
     [](GfxDevice& d) { d.CopyTextureRegion(TextureID(1), 0, 1, 1, 2, 3, 4, 5, TextureID(2), 0, 0, 1, 6, 7); }},
    {"CopyTextureElement",
     [](GfxDevice& d) { d.CopyTextureElement(TextureID(1), 1, 0, 1, TextureID(2), 2, 0, 1); }},
    {"CopyTexture", [](GfxDevice& d) { d.CopyTexture(TextureID(1), TextureID(2)); }},
    {"CreateSparseTexture",
     [](GfxDevice& d) { d.CreateSparseTexture(TextureID(7), 256, 256, TextureFormat(4), 1, 0); }},
    {"UploadSparseTextureTile",
     [](GfxDevice& d) { d.UploadSparseTextureTile(TextureID(7), 1, 2, 0, s_Bytes, 64, 16); }},
    {"BeginFrame", [](GfxDevice& d)
     {
         d.BeginFrame();
         // The frame is closed again, so the FinishRendering after the case does not fall inside
         // an open frame.
         d.EndFrame();
     }},
    {"EndFrame", [](GfxDevice& d)
     {
         d.BeginFrame();
         // Gives the frame some content, unlike the case before, so EndFrame comes after a real
         // command.
         d.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1, 0);
         d.EndFrame();
     }},
    {"PresentFrame", [](GfxDevice& d) { d.PresentFrame(1); }},
    {"AdvanceDynamicBufferFrame", [](GfxDevice& d) { d.AdvanceDynamicBufferFrame(1); }},
    {"Flush", [](GfxDevice& d) { d.Flush(); }},
    {"FinishRendering", [](GfxDevice& d) { d.FinishRendering(); }},
    {"InsertCPUFence", [](GfxDevice& d) { d.WaitOnCPUFence(d.InsertCPUFence()); }, kClientOwns},
    {"AcquireThreadOwnership",
     [](GfxDevice& d)
     {
         d.AcquireThreadOwnership();
         // Sent while the calling thread holds the ownership, whereas the next case sends its
         // viewport after giving it back. Together they show that the stream goes on in both
         // situations.
         d.SetViewport(RectInt{0, 0, 2, 2});
         d.ReleaseThreadOwnership();
     }, kClientOwns},
    {"ReleaseThreadOwnership",
     [](GfxDevice& d)
     {
         d.AcquireThreadOwnership();
         d.ReleaseThreadOwnership();
         d.SetViewport(RectInt{0, 0, 3, 3});
     }, kClientOwns},
    {"ImmediateVertex", [](GfxDevice& d) { d.ImmediateVertex(1, 2, 3); }},
    {"ImmediateNormal", [](GfxDevice& d) { d.ImmediateNormal(0, 1, 0); }},
    {"ImmediateColor", [](GfxDevice& d) { d.ImmediateColor(1, 0, 0, 1); }},
    {"ImmediateTexCoordAll", [](GfxDevice& d) { d.ImmediateTexCoordAll(0.5f, 0.25f, 0); }},
    {"ImmediateTexCoord", [](GfxDevice& d) { d.ImmediateTexCoord(2, 0.5f, 0.25f, 0); }},
    {"ImmediateBegin",
     [](GfxDevice& d)
     {
         // The default mask (null) and a given one.
         const uint32_t mask = 5;
         // The explicit type of the null lets the list hold both pointers. The notes for the two
         // rounds are 0 and 5.
         for (const uint32_t* given : {static_cast<const uint32_t*>(nullptr), &mask})
         {
             d.ImmediateBegin(kPrimitiveTriangles, given);
             for (int i = 0; i < 3; ++i)
                 d.ImmediateVertex(float(i), 1, 0);
             d.ImmediateEnd();
         }
     }},
    {"ImmediateEnd", [](GfxDevice& d) { d.ImmediateEnd(); }},
    {"CaptureScreenshot",
     [](GfxDevice& d)
     {
         uint8_t pixels[16];
         d.CaptureScreenshot(0, 0, 2, 2, pixels);
     }},
    {"ReadbackImage",
     [](GfxDevice& d)
     {
         uint8_t pixels[16] = {};
         // A row is 8 bytes, 2 pixels of 4 bytes, so two rows fill the 16 bytes of the array
         // exactly.
         ImageReference image(2, 2, 8, 4, pixels);
         d.ReadbackImage(image, 0, 0, 2, 2, 0, 0);
     }},
    {"GrabIntoRenderTexture",
     [](GfxDevice& d)
     { d.GrabIntoRenderTexture(d.GetBackBufferColorSurface(), d.GetBackBufferDepthSurface(), 1, 2, 3, 4); }},
    {"SetActiveContext", [](GfxDevice& d) { d.SetActiveContext(nullptr); }},
    {"ResetFrameStats", [](GfxDevice& d) { d.ResetFrameStats(); }},
    {"BeginFrameStats", [](GfxDevice& d) { d.BeginFrameStats(); }},
    {"EndFrameStats", [](GfxDevice& d) { d.EndFrameStats(); }},
    {"SaveFrameStats", [](GfxDevice& d) { d.SaveFrameStats(); }},
    {"RestoreFrameStats", [](GfxDevice& d) { d.RestoreFrameStats(); }},
    {"SynchronizeFrameStats", [](GfxDevice& d) { d.SynchronizeFrameStats(); }, kClientOwns},
    {"SetGlobalDepthBias", [](GfxDevice& d) { d.SetGlobalDepthBias(1.5f, 2.5f); }},
    {"SetTextureName", [](GfxDevice& d) { d.SetTextureName(TextureID(3), "Checker"); }},
    {"SetRenderSurfaceName",
     [](GfxDevice& d)
     {
         RenderSurfaceBase* surface = d.AllocRenderSurface(true);
         // The name is given while the surface is still allocated, and the same holds for the
         // buffer in the next case.
         d.SetRenderSurfaceName(surface, "Target");
         d.DeallocRenderSurface(surface);
     }},
    {"SetBufferName",
     [](GfxDevice& d)
     {
         GfxBuffer* buffer = d.CreateVertexBuffer();
         d.SetBufferName(buffer, "Vertices");
         d.DeleteBuffer(buffer);
     }},
    {"SetGpuObjectName", [](GfxDevice& d) { d.SetGpuObjectName(s_Bytes, "Pass"); }},
    {"IssuePluginEvent", [](GfxDevice& d) { d.IssuePluginEvent(17); }},
    {"IssuePluginEventWithCallback", [](GfxDevice& d) { d.IssuePluginEventWithCallback(&NoRenderingEvent, 18); }},
    {"SetComputeBufferData", [](GfxDevice& d) { d.SetComputeBufferData(ComputeBufferID(3), s_Bytes, 32); }},
    {"GetComputeBufferData",
     [](GfxDevice& d)
     {
         // A local array, so the call has to be finished with it by the time it returns.
         uint8_t destination[32];
         d.GetComputeBufferData(ComputeBufferID(3), destination, sizeof(destination));
     }},
    {"SetComputeBufferCounterValue", [](GfxDevice& d) { d.SetComputeBufferCounterValue(ComputeBufferID(3), 9); }},
    {"CopyComputeBufferCount",
     [](GfxDevice& d) { d.CopyComputeBufferCount(ComputeBufferID(3), ComputeBufferID(4), 8); }},
    {"SetRandomWriteTargetTexture", [](GfxDevice& d) { d.SetRandomWriteTargetTexture(1, TextureID(2)); }},
    {"SetRandomWriteTargetBuffer", [](GfxDevice& d) { d.SetRandomWriteTargetBuffer(2, ComputeBufferID(3)); }},
    {"ClearRandomWriteTargets", [](GfxDevice& d) { d.ClearRandomWriteTargets(); }},
    {"CreateComputeProgram",
     [](GfxDevice& d)
     {
         ComputeProgramHandle program;
         // Fills in the handle that the destruction uses, so the two calls cannot be swapped.
         d.CreateComputeProgram(program, s_Bytes, 48);
         d.DestroyComputeProgram(program);
     }},
    {"DestroyComputeProgram",
     [](GfxDevice& d)
     {
         ComputeProgramHandle program;
         d.CreateComputeProgram(program, s_Bytes, 8);
         d.DestroyComputeProgram(program);
     }},
    {"ResolveComputeProgramResources",
     [](GfxDevice& d)
     {
         ComputeProgramHandle program;
         d.CreateComputeProgram(program, s_Bytes, 8);
         // The kernel is storage without a constructed object, passed on by address; the program
         // around it is really created and destroyed.
         d.ResolveComputeProgramResources(program, Kernel(), nullptr, nullptr, true);
         d.DestroyComputeProgram(program);
     }},
    {"CreateComputeConstantBuffers",
     [](GfxDevice& d)
     {
         const uint32_t sizes[2] = {16, 32};
         ConstantBufferHandle buffers[2];
         // Writes one handle for each size. The sizes are a local array, so they too have to be
         // taken during the call.
         d.CreateComputeConstantBuffers(2, sizes, buffers);
         d.DestroyComputeConstantBuffers(2, buffers);
     }},
    {"DestroyComputeConstantBuffers",
     [](GfxDevice& d)
     {
         const uint32_t sizes[1] = {16};
         ConstantBufferHandle buffers[1];
         d.CreateComputeConstantBuffers(1, sizes, buffers);
         d.DestroyComputeConstantBuffers(1, buffers);
     }},
    {"CreateComputeBuffer", [](GfxDevice& d) { d.CreateComputeBuffer(ComputeBufferID(5), 8, 4, 1); }},
    {"DestroyComputeBuffer", [](GfxDevice& d) { d.DestroyComputeBuffer(ComputeBufferID(5)); }},
    {"UpdateComputeConstantBuffers",
     [](GfxDevice& d)
     {
         const uint32_t sizes[1] = {16};
         ConstantBufferHandle buffers[1];
         d.CreateComputeConstantBuffers(1, sizes, buffers);
         const int bindings[1] = {2};
         // Updates between creation and destruction, with the same size of 16 bytes that the
         // buffer was created with.
         d.UpdateComputeConstantBuffers(1, buffers, bindings, sizes, s_Bytes, 1, 2, 3);
         d.DestroyComputeConstantBuffers(1, buffers);
     }},
    {"UpdateComputeResources",
     [](GfxDevice& d)
     {
         const TextureID textures[1] = {TextureID(3)};
         const TextureDimension dimensions[1] = {kTexDim2D};
         const uint32_t bindPoints[1] = {0x00010002u};
         // The record holds pointers to the three arrays above, so copying the record alone would
         // not be enough: the arrays end with the lambda as well.
         ComputeResources resources;
         resources.textureCount = 1;
         resources.textures = textures;
         resources.textureDimensions = dimensions;
         resources.textureBindPoints = bindPoints;
         d.UpdateComputeResources(resources);
     }},
    {"ReservedNoOp203", [](GfxDevice& d) { d.ReservedNoOp203(ComputeProgramHandle{}); }},
    {"DispatchComputeIndirect",
     [](GfxDevice& d) { d.DispatchComputeIndirect(ComputeProgramHandle{}, ComputeBufferID(6), 12); }},
    {"DispatchCompute", [](GfxDevice& d) { d.DispatchCompute(ComputeProgramHandle{}, 1, 2, 3); }},
    {"DrawNullGeometry", [](GfxDevice& d) { d.DrawNullGeometry(kPrimitiveTriangles, 3, 2); }},
    {"DrawNullGeometryIndirect",
     [](GfxDevice& d) { d.DrawNullGeometryIndirect(kPrimitiveLines, ComputeBufferID(6), 4); }},
    {"DrawIndexedNullGeometry",
     [](GfxDevice& d)
     {
         // A real index buffer is made so that the draw carries a buffer which can be translated
         // for the device, and it is deleted after the draw has been issued.
         GfxBuffer* indices = d.CreateIndexBuffer();
         d.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, 6, 1, 0);
         d.DeleteBuffer(indices);
     }},
    {"DrawIndexedNullGeometryIndirect",
     [](GfxDevice& d)
     {
         GfxBuffer* indices = d.CreateIndexBuffer();
         d.DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indices, ComputeBufferID(6), 0);
         d.DeleteBuffer(indices);
     }},
    {"SetDisplayRenderTarget", [](GfxDevice& d) { d.SetDisplayRenderTarget(1); }},
    {"SetSinglePassStereo", [](GfxDevice& d) { d.SetSinglePassStereo(2); }},
    {"ForwardToVRDevice", [](GfxDevice& d) { d.ForwardToVRDevice(3, nullptr); }},
    {"SetActiveDisplay", [](GfxDevice& d) { d.SetActiveDisplay(0); }},
    {"QueueAsyncTextureUploadCommand",
     [](GfxDevice& d) { d.QueueAsyncTextureUploadCommand(2, 4, TextureID(0)); }},
    {"SyncAsyncTextureUpload", [](GfxDevice& d) { d.SyncAsyncTextureUpload(TextureID(8), AsyncUploadHandle{}, 4); }},
    {"SetRenderTargets",
     [](GfxDevice& d)
     {
         RenderTargetSetup setup;
         // Uses the back buffer's surfaces, which exist without being created, so the case has
         // nothing to release.
         setup.color[0] = d.GetBackBufferColorSurface().object;
         setup.depth = d.GetBackBufferDepthSurface().object;
         setup.colorCount = 1;
         d.SetRenderTargets(setup);
     }},
};

// The two FinishRendering calls are the limits that Compared looks for. The case for
// FinishRendering itself makes a third one between them, and that one is compared.
void RunCase(GfxDevice& device, const OperationCase& operation)
{
    device.FinishRendering();
    operation.run(device);
    device.FinishRendering();
}
} // namespace

// Goes through all operation slots and asks for a case wherever a command number is set. An
// operation that is given a command later fails here until the table has an entry with exactly its
// name.
TEST_F(GfxDeviceClientReplay, EveryRecordedOperationHasACase)
{
    std::set<std::string> covered;
    for (const OperationCase& c : kOperationCases)
        covered.insert(c.operation);
    // Slots with command number 0 have no command in the stream and are left out.
    for (int slot = 0; slot < kGfxDeviceOperationCount; ++slot)
        if (GfxCommands::kOfOperation[slot] != 0)
        {
            EXPECT_EQ(covered.count(GfxDeviceOperationList::kNames[slot]), 1u) << GfxDeviceOperationList::kNames[slot];
        }
}

// Each recorded operation reaches the real device with the same calls and arguments in the three
// modes; a command without its replay, or one that puts the stream out of step, hangs or differs.
TEST_F(GfxDeviceClientReplay, EveryRecordedOperationReachesTheRealDeviceAlikeInTheThreeModes)
{
    GfxTestDeadline deadline("GfxDeviceClientReplay");
    for (const OperationCase& c : kOperationCases)
    {
        SCOPED_TRACE(c.operation);
        // Each run makes a new device, so state left by one case or mode cannot reach the next.
        // The expected list is made anew for each case.
        const std::vector<std::string> expected =
            Run(Mode{"mode 0", kGfxCreateDirect}, [&](GfxDevice& device) { RunCase(device, c); });
        for (const Mode& mode : {Mode{"mode 2", 0u}, Mode{"mode 1", kGfxCreateThreaded}})
        {
            SCOPED_TRACE(mode.name);
            // Runs even for the cases that are not compared, so their commands still have to pass
            // through the stream without stopping it.
            const std::vector<std::string> calls = Run(mode, [&](GfxDevice& device) { RunCase(device, c); });
            // With a reason given, the lists may differ by design, and reaching this line is all
            // that is asked.
            if (c.differs == nullptr)
            {
                EXPECT_EQ(calls, expected);
            }
        }
    }
}
