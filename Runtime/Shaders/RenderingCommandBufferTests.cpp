/*
 * Records commands into buffers and checks the resulting byte stream, without a graphics device
 * and without executing anything. Each command is a four-byte id followed by its record, and the
 * stream reader walks them in order. Data that does not fit a plain record, such as property
 * sheets and plugin callbacks, lives in tables beside the stream, and the record holds an index
 * into them. The tests therefore look at three things together: record bytes, table contents and
 * reference counts. The last test covers the per-event lists that hold references to such buffers.
 */
#include "Runtime/Shaders/RenderingCommandBuffer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Owns the single reference a new buffer starts with and drops it at scope end, also when a failed
// ASSERT leaves the test early.
struct BufferRef
{
    RenderingCommandBuffer* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    ~BufferRef() { buffer->Release(); }
    RenderingCommandBuffer* operator->() const { return buffer; }
    RenderingCommandBuffer& operator*() const { return *buffer; }
};

// Reads a command id straight from the stream, independently of the reader. memcpy avoids any
// assumption about alignment or aliasing.
uint32_t IdAt(const RenderingCommandBuffer& buffer, size_t offset)
{
    uint32_t id = 0;
    std::memcpy(&id, buffer.GetStreamData() + offset, sizeof(id));
    return id;
}

// Every command of the stream with its record, in order.
struct Walked
{
    uint32_t id;
    // Points into the buffer's own stream, so it must not be used after the buffer is cleared or
    // has more commands recorded.
    uint8_t* record;
    // Offset of the record, not of its id, which sits four bytes earlier. The first command has
    // offset 4.
    size_t offset;
};
// Stops at the first result that is not a command, so a damaged stream gives a shorter list and no
// error. Callers check the size before they index.
std::vector<Walked> Walk(RenderingCommandBuffer& buffer)
{
    std::vector<Walked> out;
    RenderCommandStreamReader reader = buffer.GetReader();
    while (reader.Next() == RenderCommandStreamReader::kCommand)
        out.push_back({reader.GetCommand(), reader.GetRecordBytes(),
                       size_t(reader.GetRecordBytes() - buffer.GetStreamData())});
    return out;
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    // Row 0, column 3 is the x translation. In the recorded matrix it is element 12, which the
    // tests below read back.
    m.Get(0, 3) = x;
    return m;
}

