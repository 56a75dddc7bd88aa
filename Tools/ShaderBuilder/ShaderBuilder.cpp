/*
 * Turns GLSL text and pass descriptions into shader records, each made of a parsed form (passes,
 * render state, sub-programs) and a container of LZ4 blocks, one slice per platform. A builder
 * writes the GLSL, makes a vertex and a fragment entry of it, gathers the entries into a program
 * blob and compresses that. Passes name their entries by position in the blob, so entries have to
 * be appended in the order in which those indices are given out. Builders with keyword variants
 * collect the entries of all their passes in one vector; the simpler ones let their passes share
 * entries 0 and 1. The compressor and one blob buffer are kept per thread and reused by later
 * calls, so results are copied out of them.
 */
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include "Tools/ShaderBuilder/ShaderLibrary.h"

#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace ShaderBuilder
{
namespace
{
// Rounds up to a multiple of four by adding 3 and clearing the low two bits: 5 gives 8, while 8
// and 0 stay as they are.
size_t Padded4(size_t size)
{
    // The mask is made as a size_t so that its upper bits are set as well; a 32-bit unsigned mask
    // would cut off sizes above 4 GB on a 64-bit build.
    return (size + 3) & ~size_t(3);
}

// Appends the four bytes in the machine's own byte order and adds no padding. The vector grows
// first, so a pointer into it taken before the call may no longer hold.
void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize(at + 4);
    // memcpy needs no alignment at the target, so this also works when the vector's length is not
    // a multiple of four.
    std::memcpy(out.data() + at, &value, 4);
}

// Appends the bytes, then zeros up to the next multiple of four of the whole vector, not of the
// data alone. The two agree when the vector's length was a multiple of four before the data began.
// With size 0 no bytes are added, but the vector is still padded.
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
    // Padding the total is what lets the entry writer put a head in unpadded and the body through
    // here: a head of 5 bytes at 32 and a body of 6 end at 43, and one zero byte brings that to
    // 44.
    out.resize(Padded4(out.size()));
}

// The length word holds the unpadded size, so a reader can tell text from padding: "abc" takes 4 +
// 4 = 8 bytes with a length of 3, and an empty string is the zero word alone.
void PutString(std::vector<uint8_t>& out, const core::string& text)
{
    PutWord(out, static_cast<uint32_t>(text.size()));
    PutBytes(out, text.data(), text.size());
}

// The entry's size, so that it is written into one allocation.
size_t BlobEntrySize(const BlobEntry& entry, size_t codeSize)
{
    // The seven words are the tag, the program type, four zeros and the keyword count; the three
    // are the code length, the source map and the channel count; the last two count the constant
    // buffers and the resources. An entry with no code and empty lists thus takes 28 + 12 + 8 = 48
    // bytes. Keep this in step with WriteBlobEntryWithCode; a sum that is too small costs a
    // reallocation, not wrong output.
    size_t size = 4 * 7 + Padded4(codeSize) + 4 * 3 + 8 * entry.channels.size() + 4 * 2;
    for (const core::string& keyword : entry.keywords)
        size += 4 + Padded4(keyword.size());
    // Each buffer has its name with a length word, then two words for its size and its parameter
    // count.
    for (const EntryConstantBuffer& buffer : entry.constantBuffers)
    {
        size += 4 + Padded4(buffer.name.size()) + 4 * 2;
        // Six words follow a parameter's name: type, rows, columns, matrix flag, array size and
        // index.
        for (const EntryParam& param : buffer.params)
            size += 4 + Padded4(param.name.size()) + 4 * 6;
    }
    // Three words follow a resource's name: kind, index and extra.
    for (const EntryResource& resource : entry.resources)
        size += 4 + Padded4(resource.name.size()) + 4 * 3;
    // The sum is a multiple of four, since each string is counted padded and the rest is whole
    // words. Blob offsets therefore need no further padding for entries written this way.
    return size;
}

// The entry with head and body, one after the other, in place of entry.code, which GL entries
// leave empty so that their text is copied once, straight into the entry.
std::vector<uint8_t> WriteBlobEntryWithCode(const BlobEntry& entry, std::string_view head, std::string_view body = {})
{
    // Head and body count as one text. The entry records their joint length and nothing marks
    // where one ends and the other begins.
    const size_t codeSize = head.size() + body.size();
    std::vector<uint8_t> out;
    // Reserving the full size up front keeps the many small appends below from reallocating and
    // copying the code.
    out.reserve(BlobEntrySize(entry, codeSize));
    PutWord(out, kSubProgramBlobTag);
    PutWord(out, static_cast<uint32_t>(entry.programType));
    // Four zero words hold the place between the program type and the keyword count. They belong
    // to the layout, so leaving them out would shift everything a reader takes after them.
    for (int i = 0; i < 4; ++i)
        PutWord(out, 0);
    PutWord(out, static_cast<uint32_t>(entry.keywords.size()));
    for (const core::string& keyword : entry.keywords)
        PutString(out, keyword);
    // The length is written without padding. A fragment entry of a GL pass has no code and writes
    // 0 here.
    PutWord(out, static_cast<uint32_t>(codeSize));
    // The head goes in without padding, as zeros between head and body would land inside the GLSL
    // text. The vector's length is a multiple of four here, because the writes before it were
    // words and padded strings.
    out.insert(out.end(), head.begin(), head.end());
    // Called even for an empty body, since it also pads after the head; without that the source
    // map word would start at an odd place whenever the head's length is not a multiple of four.
    PutBytes(out, body.data(), body.size());
    PutWord(out, entry.sourceMap);
    PutWord(out, static_cast<uint32_t>(entry.channels.size()));
    // Each channel is a pair of words, source first and then target, in the order the entry lists
    // them.
    for (const auto& [source, target] : entry.channels)
    {
        PutWord(out, static_cast<uint32_t>(source));
        PutWord(out, static_cast<uint32_t>(target));
    }
    PutWord(out, static_cast<uint32_t>(entry.constantBuffers.size()));
    // Buffers nest their parameters: a buffer's name, size and parameter count come first, and the
    // parameters follow before the next buffer starts. The format has no offsets inside an entry,
    // so it can be read only from front to back.
    for (const EntryConstantBuffer& buffer : entry.constantBuffers)
    {
        PutString(out, buffer.name);
        PutWord(out, static_cast<uint32_t>(buffer.size));
        PutWord(out, static_cast<uint32_t>(buffer.params.size()));
        for (const EntryParam& param : buffer.params)
        {
            PutString(out, param.name);
            PutWord(out, static_cast<uint32_t>(param.type));
            PutWord(out, static_cast<uint32_t>(param.rowCount));
            PutWord(out, static_cast<uint32_t>(param.columnCount));
            // The flag takes a whole word so that the parameter keeps its fixed run of six words.
            PutWord(out, param.isMatrix ? 1u : 0u);
            PutWord(out, static_cast<uint32_t>(param.arraySize));
            PutWord(out, static_cast<uint32_t>(param.index));
        }
    }
    PutWord(out, static_cast<uint32_t>(entry.resources.size()));
    for (const EntryResource& resource : entry.resources)
    {
        PutString(out, resource.name);
        PutWord(out, resource.kind);
        PutWord(out, static_cast<uint32_t>(resource.index));
        PutWord(out, resource.extra);
    }
    return out;
}

// The HC compressor's state (a few hundred KB) and a bound-sized output buffer, kept per thread:
// the library compresses dozens of blobs, and a fresh state and a zero-filled buffer for each
// cost page faults as large as the compression of the smaller blobs.
class BlockCompressor
{
public:
    // The raw block of size bytes at data into Output(); its length, 0 for no bytes.
    int Compress(const uint8_t* data, size_t size)
    {
        // An empty input makes no block and no buffers. Output() may still be null then, which is
        // why CompressSlices leaves out the copy when the length is 0.
        if (size == 0)
            return 0;
        // The bound is the largest block that this many input bytes can turn into, so a buffer of
        // that size cannot run out, even for data that does not compress. LZ4 takes its sizes as
        // int, hence the casts.
        const size_t bound = static_cast<size_t>(LZ4_compressBound(static_cast<int>(size)));
        // The buffer grows and is not shrunk: after a blob with a bound of 1 MB, one with a bound
        // of 200 KB reuses the same memory.
        if (bound > m_OutputCapacity)
        {
            // new char[bound] without parentheses leaves the bytes unset, which avoids the
            // zero-fill. The old block is not carried over, as the compressor writes its output
            // from the start.
            m_Output.reset(new char[bound]);
            m_OutputCapacity = bound;
        }
        // The state is made at the first input that is not empty and then kept for the object's
        // life, so a thread that compresses nothing pays nothing for it.
        if (m_State == nullptr)
        {
            // Rounds the state's byte size up to whole max_align_t units. With a 16-byte unit, 100
            // bytes would give (100 + 15) / 16 = 7 units, or 112 bytes. Allocating in such units
            // also gives the state the alignment LZ4 asks for.
            const size_t words = (static_cast<size_t>(LZ4_sizeofStateHC()) + sizeof(std::max_align_t) - 1) /
                                 sizeof(std::max_align_t);
            m_State.reset(new std::max_align_t[words]);
        }
        // The same block LZ4_compress_HC writes, which makes a state of its own for each call.
        return LZ4_compress_HC_extStateHC(m_State.get(), reinterpret_cast<const char*>(data), m_Output.get(),
                                          static_cast<int>(size), static_cast<int>(bound), LZ4HC_CLEVEL_DEFAULT);
    }
    // The block of the latest Compress call, good until the next one on this object, which
    // overwrites the buffer or replaces it. Its length is Compress's return value;
    // m_OutputCapacity is just the room there is.
    const uint8_t* Output() const { return reinterpret_cast<const uint8_t*>(m_Output.get()); }

private:
    // Scratch memory for LZ4, reused from call to call. It holds nothing that a caller could read,
    // and the output does not depend on what an earlier call left in it.
    std::unique_ptr<std::max_align_t[]> m_State;
    std::unique_ptr<char[]> m_Output;
    // The byte size of m_Output, set together with it and 0 while there is no buffer.
    size_t m_OutputCapacity = 0;
};

// Points at a blob and does not own it: the bytes have to outlive the CompressSlices call that
// reads them. Several views may point at the same bytes, which is how one blob serves more than
// one platform.
struct BlobView
{
    uint32_t platform;
    const uint8_t* data;
    size_t size;
};

// Each slice's blob as one raw block, in order. A slice whose blob has the bytes of an earlier
// one shares its compressed block (the compressor's output depends on the bytes alone), which
// halves the work for the built-in shaders, whose two slices hold one blob.
ShaderProgramContainer CompressSlices(const BlobView* slices, size_t count)
{
    // One compressor per thread, so concurrent builds need no lock. Its output is copied into the
    // container before the next slice is compressed.
    thread_local BlockCompressor compressor;
    ShaderProgramContainer container;
    for (size_t i = 0; i < count; ++i)
    {
        const BlobView& slice = slices[i];
        // Looks for the first earlier slice with equal bytes; same equals i when there is none.
        // Sizes are compared first, then the pointers, which settles views of one blob without
        // reading it. Empty slices match by size alone, so memcmp is not handed the pointer of an
        // empty blob.
        size_t same = 0;
        while (same < i && !(slices[same].size == slice.size &&
                             (slice.size == 0 || slices[same].data == slice.data ||
                              std::memcmp(slices[same].data, slice.data, slice.size) == 0)))
            ++same;
        // Blocks lie back to back without padding, so the offset is the length so far. Two equal
        // slices whose block is 11 bytes long get offsets 0 and 11 and make 22 bytes, which the
        // padding after the loop brings to 24.
        const uint32_t offset = static_cast<uint32_t>(container.compressedBlob.size());
        // A repeated slice takes over the earlier length and skips the compression. Its block is
        // still written again below, so each slice has an offset and bytes of its own.
        const uint32_t written = same < i ? container.compressedLengths[same]
                                          : static_cast<uint32_t>(compressor.Compress(slice.data, slice.size));
        // The blob is resized before the copy takes any pointer into it, because growing may move
        // the memory. For a repeated slice the source lies in this same blob, at an earlier
        // offset, so source and target do not overlap.
        container.compressedBlob.resize_uninitialized(offset + written);
        if (written != 0)
            std::memcpy(container.compressedBlob.data() + offset,
                        same < i ? container.compressedBlob.data() + container.offsets[same] : compressor.Output(),
                        written);
        // The four arrays run in parallel: index i describes slice i in each of them. The platform
        // is taken from the slice itself, even where the block came from an earlier one.
        container.platforms.push_back(slice.platform);
        container.offsets.push_back(offset);
        container.compressedLengths.push_back(written);
        container.decompressedLengths.push_back(static_cast<uint32_t>(slice.size));
    }
    // The padding comes after the last block and is not counted in any compressed length.
    container.compressedBlob.resize(Padded4(container.compressedBlob.size()));
    return container;
}

// A built-in shader's blob in the slices for platforms 15 and 4.
ShaderProgramContainer PackBuiltinBlob(const std::vector<uint8_t>& blob)
{
    // Both views point at the same bytes, so the pointer comparison in CompressSlices finds the
    // second at once and the blob is compressed one time for the two platforms.
    const BlobView slices[] = {{kOpenGLCorePlatform, blob.data(), blob.size()}, {4, blob.data(), blob.size()}};
    return CompressSlices(slices, 2);
}
} // namespace

