/*
 * Pins the binary layout of shader records and checks that they survive being read back by the
 * plain, byte-swapping and tolerant readers. The tests build records by hand or with
 * ShaderBuilder, then inspect words at computed offsets or compare the fields read back. Parameter
 * and keyword names travel as indices into a table held by their pass, so writing a pass numbers
 * them and reading it resolves them again. Ids of properties and keywords come from global
 * lookups, so expectations ask for them instead of fixing numbers.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
class SerializedShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // gtest runs this before each test, so both calls are repeated within one process and have
        // to tolerate that.
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
    }
};

// Big-endian words for a hand-swapped stream.
struct SwappedBytes
{
    // Nothing is padded automatically: a test has to push the alignment bytes itself, as the
    // reader will expect them.
    std::vector<uint8_t> bytes;
    void U32(uint32_t v)
    {
        // The highest byte goes first, so 0x10 is stored as 00 00 00 10.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(v >> shift));
    }
    void U16(uint16_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
    }
    void U8(uint8_t v) { bytes.push_back(v); }
};

// The only vertex sub-program of a pass.
SerializedSubProgram& VertexProgram(SerializedPass& pass)
{
    // The at(0) makes a pass without a vertex program throw, so a sub-program must be added before
    // this is called.
    return pass.m_Programs[kShaderProgramSlotVertex].m_SubPrograms.at(0);
}
} // namespace

TEST_F(SerializedShaderTest, StringsArePaddedToFourBytes)
{
    SerializedShader shader;
    shader.m_Name = "a";
    shader.m_CustomEditorName = "abcd";
    const std::vector<uint8_t> bytes = WriteRecord(shader, "SerializedShader");
    // Two empty lists, then the name at 8 and the editor name at 16, each 4 + 4 bytes.
    EXPECT_EQ(WordAt(bytes, 8), 1u);
    // One character leaves three zero bytes of padding, 13 to 15, while the four characters of
    // "abcd" need none, so the next string starts at 24.
    EXPECT_EQ(bytes[12], 'a');
    EXPECT_EQ(bytes[13], 0);
    EXPECT_EQ(WordAt(bytes, 16), 4u);
    EXPECT_EQ(WordAt(bytes, 24), 0u); // fallback name
    // An empty string is just its zero length, so the fallback name ends at 28 and 8 more bytes
    // complete the record.
    EXPECT_EQ(bytes.size(), 36u);
}

TEST_F(SerializedShaderTest, SubProgramLayoutPadsChannelsButNotKeywordIndices)
{
    SerializedSubProgram program;
    program.m_BlobIndex = 9;
    // Three channels of two bytes fill 8 to 13, an amount that is not a multiple of four, so the
    // padding before the source map becomes visible.
    program.m_Channels.m_Channels = {{0, 1}, {2, 3}, {4, 5}};
    program.m_Channels.m_SourceMap = 0xABCD;
    program.m_KeywordIndices.push_back(7);
    program.m_ShaderHardwareTier = 1;
    program.m_GpuProgramType = 6;
    const std::vector<uint8_t> bytes = WriteRecord(program, "SerializedSubProgram");
    EXPECT_EQ(WordAt(bytes, 4), 3u);
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(bytes[13], 5);
    EXPECT_EQ(bytes[14], 0); // padding
    EXPECT_EQ(bytes[15], 0);
    EXPECT_EQ(WordAt(bytes, 16), 0xABCDu);
    EXPECT_EQ(WordAt(bytes, 20), 1u); // keyword count; its index takes 2 bytes
    // The index is put together from two bytes, low byte first, because WordAt would also take in
    // the tier and type that follow it.
    EXPECT_EQ(bytes[24] | bytes[25] << 8, 7);
    EXPECT_EQ(bytes[26], 1); // tier right after the array
    EXPECT_EQ(bytes[27], 6); // type, then the Align (already at 28)
    // The last seven words are the counts of the parameter lists, all empty here.
    EXPECT_EQ(bytes.size(), 28u + 7 * 4);

    // With three indices the array covers bytes 24 to 29. Tier and type must follow directly at 30
    // and 31; if the array were padded, the tier would move to 32.
    program.m_KeywordIndices.push_back(8);
    program.m_KeywordIndices.push_back(9);
    const std::vector<uint8_t> padded = WriteRecord(program, "SerializedSubProgram");
    EXPECT_EQ(padded[30], 1);
    EXPECT_EQ(padded[31], 6);
    EXPECT_EQ(WordAt(padded, 32), 0u); // first count after two bytes of padding
}

TEST_F(SerializedShaderTest, ParameterRecordSizes)
{
    // The first member of each record is its name, which is not part of the stream. BufferBinding
    // shows it most clearly: its two integers already account for all 8 bytes, and even an empty
    // string would add a length word.
    VectorParameter vector{"", 1, 2, 3, 4, 5};
    MatrixParameter matrix{"", 1, 2, 3, 4, 5};
    SerializedTextureParameter texture{"", 1, 2, -1, 5};
    BufferBinding binding{"", 1, 2};
    UAVParameter uav{"", 1, 2, 3};
    // Three words make 12 bytes, and the two single-byte values after them are padded to a fourth
    // word.
    EXPECT_EQ(WriteRecord(vector, "VectorParameter").size(), 16u);
    EXPECT_EQ(WriteRecord(matrix, "MatrixParameter").size(), 16u);
    EXPECT_EQ(WriteRecord(texture, "TextureParameter").size(), 16u);
    EXPECT_EQ(WriteRecord(binding, "BufferBinding").size(), 8u);
    EXPECT_EQ(WriteRecord(uav, "UAVParameter").size(), 12u);

    ConstantBuffer buffer;
    buffer.m_NameIndex = 3;
    buffer.m_MatrixParams.push_back(matrix);
    buffer.m_VectorParams.push_back(vector);
    buffer.m_VectorParams.push_back(vector);
    buffer.m_Size = 64;
    const std::vector<uint8_t> bytes = WriteRecord(buffer, "ConstantBuffer");
    // The name index takes 0 to 3 and the matrix count 4 to 7. One 16-byte matrix then ends at 24,
    // where the vector count stands; two vectors from 28 end at 60, where the size follows.
    EXPECT_EQ(WordAt(bytes, 4), 1u);  // matrices first
    EXPECT_EQ(WordAt(bytes, 24), 2u); // then vectors
    EXPECT_EQ(WordAt(bytes, 60), 64u);
}

TEST_F(SerializedShaderTest, WritingAReadShaderEmptiesTheContainerAndMarksItBaked)
{
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/Baked", "void main() {}");
    const std::vector<uint8_t> filled =
        ShaderBuilder::WriteShaderRecordBytes("Baked", built.parsedForm, built.container, false);

    ShaderRecordHost host;
    // Ending exactly at the size shows that the reader consumed the whole record, with no trailing
    // bytes left over.
    ASSERT_EQ(ReadRecord<StreamReadTransfer>(filled, host), filled.size());
    EXPECT_EQ(host.name, "Baked");
    EXPECT_EQ(host.parsedForm.m_Name, "Test/Baked");
    EXPECT_FALSE(host.isBaked);

    const std::vector<uint8_t> written = WriteRecord(host);
    // Writing the parsed form on its own gives its length, so the offsets after it need not be
    // fixed by hand and stay right when that record changes.
    const std::vector<uint8_t> parsedOnly = WriteRecord(host.parsedForm, "SerializedShader");
    const size_t containerAt = 4 + 8 + parsedOnly.size(); // "Baked" takes 4 + 8
    // These are the counts of the five container arrays: platforms, offsets, two sets of lengths
    // and the blob. All are zero although the record that was read came from a built container.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(WordAt(written, containerAt + 4 * i), 0u) << i;
    EXPECT_EQ(WordAt(written, containerAt + 20), 0u); // dependencies
    EXPECT_EQ(written[containerAt + 24], 1);          // baked, whatever was read
    // Five counts, the dependency count and the baked byte padded to four give 20 + 4 + 4 = 28
    // bytes.
    EXPECT_EQ(written.size(), containerAt + 28);
}

TEST_F(SerializedShaderTest, TypeTreeRootAndVectorNodes)
{
    ShaderRecordHost host;
    TypeTree tree;
    BuildRecordTypeTree(host, tree);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "Shader");
    // The order matters as much as the names, since it is the order of the fields in the stream.
    const char* fields[] = {"m_Name", "m_ParsedForm", "platforms", "offsets", "compressedLengths",
                            "decompressedLengths", "compressedBlob", "m_Dependencies", "m_ShaderIsBaked"};
    int index = 0;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        EXPECT_STREQ(child.Name(), fields[index++]);
    EXPECT_EQ(index, 9);

    int vectors = 0;
    // A std::function is used because the lambda has to call itself. The ASSERT inside returns
    // only from the current call, so a bad node ends its own visit while the walk goes on with its
    // siblings.
    std::function<void(TypeTreeIterator)> walk = [&](TypeTreeIterator node)
    {
        if (std::string(node.Type()) == "vector" || std::string(node.Type()) == "map")
        {
            // Both containers must have the same shape: a single "Array" child holding an int
            // "size" followed by "data", which describes a count and then the elements.
            ++vectors;
            TypeTreeIterator array = node.Children();
            ASSERT_FALSE(array.IsNull());
            EXPECT_STREQ(array.Name(), "Array") << node.Name();
            TypeTreeIterator size = array.Children();
            EXPECT_STREQ(size.Name(), "size");
            EXPECT_STREQ(size.Type(), "int");
            EXPECT_STREQ(size.Next().Name(), "data");
        }
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            walk(child);
    };
    walk(tree.Root());
    // The lower bound keeps the test from passing when the walk finds few or no containers to
    // check.
    EXPECT_GT(vectors, 20);
}

TEST_F(SerializedShaderTest, StreamAndSafeReadersReadBackAFullShader)
{
    SerializedShader shader;
    shader.m_Name = "Test/Full";
    shader.m_FallbackName = "Diffuse";
    shader.m_Dependencies.push_back({"BaseMapShader", "Test/Base"});
    shader.m_PropInfo.m_Props.push_back(ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 0.5f, 0.25f, 1));
    shader.m_PropInfo.m_Props.back().m_Attributes = {"HDR", "Gamma"};
    shader.m_PropInfo.m_Props.push_back(ShaderBuilder::MakeTextureProperty("_MainTex", "Base", "white", 2));
    SerializedSubShader subShader;
    subShader.m_LOD = 200;
    ShaderBuilder::AddTag(subShader.m_Tags, "RenderType", "Opaque");
    SerializedPass pass = ShaderBuilder::MakeGLPass("FORWARD", 0, 1);
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    pass.m_State.zWrite.name.Init("_ZWrite");
    pass.m_State.rtBlend[3].destBlend.val = 7;
    // Order decides where a parameter lands: "_Color" is added before any constant buffer and
    // stays on the program, while the matrix added after "PerDraw" goes into that buffer.
    VertexProgram(pass).AddVectorParam("_Color", 0, 0, 0, 4);
    VertexProgram(pass).AddConstantBuffer("PerDraw", 128);
    VertexProgram(pass).AddMatrixParam("nimbo_ObjectToWorld", 0, 0, 0, 4);
    VertexProgram(pass).AddTextureParam("_MainTex", 0, 0, 2);
    VertexProgram(pass).AddUAVParam("_Out", 1, 2);
    // The pass is copied here, and the subshader below, so every change has to be made before its
    // push.
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);

    const std::vector<uint8_t> bytes = WriteRecord(shader, "SerializedShader");
    TypeTree tree;
    BuildRecordTypeTree(shader, tree, "SerializedShader");

    SerializedShader streamed;
    EXPECT_EQ(ReadRecord<StreamReadTransfer>(bytes, streamed, "SerializedShader"), bytes.size());
    SerializedShader tolerant;
    SafeReadRecord(tree, bytes, tolerant, "SerializedShader");
    for (SerializedShader* read : {&streamed, &tolerant})
    {
        // Writing the result again and comparing bytes covers every stored field at once. The
        // checks below it look at what is rebuilt while reading, such as names and property ids,
        // and give a clearer failure.
        EXPECT_EQ(WriteRecord(*read, "SerializedShader"), bytes);
        const SerializedPass& back = read->m_SubShaders.at(0).m_Passes.at(0);
        EXPECT_EQ(back.m_State.zWrite.name.index, PropertyToID("_ZWrite"));
        EXPECT_EQ(back.m_State.rtBlend[3].destBlend.val, 7);
        const SerializedSubProgram& program = back.m_Programs[kShaderProgramSlotVertex].m_SubPrograms.at(0);
        EXPECT_EQ(program.m_ConstantBuffers.at(0).m_MatrixParams.at(0).m_Name, "nimbo_ObjectToWorld");
        EXPECT_EQ(program.m_UAVParams.at(0).m_Name, "_Out");
        EXPECT_EQ(read->m_SubShaders[0].m_Tags.tags, subShader.m_Tags.tags);
        EXPECT_EQ(read->m_PropInfo.m_Props.at(1).m_DefTexture.m_DefaultNameID.index, PropertyToID("white"));
    }
}

TEST_F(SerializedShaderTest, SwappedReaderReadsAHandSwappedSubProgram)
{
    SwappedBytes s;
    s.U32(7);      // blob index
    s.U32(1);      // one channel
    s.U8(2);
    s.U8(3);
    // Two padding bytes: the channel occupies 8 and 9, and the source map has to start at 12.
    s.U8(0);
    s.U8(0);
    s.U32(0x10);   // source map
    s.U32(1);      // one keyword index
    // The two bytes differ so that a missing swap would show up as 0x0201. No padding follows, and
    // tier and type complete the word.
    s.U16(0x0102);
    s.U8(1);       // tier
    s.U8(6);       // type
    s.U32(1);      // one vector parameter
    // All bits set reads back as a signed name index of -1, which marks a parameter without a
    // table entry.
    s.U32(0xFFFFFFFFu);
    s.U32(4);
    s.U32(0);
    s.U8(0);
    s.U8(4);
    s.U8(0);
    s.U8(0);
    // The vector list is the first of seven parameter lists; the other six are empty and take one
    // zero count each.
    for (int i = 0; i < 6; ++i)
        s.U32(0);

    SerializedSubProgram program;
    EXPECT_EQ(ReadRecord<SwappedStreamReadTransfer>(s.bytes, program, "SerializedSubProgram"), s.bytes.size());
    EXPECT_EQ(program.m_BlobIndex, 7u);
    ASSERT_EQ(program.m_Channels.m_Channels.size(), 1u);
    EXPECT_EQ(program.m_Channels.m_Channels[0].source, 2);
    EXPECT_EQ(program.m_Channels.m_Channels[0].target, 3);
    EXPECT_EQ(program.m_Channels.m_SourceMap, 0x10u);
    ASSERT_EQ(program.m_KeywordIndices.size(), 1u);
    EXPECT_EQ(program.m_KeywordIndices[0], 0x0102);
    EXPECT_EQ(program.m_ShaderHardwareTier, 1);
    EXPECT_EQ(program.m_GpuProgramType, 6);
    ASSERT_EQ(program.m_VectorParams.size(), 1u);
    EXPECT_EQ(program.m_VectorParams[0].m_NameIndex, -1);
    EXPECT_EQ(program.m_VectorParams[0].m_Index, 4);
    EXPECT_EQ(program.m_VectorParams[0].m_Dim, 4);
}

TEST_F(SerializedShaderTest, WritingAPassNumbersNamesAndReadingRestoresThem)
{
    SerializedPass pass;
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotVertex, ShaderBuilder::MakeSubProgram(0, 6));
    VertexProgram(pass).AddVectorParam("_A", 0, 0, 0, 4);
    VertexProgram(pass).AddVectorParam("_B", 16, 0, 0, 4);
    const int fog = GetShaderKeywordMap()->Create("FOG_EXP");
    VertexProgram(pass).m_KeywordSet.Enable(fog);

    // Writing fills the table in the pass itself: parameter names first, in order, and then the
    // enabled keyword, which gets 2. The keyword is stored by this table index, not by the id that
    // Create returned.
    const std::vector<uint8_t> bytes = WriteRecord(pass, "SerializedPass");
    EXPECT_EQ(pass.m_NameIndices, (std::map<core::string, int32_t>{{"_A", 0}, {"_B", 1}, {"FOG_EXP", 2}}));
    EXPECT_EQ(VertexProgram(pass).m_VectorParams[0].m_NameIndex, 0);
    EXPECT_EQ(VertexProgram(pass).m_VectorParams[1].m_NameIndex, 1);
    ASSERT_EQ(VertexProgram(pass).m_KeywordIndices.size(), 1u);
    EXPECT_EQ(VertexProgram(pass).m_KeywordIndices[0], 2);

    SerializedPass back;
    ReadRecord<StreamReadTransfer>(bytes, back, "SerializedPass");
    // The names were not stored with the parameters; they come back through the table, with index
    // 0 giving "_A" and 1 giving "_B".
    EXPECT_EQ(VertexProgram(back).m_VectorParams[0].m_Name, "_A");
    EXPECT_EQ(VertexProgram(back).m_VectorParams[1].m_Name, "_B");
    EXPECT_TRUE(VertexProgram(back).m_KeywordSet == VertexProgram(pass).m_KeywordSet);
}

TEST_F(SerializedShaderTest, ResolvingNamesFollowsTheMaskAndTheNameTable)
{
    SerializedPass pass;
    // Two names share index 0 on purpose. The std::map iterates in name order whatever the order
    // written here, so "_A" is met before "_B" and wins.
    pass.m_NameIndices = {{"_B", 0}, {"_A", 0}, {"FOG_EXP", 1}};
    SerializedSubProgram program;
    program.m_VectorParams.push_back({"", 0, 0, 0, 0, 4});
    // A name index of -1 has no table entry, so resolving must leave the existing name alone
    // instead of clearing it.
    program.m_TextureParams.push_back({"kept", -1, 0, -1, 2});
    program.m_KeywordIndices.push_back(1);
    program.m_KeywordIndices.push_back(5); // not in the table
    pass.m_Programs[kShaderProgramSlotVertex].m_SubPrograms.push_back(program);
    pass.m_Programs[kShaderProgramSlotFragment].m_SubPrograms.push_back(program);
    // Only the vertex bit is set. The fragment slot holds an identical program, which must
    // therefore stay unresolved.
    pass.m_ProgramMask = 1u << kShaderProgramSlotVertex;
    pass.ResolveNameIndices();

    const SerializedSubProgram& vertex = pass.m_Programs[kShaderProgramSlotVertex].m_SubPrograms[0];
    EXPECT_EQ(vertex.m_VectorParams[0].m_Name, "_A"); // first in name order
    EXPECT_EQ(vertex.m_TextureParams[0].m_Name, "kept");
    // Equality with a set holding just FOG_EXP also proves that index 5 enabled nothing.
    ShaderKeywordSet expected;
    expected.Enable(GetShaderKeywordMap()->Create("FOG_EXP"));
    EXPECT_TRUE(vertex.m_KeywordSet == expected);

    const SerializedSubProgram& fragment = pass.m_Programs[kShaderProgramSlotFragment].m_SubPrograms[0];
    EXPECT_EQ(fragment.m_VectorParams[0].m_Name, "");
    EXPECT_TRUE(fragment.m_KeywordSet.IsEmpty());
}

TEST_F(SerializedShaderTest, NewStateDefaults)
{
    SerializedShaderState state;
    for (const SerializedShaderRTBlendState& blend : state.rtBlend)
    {
        EXPECT_EQ(blend.srcBlend.val, 1);
        EXPECT_EQ(blend.srcBlendAlpha.val, 1);
        EXPECT_EQ(blend.colMask.val, 15);
        EXPECT_EQ(blend.destBlend.val, 0);
        EXPECT_EQ(blend.blendOpAlpha.val, 0);
        // Having no property name bound is what makes a value a literal; a name index of -1, as on
        // fogColor below, is that unbound state.
        EXPECT_TRUE(blend.srcBlend.IsLiteral() && blend.colMask.IsLiteral());
    }
    EXPECT_EQ(state.zTest.val, 0);
    EXPECT_TRUE(state.stencilRef.IsLiteral());
    EXPECT_EQ(state.fogColor.name.index, -1);
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_FALSE(state.lighting);
    EXPECT_EQ(state.gpuProgramID, -1);
}

namespace
{
// A state as version 1 stored it: one blend state on the state itself.
struct VersionOneState
{
    core::string m_Name = "Old";
    bool rtSeparateBlend = true;
    SerializedShaderFloatValue srcBlend{5.0f};
    SerializedShaderFloatValue destBlend{10.0f};
    SerializedShaderFloatValue zWrite{1.0f};

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Puts version 1 into the type tree, which tells this layout apart from the current one
        // with its array of blend states.
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(rtSeparateBlend, "rtSeparateBlend", kMetaFlagAlignBytes);
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(zWrite, "zWrite");
    }
};

// A subshader stored without its LOD.
struct SubShaderWithoutLOD
{
    std::vector<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SerializedShaderDetail::TransferRecords(transfer, m_Passes, "m_Passes");
        transfer.Transfer(m_Tags, "m_Tags");
    }
};
} // namespace

TEST_F(SerializedShaderTest, TolerantReaderTakesOldStatesAndMissingFields)
{
    VersionOneState old;
    TypeTree tree;
    // The current type name is passed for the old struct, so that the stored root is of the type
    // the reader is asked for.
    BuildRecordTypeTree(old, tree, "SerializedShaderState");
    SerializedShaderState state;
    SafeReadRecord(tree, WriteRecord(old, "SerializedShaderState"), state, "SerializedShaderState");
    EXPECT_EQ(state.m_Name, "Old");
    // The single old blend state moves to entry 0. Its colMask was not stored and keeps the
    // default of 15.
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5);
    EXPECT_EQ(state.rtBlend[0].destBlend.val, 10);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 15);
    // The old state stored true here, yet the flag reads as false, as only the first render target
    // received stored values.
    EXPECT_FALSE(state.rtSeparateBlend);
    for (int i = 1; i < kMaxRenderTargetBlendStates; ++i)
    {
        EXPECT_EQ(state.rtBlend[i].srcBlend.val, 1) << i;
        EXPECT_EQ(state.rtBlend[i].destBlend.val, 0) << i;
        EXPECT_EQ(state.rtBlend[i].colMask.val, 15) << i;
    }
    EXPECT_EQ(state.zWrite.val, 1);
    EXPECT_EQ(state.gpuProgramID, -1);

    SubShaderWithoutLOD noLOD;
    TypeTree subTree;
    BuildRecordTypeTree(noLOD, subTree, "SerializedSubShader");
    SerializedSubShader subShader;
    SafeReadRecord(subTree, WriteRecord(noLOD, "SerializedSubShader"), subShader, "SerializedSubShader");
    // The stored tree has no such field, so the tolerant reader skips it and goes on without
    // failing.
    EXPECT_EQ(subShader.m_LOD, 0);
}

TEST_F(SerializedShaderTest, ValuesWithoutANameAreLiterals)
{
    SerializedShaderFloatValue literal{3.0f};
    SerializedShaderFloatValue bound{2.0f};
    bound.name.Init("_SrcBlend");
    SerializedShaderFloatValue literalBack, boundBack;
    ReadRecord<StreamReadTransfer>(WriteRecord(literal, "SerializedShaderFloatValue"), literalBack,
                                   "SerializedShaderFloatValue");
    ReadRecord<StreamReadTransfer>(WriteRecord(bound, "SerializedShaderFloatValue"), boundBack,
                                   "SerializedShaderFloatValue");
    EXPECT_EQ(literalBack.name.index, -1);
    EXPECT_EQ(literalBack.val, 3);
    EXPECT_EQ(boundBack.name.index, PropertyToID("_SrcBlend"));
    // The float takes 4 bytes, which leaves one word for the missing name.
    EXPECT_EQ(WriteRecord(literal, "SerializedShaderFloatValue").size(), 8u);
}

TEST_F(SerializedShaderTest, AddOperationsAndNewSubProgramDefaults)
{
    SerializedSubProgram program;
    EXPECT_EQ(program.m_ShaderHardwareTier, 3);
    EXPECT_EQ(program.m_GpuProgramType, 0);
    // This is the largest 32-bit value, the same bits as -1, so a new program cannot be mistaken
    // for one using blob 0.
    EXPECT_EQ(program.m_BlobIndex, 4294967295u);
    // Only a lower bound is checked, because a container may reserve more than it was asked for.
    EXPECT_GE(program.m_VectorParams.capacity(), 8u);
    EXPECT_GE(program.m_MatrixParams.capacity(), 4u);
    EXPECT_GE(program.m_TextureParams.capacity(), 4u);

    // Each parameter goes to the most recently added constant buffer, or to the program itself
    // while there is none. "First" thus stays empty, because "Second" exists before the next
    // parameter arrives.
    program.AddVectorParam("_Loose", 0, 0, 0, 4);
    program.AddConstantBuffer("First", 16);
    program.AddConstantBuffer("Second", 32);
    program.AddVectorParam("_InSecond", 0, 0, 0, 4);
    program.AddMatrixParam("_M", 16, 0, 0, 4);
    ASSERT_EQ(program.m_VectorParams.size(), 1u);
    EXPECT_EQ(program.m_VectorParams[0].m_Name, "_Loose");
    // Adding a parameter does not number its name; that happens when the pass is written.
    EXPECT_EQ(program.m_VectorParams[0].m_NameIndex, -1);
    EXPECT_TRUE(program.m_ConstantBuffers[0].m_VectorParams.empty());
    EXPECT_EQ(program.m_ConstantBuffers[1].m_VectorParams.at(0).m_Name, "_InSecond");
    EXPECT_EQ(program.m_ConstantBuffers[1].m_MatrixParams.at(0).m_Index, 16);
    EXPECT_EQ(program.m_ConstantBuffers[1].m_Size, 32);
}