TEST(RenderingCommandBuffer, RecordsCommandsAtTheirSpecifiedSizes)
{
    BufferRef buffer;
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_EQ(std::string(buffer->GetName().c_str()), "Unnamed command buffer");

    buffer->SetGlobalFloat(5, 2.5f);
    // Four bytes of id and eight of record: the property index and the value.
    EXPECT_EQ(buffer->GetSizeInBytes(), 12u);
    buffer->DrawMesh(42, Translation(3), 7, 1, -1, nullptr);
    EXPECT_EQ(buffer->GetSizeInBytes(), 12u + 96u);
    EXPECT_EQ(IdAt(*buffer, 12), uint32_t(kRenderCommandDrawMesh));
    const std::vector<Walked> walked = Walk(*buffer);
    ASSERT_EQ(walked.size(), 2u);
    // The second command starts at byte 12, and its record follows the id at 12 + 4 = 16.
    EXPECT_EQ(walked[1].offset, 16u);
    const auto& mesh = *reinterpret_cast<const RenderCommandDrawMesh*>(walked[1].record);
    EXPECT_EQ(mesh.meshInstanceID, 42);
    EXPECT_EQ(mesh.materialInstanceID, 7);
    EXPECT_EQ(mesh.subMeshIndex, 1);
    EXPECT_EQ(mesh.shaderPass, -1);
    // No property sheet was passed, which the record marks with -1, as 0 is a valid index.
    EXPECT_EQ(mesh.propertySheetIndex, -1);
    EXPECT_EQ(mesh.matrix[12], 3.0f);
    // Recording leaves this field zero.
    EXPECT_EQ(mesh.preparedShader, 0u);

    BufferRef arrays;
    const float values[3] = {1, 2, 3};
    arrays->SetGlobalFloatArray(9, values, 3);
    // An array command is the id, an eight-byte header and the values: 4 + 8 + 3 * 4 = 24.
    EXPECT_EQ(arrays->GetSizeInBytes(), 24u);
    const Vector4f vectors[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
    arrays->SetGlobalVectorArray(9, vectors, 2);
    EXPECT_EQ(arrays->GetSizeInBytes(), 24u + 4u + 8u + 32u);
    RenderCommandStreamReader reader = arrays->GetReader();
    ASSERT_EQ(reader.Next(), RenderCommandStreamReader::kCommand);
    ASSERT_EQ(reader.Next(), RenderCommandStreamReader::kCommand);
    // The record size counts header and values but not the id.
    EXPECT_EQ(reader.GetRecordSize(), 8u + 32u);
    // Values are seen as a flat run of floats, so index 7 is the last component of the second
    // vector.
    EXPECT_EQ(reader.GetArrayValues()[7], 8.0f);
    EXPECT_EQ(reader.Next(), RenderCommandStreamReader::kEnd);
}

TEST(RenderingCommandBuffer, SeveralTargetsNeedOneToEightColours)
{
    BufferRef buffer;
    // One more than the limit of eight, to test the first count that is too high.
    RenderTargetIdentifier colors[9];
    for (int i = 0; i < 9; ++i)
        colors[i] = RenderTargetIdentifier{0, 100 + i, 0};
    const RenderTargetIdentifier depth{0, 200, 0};
    LogCapture log;
    EXPECT_FALSE(buffer->SetRenderTarget(colors, 9, depth, 0, -1, 0));
    EXPECT_FALSE(buffer->SetRenderTarget(colors, 0, depth, 0, -1, 0));
    // Both refused calls log the error and append nothing, so the stream is still empty
    // afterwards.
    EXPECT_EQ(log.CountContaining("Invalid color buffer count for SetRenderTarget"), 2u);
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);

    ASSERT_TRUE(buffer->SetRenderTarget(colors, 2, depth, 0, -1, 0));
    // The record has room for all eight colours whatever the count, so two colours still take 196
    // bytes.
    EXPECT_EQ(buffer->GetSizeInBytes(), 4u + 196u);
    const auto& record =
        *reinterpret_cast<const RenderCommandSetRenderTargetMultiple*>(Walk(*buffer)[0].record);
    EXPECT_EQ(record.colorCount, 2);
    EXPECT_EQ(record.colorNameIDs[1], 101);
    // Slots past the count are filled in, with name -1 and instance 0, and do not hold leftover
    // bytes.
    EXPECT_EQ(record.colorNameIDs[2], -1);
    EXPECT_EQ(record.colorInstanceIDs[7], 0);
    EXPECT_EQ(record.depth.nameID, 200);
    EXPECT_EQ(record.cubeFace, -1);
}