// Packs the sampler index into the upper 24 bits and the dimension into the low 8. Sampler 3 with
// dimension 2 gives 0x00000302; a negative sampler index becomes 0xFFFFFF, so -1 with dimension 4
// gives 0xFFFFFF04.
uint32_t TextureResourceExtra(int32_t samplerIndex, int32_t dimension)
{
    // Masking to 24 bits keeps a large index from being lost in the shift in part and unnoticed in
    // the rest: the low 24 bits survive. An index of 0xFFFFFF would read the same as a negative
    // one.
    const uint32_t sampler = samplerIndex < 0 ? 0xFFFFFFu : static_cast<uint32_t>(samplerIndex) & 0xFFFFFFu;
    return (sampler << 8) | (static_cast<uint32_t>(dimension) & 0xFFu);
}

// Writes an entry whose code is in entry.code, passing it as the head with no body. For a GL
// fragment entry that code is empty, which gives an entry with a code length of 0.
std::vector<uint8_t> WriteBlobEntry(const BlobEntry& entry)
{
    return WriteBlobEntryWithCode(
        entry, std::string_view(reinterpret_cast<const char*>(entry.code.data()), entry.code.size()));
}

namespace
{
// BuildProgramBlob into out, whose capacity is kept.
void WriteProgramBlob(const std::vector<std::vector<uint8_t>>& entries, std::vector<uint8_t>& out)
{
    // The blob opens with the entry count, then an offset and a size word for each entry. The
    // entries follow, so the table alone takes 4 + 8 bytes per entry.
    size_t size = 4 + 8 * entries.size();
    for (const std::vector<uint8_t>& entry : entries)
        size += Padded4(entry.size());
    // clear drops the content and keeps the capacity, so a buffer kept between calls stops
    // allocating once it has held the largest blob.
    out.clear();
    out.reserve(size);
    PutWord(out, static_cast<uint32_t>(entries.size()));
    // Offsets count from the start of the blob, table included. Two entries of 60 and 48 bytes
    // have a 20-byte table, lie at 20 and 80 and make a blob of 128 bytes.
    size_t offset = 4 + 8 * entries.size();
    for (const std::vector<uint8_t>& entry : entries)
    {
        PutWord(out, static_cast<uint32_t>(offset));
        // The size is the entry's own, without padding, while the offset moves on by the padded
        // size.
        PutWord(out, static_cast<uint32_t>(entry.size()));
        offset += Padded4(entry.size());
    }
    // Written in the order of the table. PutBytes pads by the vector's length, which agrees with
    // the offsets worked out above because the table's size is a multiple of four.
    for (const std::vector<uint8_t>& entry : entries)
        PutBytes(out, entry.data(), entry.size());
}
} // namespace

// Gives the caller a vector of its own. PackBuiltinEntries uses WriteProgramBlob directly to reuse
// its buffer instead. No entries give a blob of one zero word.
std::vector<uint8_t> BuildProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> out;
    WriteProgramBlob(entries, out);
    return out;
}

// For callers whose platforms may have different blobs. The views point into the argument, which
// outlives the call, and blobs with equal bytes are compressed once even when they are separate
// vectors.
ShaderProgramContainer CompressProgramBlobs(const std::vector<PlatformBlob>& blobs)
{
    std::vector<BlobView> slices;
    slices.reserve(blobs.size());
    for (const PlatformBlob& blob : blobs)
        slices.push_back({blob.platform, blob.blob.data(), blob.blob.size()});
    return CompressSlices(slices.data(), slices.size());
}

// Joins both stages into one text, each between its own #ifdef and #endif, so that the same source
// compiles as either stage when VERTEX or FRAGMENT is defined. It adds no #version line;
// VersionedGLSL and DefinedGLSL put that in front.
core::string MakeGLSLProgram(const core::string& vertexBody, const core::string& fragmentBody)
{
    core::string text;
    text += "#ifdef VERTEX\n";
    text += vertexBody;
    // The newline before #endif is needed because the bodies here end without one, and a directive
    // has to start its own line.
    text += "\n#endif\n#ifdef FRAGMENT\n";
    text += fragmentBody;
    text += "\n#endif\n";
    return text;
}

// Copies the characters as they are, with no terminating zero; the length comes from the vector.
std::vector<uint8_t> TextBytes(const core::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Stores key and value as the ids the tag registry gives for them, not as text. With no registry
// the call does nothing, so a shader built then has no tags and no error is reported. Setting a
// key again replaces its value.
void AddTag(SerializedTagMap& tags, const char* key, const char* value)
{
    ShaderTagRegistry* registry = ShaderTagRegistry::Get();
    if (registry == nullptr)
        return;
    tags.tags[registry->GetTagID(key)] = registry->GetTagID(value);
}

// Fills one property of a shader's parsed form. The four numbers are stored in order and not
// checked against the type: a colour uses them as its components, a single float passes x, and the
// cube blend's range passes 0.5, 0 and 1.
SerializedProperty MakeProperty(const char* name, const char* description, SerializedPropertyType type,
                                float x, float y, float z, float w)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = type;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    return property;
}

// A texture's default is a name such as "white" and not a number, so the numeric slots are given
// 0. The dimension is kept as a plain integer: callers here pass 2 for their 2D maps, kTexDimCube
// for cubes and 1 where any dimension will do.
SerializedProperty MakeTextureProperty(const char* name, const char* description, const char* defaultTexture,
                                       int32_t dimension)
{
    SerializedProperty property = MakeProperty(name, description, kSerializedPropertyTexture, 0);
    property.m_DefTexture.m_DefaultName = defaultTexture;
    property.m_DefTexture.m_TexDim = dimension;
    return property;
}

// blobIndex is the position of an entry in the blob's table, not a byte offset. It is not checked,
// so the caller has to make sure that the entry gets written there.
SerializedSubProgram MakeSubProgram(uint32_t blobIndex, int32_t programType)
{
    SerializedSubProgram program;
    program.m_BlobIndex = blobIndex;
    program.m_GpuProgramType = programType;
    return program;
}

// Adds the program to the slot's list and sets the slot's bit in the mask; a slot with number 1
// sets the value 2. Going through here keeps list and mask in step, and adding several programs to
// one slot, as variants do, leaves the bit set.
void AddSubProgram(SerializedPass& pass, ShaderProgramSlot slot, SerializedSubProgram program)
{
    pass.m_Programs[slot].m_SubPrograms.push_back(std::move(program));
    pass.m_ProgramMask |= 1u << slot;
}

// A pass with state and tags whose two program records have type 0, for uses that need no GLSL.
// Both slots get a copy of the same record, so each slot's bit is set in the mask.
SerializedPass MakeTestPass(const char* name, const char* lightMode)
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    // 8 is the comparison that always passes, the value kCompareAlways holds below. It is set on
    // the common, the front and the back operation, so that the test passes whichever of them is
    // read.
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    // A null light mode leaves the pass without the tag, which is not the same as a tag with an
    // empty value.
    if (lightMode != nullptr)
        AddTag(pass.m_State.m_Tags, "LightMode", lightMode);
    SerializedSubProgram record;
    record.m_GpuProgramType = 0;
    AddSubProgram(pass, kShaderProgramSlotVertex, record);
    AddSubProgram(pass, kShaderProgramSlotFragment, record);
    return pass;
}

// A pass with one vertex and one fragment program and the default render state. MakeGLPassEntries
// puts the vertex entry first, so a shader with one program passes 0 and 1.
SerializedPass MakeGLPass(const char* name, uint32_t vertexEntry, uint32_t fragmentEntry)
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    AddSubProgram(pass, kShaderProgramSlotVertex, MakeSubProgram(vertexEntry, kGLSLProgramType));
    AddSubProgram(pass, kShaderProgramSlotFragment, MakeSubProgram(fragmentEntry, kGLSLProgramType));
    return pass;
}

namespace
{
// MakeGLPassEntries of the text head followed by body, appended to entries.
void AddGLPassEntries(std::vector<std::vector<uint8_t>>& entries, std::string_view head, std::string_view body,
                      const std::vector<core::string>& keywords, uint32_t sourceMap)
{
    // The pair has one text between them: the vertex entry holds the source of both stages and the
    // fragment entry has a code length of 0. Both list the same keywords.
    BlobEntry fragment;
    fragment.programType = kGLSLProgramType;
    fragment.keywords = keywords;
    // The copy is made before the source map is set, so the channels are on the vertex entry alone
    // and the fragment entry keeps its default.
    BlobEntry vertex = fragment;
    vertex.sourceMap = sourceMap;
    // Vertex first, then fragment. AddGLVariants and the passes that use entries.size() and
    // entries.size() + 1 rely on this order.
    entries.push_back(WriteBlobEntryWithCode(vertex, head, body));
    entries.push_back(WriteBlobEntry(fragment));
}
} // namespace

// Returns two entries, vertex then fragment, for one program. The text goes in as the head with no
// body, so it is copied once, into the vertex entry.
std::vector<std::vector<uint8_t>> MakeGLPassEntries(const core::string& glsl,
                                                    const std::vector<core::string>& keywords, uint32_t sourceMap)
{
    std::vector<std::vector<uint8_t>> entries;
    entries.reserve(2);
    AddGLPassEntries(entries, glsl, {}, keywords, sourceMap);
    return entries;
}

// Serializes the record into memory and returns its bytes. Name, parsed form and container are
// taken by value, so a caller that is done with them can move them in.
std::vector<uint8_t> WriteShaderRecordBytes(core::string name, SerializedShader parsedForm,
                                            ShaderProgramContainer container, bool isBaked)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    // The transfer is given its sink before anything is written, and the bytes are read only after
    // CompleteWriting has ended the stream.
    transfer.SetupWrite(sink);
    // Object references found while writing are collected here and dropped with the function, as
    // the result is just the record's bytes.
    dynamic_array<PPtr<Object>> dependencies(kMemSerialization);
    WriteShaderRecord(transfer, name, parsedForm, container, dependencies, isBaked);
    transfer.CompleteWriting();
    return std::vector<uint8_t>(memory.begin(), memory.end());
}

// One program in a single pass without a name, for any list of platforms. Each platform gets a
// slice with the same blob. The render state stays at its defaults, unlike that of the overlay
// passes.
BuiltShader BuildGLShader(const char* name, const core::string& glsl, const std::vector<uint32_t>& platforms,
                          uint32_t sourceMap)
{
    BuiltShader shader;
    shader.parsedForm.m_Name = name;
    SerializedSubShader subShader;
    // Indices 0 and 1 are the vertex and fragment entries that MakeGLPassEntries makes below.
    subShader.m_Passes.push_back(MakeGLPass("", 0, 1));
    shader.parsedForm.m_SubShaders.push_back(std::move(subShader));
    const std::vector<uint8_t> blob = BuildProgramBlob(MakeGLPassEntries(glsl, {}, sourceMap));
    // The views point into blob, which therefore has to stay alive until CompressSlices returns.
    // With three platforms the blob is compressed once and its block is stored three times; with
    // none the container has no slices.
    std::vector<BlobView> slices;
    for (uint32_t platform : platforms)
        slices.push_back({platform, blob.data(), blob.size()});
    shader.container = CompressSlices(slices.data(), slices.size());
    return shader;
}

namespace
{
// State values are held as floats, enumerations included, so these are the enumeration's numbers:
// 8 is the comparison that always passes.
constexpr float kCompareAlways = 8.0f;
// The stencil operation that writes the reference value, used with a write mask of 255 to set all
// eight bits.
constexpr float kStencilReplace = 2.0f;

// Both stages after the #version line, which must come first.
core::string VersionedGLSL(const char* vertexBody, const char* fragmentBody)
{
    return core::string("#version 330\n") + MakeGLSLProgram(vertexBody, fragmentBody);
}

// A pass that tests nothing: culling off, depth test always passing, stencil kept.
SerializedPass MakeOverlayPass(uint32_t vertexEntry, uint32_t fragmentEntry)
{
    // The starting point of most built-in passes. Callers then change single fields, as the error
    // shader does with its depth test, so a change made here reaches all of them.
    SerializedPass pass = MakeGLPass("", vertexEntry, fragmentEntry);
    SerializedShaderState& state = pass.m_State;
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(kCompareAlways);
    state.zWrite = SerializedShaderFloatValue(0.0f);
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp = SerializedShaderFloatValue(kCompareAlways);
    // 255 lets the stencil comparison see all eight bits. As the comparison always passes, this
    // has no effect until a caller sets another comparison.
    state.stencilReadMask = SerializedShaderFloatValue(255.0f);
    return pass;
}

// sourceMap: the vertex channels the vertex entry reads (position alone by default).
BuiltShader PackBuiltinShader(SerializedShader parsedForm, const core::string& glsl, uint32_t sourceMap = 0)
{
    // For shaders with a single program: the blob has two entries, so the passes in the parsed
    // form have to use 0 and 1. Any number of passes may share the pair, as the eight of the clear
    // shader do. Shaders with more programs go through PackBuiltinEntries.
    BuiltShader shader;
    shader.parsedForm = std::move(parsedForm);
    shader.container = PackBuiltinBlob(BuildProgramBlob(MakeGLPassEntries(glsl, {}, sourceMap)));
    return shader;
}
} // namespace

// Draws in plain magenta. The program reads position alone, which is why its callers leave the
// source map at the default.
core::string ErrorShaderGLSL()
{
    return VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                         "in vec4 in_POSITION0;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }",
                         "out vec4 fragColor;\n"
                         "void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }");
}

// Passes the vertex colour through unchanged, so the clear colour comes in with the geometry and
// no uniform has to be set for it.
core::string ClearShaderGLSL()
{
    return VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                         "in vec4 in_POSITION0;\n"
                         "in vec4 in_COLOR0;\n"
                         "out vec4 color;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; color = in_COLOR0; }",
                         "in vec4 color;\n"
                         "out vec4 fragColor;\n"
                         "void main() { fragColor = color; }");
}

// Begins with the overlay pass and turns depth testing, depth writing and culling back on, because
// this one draws objects in a scene and not a full-target quad.
BuiltShader BuildErrorShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kErrorShaderName;
    SerializedSubShader subShader;
    SerializedPass pass = MakeOverlayPass(0, 1);
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f); // less or equal: drawn where the object is
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    // 2 culls back faces, the value kCullBack holds further down.
    pass.m_State.culling = SerializedShaderFloatValue(2.0f);
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinShader(std::move(parsedForm), ErrorShaderGLSL());
}

// Makes eight passes, one for each combination of what is to be cleared, with the pass index as
// the set of flags: bit 0 is colour, bit 1 depth and bit 2 stencil. Pass 5 (binary 101) clears
// colour and stencil and leaves depth alone.
BuiltShader BuildClearShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kClearShaderName;
    SerializedSubShader subShader;
    // The passes have to be added in the order of flags, since a pass is picked by that number.
    // They differ in state and share one program.
    for (int flags = 0; flags < 8; ++flags)
    {
        SerializedPass pass = MakeOverlayPass(0, 1);
        SerializedShaderState& state = pass.m_State;
        // 15 is all four colour channels. With 0 the quad is still drawn for its depth or stencil
        // and leaves the colour as it was.
        state.rtBlend[0].colMask = SerializedShaderFloatValue((flags & 1) != 0 ? 15.0f : 0.0f);
        // The overlay pass always passes the depth test, so with writing on the quad's own depth
        // replaces what was there.
        state.zWrite = SerializedShaderFloatValue((flags & 2) != 0 ? 1.0f : 0.0f);
        if ((flags & 4) != 0)
        {
            for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
                op->pass = SerializedShaderFloatValue(kStencilReplace);
            // The operation replaces the value with the reference, so these two make the clear:
            // all eight bits may be written, and the reference stored in the pass is 0.
            state.stencilWriteMask = SerializedShaderFloatValue(255.0f);
            state.stencilRef = SerializedShaderFloatValue(0.0f);
        }
        subShader.m_Passes.push_back(std::move(pass));
    }
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    // The quad's vertices carry the clear colour.
    return PackBuiltinShader(std::move(parsedForm), ClearShaderGLSL(), (1u << 0) | (1u << 2));
}

// Samples the texture at the quad's own coordinates and writes it out without tint. The matrix
// places the quad, so the same program can fill a target or a part of it.
core::string BlitCopyShaderGLSL()
{
    return VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                         "in vec4 in_POSITION0;\n"
                         "in vec4 in_TEXCOORD0;\n"
                         "out vec2 uv;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }",
                         "uniform sampler2D _MainTex;\n"
                         "in vec2 uv;\n"
                         "out vec4 fragColor;\n"
                         "void main() { fragColor = texture(_MainTex, uv); }");
}

// An overlay pass, so the copy takes no notice of the depth and stencil already in the target and
// does not write depth.
BuiltShader BuildBlitCopyShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kBlitCopyShaderName;
    parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Texture", "white", 2));
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(MakeOverlayPass(0, 1));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    // Bit 0 is position and bit 3 the first texture coordinates, together 9. These are the two
    // inputs that the vertex stage declares, and the two lists have to agree.
    return PackBuiltinShader(std::move(parsedForm), BlitCopyShaderGLSL(), (1u << 0) | (1u << 3));
}

// As the plain copy, but the red channel goes to gl_FragDepth and, for targets that have colour,
// is repeated in all four components.
core::string BlitCopyDepthShaderGLSL()
{
    return VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                         "in vec4 in_POSITION0;\n"
                         "in vec4 in_TEXCOORD0;\n"
                         "out vec2 uv;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }",
                         "uniform sampler2D _MainTex;\n"
                         "in vec2 uv;\n"
                         "out vec4 fragColor;\n"
                         "void main() { float d = texture(_MainTex, uv).r; gl_FragDepth = d; fragColor = vec4(d); }");
}

BuiltShader BuildBlitCopyDepthShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kBlitCopyDepthShaderName;
    parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Texture", "white", 2));
    SerializedSubShader subShader;
    SerializedPass pass = MakeOverlayPass(0, 1);
    // Depth writing is off in the overlay pass and has to be on here, or the value in gl_FragDepth
    // would not reach the depth buffer. The test stays at always, so old depth does not hold back
    // the copy.
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinShader(std::move(parsedForm), BlitCopyDepthShaderGLSL(), (1u << 0) | (1u << 3));
}

// Marks the covered pixels with stencil value 1 and changes nothing else: the colour mask is 0, so
// the magenta of the borrowed program is not seen, and depth writing stays off as in the overlay
// pass.
BuiltShader BuildStencilWriteShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kStencilWriteShaderName;
    SerializedSubShader subShader;
    SerializedPass pass = MakeOverlayPass(0, 1);
    SerializedShaderState& state = pass.m_State;
    state.rtBlend[0].colMask = SerializedShaderFloatValue(0.0f);
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->pass = SerializedShaderFloatValue(kStencilReplace);
    state.stencilWriteMask = SerializedShaderFloatValue(255.0f);
    // The reference is what the replace operation writes. The clear shader uses the same operation
    // with 0, so its stencil passes undo this mark.
    state.stencilRef = SerializedShaderFloatValue(1.0f);
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    // Position alone: the error shader's program draws where the stencil is written.
    return PackBuiltinShader(std::move(parsedForm), ErrorShaderGLSL());
}

// The inputs that the picture does not need are summed and multiplied by 0.0. They add nothing to
// the colour but count as used, because a GLSL linker may drop an input that is only declared. The
// fragment stage doubles the result, so a vertex colour of 0.5 shows the texture unchanged.
core::string GUITextureShaderGLSL()
{
    // Its quads come through immediate mode, which feeds all seven channels of its vertex; the
    // device gives a program's inputs their locations in channel order, so every one is declared.
    return VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                         "in vec4 in_POSITION0;\n"
                         "in vec3 in_NORMAL0;\n"
                         "in vec4 in_COLOR0;\n"
                         "in vec4 in_TEXCOORD0;\n"
                         "in vec4 in_TEXCOORD1;\n"
                         "in vec4 in_TEXCOORD2;\n"
                         "in vec4 in_TEXCOORD3;\n"
                         "out vec4 color;\n"
                         "out vec2 uv;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; color = in_COLOR0 + "
                         "(vec4(in_NORMAL0, 0.0) + in_TEXCOORD1 + in_TEXCOORD2 + in_TEXCOORD3) * 0.0; "
                         "uv = in_TEXCOORD0.xy; }",
                         "uniform sampler2D _MainTex;\n"
                         "in vec4 color;\n"
                         "in vec2 uv;\n"
                         "out vec4 fragColor;\n"
                         "void main() { fragColor = texture(_MainTex, uv) * color * 2.0; }");
}

BuiltShader BuildGUITextureShader()
{
    // 5 and 10 are the blend factors source alpha and one minus source alpha, the usual
    // transparency: at alpha 0.25 the result is a quarter of the new colour and three quarters of
    // the old.
    constexpr float kBlendSrcAlpha = 5.0f;
    constexpr float kBlendOneMinusSrcAlpha = 10.0f;
    SerializedShader parsedForm;
    parsedForm.m_Name = kGUITextureShaderName;
    parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Texture", "white", 2));
    SerializedSubShader subShader;
    SerializedPass pass = MakeOverlayPass(0, 1);
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    // Colour and alpha get the same factors. They are separate fields, so setting just the first
    // would leave alpha blending at its default.
    blend.srcBlend = blend.srcBlendAlpha = SerializedShaderFloatValue(kBlendSrcAlpha);
    blend.destBlend = blend.destBlendAlpha = SerializedShaderFloatValue(kBlendOneMinusSrcAlpha);
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    // 0x7F is bits 0 to 6: position, normal, colour and four sets of texture coordinates, the
    // seven inputs declared by the GLSL.
    return PackBuiltinShader(std::move(parsedForm), GUITextureShaderGLSL(), 0x7Fu);
}

namespace
{
// Every channel of the immediate-mode vertex is declared, as for the GUI texture shader.
core::string GUIVertexGLSL(bool clipped)
{
    // Puts the vertex stage together in parts: the declarations, a main that is left open, the
    // clip line if asked for, and the closing brace. The clipped form also gives out "clipUV",
    // which a fragment stage that reads it needs from here.
    core::string text = "uniform mat4 glstate_matrix_mvp;\n";
    if (clipped)
        text += "uniform mat4 glstate_matrix_modelview0;\nuniform mat4 nimbo_GUIClipTextureMatrix;\n"
                "out vec2 clipUV;\n";
    text += "in vec4 in_POSITION0;\n"
            "in vec3 in_NORMAL0;\n"
            "in vec4 in_COLOR0;\n"
            "in vec4 in_TEXCOORD0;\n"
            "in vec4 in_TEXCOORD1;\n"
            "in vec4 in_TEXCOORD2;\n"
            "in vec4 in_TEXCOORD3;\n"
            "out vec4 color;\n"
            "out vec2 uv;\n"
            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; color = in_COLOR0 + "
            "(vec4(in_NORMAL0, 0.0) + in_TEXCOORD1 + in_TEXCOORD2 + in_TEXCOORD3) * 0.0; uv = in_TEXCOORD0.xy;";
    // The position goes through the model-view matrix and then the clip matrix, so the clip
    // texture is looked up by where the vertex lies on the view and not by its own coordinates.
    if (clipped)
        text += " clipUV = (nimbo_GUIClipTextureMatrix * (glstate_matrix_modelview0 * in_POSITION0)).xy;";
    text += " }";
    return text;
}

// The common part of the GUI shaders: one texture, alpha blending, no depth or culling. Only name
// and program differ. The source map is fixed, so the GLSL has to take its vertex stage from
// GUIVertexGLSL.
BuiltShader BuildGUIShader(const char* name, const core::string& glsl)
{
    constexpr float kBlendSrcAlpha = 5.0f;
    constexpr float kBlendOneMinusSrcAlpha = 10.0f;
    SerializedShader parsedForm;
    parsedForm.m_Name = name;
    parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Texture", "white", 2));
    SerializedSubShader subShader;
    SerializedPass pass = MakeOverlayPass(0, 1);
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    blend.srcBlend = blend.srcBlendAlpha = SerializedShaderFloatValue(kBlendSrcAlpha);
    blend.destBlend = blend.destBlendAlpha = SerializedShaderFloatValue(kBlendOneMinusSrcAlpha);
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinShader(std::move(parsedForm), glsl, 0x7Fu);
}
} // namespace

// The two forms differ in how they read the main texture. Text uses its alpha as coverage and
// takes the colour from the vertex; the other form multiplies the whole texel by the colour.
// Either way the clip texture's alpha scales the result: 0 hides the pixel and 1 leaves it. The
// colour is not doubled, unlike in the GUI texture shader.
core::string GUITextureClipShaderGLSL(bool text)
{
    const core::string vertex = GUIVertexGLSL(true);
    // The first part ends inside main, after "clip" has been read, and each ending closes main
    // itself. A new ending has to do the same.
    const core::string fragment = core::string("uniform sampler2D _MainTex;\n"
                                               "uniform sampler2D _GUIClipTexture;\n"
                                               "in vec4 color;\n"
                                               "in vec2 uv;\n"
                                               "in vec2 clipUV;\n"
                                               "out vec4 fragColor;\n"
                                               "void main() { float clip = texture(_GUIClipTexture, clipUV).a; ") +
                                  (text ? "fragColor = vec4(color.rgb, color.a * texture(_MainTex, uv).a * clip); }"
                                        : "fragColor = texture(_MainTex, uv) * color; fragColor.a *= clip; }");
    // Both strings are locals and live past this call, which copies them into the result, so the
    // pointers from c_str() hold for as long as they are used.
    return VersionedGLSL(vertex.c_str(), fragment.c_str());
}

// The unclipped member of the group: the vertex stage has no "clipUV" and the fragment stage does
// not ask for it.
BuiltShader BuildGUITextureBlitShader()
{
    const core::string vertex = GUIVertexGLSL(false);
    return BuildGUIShader(kGUITextureBlitShaderName,
                          VersionedGLSL(vertex.c_str(), "uniform sampler2D _MainTex;\n"
                                                        "in vec4 color;\n"
                                                        "in vec2 uv;\n"
                                                        "out vec4 fragColor;\n"
                                                        "void main() { fragColor = texture(_MainTex, uv) * color; }"));
}

// Pictures: the texel's colour counts as well as its alpha.
BuiltShader BuildGUITextureClipShader()
{
    return BuildGUIShader(kGUITextureClipShaderName, GUITextureClipShaderGLSL(false));
}

// Text: false and true pick the fragment ending in GUITextureClipShaderGLSL, and the rest of the
// two shaders is alike apart from the name.
BuiltShader BuildGUITextureClipTextShader()
{
    return BuildGUIShader(kGUITextureClipTextShaderName, GUITextureClipShaderGLSL(true));
}