TEST(RenderingCommandBuffer, RecordsDepthCodesAndClearFlags)
{
    BufferRef buffer;
    // Chosen at the edges: 16 still gives code 1 while 17 gives 2, 1 already gives 1, and a
    // negative count is treated like 0.
    const int bits[] = {24, 16, 0, 17, 1, -3};
    const int codes[] = {2, 1, 0, 2, 1, 0};
    for (int b : bits)
        buffer->GetTemporaryRT(1, 32, 32, b, 1, 0, 0, 1);
    buffer->ClearRenderTarget(true, true, ColorRGBAf{1, 0, 0, 1}, 1.0f);
    buffer->ClearRenderTarget(false, true, ColorRGBAf{0, 0, 0, 0}, 0.5f);
    buffer->ClearRenderTarget(true, false, ColorRGBAf{0, 0, 0, 0}, 0.5f);
    const std::vector<Walked> walked = Walk(*buffer);
    ASSERT_EQ(walked.size(), 9u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(reinterpret_cast<const RenderCommandGetTemporaryRT*>(walked[i].record)->depthBufferCode,
                  codes[i])
            << "depth bits " << bits[i];
    const auto* both = reinterpret_cast<const RenderCommandClearRenderTarget*>(walked[6].record);
    // Colour contributes bit value 1 and depth contributes 6, so clearing both gives 7. The next
    // two records show each part alone.
    EXPECT_EQ(both->flags, 7);
    EXPECT_EQ(both->stencil, 0);
    EXPECT_EQ(both->color[0], 1.0f);
    EXPECT_EQ(reinterpret_cast<const RenderCommandClearRenderTarget*>(walked[7].record)->flags, 1);
    EXPECT_EQ(reinterpret_cast<const RenderCommandClearRenderTarget*>(walked[8].record)->flags, 6);
}

TEST(RenderingCommandBuffer, CountsDrawNodesAndGlobalStateCommands)
{
    BufferRef buffer;
    const Matrix4x4f identity = Translation(0);
    buffer->DrawProcedural(identity, 1, 0, 0, 3, 1, nullptr);
    buffer->SetRenderTarget(RenderTargetIdentifier{2, -1, 0}, 0, -1, 0);
    // Neither a procedural draw nor a target change counts as a draw node.
    EXPECT_EQ(buffer->GetDrawNodeCount(), 0u);
    EXPECT_FALSE(buffer->ChangesGlobalState());
    buffer->DrawRenderer(5, 0, 0, -1);
    buffer->DrawMesh(6, identity, 0, 0, 0, nullptr);
    buffer->DrawMeshInstanced(6, 0, 0, 0, &identity, 1, nullptr);
    // The renderer, mesh and instanced draws add one node each. An instanced draw counts once,
    // whatever its number of matrices.
    EXPECT_EQ(buffer->GetDrawNodeCount(), 3u);
    EXPECT_FALSE(buffer->ChangesGlobalState());

    // Each SetGlobal... command sets the flag on its own.
    using Record = void (*)(RenderingCommandBuffer&);
    // Lambdas without captures convert to plain function pointers, so one table can hold them all.
    const Record setters[] = {
        [](RenderingCommandBuffer& b) { b.SetGlobalFloat(1, 1); },
        [](RenderingCommandBuffer& b) { b.SetGlobalVector(1, Vector4f(1, 2, 3, 4)); },
        [](RenderingCommandBuffer& b) { b.SetGlobalMatrix(1, Translation(1)); },
        [](RenderingCommandBuffer& b) {
            b.SetGlobalTexture(1, RenderTargetIdentifier{16, -1, 3});
        },
        [](RenderingCommandBuffer& b) { b.SetGlobalBuffer(1, 0); },
        [](RenderingCommandBuffer& b)
        {
            const float x = 1;
            b.SetGlobalFloatArray(1, &x, 1);
        },
        [](RenderingCommandBuffer& b)
        {
            const Vector4f x(1, 1, 1, 1);
            b.SetGlobalVectorArray(1, &x, 1);
        },
        [](RenderingCommandBuffer& b)
        {
            const Matrix4x4f x = Translation(1);
            b.SetGlobalMatrixArray(1, &x, 1);
        },
    };
    for (Record setter : setters)
    {
        // A fresh buffer per setter, since a flag set by an earlier one would hide a setter that
        // fails to set it.
        BufferRef global;
        setter(*global);
        EXPECT_TRUE(global->ChangesGlobalState());
        EXPECT_EQ(global->GetDrawNodeCount(), 0u);
    }
    buffer->SetGlobalFloat(1, 1);
    EXPECT_TRUE(buffer->ChangesGlobalState());
    // Clear has to reset the node count and the flag along with the bytes, so that a reused buffer
    // does not report state from its old commands.
    buffer->Clear();
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer->GetDrawNodeCount(), 0u);
    EXPECT_FALSE(buffer->ChangesGlobalState());
}

TEST(RenderingCommandBuffer, CapturedSheetsOutliveTheBlockAndClearDropsThem)
{
    const FastPropertyName tint = PropertyName("cb_Tint");
    auto* block = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    block->SetVector(tint, Vector4f(1, 0, 0, 1));

    BufferRef buffer;
    buffer->DrawMesh(1, Translation(0), 2, 0, 0, block);
    buffer->DrawProcedural(Translation(0), 2, 0, 0, 3, 1, nullptr);
    // Changed after recording: the draw must keep the red it captured, so x stays 1 below and does
    // not become 0.
    block->SetVector(tint, Vector4f(0, 1, 0, 1));
    block->Release();

    ASSERT_EQ(buffer->GetPropertySheetCount(), 1u);
    const std::vector<Walked> walked = Walk(*buffer);
    const int32_t index =
        reinterpret_cast<const RenderCommandDrawMesh*>(walked[0].record)->propertySheetIndex;
    // Sheets are numbered in order of capture. The procedural draw passed none, so it takes no
    // table entry and records -1.
    EXPECT_EQ(index, 0);
    EXPECT_EQ(reinterpret_cast<const RenderCommandDrawProcedural*>(walked[1].record)->propertySheetIndex, -1);
    ShaderPropertySheet* captured = buffer->GetPropertySheet(index);
    ASSERT_NE(captured, nullptr);
    EXPECT_EQ(captured->GetVector(captured->FindVector(tint)).x, 1.0f);
    // An index outside the table gives null, including the -1 of a draw without a sheet.
    EXPECT_EQ(buffer->GetPropertySheet(1), nullptr);
    EXPECT_EQ(buffer->GetPropertySheet(-1), nullptr);

    // A copy taken before Clear keeps the commands and sheets of its own.
    auto* copy = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer, *buffer);
    // Keeps the sheet alive through Clear so that its count can be read. A count of 1 afterwards
    // also shows that the copy does not share this sheet; a shared one would still have 2.
    captured->AddRef();
    buffer->Clear();
    EXPECT_EQ(captured->GetRefCount(), 1); // only the test's reference is left
    captured->Release();
    EXPECT_EQ(buffer->GetPropertySheetCount(), 0u);
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);

    // The copy begins with a reference count of its own, not one taken over from the source.
    EXPECT_EQ(copy->GetRefCount(), 1);
    // The offset is a plain number and still usable after Clear, unlike the record pointers in the
    // same list. Offset plus size of the last record is the length of the whole stream.
    ASSERT_EQ(copy->GetSizeInBytes(), walked[1].offset + sizeof(RenderCommandDrawProcedural));
    const std::vector<Walked> copied = Walk(*copy);
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[0].id, uint32_t(kRenderCommandDrawMesh));
    EXPECT_EQ(copied[1].id, uint32_t(kRenderCommandDrawProcedural));
    // The count is copied too: the mesh draw is a node, the procedural draw is not.
    EXPECT_EQ(copy->GetDrawNodeCount(), 1u);
    ShaderPropertySheet* own = copy->GetPropertySheet(0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetVector(own->FindVector(tint)).x, 1.0f);
    copy->Release();
}

// Instance matrices are not stored in the stream. They go into the captured sheet as a matrix
// array under a fixed property name, next to whatever the block holds.
TEST(RenderingCommandBuffer, DrawMeshInstancedCapturesTheMatricesWithTheBlock)
{
    const FastPropertyName matrices = PropertyName("nimbo_ObjectToWorldArray");
    const FastPropertyName tint = PropertyName("cb_InstanceTint");
    auto* block = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    block->SetFloat(tint, 0.25f);
    // Four matrices, of which the calls use three and two, so the captured size must follow the
    // count argument.
    const Matrix4x4f array[4] = {Translation(1), Translation(2), Translation(3), Translation(4)};

    BufferRef buffer;
    buffer->DrawMeshInstanced(3, 0, 4, -1, array, 3, block);
    buffer->DrawMeshInstanced(3, 0, 4, -1, array, 2, nullptr);
    block->Release();

    const std::vector<Walked> walked = Walk(*buffer);
    ASSERT_EQ(walked.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& record = *reinterpret_cast<const RenderCommandDrawMeshInstanced*>(walked[i].record);
        // Even the draw without a block gets a sheet, because its matrices need a place to live.
        EXPECT_EQ(record.propertySheetIndex, int32_t(i));
        const ShaderPropertySheet* sheet = buffer->GetPropertySheet(record.propertySheetIndex);
        ASSERT_NE(sheet, nullptr);
        const int found = sheet->FindMatrix(matrices);
        ASSERT_GE(found, 0);
        const ShaderPropertySheet::ArrayInfo info = sheet->GetArrayInfo(found);
        EXPECT_EQ(info.size, i == 0 ? 3 : 2);
        // Skips the 16 floats of the first matrix; element 12 of the second is its x translation,
        // 2.
        EXPECT_EQ(static_cast<const float*>(info.data)[16 + 12], 2.0f);
        // Only the first draw was given a block, so only its sheet has the tint.
        EXPECT_EQ(sheet->FindFloat(tint) >= 0, i == 0);
    }
}

// The body can be empty because the test only compares the function's address.
void CountingCallback(int32_t) {}