// The canvas's default shader: every channel of the canvas vertex is declared (the device places
// a program's inputs in channel order); the clip test is made in canvas space, the position the
// canvas wrote.
core::string UIDefaultShaderGLSL()
{
    // The clip rectangle holds its lower corner in xy and its upper corner in zw; the lower edge
    // is inside and the upper one outside. With (0, 0, 100, 50), x = 0 is drawn and x = 100 is
    // discarded. "_TextureSampleAdd" is added to the texel before the tint: with (1, 1, 1, 0), a
    // texel of (0, 0, 0, 0.5) becomes white at half alpha.
    return VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                         "in vec4 in_POSITION0;\n"
                         "in vec3 in_NORMAL0;\n"
                         "in vec4 in_COLOR0;\n"
                         "in vec4 in_TEXCOORD0;\n"
                         "in vec4 in_TEXCOORD1;\n"
                         "in vec4 in_TANGENT0;\n"
                         "out vec4 color;\n"
                         "out vec2 uv;\n"
                         "out vec2 canvasPosition;\n"
                         "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; color = in_COLOR0 + "
                         "(vec4(in_NORMAL0, 0.0) + in_TEXCOORD1 + in_TANGENT0) * 0.0; uv = in_TEXCOORD0.xy; "
                         "canvasPosition = in_POSITION0.xy; }",
                         "uniform sampler2D _MainTex;\n"
                         "uniform vec4 _TextureSampleAdd;\n"
                         "uniform float _UseClipRect;\n"
                         "uniform vec4 _ClipRect;\n"
                         "in vec4 color;\n"
                         "in vec2 uv;\n"
                         "in vec2 canvasPosition;\n"
                         "out vec4 fragColor;\n"
                         "void main() {\n"
                         "    if (_UseClipRect == 1.0 && (canvasPosition.x < _ClipRect.x || canvasPosition.y < _ClipRect.y ||\n"
                         "        canvasPosition.x >= _ClipRect.z || canvasPosition.y >= _ClipRect.w)) discard;\n"
                         "    fragColor = (texture(_MainTex, uv) + _TextureSampleAdd) * color;\n"
                         "}");
}

BuiltShader BuildUIDefaultShader()
{
    constexpr float kBlendSrcAlpha = 5.0f;
    constexpr float kBlendOneMinusSrcAlpha = 10.0f;
    SerializedShader parsedForm;
    parsedForm.m_Name = kUIDefaultShaderName;
    parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Sprite Texture", "white", 2));
    SerializedSubShader subShader;
    // These tags belong to the sub-shader, not to the pass. They are left out when the tag
    // registry does not exist yet, so it has to be set up before this runs.
    AddTag(subShader.m_Tags, "Queue", "Transparent");
    AddTag(subShader.m_Tags, "RenderType", "Transparent");
    SerializedPass pass = MakeOverlayPass(0, 1);
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    blend.srcBlend = blend.srcBlendAlpha = SerializedShaderFloatValue(kBlendSrcAlpha);
    blend.destBlend = blend.destBlendAlpha = SerializedShaderFloatValue(kBlendOneMinusSrcAlpha);
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    // 0x9F is bits 0 to 4 and bit 7: position, normal, colour, two sets of texture coordinates and
    // the tangent. Bits 5 and 6 are not set, so the tangent is the sixth input in channel order,
    // as in the GLSL.
    return PackBuiltinShader(std::move(parsedForm), UIDefaultShaderGLSL(), 0x9Fu);
}

// Takes the glyph's coverage from the texture's alpha and the colour from the vertex, with the
// usual alpha blending. Its vertex stage declares just the three channels it needs.
BuiltShader BuildFontShader()
{
    constexpr float kBlendSrcAlpha = 5.0f;
    constexpr float kBlendOneMinusSrcAlpha = 10.0f;
    SerializedShader parsedForm;
    parsedForm.m_Name = kFontShaderName;
    parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Font Texture", "white", 2));
    SerializedSubShader subShader;
    SerializedPass pass = MakeOverlayPass(0, 1);
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    blend.srcBlend = blend.srcBlendAlpha = SerializedShaderFloatValue(kBlendSrcAlpha);
    blend.destBlend = blend.destBlendAlpha = SerializedShaderFloatValue(kBlendOneMinusSrcAlpha);
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    const core::string glsl = VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                                            "in vec4 in_POSITION0;\n"
                                            "in vec4 in_COLOR0;\n"
                                            "in vec4 in_TEXCOORD0;\n"
                                            "out vec4 color;\n"
                                            "out vec2 uv;\n"
                                            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; "
                                            "color = in_COLOR0; uv = in_TEXCOORD0.xy; }",
                                            "uniform sampler2D _MainTex;\n"
                                            "in vec4 color;\n"
                                            "in vec2 uv;\n"
                                            "out vec4 fragColor;\n"
                                            "void main() { fragColor = vec4(color.rgb, color.a * texture(_MainTex, uv).a); }");
    // Bits 0, 2 and 3, together 13: position, colour and first texture coordinates, in the order
    // in which the vertex stage declares them.
    return PackBuiltinShader(std::move(parsedForm), glsl, (1u << 0) | (1u << 2) | (1u << 3));
}

namespace
{
// The vertex stage of the cube filters: the corner direction goes on to the fragment stage
// unnormalized, so its major axis stays 1 across the face.
constexpr const char* kCubeFaceVertexGLSL = "uniform mat4 glstate_matrix_mvp;\n"
                                            "in vec4 in_POSITION0;\n"
                                            "in vec4 in_TEXCOORD0;\n"
                                            "out vec3 dir;\n"
                                            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; "
                                            "dir = in_TEXCOORD0.xyz; }";

// The common part of the cube filters: a quad that covers one face, with the direction to sample
// in its texture coordinates. The fragment body has to declare "in vec3 dir" to match the vertex
// stage, and it gets the #version line and its stage guard here.
BuiltShader BuildCubeFilterShader(const char* name, std::vector<SerializedProperty> properties,
                                  const char* fragmentBody)
{
    SerializedShader parsedForm;
    parsedForm.m_Name = name;
    // The list comes by value and is moved in, so the property order is the one the caller wrote.
    parsedForm.m_PropInfo.m_Props = std::move(properties);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(MakeOverlayPass(0, 1));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinShader(std::move(parsedForm), VersionedGLSL(kCubeFaceVertexGLSL, fragmentBody),
                             (1u << 0) | (1u << 3));
}
} // namespace

// "_value" 0 gives the first cubemap, 1 the second, and the default 0.5 their average. textureLod
// with level 0 reads the largest mip whatever the size of the target.
BuiltShader BuildCubeBlendShader()
{
    return BuildCubeFilterShader(kCubeBlendShaderName,
                                 {MakeTextureProperty("_TexA", "Cubemap A", "grey", kTexDimCube),
                                  MakeTextureProperty("_TexB", "Cubemap B", "grey", kTexDimCube),
                                  MakeProperty("_value", "Blend", kSerializedPropertyRange, 0.5f, 0.0f, 1.0f)},
                                 "uniform samplerCube _TexA;\n"
                                 "uniform samplerCube _TexB;\n"
                                 "uniform float _value;\n"
                                 "in vec3 dir;\n"
                                 "out vec4 fragColor;\n"
                                 "void main() { fragColor = mix(textureLod(_TexA, dir, 0.0), "
                                 "textureLod(_TexB, dir, 0.0), _value); }");
}

// Copies one mip of a cubemap, one face a draw. The level is named outright because the automatic
// choice would follow the target's size and could read another mip.
BuiltShader BuildCubeCopyShader()
{
    return BuildCubeFilterShader(kCubeCopyShaderName,
                                 {MakeTextureProperty("_MainTex", "Cubemap", "grey", kTexDimCube),
                                  MakeProperty("_Level", "Level", kSerializedPropertyFloat, 0.0f)},
                                 "uniform samplerCube _MainTex;\n"
                                 "uniform float _Level;\n"
                                 "in vec3 dir;\n"
                                 "out vec4 fragColor;\n"
                                 "void main() { fragColor = textureLod(_MainTex, dir, _Level); }");
}

// A Gaussian over (2r + 1) squared taps, where r is "_Radius" cut to 0 to 8: the default 3 takes
// 49 taps with sigma 1.5, and 8 takes 289. The floor of 0.5 on sigma keeps radius 0 from dividing
// by zero; that case is a single tap of weight 1. "up" changes axis near the poles, where a cross
// product with the y axis would vanish. Dividing by the summed weights keeps the brightness.
BuiltShader BuildCubeBlurShader()
{
    // Taps run along two axes of the face plane. A face spans 2 in direction space, so a step of
    // "_Texel" there is one texel of the mip read.
    return BuildCubeFilterShader(
        kCubeBlurShaderName,
        {MakeTextureProperty("_MainTex", "Cubemap", "grey", kTexDimCube),
         MakeProperty("_Texel", "Texel", kSerializedPropertyFloat, 0.0f),
         MakeProperty("_Level", "Level", kSerializedPropertyFloat, 0.0f),
         MakeProperty("_Scale", "Scale", kSerializedPropertyFloat, 1.0f),
         MakeProperty("_Radius", "Radius", kSerializedPropertyFloat, 3.0f)},
        "uniform samplerCube _MainTex;\n"
        "uniform float _Texel;\n"
        "uniform float _Level;\n"
        "uniform float _Scale;\n"
        "uniform float _Radius;\n"
        "in vec3 dir;\n"
        "out vec4 fragColor;\n"
        "void main() {\n"
        "  vec3 n = normalize(dir);\n"
        "  vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);\n"
        "  vec3 t = normalize(cross(up, n));\n"
        "  vec3 b = cross(n, t);\n"
        "  int r = int(clamp(_Radius, 0.0, 8.0));\n"
        "  float sigma = max(float(r) * 0.5, 0.5);\n"
        "  float step = _Texel * _Scale;\n"
        "  vec4 sum = vec4(0.0);\n"
        "  float total = 0.0;\n"
        "  for (int i = -r; i <= r; ++i)\n"
        "    for (int j = -r; j <= r; ++j) {\n"
        "      float w = exp(-float(i * i + j * j) / (2.0 * sigma * sigma));\n"
        "      sum += w * textureLod(_MainTex, dir + (t * float(i) + b * float(j)) * step, _Level);\n"
        "      total += w;\n"
        "    }\n"
        "  fragColor = sum / total;\n"
        "}");
}

// Adds each variant twice over: as two entries in the blob and as one record in each of the pass's
// slots that points at them. entries may already hold the programs of earlier passes, since the
// indices are taken from its length. The same source map goes to each variant.
void AddGLVariants(SerializedPass& pass, std::vector<std::vector<uint8_t>>& entries,
                   const std::vector<GLVariant>& variants, uint32_t sourceMap)
{
    // Records keep their keywords as a set of the keyword map.
    RegisterBuiltinKeywords();
    // Taken after the registration, so that the built-in keywords are in the map before the
    // variants ask for theirs.
    ShaderKeywordMap* map = GetShaderKeywordMap();
    for (const GLVariant& variant : variants)
    {
        // The blob entries keep the keywords by name, the records below as a set from the map.
        // Both come from the same list, so they agree.
        const std::vector<core::string> names(variant.keywords.begin(), variant.keywords.end());
        // A variant may point at a body it shares with others; its own text is then just the head
        // and the two are joined in the entry. Without one, the variant's text is the whole
        // program.
        AddGLPassEntries(entries, variant.glsl,
                         variant.sharedBody != nullptr ? std::string_view(*variant.sharedBody) : std::string_view(),
                         names, sourceMap);
        for (int stage = 0; stage < 2; ++stage)
        {
            // The pair just added is at the end of the list. With 6 entries after the call, stage
            // 0 gets 6 - 2 + 0 = 4, the vertex entry, and stage 1 gets 5, the fragment entry.
            SerializedSubProgram record =
                MakeSubProgram(static_cast<uint32_t>(entries.size() - 2 + size_t(stage)), kGLSLProgramType);
            // Create gives the map's keyword for the name. A variant without keywords leaves the
            // set empty, and that is the default variant.
            for (const char* keyword : variant.keywords)
                record.m_KeywordSet.Enable(map->Create(keyword));
            AddSubProgram(pass, stage == 0 ? kShaderProgramSlotVertex : kShaderProgramSlotFragment,
                          std::move(record));
        }
    }
}

// Packs a shader with any number of programs. The entries have to be complete and in the order in
// which the passes counted them, since the blob's table is built from this vector.
BuiltShader PackBuiltinEntries(SerializedShader parsedForm, const std::vector<std::vector<uint8_t>>& entries)
{
    BuiltShader shader;
    shader.parsedForm = std::move(parsedForm);
    // Only compressed, so written into memory kept per thread: the library's blobs are tens of
    // MB, and fresh pages for each cost more than writing them.
    thread_local std::vector<uint8_t> blob;
    // The buffer is overwritten by the next call on the thread. That does no harm, because
    // PackBuiltinBlob below leaves a compressed copy in the container and keeps no pointer to it.
    WriteProgramBlob(entries, blob);
    shader.container = PackBuiltinBlob(blob);
    return shader;
}