TEST(RenderingCommandBuffer, PluginCallbacksLiveInATableCopiesShare)
{
    BufferRef buffer;
    buffer->IssuePluginEvent(&CountingCallback, 5);
    buffer->IssuePluginEvent(nullptr, 6);
    // Each record is eight bytes, an event id and a table handle. The function pointer itself is
    // not in the stream.
    EXPECT_EQ(buffer->GetSizeInBytes(), 2u * (4u + 8u));
    const std::vector<Walked> walked = Walk(*buffer);
    const auto& first = *reinterpret_cast<const RenderCommandIssuePluginEvent*>(walked[0].record);
    EXPECT_EQ(first.eventID, 5);
    EXPECT_EQ(buffer->GetPluginCallback(first.callback), &CountingCallback);
    // Handle 0 stands for no callback, and looking it up gives null, as does a handle past the
    // table.
    EXPECT_EQ(reinterpret_cast<const RenderCommandIssuePluginEvent*>(walked[1].record)->callback, 0u);
    EXPECT_EQ(buffer->GetPluginCallback(0), nullptr);
    EXPECT_EQ(buffer->GetPluginCallback(99), nullptr);

    auto* copy = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer, *buffer);
    // Empties only the source's table. The copy must still resolve its handle, or its recorded
    // event would point at nothing.
    buffer->Clear();
    EXPECT_EQ(buffer->GetPluginCallbackCount(), 0u);
    EXPECT_EQ(buffer->GetPluginCallback(1), nullptr);
    // One entry for two events: the null callback was never added to the table.
    EXPECT_EQ(copy->GetPluginCallbackCount(), 1u);
    const auto& copied = *reinterpret_cast<const RenderCommandIssuePluginEvent*>(Walk(*copy)[0].record);
    EXPECT_EQ(copy->GetPluginCallback(copied.callback), &CountingCallback);
    copy->Release();
}

TEST(RenderingCommandBuffer, ReaderStopsAtBadIdsAndDamagedRecords)
{
    BufferRef buffer;
    buffer->ReleaseTemporaryRT(3);
    // An id the reader does not know, placed between two good commands.
    buffer->AppendRawCommand(21);
    buffer->SetGlobalFloat(1, 1);
    RenderCommandStreamReader reader = buffer->GetReader();
    ASSERT_EQ(reader.Next(), RenderCommandStreamReader::kCommand);
    ASSERT_EQ(reader.Next(), RenderCommandStreamReader::kInvalidCommand);
    // After a failure the reader still tells which id was bad and which valid command came before
    // it.
    EXPECT_EQ(reader.GetCommand(), 21u);
    EXPECT_EQ(reader.GetPreviousCommand(), uint32_t(kRenderCommandReleaseTemporaryRT));
    // The float command that follows is not reached: without a known id the reader cannot tell
    // where the next command starts, so it ends there.
    EXPECT_EQ(reader.Next(), RenderCommandStreamReader::kEnd);

    // A record cut short, and an array whose count runs past the stream.
    BufferRef cut;
    cut->DrawMesh(1, Translation(0), 1, 0, 0, nullptr);
    // Four bytes less than the stream holds, so the id can be read but its 92-byte record has only
    // 88 bytes left.
    RenderCommandStreamReader shortRead(cut->GetStreamData(), cut->GetSizeInBytes() - 4);
    EXPECT_EQ(shortRead.Next(), RenderCommandStreamReader::kTruncated);
    EXPECT_EQ(shortRead.Next(), RenderCommandStreamReader::kEnd);

    BufferRef array;
    const float values[2] = {1, 2};
    array->SetGlobalFloatArray(1, values, 2);
    // Adding 4 skips the id to reach the header. At four bytes a value this count asks for 2^31
    // bytes, too many for a signed 32-bit size, and the reader must report it as truncated and not
    // wrap around.
    reinterpret_cast<RenderCommandSetGlobalArray*>(array->GetStreamData() + 4)->count = 1 << 29;
    RenderCommandStreamReader overlong = array->GetReader();
    EXPECT_EQ(overlong.Next(), RenderCommandStreamReader::kTruncated);
    reinterpret_cast<RenderCommandSetGlobalArray*>(array->GetStreamData() + 4)->count = -1;
    // A new reader is needed, as the one above has already stopped. A negative count is refused
    // like one that is too large.
    RenderCommandStreamReader negative = array->GetReader();
    EXPECT_EQ(negative.Next(), RenderCommandStreamReader::kTruncated);
}

TEST(RenderingCommandBuffer, StreamGrowsPastItsInitialCapacity)
{
    BufferRef buffer;
    std::vector<float> big(4000, 1.5f);
    buffer->SetGlobalFloat(1, 1);
    buffer->SetGlobalFloatArray(2, big.data(), int(big.size()));
    buffer->SetGlobalFloat(3, 4);
    // The two small commands around the array take 12 bytes each, and the array takes 4 + 8 +
    // 16000, which makes 16036 in all.
    EXPECT_EQ(buffer->GetSizeInBytes(), 12u + 4u + 8u + 16000u + 12u);
    const std::vector<Walked> walked = Walk(*buffer);
    ASSERT_EQ(walked.size(), 3u);
    // Adding 8 steps over the array header; index 3999 is the last value, so the whole array
    // survived the growth.
    EXPECT_EQ(reinterpret_cast<const float*>(walked[1].record + 8)[3999], 1.5f);
    EXPECT_EQ(reinterpret_cast<const RenderCommandSetGlobalFloat*>(walked[2].record)->value, 4.0f);
}

TEST(CommandBufferEventLists, AddRemoveCopyAndCount)
{
    BufferRef a;
    BufferRef b;
    // Gives this buffer some content, so that the size comparison with its copy is not just zero
    // against zero.
    a->SetGlobalFloat(1, 1);
    {
        // Four events, valid from 0 to 3. The inner scope destroys the lists before the last
        // check.
        CommandBufferEventLists lists(4);
        lists.Add(1, a.buffer);
        lists.Add(1, b.buffer);
        lists.Add(1, a.buffer);
        lists.Add(3, b.buffer);
        lists.Add(4, a.buffer); // out of range: ignored
        lists.Add(-1, a.buffer);
        // The test's own reference plus one for each of the two entries. The ignored calls must
        // take none.
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_EQ(lists.GetTotalCount(), 4u);
        ASSERT_EQ(lists.Get(1).size(), 3u);
        // The same buffer may be listed twice under one event, and entries keep the order they
        // were added in.
        EXPECT_EQ(lists.Get(1)[2], a.buffer);
        // An event out of range reads as an empty list.
        EXPECT_TRUE(lists.Get(7).empty());

        CommandBufferEventLists copy(4);
        // Makes new buffers and does not add references to the old ones, so later changes to
        // either side do not reach the other.
        copy.CopyFrom(lists);
        EXPECT_EQ(copy.GetTotalCount(), 4u);
        ASSERT_EQ(copy.Get(1).size(), 3u);
        EXPECT_NE(copy.Get(1)[0], a.buffer);
        EXPECT_NE(copy.Get(1)[0], copy.Get(1)[2]); // each entry is a buffer of its own
        EXPECT_EQ(copy.Get(1)[0]->GetSizeInBytes(), a->GetSizeInBytes());
        EXPECT_EQ(copy.Get(1)[0]->GetRefCount(), 1);
        EXPECT_EQ(a->GetRefCount(), 3); // the source keeps its own

        lists.Remove(1, a.buffer);
        // One call removes both entries of the buffer and drops both references, from 3 to 1,
        // while the other buffer stays.
        EXPECT_EQ(a->GetRefCount(), 1);
        ASSERT_EQ(lists.Get(1).size(), 1u);
        EXPECT_EQ(lists.Get(1)[0], b.buffer);
        EXPECT_EQ(lists.GetTotalCount(), 2u);

        lists.RemoveAll(3);
        EXPECT_EQ(lists.GetTotalCount(), 1u);
        // The entry under event 1 remains, so the count is the test's own reference plus one.
        EXPECT_EQ(b->GetRefCount(), 2);
        lists.ClearAll();
        EXPECT_EQ(lists.GetTotalCount(), 0u);
        EXPECT_EQ(b->GetRefCount(), 1);
        // Leaves one entry behind so that the destructor has a reference to drop.
        lists.Add(0, b.buffer);
    }
    // Destroying the lists drops their references.
    EXPECT_EQ(b->GetRefCount(), 1);
}
} // namespace