namespace
{
// Passes where the new depth is nearer than or equal to the stored one.
constexpr float kCompareLessEqual = 4.0f;
// Here for the stencil test of the deferred final pass, where the masked value has to equal the
// masked reference.
constexpr float kCompareEqual = 3.0f;
constexpr float kCullBack = 2.0f;

// A state value that carries a property's name and a number to go with it. It lets one pass serve
// several settings, such as blend factors that differ between LDR and HDR targets.
SerializedShaderFloatValue PropertyValue(const char* name, float fallback)
{
    SerializedShaderFloatValue value(fallback);
    value.name.Init(name);
    return value;
}

// "#version 330", the defines, then both stages.
core::string DefinedGLSL(const std::vector<const char*>& defines, const char* vertexBody, const char* fragmentBody)
{
    // The version line has to come before anything else in GLSL, and the defines come before both
    // stages and the included files, so that all of them see the same symbols.
    core::string text("#version 330\n");
    // Each name becomes a #define without a value, which is enough for #ifdef and defined(). An
    // empty list adds no lines.
    for (const char* define : defines)
        text += core::string("#define ") + define + "\n";
    core::string expanded;
    core::string error;
    // A failed include does not stop the build. The message goes into the text as an #error, so
    // the program fails when GL compiles it and reports the reason there.
    if (!ExpandShaderIncludes(MakeGLSLProgram(vertexBody, fragmentBody), ShaderLibraryIncludes(), expanded, &error))
        return text + "#error " + error + "\n";
    return text + expanded;
}

// The ray to the pixel in camera space (+z forward): the volume's own position, or, for a quad,
// the camera-space corner its normal carries. The clip position gives the pixel's uv.
constexpr const char* kDeferredLightVertexGLSL =
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 glstate_matrix_modelview0;\n"
    "uniform float _LightAsQuad;\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "out vec4 clip;\n"
    "out vec3 ray;\n"
    "void main() {\n"
    "  clip = glstate_matrix_mvp * in_POSITION0;\n"
    "  gl_Position = clip;\n"
    "  vec3 volume = (glstate_matrix_modelview0 * in_POSITION0).xyz * vec3(1.0, 1.0, -1.0);\n"
    "  ray = mix(volume, in_NORMAL0, _LightAsQuad);\n"
    "}";

// The world position from the depth along the ray (the window depth made linear by
// "_ZBufferParams", the ray stretched to the far plane), then the light's diffuse term.
// The light's shadow comes from the shared lighting file: the screen-space collection of a
// directional light ("SHADOWS_SCREEN"), a spot light's map ("SHADOWS_DEPTH"), a point light's
// cube ("SHADOWS_CUBE").
constexpr const char* kDeferredLightFragmentGLSL =
    "#include \"NimboBuiltins.glsl\"\n"
    "#include \"NimboLighting.glsl\"\n"
    "uniform sampler2D _CameraDepthTexture;\n"
    "uniform sampler2D _CameraGBufferTexture0;\n"
    "uniform sampler2D _CameraGBufferTexture2;\n"
    "uniform vec4 _LightPos;\n"
    "uniform vec4 _LightDir;\n"
    "uniform vec4 _LightColor;\n"
    "uniform float _DstBlend;\n"
    "uniform sampler2D _CameraGBufferTexture1;\n"
    "in vec4 clip;\n"
    "in vec3 ray;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 uv = clip.xy / clip.w * 0.5 + 0.5;\n"
    "  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);\n"
    "  vec3 view = ray * (_ProjectionParams.z / ray.z) * depth;\n"
    "  vec3 world = (nimbo_CameraToWorld * vec4(view, 1.0)).xyz;\n"
    "  vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;\n"
    "  vec4 specular = texture(_CameraGBufferTexture1, uv);\n"
    "  vec3 n = normalize(texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0);\n"
    "#if defined(LIGHT_DIRECTIONAL)\n"
    "  vec3 l = -_LightDir.xyz;\n"
    "  float atten = 1.0;\n"
    "#ifdef LIGHT_COOKIE\n"
    "  atten = texture(_LightTexture0, (nimbo_WorldToLight * vec4(world, 1.0)).xy).a;\n"
    "#endif\n"
    "#else\n"
    "  vec3 toLight = _LightPos.xyz - world;\n"
    "  vec3 l = normalize(toLight);\n"
    "  float t = dot(toLight, toLight) * _LightPos.w;\n"
    "  float atten = texture(_LightTextureB0, vec2(t, t)).a;\n"
    "#ifdef LIGHT_SPOT\n"
    "  vec4 cookie = nimbo_WorldToLight * vec4(world, 1.0);\n"
    "  atten *= texture(_LightTexture0, cookie.xy / cookie.w).a * float(cookie.w < 0.0);\n"
    "#endif\n"
    "#endif\n"
    "  atten *= NimboShadow(world, gl_FragCoord.xy / _ScreenParams.xy, dFdx(world), dFdy(world));\n"
    "  vec3 v = normalize(_WorldSpaceCameraPos.xyz - world);\n"
    "  vec3 light = NimboStandardDirect(albedo, specular.rgb, specular.a, n, v, l) * _LightColor.rgb * atten;\n"
    "  light *= NimboFogCurve(view.z, nimbo_FogParams);\n"
    "  fragColor = _DstBlend == 0.0 ? vec4(exp2(-light), 1.0) : vec4(light, 1.0);\n"
    "}";

// The pre-pass light: as the deferred light, from the normals target and without albedo: the
// diffuse light in rgb and, in alpha, the light's luminance (Rec. 709 weights) x its Blinn-Phong
// highlight N.H raised to the normals target's alpha x 128 (lit side only).
constexpr const char* kPrePassLightFragmentGLSL =
    "#include \"NimboBuiltins.glsl\"\n"
    "#include \"NimboLighting.glsl\"\n"
    "uniform sampler2D _CameraDepthTexture;\n"
    "uniform sampler2D _CameraNormalsTexture;\n"
    "uniform vec4 _LightPos;\n"
    "uniform vec4 _LightDir;\n"
    "uniform vec4 _LightColor;\n"
    "in vec4 clip;\n"
    "in vec3 ray;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 uv = clip.xy / clip.w * 0.5 + 0.5;\n"
    "  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);\n"
    "  vec3 view = ray * (_ProjectionParams.z / ray.z) * depth;\n"
    "  vec3 world = (nimbo_CameraToWorld * vec4(view, 1.0)).xyz;\n"
    "  vec3 n = normalize(texture(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0);\n"
    "#if defined(LIGHT_DIRECTIONAL)\n"
    "  vec3 l = -_LightDir.xyz;\n"
    "  float atten = 1.0;\n"
    "#ifdef LIGHT_COOKIE\n"
    "  atten = texture(_LightTexture0, (nimbo_WorldToLight * vec4(world, 1.0)).xy).a;\n"
    "#endif\n"
    "#else\n"
    "  vec3 toLight = _LightPos.xyz - world;\n"
    "  vec3 l = normalize(toLight);\n"
    "  float t = dot(toLight, toLight) * _LightPos.w;\n"
    "  float atten = texture(_LightTextureB0, vec2(t, t)).a;\n"
    "#ifdef LIGHT_SPOT\n"
    "  vec4 cookie = nimbo_WorldToLight * vec4(world, 1.0);\n"
    "  atten *= texture(_LightTexture0, cookie.xy / cookie.w).a * float(cookie.w < 0.0);\n"
    "#endif\n"
    "#endif\n"
    "  atten *= NimboShadow(world, gl_FragCoord.xy / _ScreenParams.xy, dFdx(world), dFdy(world));\n"
    "  float nl = dot(n, l);\n"
    "  vec3 light = _LightColor.rgb * max(0.0, nl) * atten;\n"
    "  float power = texture(_CameraNormalsTexture, uv).a * 128.0;\n"
    "  vec3 h = normalize(l + normalize(_WorldSpaceCameraPos.xyz - world));\n"
    "  float highlight = nl > 0.0 ? exp2(log2(max(dot(n, h), 1e-6)) * power) : 0.0;\n"
    "  float specular = dot(_LightColor.rgb, vec3(0.2126, 0.7152, 0.0722)) * highlight * atten;\n"
    "#ifdef LIGHT_BUFFER_HDR\n"
    "  fragColor = vec4(light, specular);\n"
    "#else\n"
    "  fragColor = vec4(exp2(-light), exp2(-specular));\n"
    "#endif\n"
    "}";

// The light variants of the deferred and pre-pass light passes: one per light keyword ("POINT"
// also the default), each without and with the shadow keyword the loops set for the light's type
// (a spot light's map also with "SHADOWS_SOFT", filtered), and, fogged, with each fog keyword; the
// extra defines in all of them.
std::vector<GLVariant> DeferredLightVariants(const char* fragment, const std::vector<const char*>& extraDefines,
                                             bool fogged)
{
    // One row for each light keyword; the first, with a null keyword, is the variant used when
    // none is set. The table is static, so its vectors are built once.
    static const struct
    {
        const char* keyword;
        // The GLSL tests these names and not the light keyword itself: both directional rows
        // define "LIGHT_DIRECTIONAL", and the cookie row adds "LIGHT_COOKIE".
        std::vector<const char*> defines;
        // The shadow keyword that goes with this type of light, and also what tells below whether
        // a soft form exists.
        const char* shadows;
    } kLights[] = {{nullptr, {}, "SHADOWS_CUBE"},
                   {"POINT", {}, "SHADOWS_CUBE"},
                   {"POINT_COOKIE", {}, "SHADOWS_CUBE"},
                   {"SPOT", {"LIGHT_SPOT"}, "SHADOWS_DEPTH"},
                   {"DIRECTIONAL", {"LIGHT_DIRECTIONAL"}, "SHADOWS_SCREEN"},
                   {"DIRECTIONAL_COOKIE", {"LIGHT_DIRECTIONAL", "LIGHT_COOKIE"}, "SHADOWS_SCREEN"}};
    // The null in front stands for no fog, so each light has an unfogged variant too. Without
    // fogged, that is the only one.
    const std::vector<const char*> fogs =
        fogged ? std::vector<const char*>{nullptr, "FOG_LINEAR", "FOG_EXP", "FOG_EXP2"} : std::vector<const char*>{nullptr};
    // Five lights have two shadow forms and the spot light has three, which makes 13 variants;
    // with the four fog choices it is 52. At two entries each, that is 26 or 104 blob entries.
    std::vector<GLVariant> variants;
    for (const auto& light : kLights)
        for (const char* shadow : {static_cast<const char*>(nullptr), light.shadows, "SHADOWS_SOFT"})
            for (const char* fog : fogs)
            {
                // Soft lights filter a map; a collected or cube shadow has no soft form here.
                const bool soft = shadow != nullptr && std::strcmp(shadow, "SHADOWS_SOFT") == 0;
                // "SHADOWS_SOFT" is paired with each light by the loop, and this drops it for all
                // but the spot light, whose shadow is a depth map.
                if (soft && std::strcmp(light.shadows, "SHADOWS_DEPTH") != 0)
                    continue;
                std::vector<const char*> defines = light.defines;
                // The extra defines go into the text but not into the keywords: they belong to the
                // pass, and no keyword has to be set to reach them.
                defines.insert(defines.end(), extraDefines.begin(), extraDefines.end());
                std::vector<const char*> keywords;
                // The keyword picks the variant and is not defined in the text; the row's defines
                // speak for it there.
                if (light.keyword != nullptr)
                    keywords.push_back(light.keyword);
                // From here a name goes into both lists. A soft spot light in exponential fog adds
                // "SHADOWS_DEPTH", "SHADOWS_SOFT" and "FOG_EXP", so its keywords are those after
                // "SPOT" and its defines are those after "LIGHT_SPOT". Soft needs the plain shadow
                // keyword beside it, which is why light.shadows comes first.
                for (const char* keyword : {soft ? light.shadows : nullptr, shadow, fog})
                    if (keyword != nullptr)
                    {
                        defines.push_back(keyword);
                        keywords.push_back(keyword);
                    }
                // Each variant gets a full text with its includes expanded, as the defines stand
                // above the included code.
                variants.push_back({DefinedGLSL(defines, kDeferredLightVertexGLSL, fragment), keywords});
            }
    return variants;
}

// A full-target draw of the image filters' blit: position and first texture coordinates.
constexpr const char* kBlitVertexGLSL = "uniform mat4 glstate_matrix_mvp;\n"
                                        "in vec4 in_POSITION0;\n"
                                        "in vec4 in_TEXCOORD0;\n"
                                        "out vec2 uv;\n"
                                        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; "
                                        "uv = in_TEXCOORD0.xy; }";
// Position and first texture coordinates, 1 + 8 = 9: for full-target quads, and for the albedo
// test shaders.
constexpr uint32_t kBlitChannels = (1u << 0) | (1u << 3);
// Position and normal, 1 + 2 = 3. In the light passes the normal holds the corner ray when the
// light is drawn as a quad.
constexpr uint32_t kLitChannels = (1u << 0) | (1u << 1);
} // namespace

// Two passes: one adds up the lights, and the other turns an LDR light buffer back into plain
// light. Their programs lie in one list, with the final pass's pair after those of the light
// variants, so the order of the steps below matters.
BuiltShader BuildDeferredShadingShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kDeferredShadingShaderName;
    parsedForm.m_PropInfo.m_Props = {MakeTextureProperty("_LightTexture0", "Cookie", "white", 2),
                                     MakeTextureProperty("_LightTextureB0", "Attenuation", "white", 2),
                                     // Any dimension: a point light's shadow is a cube.
                                     MakeTextureProperty("_ShadowMapTexture", "Shadow map", "white", 1),
                                     MakeProperty("_SrcBlend", "Source blend", kSerializedPropertyFloat, 1.0f),
                                     MakeProperty("_DstBlend", "Destination blend", kSerializedPropertyFloat, 1.0f)};
    std::vector<std::vector<uint8_t>> entries;
    SerializedSubShader subShader;

    SerializedPass light;
    light.m_State.m_Name = "LIGHTING";
    SerializedShaderState& lightState = light.m_State;
    // Lights may be drawn as volumes, so this pass culls back faces and tests depth, unlike the
    // overlay passes. It does not write depth, as the scene's depth is still read for later
    // lights.
    lightState.culling = SerializedShaderFloatValue(kCullBack);
    lightState.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    lightState.zWrite = SerializedShaderFloatValue(0.0f);
    SerializedShaderRTBlendState& blend = lightState.rtBlend[0];
    // The blend factors come from the properties. The fragment stage reads "_DstBlend" as well and
    // writes exp2(-light) when it is 0, so state and output change together. The fallback of 1 and
    // 1 is plain addition, for HDR.
    blend.srcBlend = blend.srcBlendAlpha = PropertyValue("_SrcBlend", 1.0f);
    blend.destBlend = blend.destBlendAlpha = PropertyValue("_DstBlend", 1.0f);
    for (SerializedStencilOp* op : {&lightState.stencilOp, &lightState.stencilOpFront, &lightState.stencilOpBack})
        op->comp = SerializedShaderFloatValue(kCompareAlways);
    lightState.stencilReadMask = SerializedShaderFloatValue(255.0f);
    // Each light fades by the fog at the pixel (the G-buffer's ambient blends toward the fog colour).
    const std::vector<GLVariant> variants = DeferredLightVariants(kDeferredLightFragmentGLSL, {}, true);
    // Adds 52 variants, so entries holds 104 programs' worth of stages when the next pass takes
    // its indices.
    AddGLVariants(light, entries, variants, kLitChannels);
    subShader.m_Passes.push_back(std::move(light));

    // The indices are those the next two entries will get, here 104 and 105, so nothing may be
    // appended between this line and the loop that adds the pair.
    SerializedPass finalPass = MakeOverlayPass(uint32_t(entries.size()), uint32_t(entries.size() + 1));
    finalPass.m_State.m_Name = "FINAL";
    SerializedShaderState& finalState = finalPass.m_State;
    for (SerializedStencilOp* op : {&finalState.stencilOp, &finalState.stencilOpFront, &finalState.stencilOpBack})
        op->comp = SerializedShaderFloatValue(kCompareEqual);
    // Reference and read mask share a property, so the test asks whether that bit is set: with the
    // fallback 128, a stencil value of 0xC1 gives 128 after masking and passes, and 0x41 gives 0
    // and fails. Pixels without the bit are left as they are.
    finalState.stencilRef = PropertyValue("_StencilNonBackground", 128.0f);
    finalState.stencilReadMask = PropertyValue("_StencilNonBackground", 128.0f);
    // The final pass only tests the stencil; a write mask of 0 keeps it unchanged.
    finalState.stencilWriteMask = SerializedShaderFloatValue(0.0f);
    // LDR lights are multiplied together as exp2(-light), which adds their exponents: lights 1 and
    // 2 store 0.5 x 0.25 = 0.125, and -log2(0.125) gives back 3. That is the step this program
    // takes for the whole target.
    for (std::vector<uint8_t>& entry :
         MakeGLPassEntries(VersionedGLSL(kBlitVertexGLSL, "uniform sampler2D _LightBuffer;\n"
                                                          "in vec2 uv;\n"
                                                          "out vec4 fragColor;\n"
                                                          "void main() { fragColor = "
                                                          "vec4(-log2(texture(_LightBuffer, uv).rgb), 1.0); }"),
                           {}, kBlitChannels))
        entries.push_back(std::move(entry));
    subShader.m_Passes.push_back(std::move(finalPass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

// One pass for LDR and one for HDR, each with the same 13 light variants. They are separate passes
// and not keywords, because their blending differs and is fixed here instead of coming from
// properties.
BuiltShader BuildPrePassLightingShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kPrePassLightingShaderName;
    parsedForm.m_PropInfo.m_Props = {MakeTextureProperty("_LightTexture0", "Cookie", "white", 2),
                                     MakeTextureProperty("_LightTextureB0", "Attenuation", "white", 2),
                                     MakeTextureProperty("_ShadowMapTexture", "Shadow map", "white", 1)};
    // Shared by both passes: the LDR pass takes entries 0 to 25 and the HDR pass 26 to 51.
    std::vector<std::vector<uint8_t>> entries;
    SerializedSubShader subShader;
    for (bool hdr : {false, true})
    {
        SerializedPass light;
        light.m_State.m_Name = hdr ? "LIGHTING HDR" : "LIGHTING";
        SerializedShaderState& state = light.m_State;
        state.culling = SerializedShaderFloatValue(kCullBack);
        state.zTest = SerializedShaderFloatValue(kCompareLessEqual);
        state.zWrite = SerializedShaderFloatValue(0.0f);
        // Multiplied in (destination colour, zero) in LDR, added in HDR.
        SerializedShaderRTBlendState& blend = state.rtBlend[0];
        // Factor 2 is the destination colour. In LDR the new value times the stored one, plus
        // nothing, multiplies the exponentials; in HDR both factors are 1 and the light is added
        // as it is. This has to match what "LIGHT_BUFFER_HDR" makes the fragment stage write.
        blend.srcBlend = blend.srcBlendAlpha = SerializedShaderFloatValue(hdr ? 1.0f : 2.0f);
        blend.destBlend = blend.destBlendAlpha = SerializedShaderFloatValue(hdr ? 1.0f : 0.0f);
        for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            op->comp = SerializedShaderFloatValue(kCompareAlways);
        state.stencilReadMask = SerializedShaderFloatValue(255.0f);
        // Unfogged: the final pass fogs the whole colour.
        AddGLVariants(light, entries,
                      DeferredLightVariants(kPrePassLightFragmentGLSL,
                                            hdr ? std::vector<const char*>{"LIGHT_BUFFER_HDR"} : std::vector<const char*>{},
                                            false),
                      kLitChannels);
        subShader.m_Passes.push_back(std::move(light));
    }
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

// Makes the depth and normals texture from the G-buffer. A normal facing the viewer, (0, 0, 1),
// encodes to (0.5, 0.5). A depth of 0.5 becomes fract(0.5) and fract(127.5), both 0.5, and taking
// 0.5 / 255 from the first leaves 127 / 255, which an 8-bit channel holds exactly; first plus
// second / 255 gives 0.5 again. Depth at the far plane writes fixed values, as no surface is
// there.
BuiltShader BuildCombineDepthNormalsShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kCombineDepthNormalsShaderName;
    SerializedSubShader subShader;
    // The overlay pass suits a full-target draw: each pixel is written whatever the target's depth
    // holds.
    subShader.m_Passes.push_back(MakeOverlayPass(0, 1));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    // The view-space normal (z towards the viewer) stereographically into xy, the depth in two
    // 8-bit parts into zw.
    const core::string glsl = VersionedGLSL(
        kBlitVertexGLSL, "uniform sampler2D _CameraDepthTexture;\n"
                         "uniform sampler2D _CameraGBufferTexture2;\n"
                         "uniform vec4 _ZBufferParams;\n"
                         "uniform mat4 nimbo_WorldToCamera;\n"
                         "in vec2 uv;\n"
                         "out vec4 fragColor;\n"
                         "void main() {\n"
                         "  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);\n"
                         "  if (depth >= 0.99999) { fragColor = vec4(0.5, 0.5, 1.0, 1.0); return; }\n"
                         "  vec3 n = texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0;\n"
                         "  n = normalize(mat3(nimbo_WorldToCamera) * n);\n"
                         "  n.z = -n.z;\n"
                         "  vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
                         "  vec2 parts = fract(vec2(1.0, 255.0) * depth);\n"
                         "  parts.x -= parts.y / 255.0;\n"
                         "  fragColor = vec4(enc, parts);\n"
                         "}");
    // A single program without keywords, so its two entries are the whole list and match the
    // pass's 0 and 1.
    return PackBuiltinEntries(std::move(parsedForm), MakeGLPassEntries(glsl, {}, kBlitChannels));
}

namespace
{
// A pass depth tested (less or equal) and written, with both faces drawn and the stencil always
// passing.
SerializedPass DepthTestedTwoSidedPass()
{
    SerializedPass pass;
    SerializedShaderState& state = pass.m_State;
    // Culling 0 draws both faces, so an open or flat mesh shows from either side.
    state.culling = SerializedShaderFloatValue(0.0f);
    state.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    state.zWrite = SerializedShaderFloatValue(1.0f);
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp = SerializedShaderFloatValue(kCompareAlways);
    state.stencilReadMask = SerializedShaderFloatValue(255.0f);
    return pass;
}
} // namespace

// Writes the same encoding as the combining shader, but from the objects themselves. The depth is
// cut to 0.99999 because fract(1.0) is 0, which would make the farthest surface read as the
// nearest. The view depth times "_ProjectionParams.w" makes it a fraction.
BuiltShader BuildDepthNormalsShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kDepthNormalsShaderName;
    SerializedPass pass = DepthTestedTwoSidedPass();
    const core::string glsl = VersionedGLSL("uniform mat4 glstate_matrix_mvp;\n"
                                            "uniform mat4 nimbo_ObjectToWorld;\n"
                                            "uniform mat4 nimbo_WorldToCamera;\n"
                                            "uniform vec4 _ProjectionParams;\n"
                                            "in vec4 in_POSITION0;\n"
                                            "in vec3 in_NORMAL0;\n"
                                            "out vec3 n;\n"
                                            "out float depth;\n"
                                            "void main() {\n"
                                            "  gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
                                            "  n = mat3(nimbo_WorldToCamera) * (mat3(nimbo_ObjectToWorld) * in_NORMAL0);\n"
                                            "  vec4 view = nimbo_WorldToCamera * (nimbo_ObjectToWorld * in_POSITION0);\n"
                                            "  depth = abs(view.z) * _ProjectionParams.w;\n"
                                            "}",
                                            "in vec3 n;\n"
                                            "in float depth;\n"
                                            "out vec4 fragColor;\n"
                                            "void main() {\n"
                                            "  vec3 v = normalize(n);\n"
                                            "  v.z = -v.z;\n"
                                            "  vec2 enc = v.xy / (v.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
                                            "  vec2 parts = fract(vec2(1.0, 255.0) * min(depth, 0.99999));\n"
                                            "  parts.x -= parts.y / 255.0;\n"
                                            "  fragColor = vec4(enc, parts);\n"
                                            "}");
    std::vector<std::vector<uint8_t>> entries;
    // One variant with no keywords. Position and normal are the channels that the vertex stage
    // declares.
    AddGLVariants(pass, entries, {{glsl, {}}}, kLitChannels);
    SerializedSubShader subShader;
    AddTag(subShader.m_Tags, "RenderType", "Opaque");
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

// Sets the tag on every sub-shader of a shader that is already built. It changes the parsed form
// and leaves the compressed programs alone, so it can be called after packing. Like AddTag, it
// does nothing without the registry.
void AddSubShaderTag(BuiltShader& shader, const char* key, const char* value)
{
    for (SerializedSubShader& subShader : shader.parsedForm.m_SubShaders)
        AddTag(subShader.m_Tags, key, value);
}

namespace
{
// The world position of the pixel from the depth along the ray, as the light pass finds it; the
// probe's cubemap in the reflected view direction (box-projected when the probe asks), at the mip
// of the G-buffer's roughness and decoded, times the Standard environment weight of the G-buffer's
// specular colour and smoothness and its occlusion, as the forward base pass reflects it, and
// scaled by the fog factor as every light of this path is; alpha fades from 1 inside the probe's
// box to 0 at the blend distance outside it (the default reflection's box is unbounded: always 1).
constexpr const char* kDeferredReflectionsFragmentGLSL =
    "#include \"NimboBuiltins.glsl\"\n"
    "#include \"NimboLighting.glsl\"\n"
    "uniform sampler2D _CameraDepthTexture;\n"
    "uniform sampler2D _CameraGBufferTexture0;\n"
    "uniform sampler2D _CameraGBufferTexture1;\n"
    "uniform sampler2D _CameraGBufferTexture2;\n"
    "in vec4 clip;\n"
    "in vec3 ray;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 uv = clip.xy / clip.w * 0.5 + 0.5;\n"
    "  float depth = 1.0 / (_ZBufferParams.x * texture(_CameraDepthTexture, uv).r + _ZBufferParams.y);\n"
    "  vec3 view = ray * (_ProjectionParams.z / ray.z) * depth;\n"
    "  vec3 world = (nimbo_CameraToWorld * vec4(view, 1.0)).xyz;\n"
    "  vec3 n = normalize(texture(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0);\n"
    "  vec3 v = normalize(_WorldSpaceCameraPos.xyz - world);\n"
    "  vec4 specular = texture(_CameraGBufferTexture1, uv);\n"
    "  float occlusion = texture(_CameraGBufferTexture0, uv).a;\n"
    "  vec3 r = NimboBoxProjectedDirection(reflect(-v, n), world, nimbo_SpecCube0_ProbePosition,\n"
    "                                      nimbo_SpecCube0_BoxMin, nimbo_SpecCube0_BoxMax);\n"
    "  vec3 probe = NimboDecodeHDR(textureLod(nimbo_SpecCube0, r, (1.0 - specular.a) * 6.0), nimbo_SpecCube0_HDR);\n"
    "  vec3 reflection = probe * NimboStandardEnvironment(specular.rgb, specular.a, dot(n, v)) * occlusion;\n"
    "  reflection *= NimboFogCurve(view.z, nimbo_FogParams);\n"
    "  vec3 inside = min(world - nimbo_SpecCube0_BoxMin.xyz, nimbo_SpecCube0_BoxMax.xyz - world);\n"
    "  float edge = min(inside.x, min(inside.y, inside.z));\n"
    "  float weight = clamp(1.0 + edge / nimbo_SpecCube1_ProbePosition.w, 0.0, 1.0);\n"
    "  fragColor = vec4(reflection, weight);\n"
    "}";

// The reflection buffer into the light buffer: added in HDR, multiplied in as exp2(-reflection)
// where the LDR light buffer keeps exp2(-light) ("_DstBlend" 0 tells that case).
constexpr const char* kDeferredReflectionsComposeFragmentGLSL =
    "uniform sampler2D _CameraReflectionsTexture;\n"
    "uniform float _DstBlend;\n"
    "in vec4 clip;\n"
    "in vec3 ray;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 uv = clip.xy / clip.w * 0.5 + 0.5;\n"
    "  vec3 reflection = texture(_CameraReflectionsTexture, uv).rgb;\n"
    "  fragColor = _DstBlend == 0.0 ? vec4(exp2(-reflection), 1.0) : vec4(reflection, 1.0);\n"
    "}";
} // namespace

// Two passes from one loop: the first draws each probe's reflection into a buffer of its own, and
// the second puts that buffer into the light buffer. Probe blending works through the alpha that
// the first pass writes.
BuiltShader BuildDeferredReflectionsShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kDeferredReflectionsShaderName;
    parsedForm.m_PropInfo.m_Props = {MakeProperty("_SrcBlend", "Source blend", kSerializedPropertyFloat, 1.0f),
                                     MakeProperty("_DstBlend", "Destination blend", kSerializedPropertyFloat, 0.0f)};
    std::vector<std::vector<uint8_t>> entries;
    SerializedSubShader subShader;
    // Names and fragments run in parallel by pass index, and the tests on p below assume the same
    // order.
    const char* names[2] = {"REFLECTIONS", "COMPOSE"};
    // In the first fragment, a smoothness of 0.5 reads mip (1 - 0.5) x 6 = 3. The weight falls
    // with the distance outside the box: 0.5 outside with a blend distance of 2 gives 1 - 0.25 =
    // 0.75, and inside the box the clamp holds it at 1.
    const char* fragments[2] = {kDeferredReflectionsFragmentGLSL, kDeferredReflectionsComposeFragmentGLSL};
    for (int p = 0; p < 2; ++p)
    {
        SerializedPass pass;
        pass.m_State.m_Name = names[p];
        SerializedShaderState& state = pass.m_State;
        state.culling = SerializedShaderFloatValue(kCullBack);
        // Probe boxes are tested against the scene's depth, while the composition covers the
        // target whatever its depth.
        state.zTest = SerializedShaderFloatValue(p == 0 ? kCompareLessEqual : kCompareAlways);
        state.zWrite = SerializedShaderFloatValue(0.0f);
        SerializedShaderRTBlendState& blend = state.rtBlend[0];
        // The factors come from properties, with a fallback of 1 and 0 that overwrites the target.
        // The composing fragment also looks at "_DstBlend": at 0 it writes exp2(-reflection), to
        // be multiplied into an LDR light buffer.
        blend.srcBlend = blend.srcBlendAlpha = PropertyValue("_SrcBlend", 1.0f);
        blend.destBlend = blend.destBlendAlpha = PropertyValue("_DstBlend", 0.0f);
        // The reflections set the stencil on the device.
        for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            op->comp = SerializedShaderFloatValue(kCompareAlways);
        state.stencilReadMask = SerializedShaderFloatValue(255.0f);
        // The reflections fade in fog by the fog keyword's curve; the composition is one program.
        std::vector<GLVariant> variants;
        // The null comes first and gives the variant without fog, which both passes need.
        for (const char* fog : {static_cast<const char*>(nullptr), "FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
        {
            // The second pass leaves after its one unfogged variant, so the blob has 4 x 2 + 1 x 2
            // = 10 entries and the composition uses 8 and 9. The order of the list matters: with a
            // fog keyword in front, this would leave the pass without a program.
            if (p == 1 && fog != nullptr)
                break;
            std::vector<const char*> keywords;
            if (fog != nullptr)
                keywords.push_back(fog);
            // The fog names serve as defines and as keywords alike, so one list is passed for
            // both.
            variants.push_back({DefinedGLSL(keywords, kDeferredLightVertexGLSL, fragments[p]), keywords});
        }
        AddGLVariants(pass, entries, variants, kLitChannels);
        subShader.m_Passes.push_back(std::move(pass));
    }
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

namespace
{
// World normal and position from the object's; the material's albedo on.
constexpr const char* kDiffuseVertexGLSL =
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 nimbo_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "out vec3 n;\n"
    "out vec3 p;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; "
    "n = (nimbo_ObjectToWorld * vec4(in_NORMAL0, 0.0)).xyz; p = (nimbo_ObjectToWorld * in_POSITION0).xyz; }";
// The clip position on, for the pixel's place in a screen-sized buffer.
constexpr const char* kDiffuseScreenVertexGLSL = "uniform mat4 glstate_matrix_mvp;\n"
                                                 "in vec4 in_POSITION0;\n"
                                                 "in vec3 in_NORMAL0;\n"
                                                 "out vec4 clip;\n"
                                                 "void main() { clip = glstate_matrix_mvp * in_POSITION0; "
                                                 "gl_Position = clip; }";
} // namespace

// A plain diffuse material with a pass for each light mode: forward base and add, deferred, and
// the two of the pre-pass path. The passes add their programs to one list in turn, which makes 14
// entries: two for each single program and four for each of the two passes with an HDR variant.
BuiltShader BuildDiffuseTestShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kDiffuseTestShaderName;
    parsedForm.m_PropInfo.m_Props = {MakeProperty("_Color", "Albedo", kSerializedPropertyColor, 1, 1, 1, 1)};
    std::vector<std::vector<uint8_t>> entries;
    SerializedSubShader subShader;
    // The state the lit passes have in common: opaque, back faces culled, depth tested and
    // written. Each call returns a new pass, so a change to one does not reach the others.
    const auto litPass = [](const char* lightMode)
    {
        SerializedPass pass;
        SerializedShaderState& state = pass.m_State;
        state.culling = SerializedShaderFloatValue(kCullBack);
        state.zTest = SerializedShaderFloatValue(kCompareLessEqual);
        state.zWrite = SerializedShaderFloatValue(1.0f);
        for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            op->comp = SerializedShaderFloatValue(kCompareAlways);
        state.stencilReadMask = SerializedShaderFloatValue(255.0f);
        AddTag(state.m_Tags, "LightMode", lightMode);
        return pass;
    };

    // The first forward pass lays down ambient and main light and writes depth. The light's
    // position is used as a direction here, without subtracting the surface's own.
    SerializedPass base = litPass("ForwardBase");
    AddGLVariants(base, entries,
                  {{VersionedGLSL(kDiffuseVertexGLSL,
                                  "uniform vec4 _Color;\n"
                                  "uniform vec4 _LightColor0;\n"
                                  "uniform vec4 _WorldSpaceLightPos0;\n"
                                  "uniform vec4 nimbo_AmbientSky;\n"
                                  "in vec3 n;\n"
                                  "in vec3 p;\n"
                                  "out vec4 fragColor;\n"
                                  "void main() { vec3 direct = _LightColor0.rgb * "
                                  "max(0.0, dot(normalize(n), _WorldSpaceLightPos0.xyz)); "
                                  "fragColor = vec4(_Color.rgb * (nimbo_AmbientSky.rgb + direct), 1.0); }"),
                    {}}},
                  kLitChannels);
    subShader.m_Passes.push_back(std::move(base));

    SerializedPass add = litPass("ForwardAdd");
    // Further lights are added over the base pass: the destination factor 1 keeps what is there,
    // and depth is already written. The less-or-equal test lets the same surface through again at
    // equal depth.
    add.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    add.m_State.rtBlend[0].destBlend = add.m_State.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(1.0f);
    // The attenuation texture is looked up by squared distance in the light's space: at half the
    // range, the length 0.5 gives t = 0.25. This saves a square root, and the texture has to be
    // laid out to suit.
    AddGLVariants(add, entries,
                  {{VersionedGLSL(kDiffuseVertexGLSL,
                                  "uniform vec4 _Color;\n"
                                  "uniform vec4 _LightColor0;\n"
                                  "uniform vec4 _WorldSpaceLightPos0;\n"
                                  "uniform mat4 nimbo_WorldToLight;\n"
                                  "uniform sampler2D _LightTexture0;\n"
                                  "in vec3 n;\n"
                                  "in vec3 p;\n"
                                  "out vec4 fragColor;\n"
                                  "void main() { vec3 l = (nimbo_WorldToLight * vec4(p, 1.0)).xyz; float t = dot(l, l); "
                                  "float a = texture(_LightTexture0, vec2(t, t)).a; "
                                  "vec3 d = normalize(_WorldSpaceLightPos0.xyz - p); "
                                  "fragColor = vec4(_Color.rgb * _LightColor0.rgb * max(0.0, dot(normalize(n), d)) * a, "
                                  "1.0); }"),
                    {}}},
                  kLitChannels);
    subShader.m_Passes.push_back(std::move(add));

    // Fills four targets: albedo, specular, normal and light. The ambient light starts off the
    // light target, so it has to be in the form the light passes blend with: as it is for HDR, and
    // as exp2(-ambient) for LDR.
    SerializedPass deferred = litPass("Deferred");
    std::vector<GLVariant> gbuffer;
    // The text tests "LIGHT_BUFFER_HDR" while the variant is picked by the keyword "NIMBO_HDR_ON".
    // The two names are set side by side here and have to change together.
    for (bool hdr : {false, true})
        gbuffer.push_back(
            {DefinedGLSL(hdr ? std::vector<const char*>{"LIGHT_BUFFER_HDR"} : std::vector<const char*>{},
                         kDiffuseVertexGLSL,
                         "uniform vec4 _Color;\n"
                         "uniform vec4 nimbo_AmbientSky;\n"
                         "in vec3 n;\n"
                         "in vec3 p;\n"
                         "layout(location = 0) out vec4 albedo;\n"
                         "layout(location = 1) out vec4 specular;\n"
                         "layout(location = 2) out vec4 normal;\n"
                         "layout(location = 3) out vec4 emission;\n"
                         "void main() {\n"
                         "  albedo = vec4(_Color.rgb, 1.0);\n"
                         "  specular = vec4(0.0);\n"
                         "  normal = vec4(normalize(n) * 0.5 + 0.5, 1.0);\n"
                         "  vec3 ambient = _Color.rgb * nimbo_AmbientSky.rgb;\n"
                         "#ifdef LIGHT_BUFFER_HDR\n"
                         "  emission = vec4(ambient, 1.0);\n"
                         "#else\n"
                         "  emission = vec4(exp2(-ambient), 1.0);\n"
                         "#endif\n"
                         "}"),
             hdr ? std::vector<const char*>{"NIMBO_HDR_ON"} : std::vector<const char*>{}});
    AddGLVariants(deferred, entries, gbuffer, kLitChannels);
    subShader.m_Passes.push_back(std::move(deferred));

    // Writes the normals that the pre-pass lights read, moved from -1..1 to 0..1, so a component
    // of 0 is stored as 0.5. Alpha, which scales the highlight's power there, is 0; the final pass
    // below reads the light buffer's rgb and not its highlight.
    SerializedPass prePassBase = litPass("PrepassBase");
    AddGLVariants(prePassBase, entries,
                  {{VersionedGLSL(kDiffuseVertexGLSL, "in vec3 n;\n"
                                                      "in vec3 p;\n"
                                                      "out vec4 fragColor;\n"
                                                      "void main() { fragColor = vec4(normalize(n) * 0.5 + 0.5, 0.0); }"),
                    {}}},
                  kLitChannels);
    subShader.m_Passes.push_back(std::move(prePassBase));

    // Draws the objects a second time and reads the collected light at their place on the screen:
    // the clip position divided by w runs from -1 to 1, and x 0.5 + 0.5 makes it a texture
    // coordinate. In LDR, -log2 undoes the exponential of the light pass.
    SerializedPass prePassFinal = litPass("PrepassFinal");
    std::vector<GLVariant> finals;
    for (bool hdr : {false, true})
        finals.push_back(
            {DefinedGLSL(hdr ? std::vector<const char*>{"LIGHT_BUFFER_HDR"} : std::vector<const char*>{},
                         kDiffuseScreenVertexGLSL,
                         "uniform vec4 _Color;\n"
                         "uniform vec4 nimbo_AmbientSky;\n"
                         "uniform sampler2D _LightBuffer;\n"
                         "in vec4 clip;\n"
                         "out vec4 fragColor;\n"
                         "void main() {\n"
                         "  vec3 buffer = texture(_LightBuffer, clip.xy / clip.w * 0.5 + 0.5).rgb;\n"
                         "#ifdef LIGHT_BUFFER_HDR\n"
                         "  vec3 light = buffer;\n"
                         "#else\n"
                         "  vec3 light = -log2(buffer);\n"
                         "#endif\n"
                         "  fragColor = vec4(_Color.rgb * (nimbo_AmbientSky.rgb + light), 1.0);\n"
                         "}"),
             hdr ? std::vector<const char*>{"NIMBO_HDR_ON"} : std::vector<const char*>{}});
    // The LDR variant comes first and has no keywords, so it is the default.
    AddGLVariants(prePassFinal, entries, finals, kLitChannels);
    subShader.m_Passes.push_back(std::move(prePassFinal));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

namespace
{
// The camera's motion at a pixel: the world position from the depth along the quad's ray (its
// normals are the camera-space corners), then where this frame's and the previous frame's
// view-projections put it, as a difference in uv units.
constexpr const char* kCameraMotionVertexGLSL = "uniform mat4 glstate_matrix_mvp;\n"
                                                "in vec4 in_POSITION0;\n"
                                                "in vec3 in_NORMAL0;\n"
                                                "out vec4 clip;\n"
                                                "out vec3 ray;\n"
                                                "void main() { clip = glstate_matrix_mvp * in_POSITION0; "
                                                "gl_Position = clip; ray = in_NORMAL0; }";
constexpr const char* kCameraMotionFragmentGLSL =
    "uniform sampler2D _CameraDepthTexture;\n"
    "uniform vec4 _ZBufferParams;\n"
    "uniform vec4 _ProjectionParams;\n"
    "uniform mat4 nimbo_CameraToWorld;\n"
    "uniform mat4 _NonJitteredVP;\n"
    "uniform mat4 _PreviousVP;\n"
    "in vec4 clip;\n"
    "in vec3 ray;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 uv = clip.xy / clip.w * 0.5 + 0.5;\n"
    "  float raw = texture(_CameraDepthTexture, uv).r;\n"
    "  float depth = 1.0 / (_ZBufferParams.x * raw + _ZBufferParams.y);\n"
    "  vec3 view = ray * (_ProjectionParams.z / ray.z) * depth;\n"
    "  vec4 world = nimbo_CameraToWorld * vec4(view, 1.0);\n"
    "  vec4 now = _NonJitteredVP * world;\n"
    "  vec4 before = _PreviousVP * world;\n"
    "  fragColor = vec4((now.xy / now.w - before.xy / before.w) * 0.5, 0.0, 1.0);\n"
    "#ifdef OWN_DEPTH\n"
    "  gl_FragDepth = raw;\n"
    "#endif\n"
    "}";

// An object's motion: its vertex through this frame's and the previous frame's world and
// view-projection matrices, none when "_ForceNoMotion" is set; pulled towards the camera by
// "_MotionVectorDepthBias" so that it passes the depth test against its own depth.
constexpr const char* kObjectMotionVertexGLSL =
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 nimbo_ObjectToWorld;\n"
    "uniform mat4 _NonJitteredVP;\n"
    "uniform mat4 _PreviousVP;\n"
    "uniform mat4 _PreviousM;\n"
    "uniform float _MotionVectorDepthBias;\n"
    "in vec4 in_POSITION0;\n"
    "out vec4 now;\n"
    "out vec4 before;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * in_POSITION0;\n"
    "  gl_Position.z += _MotionVectorDepthBias * gl_Position.w;\n"
    "  now = _NonJitteredVP * (nimbo_ObjectToWorld * in_POSITION0);\n"
    "  before = _PreviousVP * (_PreviousM * in_POSITION0);\n"
    "}";
// The division by w is made for each pixel, because the quotient does not change evenly across a
// triangle while the clip positions do. The switch is compared with 0.5, as a float uniform stands
// in for a flag.
constexpr const char* kObjectMotionFragmentGLSL =
    "uniform float _ForceNoMotion;\n"
    "in vec4 now;\n"
    "in vec4 before;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec2 motion = (now.xy / now.w - before.xy / before.w) * 0.5;\n"
    "  fragColor = vec4(_ForceNoMotion > 0.5 ? vec2(0.0) : motion, 0.0, 1.0);\n"
    "}";
} // namespace

// Three passes: moving objects first, then the camera's motion over the whole target, without and
// with a depth of its own. The entries are added pass by pass: 0 and 1, then 2 and 3, then 4 and
// 5.
BuiltShader BuildMotionVectorsShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kMotionVectorsShaderName;
    std::vector<std::vector<uint8_t>> entries;
    SerializedSubShader subShader;

    // Fixed indices work here because this pass's pair is the first to go into the empty list;
    // another pass put in front would have to change them.
    SerializedPass object = MakeOverlayPass(0, 1);
    object.m_State.m_Name = "MOTIONVECTORS";
    // Objects lie in the scene, so the overlay state gets its depth test and culling back. Depth
    // writing stays off.
    object.m_State.zTest = SerializedShaderFloatValue(kCompareLessEqual);
    object.m_State.culling = SerializedShaderFloatValue(kCullBack);
    AddTag(object.m_State.m_Tags, "LightMode", "MotionVectors");
    // The program reads position alone, so the source map is left at its default. The entries are
    // moved out of the temporary vector, which lives until the loop ends.
    for (std::vector<uint8_t>& entry :
         MakeGLPassEntries(DefinedGLSL({}, kObjectMotionVertexGLSL, kObjectMotionFragmentGLSL)))
        entries.push_back(std::move(entry));
    subShader.m_Passes.push_back(std::move(object));

    for (bool ownDepth : {false, true})
    {
        // Takes the next two positions before the entries are added, as the final pass of the
        // deferred shader does.
        SerializedPass camera = MakeOverlayPass(uint32_t(entries.size()), uint32_t(entries.size() + 1));
        camera.m_State.m_Name = ownDepth ? "CAMERA OWN DEPTH" : "CAMERA";
        // Writing is switched on along with the "OWN_DEPTH" define: without it the value in
        // gl_FragDepth would be lost, and with it alone the quad's own depth would overwrite the
        // target.
        camera.m_State.zWrite = SerializedShaderFloatValue(ownDepth ? 1.0f : 0.0f);
        for (std::vector<uint8_t>& entry :
             MakeGLPassEntries(DefinedGLSL(ownDepth ? std::vector<const char*>{"OWN_DEPTH"} : std::vector<const char*>{},
                                           kCameraMotionVertexGLSL, kCameraMotionFragmentGLSL),
                               {}, kLitChannels))
            entries.push_back(std::move(entry));
        subShader.m_Passes.push_back(std::move(camera));
    }
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

namespace
{
// A test shader of one "ForwardBase" pass over the variants with the "Albedo" colour "_Color":
// both faces drawn, depth tested and written, the stencil always passing.
BuiltShader BuildAlbedoTestShader(const char* name, const std::vector<GLVariant>& variants)
{
    // Puts the test shaders together from their variants, so that each of them supplies a name and
    // its GLSL. The colour defaults to white, which shows the light unchanged.
    SerializedShader parsedForm;
    parsedForm.m_Name = name;
    parsedForm.m_PropInfo.m_Props = {MakeProperty("_Color", "Albedo", kSerializedPropertyColor, 1, 1, 1, 1)};
    std::vector<std::vector<uint8_t>> entries;
    SerializedPass pass = DepthTestedTwoSidedPass();
    AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    // The channels are fixed to position and first texture coordinates, so each vertex stage
    // passed in has to declare both, even one that has no use for the second.
    AddGLVariants(pass, entries, variants, kBlitChannels);
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}
} // namespace

// Shows the lightmap times the albedo, or the albedo alone when no lightmap is on, so a test can
// tell the two apart.
BuiltShader BuildLightmapTestShader()
{
    // The scale in xy and the offset in zw place the mesh in its part of the atlas: with (0.5,
    // 0.5, 0.25, 0), the coordinate (1, 1) goes to (0.75, 0.5).
    constexpr const char* vertex = "uniform mat4 glstate_matrix_mvp;\n"
                                   "uniform vec4 nimbo_LightmapST;\n"
                                   "in vec4 in_POSITION0;\n"
                                   "in vec4 in_TEXCOORD0;\n"
                                   "out vec2 lightmapUV;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; "
                                   "lightmapUV = in_TEXCOORD0.xy * nimbo_LightmapST.xy + nimbo_LightmapST.zw; }";
    // The stored colour is multiplied by the first decode factor alone, so the lightmap has to be
    // in a format for which that is the whole decoding. In the other branch a light of 1 leaves
    // the albedo.
    constexpr const char* fragment = "uniform vec4 _Color;\n"
                                     "uniform vec4 nimbo_Lightmap_HDR;\n"
                                     "uniform sampler2D nimbo_Lightmap;\n"
                                     "in vec2 lightmapUV;\n"
                                     "out vec4 fragColor;\n"
                                     "void main() {\n"
                                     "#ifdef LIGHTMAP_ON\n"
                                     "  vec3 light = nimbo_Lightmap_HDR.x * texture(nimbo_Lightmap, lightmapUV).rgb;\n"
                                     "#else\n"
                                     "  vec3 light = vec3(1.0);\n"
                                     "#endif\n"
                                     "  fragColor = vec4(_Color.rgb * light, 1.0);\n"
                                     "}";
    // "LIGHTMAP_ON" appears twice in the second variant: as the define that the text tests and as
    // the keyword that picks it.
    return BuildAlbedoTestShader(kLightmapTestShaderName,
                                 {{DefinedGLSL({}, vertex, fragment), {}},
                                  {DefinedGLSL({"LIGHTMAP_ON"}, vertex, fragment), {"LIGHTMAP_ON"}}});
}

// Shows just the constant term of the probe's light, kept in w of the three colour vectors. The
// normal plays no part, so the whole object has one colour and a test can compare it with a
// number.
BuiltShader BuildLightProbeTestShader()
{
    // "in_TEXCOORD0" is declared and not read: it stands for the second channel that
    // BuildAlbedoTestShader gives its entries.
    constexpr const char* vertex = "uniform mat4 glstate_matrix_mvp;\n"
                                   "in vec4 in_POSITION0;\n"
                                   "in vec4 in_TEXCOORD0;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }";
    constexpr const char* fragment = "uniform vec4 _Color;\n"
                                     "uniform vec4 nimbo_SHAr;\n"
                                     "uniform vec4 nimbo_SHAg;\n"
                                     "uniform vec4 nimbo_SHAb;\n"
                                     "out vec4 fragColor;\n"
                                     "void main() {\n"
                                     "  vec3 light = vec3(nimbo_SHAr.w, nimbo_SHAg.w, nimbo_SHAb.w);\n"
                                     "  fragColor = vec4(_Color.rgb * light, 1.0);\n"
                                     "}";
    return BuildAlbedoTestShader(kLightProbeTestShaderName, {{DefinedGLSL({}, vertex, fragment), {}}});
}

// Lights each pixel from a probe volume when "nimbo_ProbeVolumeParams.x" is 1, and otherwise from
// the object's single probe, as the light probe shader does. With y at 1, the position is first
// taken into the volume's own space. For a texture 16 texels wide with z = 1/16, the inset is
// 0.03125: a point at the far end, x = 1, becomes 0.25 and is cut to 0.21875 for red, and green
// reads at 0.46875.
BuiltShader BuildProxyVolumeTestShader()
{
    // The world position goes to the fragment stage because the lookup is made for each pixel, so
    // the light changes across one object.
    constexpr const char* vertex = "uniform mat4 glstate_matrix_mvp;\n"
                                   "uniform mat4 nimbo_ObjectToWorld;\n"
                                   "in vec4 in_POSITION0;\n"
                                   "in vec4 in_TEXCOORD0;\n"
                                   "out vec3 worldPosition;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; "
                                   "worldPosition = (nimbo_ObjectToWorld * in_POSITION0).xyz; }";
    // The red, green and blue blocks lie side by side in x, each a quarter of the texture; x is
    // kept half a texel inside its block so that filtering never reads the neighbouring one. The
    // OpenGL device has no texture format 6, so the volume's texels are in the format-20 layout,
    // the constant term first.
    constexpr const char* fragment =
        "uniform vec4 _Color;\n"
        "uniform vec4 nimbo_SHAr;\n"
        "uniform vec4 nimbo_SHAg;\n"
        "uniform vec4 nimbo_SHAb;\n"
        "uniform vec4 nimbo_ProbeVolumeParams;\n"
        "uniform vec4 nimbo_ProbeVolumeMin;\n"
        "uniform vec4 nimbo_ProbeVolumeSizeInv;\n"
        "uniform mat4 nimbo_ProbeVolumeWorldToObject;\n"
        "uniform sampler3D nimbo_ProbeVolumeSH;\n"
        "in vec3 worldPosition;\n"
        "out vec4 fragColor;\n"
        "void main() {\n"
        "  vec3 light = vec3(nimbo_SHAr.w, nimbo_SHAg.w, nimbo_SHAb.w);\n"
        "  if (nimbo_ProbeVolumeParams.x == 1.0) {\n"
        "    vec3 position = nimbo_ProbeVolumeParams.y == 1.0\n"
        "        ? (nimbo_ProbeVolumeWorldToObject * vec4(worldPosition, 1.0)).xyz : worldPosition;\n"
        "    vec3 uvw = (position - nimbo_ProbeVolumeMin.xyz) * nimbo_ProbeVolumeSizeInv.xyz;\n"
        "    float inset = 0.5 * nimbo_ProbeVolumeParams.z;\n"
        "    uvw.x = clamp(uvw.x * 0.25, inset, 0.25 - inset);\n"
        "    light = vec3(texture(nimbo_ProbeVolumeSH, uvw).x,\n"
        "                 texture(nimbo_ProbeVolumeSH, uvw + vec3(0.25, 0.0, 0.0)).x,\n"
        "                 texture(nimbo_ProbeVolumeSH, uvw + vec3(0.5, 0.0, 0.0)).x);\n"
        "  }\n"
        "  fragColor = vec4(_Color.rgb * light, 1.0);\n"
        "}";
    // One variant without keywords: the choice between volume and probe is a uniform tested in the
    // shader.
    return BuildAlbedoTestShader(kProxyVolumeTestShaderName, {{DefinedGLSL({}, vertex, fragment), {}}});
}
} // namespace ShaderBuilder
