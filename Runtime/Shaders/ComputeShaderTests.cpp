/*
 * Checks the stored form of a compute shader and then the runtime built from it. The format tests
 * write a record to bytes or assemble the bytes by hand, and read them through the plain, the
 * byte-swapping and the type-tree-checked reader. The runtime tests create a real shader under a
 * recording device, drive it through its public methods and compare binding tables, CPU copies and
 * recorded device calls. The property-name registry must exist before a name is made, and the
 * wanted device and its resolve callback must be in place before the shader awakes.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/ComputeShaderTestSupport.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// Runs during static initialisation, so the registrar is added before a test starts. The comma
// makes the value true whatever the call returns; the fixture's SetUp reads it.
const bool s_ComputeClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

// The bind point is a signed int, as in the stored record: 0xFFFF0002 turns negative here and gets
// its bits back in the unsigned runtime table.
ComputeShaderResource Resource(const char* name, int bindPoint, int counterBind = 0, int counterOffset = 0)
{
    ComputeShaderResource resource;
    resource.name = PropertyName(name);
    resource.bindPoint = bindPoint;
    resource.counter = {counterBind, counterOffset};
    return resource;
}

// An array size of 0 marks a single value, and rows and columns give its shape: rowCount 1 with
// colCount 3 is a vector of 12 bytes.
ComputeShaderParam Param(const char* name, int offset, int arraySize, int rowCount, int colCount)
{
    ComputeShaderParam param;
    param.name = PropertyName(name);
    param.offset = offset;
    param.arraySize = arraySize;
    param.rowCount = rowCount;
    param.colCount = colCount;
    return param;
}

// The size is not checked against the parameters, so a test can declare one that starts or ends
// past its buffer.
ComputeShaderCB Buffer(const char* name, int byteSize, std::vector<ComputeShaderParam> params = {})
{
    ComputeShaderCB cb;
    cb.name = PropertyName(name);
    cb.byteSize = byteSize;
    cb.params = std::move(params);
    return cb;
}

// The default code is one byte that the test device accepts; {0xFF} makes it hand back a null
// program, and {} stores no code at all. Resource lists start empty, so a kernel binds nothing
// until the test adds entries.
ComputeShaderKernel Kernel(const char* name, std::vector<uint8_t> code = {1})
{
    ComputeShaderKernel kernel;
    kernel.name = PropertyName(name);
    kernel.code.assign(code.data(), code.data() + code.size());
    kernel.threadGroupSize[0] = 64;
    kernel.threadGroupSize[1] = 1;
    kernel.threadGroupSize[2] = 1;
    return kernel;
}

// The resolved flag keeps its default, false, and both the kernel and the buffer list are empty.
ComputeShaderVariant Variant(int renderer, int level)
{
    ComputeShaderVariant variant;
    variant.targetRenderer = renderer;
    variant.targetLevel = level;
    return variant;
}

// Writes in the host's byte order, for streams meant for the plain reader. There is no range
// check: at + 4 must lie within bytes.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// ---- Stored form

// Names must bind, so the property-name registry has to exist.
class ComputeShaderFormat : public ::testing::Test
{
protected:
    void SetUp() override { InitShaderTestGlobals(); }
};

// "cs"; one variant (17, 12) with one kernel "k" of empty code, no buffers, resourcesResolved.
ComputeShaderRecordHost SmallRecord()
{
    ComputeShaderRecordHost host;
    host.name = "cs";
    ComputeShaderVariant variant = Variant(17, 12);
    variant.kernels.push_back(Kernel("k", {}));
    // The flag is the last field of the record, so reading it back as true also shows that the
    // fields before it took the expected number of bytes.
    variant.resourcesResolved = true;
    host.variants.push_back(std::move(variant));
    return host;
}

// Byte offsets in SmallRecord's stream.
constexpr size_t kCodeCountAt = 52;
// The name takes 8 bytes, the variant count 4, renderer and level 8, the kernel count 4 and the
// name "k" 8, which makes 32. Five empty resource lists of 4 bytes each lead to the code count at
// 52, and the group count follows at 56.
constexpr size_t kGroupCountAt = 56;
// The group count and its three values fill 56 to 71, and the count of constant buffers stands at
// 72.
constexpr size_t kResolvedAt = 76;

TEST_F(ComputeShaderFormat, EmptyCodeHasNoPaddingAndTheResolvedFlagIsAligned)
{
    ComputeShaderRecordHost host = SmallRecord();
    const std::vector<uint8_t> bytes = WriteRecord(host, "ComputeShader");
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(WordAt(bytes, 12), 17u);
    EXPECT_EQ(WordAt(bytes, kCodeCountAt), 0u);
    EXPECT_EQ(WordAt(bytes, kGroupCountAt), 3u); // straight after the count: no padding
    EXPECT_EQ(WordAt(bytes, kGroupCountAt + 4), 64u);
    EXPECT_EQ(bytes[kResolvedAt], 1);
    // One byte of flag and three of padding end the stream at 80.
    EXPECT_EQ(bytes[77] | bytes[78] | bytes[79], 0);

    ComputeShaderRecordHost read;
    // The reader's result is the number of bytes it consumed, so equality rules out both stopping
    // early and running past the end.
    EXPECT_EQ(ReadRecord<StreamReadTransfer>(bytes, read, "ComputeShader"), bytes.size());
    ASSERT_EQ(read.variants.size(), 1u);
    EXPECT_TRUE(read.variants[0].resourcesResolved);
    EXPECT_EQ(read.variants[0].kernels[0].name.index, PropertyName("k").index);
    EXPECT_TRUE(read.variants[0].kernels[0].code.empty());
}

// The count is stored in the file although the record has room for exactly three values, so the
// reader must consume as many as the file says and keep at most three.
TEST_F(ComputeShaderFormat, AStoredGroupSizeCountOtherThanThreeKeepsTheFollowingFieldsInPlace)
{
    ComputeShaderRecordHost host = SmallRecord();
    const std::vector<uint8_t> written = WriteRecord(host, "ComputeShader");
    struct Case
    {
        uint32_t count;
        std::vector<uint32_t> values;
        uint32_t expected[3];
    } cases[] = {
        {2, {8, 4}, {8, 4, 0}},         // the third keeps its default
        {5, {8, 4, 2, 9, 9}, {8, 4, 2}}, // the rest is skipped
    };
    for (const Case& c : cases)
    {
        // Rebuilds the stream from three pieces: all bytes before the count, the new count with
        // its values, and the unchanged tail. Two values give 56 + 12 + 8 = 76 bytes and five give
        // 56 + 24 + 8 = 88.
        std::vector<uint8_t> bytes(written.begin(), written.begin() + kGroupCountAt);
        bytes.resize(bytes.size() + 4 + 4 * c.values.size());
        PutWord(bytes, kGroupCountAt, c.count);
        for (size_t i = 0; i < c.values.size(); ++i)
            PutWord(bytes, kGroupCountAt + 4 + 4 * i, c.values[i]);
        // Skips the old count and its three values, 16 bytes, so the tail starts at the
        // constant-buffer count.
        bytes.insert(bytes.end(), written.begin() + kGroupCountAt + 16, written.end());

        ComputeShaderRecordHost read;
        ReadRecord<StreamReadTransfer>(bytes, read, "ComputeShader");
        ASSERT_EQ(read.variants.size(), 1u) << c.count;
        const uint32_t* sizes = read.variants[0].kernels[0].threadGroupSize;
        EXPECT_EQ(sizes[0], c.expected[0]) << c.count;
        EXPECT_EQ(sizes[1], c.expected[1]) << c.count;
        EXPECT_EQ(sizes[2], c.expected[2]) << c.count;
        // This flag comes after the changed array. It would not read as true if the reader had
        // taken too few or too many words.
        EXPECT_TRUE(read.variants[0].resourcesResolved) << c.count;
    }
}

// Big-endian words, as the byte-swapping reader expects them.
struct BigEndianBytes
{
    std::vector<uint8_t> bytes;
    // Takes the highest byte first by shifting, so 0x00020001 becomes 00 02 00 01 on any host.
    void Word(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(v >> shift));
    }
    // A length word, the characters without their terminator, then zeros up to a multiple of 4.
    // The padding is measured on the whole stream, which works because whatever precedes a text is
    // already aligned: "tex" gets one zero, "main" none.
    void Text(const char* text)
    {
        const size_t n = std::strlen(text);
        Word(uint32_t(n));
        bytes.insert(bytes.end(), text, text + n);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

// The stream is spelled out field by field, so the test pins the stored order as well as the
// swapping. A word left unswapped would show at once: 12 would read as 0x0C000000.
TEST_F(ComputeShaderFormat, TheSwappedReaderSwapsEveryWord)
{
    BigEndianBytes b;
    b.Text("cs");
    b.Word(1);  // variants
    b.Word(17); // renderer
    b.Word(12); // level
    b.Word(1);  // kernels
    b.Text("main");
    b.Word(0); // cbs
    b.Word(1); // textures
    b.Text("tex");
    b.Text("gen");
    // Nonzero in both halves; swapping only within each half or only the halves would give another
    // number.
    b.Word(0x00020001); // bind point
    b.Word(3);          // counter
    b.Word(8);
    b.Word(1); // samplers
    b.Word(3);
    b.Word(5);
    b.Word(0); // in
    b.Word(0); // out
    b.Word(3); // code
    // Three code bytes and one of padding. Code is a run of single bytes, so it must come through
    // in this order, without swapping.
    for (uint8_t c : {1, 2, 3, 0})
        b.bytes.push_back(c);
    b.Word(3);
    b.Word(64);
    b.Word(2);
    b.Word(1);
    b.Word(1); // constant buffers
    b.Text("CB");
    b.Word(32);
    b.Word(1);
    b.Text("scale");
    // Type 3, offset 16, a zero, row count 1 and column count 4, in stored order.
    for (uint32_t v : {3u, 16u, 0u, 1u, 4u})
        b.Word(v);
    // The resolved flag is a single byte followed by three of padding, so it must not be written
    // as a word: swapped order would put the 1 last.
    for (uint8_t c : {1, 0, 0, 0})
        b.bytes.push_back(c);

    ComputeShaderRecordHost read;
    EXPECT_EQ(ReadRecord<SwappedStreamReadTransfer>(b.bytes, read, "ComputeShader"), b.bytes.size());
    ASSERT_EQ(read.variants.size(), 1u);
    const ComputeShaderVariant& v = read.variants[0];
    EXPECT_EQ(v.targetRenderer, 17);
    EXPECT_EQ(v.targetLevel, 12);
    ASSERT_EQ(v.kernels.size(), 1u);
    const ComputeShaderKernel& k = v.kernels[0];
    ASSERT_EQ(k.textures.size(), 1u);
    EXPECT_EQ(k.textures[0].bindPoint, 0x00020001);
    EXPECT_EQ(k.textures[0].generatedName.index, PropertyName("gen").index);
    EXPECT_EQ(k.textures[0].counter.bindpoint, 3);
    EXPECT_EQ(k.textures[0].counter.offset, 8);
    ASSERT_EQ(k.builtinSamplers.size(), 1u);
    EXPECT_EQ(k.builtinSamplers[0].sampler, 3);
    EXPECT_EQ(k.builtinSamplers[0].bindPoint, 5);
    EXPECT_EQ(k.code.size(), 3u);
    EXPECT_EQ(k.threadGroupSize[0], 64u);
    EXPECT_EQ(k.threadGroupSize[1], 2u);
    ASSERT_EQ(v.constantBuffers.size(), 1u);
    EXPECT_EQ(v.constantBuffers[0].byteSize, 32);
    ASSERT_EQ(v.constantBuffers[0].params.size(), 1u);
    const ComputeShaderParam& p = v.constantBuffers[0].params[0];
    EXPECT_EQ(p.name.index, PropertyName("scale").index);
    EXPECT_EQ(p.type, 3);
    EXPECT_EQ(p.offset, 16);
    EXPECT_EQ(p.rowCount, 1);
    EXPECT_EQ(p.colCount, 4);
    EXPECT_TRUE(v.resourcesResolved);
}

// Searches depth first and returns the first node of that name, or an empty iterator, which tests
// as false. The starting node itself is not compared. Names such as "data" occur under several
// vectors, so callers first find the vector and then search below it. The comparison is
// case-sensitive, which keeps "bindpoint" apart from "bindPoint".
TypeTreeIterator FindNode(TypeTreeIterator node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
    {
        if (std::strcmp(child.Name(), name) == 0)
            return child;
        if (TypeTreeIterator found = FindNode(child, name))
            return found;
    }
    return {};
}

TEST_F(ComputeShaderFormat, TheTypeTreeCarriesTheStoredNames)
{
    ComputeShaderRecordHost host;
    TypeTree tree;
    // The host is empty, so the nodes for kernels, resources and parameters have to come from the
    // types and not from stored elements.
    BuildRecordTypeTree(host, tree, "ComputeShader");
    const struct
    {
        const char* field;
        const char* type;
    } expected[] = {
        {"variants", "vector"},       {"targetRenderer", "int"},       {"resourcesResolved", "bool"},
        {"kernels", "vector"},        {"builtinSamplers", "vector"},   {"counter", "ComputeBufferCounter"},
        {"bindpoint", "int"},         {"threadGroupSize", "staticvector"}, {"constantBuffers", "vector"},
        {"params", "vector"},         {"generatedName", "FastPropertyName"},
    };
    for (const auto& e : expected)
    {
        TypeTreeIterator node = FindNode(tree.Root(), e.field);
        ASSERT_TRUE(node) << e.field;
        EXPECT_STREQ(node.Type(), e.type) << e.field;
    }
    // The element type stands in the "data" node below each vector, hence the nested search.
    EXPECT_STREQ(FindNode(FindNode(tree.Root(), "builtinSamplers"), "data").Type(), "ComputeShaderBuiltinSampler");
    EXPECT_STREQ(FindNode(FindNode(tree.Root(), "threadGroupSize"), "data").Type(), "unsigned int");
    EXPECT_STREQ(FindNode(FindNode(tree.Root(), "code"), "data").Type(), "UInt8");
    EXPECT_STREQ(FindNode(FindNode(tree.Root(), "params"), "data").Type(), "ComputeShaderParam");
}

// An older layout: kernels with only a name and code, resources with only a name.
struct OldResource
{
    FastPropertyName name;
    // The least a resource can take is the length word of an empty name.
    static constexpr size_t kMinStoredBytes = 4;
    // The old types answer with the type names of the current record, so the two trees differ only
    // in the fields they hold.
    static constexpr const char* GetTypeString() { return "ComputeShaderResource"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
    }
};
// Stores a name and the texture list. Code, group sizes and the other resource lists are absent,
// so the reader must leave them at their defaults.
struct OldKernel
{
    FastPropertyName name;
    std::vector<OldResource> textures;
    // Two words at least: the length of the name and the count of textures.
    static constexpr size_t kMinStoredBytes = 8;
    static constexpr const char* GetTypeString() { return "ComputeShaderKernel"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        SerializedShaderDetail::TransferPropertyName(transfer, name, "name");
        TransferStdVector<OldResource::kMinStoredBytes>(transfer, textures, "textures", "vector");
    }
};
struct OldVariant
{
    std::vector<OldKernel> kernels;
    static constexpr size_t kMinStoredBytes = 4;
    static constexpr const char* GetTypeString() { return "ComputeShaderVariant"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferStdVector<OldKernel::kMinStoredBytes>(transfer, kernels, "kernels", "vector");
    }
};
// Has no name field either, so the variants are the first thing in this stream, unlike in the
// current record.
struct OldHost
{
    std::vector<OldVariant> variants;
    template <typename T>
    void Transfer(T& transfer)
    {
        TransferStdVector<OldVariant::kMinStoredBytes>(transfer, variants, "variants", "vector");
    }
};

// Writes with the old types and reads with the current ones. The reader gets the old tree to match
// fields by name, since the bytes alone would not show which ones are missing.
TEST_F(ComputeShaderFormat, ATypeTreeCheckedReadLeavesTheDefaultsOfMissingFields)
{
    OldHost old;
    old.variants.resize(1);
    old.variants[0].kernels.resize(1);
    old.variants[0].kernels[0].name = PropertyName("main");
    old.variants[0].kernels[0].textures.resize(1);
    old.variants[0].kernels[0].textures[0].name = PropertyName("tex");
    const std::vector<uint8_t> bytes = WriteRecord(old, "ComputeShader");
    TypeTree stored;
    BuildRecordTypeTree(old, stored, "ComputeShader");

    ComputeShaderRecordHost read;
    LogCapture log;
    SafeReadRecord(stored, bytes, read, "ComputeShader");
    ASSERT_EQ(read.variants.size(), 1u);
    const ComputeShaderVariant& v = read.variants[0];
    EXPECT_EQ(v.targetRenderer, 0);
    EXPECT_FALSE(v.resourcesResolved);
    ASSERT_EQ(v.kernels.size(), 1u);
    const ComputeShaderKernel& k = v.kernels[0];
    EXPECT_EQ(k.name.index, PropertyName("main").index);
    // The OR is zero only when all three sizes are.
    EXPECT_EQ(k.threadGroupSize[0] | k.threadGroupSize[1] | k.threadGroupSize[2], 0u);
    EXPECT_TRUE(k.code.empty());
    ASSERT_EQ(k.textures.size(), 1u);
    EXPECT_EQ(k.textures[0].name.index, PropertyName("tex").index);
    // -1 is the index of a name that was never set; 0 could not be told from a real entry in the
    // same way.
    EXPECT_EQ(k.textures[0].generatedName.index, -1);
    EXPECT_EQ(k.textures[0].bindPoint, 0);
}

// ---- Runtime

class ComputeShaderTest : public ::testing::Test
{
protected:
    // The globals come first, because every name a test makes needs the registry. The OpenGL
    // device at level 12 is the default; tests that need another call Use or MakeWithBuffers.
    void SetUp() override
    {
        ASSERT_TRUE(s_ComputeClassesAdded);
        InitShaderTestGlobals();
        Use(kGfxRendererOpenGLCore, 12);
    }
    // Shaders are cleaned up while a device is still current, since releasing programs and buffers
    // makes device calls. The scope then goes before the device it refers to.
    void TearDown() override
    {
        for (ComputeShader* shader : m_Shaders)
        {
            shader->CleanupOnMainThread();
            DeleteObjectImmediate(shader);
        }
        m_Scope.reset();
        m_Device.reset();
    }
    // Replaces the device, and with it the recorded calls and any onResolve callback. Call it
    // before setting a callback and before making the shader that should use it. The old scope is
    // dropped before its device, and the new device becomes current only once it is complete.
    void Use(GfxDeviceRenderer renderer, int glLevel, bool compute = true)
    {
        m_Scope.reset();
        m_Device.reset();
        GraphicsCaps caps;
        caps.supportsComputeShaders = compute;
        caps.gles.glLevel = glLevel;
        m_Device = std::make_unique<ComputeTestDevice>(renderer, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    // Creates the shader through its registered type, as loading does, and keeps it for TearDown
    // to delete. Name and variants are set before the awake, because the awake builds the runtime
    // from them and its errors quote the name. With awake false no runtime is built and no variant
    // has been chosen yet.
    ComputeShader* Make(std::vector<ComputeShaderVariant> variants, bool awake = true)
    {
        auto* shader = static_cast<ComputeShader*>(
            Object::Produce(TypeOf<ComputeShader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        shader->SetName("TestCompute");
        shader->GetVariants() = std::move(variants);
        if (awake)
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shaders.push_back(shader);
        return shader;
    }
    // A Direct3D-style variant: the device resolves nothing and the buffer list stays.
    ComputeShader* MakeWithBuffers(std::vector<ComputeShaderCB> buffers, std::vector<ComputeShaderKernel> kernels)
    {
        // Switches the device itself, so calls recorded earlier in the test are gone.
        Use(kGfxRendererD3D11, 0);
        // 2 is the stored renderer number that matches the Direct3D 11 device; the level does not
        // count there.
        ComputeShaderVariant variant = Variant(2, 0);
        variant.constantBuffers = std::move(buffers);
        variant.kernels = std::move(kernels);
        return Make({variant});
    }
    // The offset is counted from the start of the block that holds all buffers, not from one
    // buffer: behind a first buffer of 96 bytes, byte 96 is the first float of the second. memcpy
    // reads it without asking for float alignment.
    float FloatAt(ComputeShader* shader, size_t byte)
    {
        float value;
        std::memcpy(&value, shader->GetConstantBufferData() + byte, 4);
        return value;
    }

    std::unique_ptr<ComputeTestDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    std::vector<ComputeShader*> m_Shaders;
};

// On OpenGL devices the choice is the highest level that does not exceed the device's, among
// variants of the same renderer. At level 11 with 10, 11 and 12 on offer, 10 fits, 11 fits better
// and 12 is too high, so index 1 wins. On Direct3D the first variant of the renderer is taken.
TEST_F(ComputeShaderTest, TheVariantFitsTheRendererAndItsGLLevel)
{
    const struct
    {
        GfxDeviceRenderer renderer;
        int level;
        std::vector<std::pair<int, int>> variants;
        int expected; // -1: an empty variant is appended
    } cases[] = {
        {kGfxRendererOpenGLCore, 11, {{17, 10}, {17, 12}}, 0},
        {kGfxRendererOpenGLCore, 11, {{17, 10}, {17, 11}, {17, 12}}, 1},
        {kGfxRendererOpenGLCore, 11, {{17, 8}, {17, 10}, {17, 9}, {17, 10}}, 1}, // ties keep the earlier
        {kGfxRendererOpenGLCore, 11, {{17, 12}}, -1},
        {kGfxRendererOpenGLES3x, 3, {{11, 5}}, -1}, // another family
        {kGfxRendererOpenGLES3x, 3, {{11, 2}, {17, 3}}, 0},
        {kGfxRendererD3D11, 0, {{17, 12}, {2, 7}, {2, 3}}, 1}, // level ignored
    };
    for (const auto& c : cases)
    {
        Use(c.renderer, c.level);
        std::vector<ComputeShaderVariant> variants;
        for (auto [renderer, level] : c.variants)
            variants.push_back(Variant(renderer, level));
        // Not awoken, so the call below is the first to choose, and an appended variant can only
        // come from it.
        ComputeShader* shader = Make(variants, false);
        ComputeShaderVariant& chosen = shader->GetCompatibleVariant();
        // The result refers to an element of the shader's own vector, so pointer subtraction gives
        // its index. The data pointer is fetched after the choice, because appending may move the
        // elements.
        const int index = static_cast<int>(&chosen - shader->GetVariants().data());
        if (c.expected >= 0)
            EXPECT_EQ(index, c.expected) << c.renderer << "/" << c.level;
        else
        {
            EXPECT_EQ(shader->GetVariants().size(), c.variants.size() + 1);
            EXPECT_EQ(index, static_cast<int>(c.variants.size()));
            EXPECT_EQ(chosen.targetRenderer, c.renderer);
            EXPECT_EQ(chosen.targetLevel, c.level);
            EXPECT_TRUE(chosen.kernels.empty());
            shader->GetCompatibleVariant();
            EXPECT_EQ(shader->GetVariants().size(), c.variants.size() + 1) << "found again, not appended twice";
        }
    }
}

// The only variant needs level 12 and the device has 11, so the empty variant is used: its kernel
// list does not contain "main", although the asset does.
TEST_F(ComputeShaderTest, FindKernelWithoutAUsableVariantLogsAndAnswersMinusOne)
{
    Use(kGfxRendererOpenGLCore, 11);
    ComputeShaderVariant variant = Variant(17, 12);
    variant.kernels.push_back(Kernel("main"));
    ComputeShader* shader = Make({variant});
    // Opened after the awake, so the message can only come from FindKernel.
    LogCapture log;
    EXPECT_EQ(shader->FindKernel(PropertyName("main")), -1);
    EXPECT_TRUE(log.Contains("Kernel 'main' not found"));
    EXPECT_FALSE(shader->HasKernel(PropertyName("main")));
    EXPECT_EQ(shader->GetKernelCount(), 0u);
}

// The buffers are laid end to end in declared order: sizes 16, 64, 32 and 16 give offsets 0, 16,
// 80 and 112, and a block of 128 bytes. The kernel lists its buffers in another order, to show
// that the tables follow the variant.
TEST_F(ComputeShaderTest, TheRuntimeLaysOutConstantBuffersAndBindingTables)
{
    ComputeShaderKernel kernel = Kernel("main");
    kernel.cbs = {Resource("B", 3), Resource("A", 1)};
    kernel.textures = {Resource("tex", 0xFFFF0002)};
    kernel.builtinSamplers = {{3, 5}};
    kernel.inBuffers = {Resource("input", 4, 6, 8)};
    kernel.outBuffers = {Resource("output", 7)};
    ComputeShader* shader = MakeWithBuffers({Buffer("A", 16), Buffer("B", 64), Buffer("C", 32), Buffer("A", 16)},
                                            {kernel});
    EXPECT_EQ(shader->GetConstantBufferBytes(), 128u);
    const uint32_t* offsets = shader->GetConstantBufferOffsets();
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 16u);
    EXPECT_EQ(offsets[2], 80u);
    for (uint32_t i = 0; i < shader->GetConstantBufferBytes(); ++i)
        ASSERT_EQ(shader->GetConstantBufferData()[i], 0) << i;
    ASSERT_EQ(m_Device->createdSizes.size(), 1u);
    // The second "A" still gets a device buffer of its own, although no kernel ends up binding it.
    EXPECT_EQ(m_Device->createdSizes[0], (std::vector<uint32_t>{16, 64, 32, 16}));

    const ComputeKernelRuntime* runtime = shader->GetKernelRuntime(0);
    ASSERT_NE(runtime, nullptr);
    EXPECT_TRUE(runtime->program.IsValid());
    // The table is indexed by the variant's buffer and holds the kernel's bind point: "A" is
    // buffer 0 and sits at bind point 1.
    EXPECT_EQ(runtime->cbBindPoints[0], 1); // the first buffer of the name
    EXPECT_EQ(runtime->cbBindPoints[1], 3);
    // -1 marks a buffer that this kernel does not use. Zero would not do, since it is a valid bind
    // point.
    EXPECT_EQ(runtime->cbBindPoints[2], -1);
    EXPECT_EQ(runtime->cbBindPoints[3], -1);
    EXPECT_EQ(runtime->textureBindPoints[0], 0xFFFF0002u);
    // The dimension before any texture has been set.
    EXPECT_EQ(runtime->textureDimensions[0], kTexDim2D);
    // The sampler goes into the upper 16 bits and the bind point into the lower: 3 and 5 make
    // 0x00030005.
    EXPECT_EQ(runtime->samplerCodes[0], (3u << 16) | 5u);
    EXPECT_EQ(runtime->inBindPoints[0], 4u);
    // Two words per entry: the counter's bind point 6, then its offset 8.
    EXPECT_EQ(runtime->inCounters[0], 6u);
    EXPECT_EQ(runtime->inCounters[1], 8u);
    EXPECT_EQ(runtime->outBindPoints[0], 7u);
}

TEST_F(ComputeShaderTest, OpenGLFamilyDevicesRebuildTheBufferListThemselves)
{
    for (GfxDeviceRenderer renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
    {
        Use(renderer, renderer == kGfxRendererOpenGLCore ? 12 : 3);
        std::vector<size_t> seen;
        // Records how long the buffer list is when the device receives it, then adds a buffer and
        // the kernel's reference to it. Both are needed, because the runtime finds the bind point
        // by matching the two names.
        m_Device->onResolve = [&](ComputeShaderKernel& kernel, std::vector<ComputeShaderCB>& buffers,
                                  std::vector<ComputeShaderParam>&)
        {
            seen.push_back(buffers.size());
            buffers.push_back(Buffer("Reflected", 48));
            kernel.cbs.push_back(Resource("Reflected", 2));
        };
        ComputeShaderVariant variant = Variant(renderer, renderer == kGfxRendererOpenGLCore ? 12 : 3);
        variant.constantBuffers = {Buffer("Stored", 16)};
        variant.kernels = {Kernel("main")};
        ComputeShader* shader = Make({variant});
        // The stored buffer was dropped before the resolve, so the callback saw an empty list. Had
        // it been kept, the length would be 1 and the block 16 + 48 = 64 bytes.
        EXPECT_EQ(seen, std::vector<size_t>{0}) << renderer;
        EXPECT_EQ(shader->GetConstantBufferBytes(), 48u);
        EXPECT_EQ(shader->GetKernelRuntime(0)->cbBindPoints[0], 2);
    }
}

// Sets a value and a texture, awakes again, and expects the tables and the block to look as they
// do after a first awake.
TEST_F(ComputeShaderTest, ASecondAwakeRebuildsAndForgetsBindingsAndValues)
{
    ComputeShaderKernel kernel = Kernel("main");
    kernel.cbs = {Resource("CB", 0)};
    kernel.textures = {Resource("tex", 1)};
    ComputeShader* shader = MakeWithBuffers({Buffer("CB", 16, {Param("v", 0, 0, 1, 4)})}, {kernel});
    const float one = 1.0f;
    shader->SetValueParam(PropertyName("v"), 4, &one);
    shader->SetTexture(0, PropertyName("tex"), TextureID(9), kTexDimCube);
    EXPECT_EQ(shader->GetKernelRuntime(0)->textureIds[0].m_ID, 9u);

    // Leaves only the calls of the second awake to be counted below.
    m_Device->ClearCalls();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The old program and the old set of buffers are each released once before the new ones take
    // their place.
    EXPECT_EQ(m_Device->CountOf("DestroyComputeProgram"), 1u);
    EXPECT_EQ(m_Device->CountOf("DestroyComputeConstantBuffers"), 1u);
    // The runtime is fetched again for each check, since the rebuild replaces the kernel records
    // and a pointer kept from before would not be valid.
    EXPECT_EQ(shader->GetKernelRuntime(0)->textureIds[0].m_ID, 0u);
    EXPECT_EQ(shader->GetKernelRuntime(0)->textureDimensions[0], kTexDim2D);
    EXPECT_EQ(FloatAt(shader, 0), 0.0f);
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
}

TEST_F(ComputeShaderTest, ParameterValuesLandInTheirBufferWithinTheirCapacity)
{
    // A fills bytes 0 to 95 of the block and B starts at 96, so a copy that overran A would show
    // up in B's first float. "late" crosses A's end, "outside" starts exactly on it, and "shared"
    // is declared in both.
    ComputeShader* shader = MakeWithBuffers(
        {Buffer("A", 96,
                {Param("floats", 0, 4, 1, 1), Param("vec3", 64, 0, 1, 3), Param("late", 88, 0, 1, 4),
                 Param("outside", 96, 0, 1, 4), Param("shared", 80, 0, 1, 1)}),
         Buffer("B", 16, {Param("shared", 0, 0, 1, 1)})},
        {Kernel("main")});
    const float values[4] = {1, 2, 3, 4};
    // 32 bytes, more than any single vector here can take, so the copy has to be limited by the
    // parameter or the buffer and not by the caller's size.
    const float filler[8] = {9, 9, 9, 9, 9, 9, 9, 9};

    // Tightly packed floats fill the first register only.
    EXPECT_TRUE(shader->SetValueParam(PropertyName("floats"), 16, values));
    // Byte 12 holds the fourth float and byte 16 starts the second array element's register, which
    // stays zero because 16 bytes were passed.
    EXPECT_EQ(FloatAt(shader, 12), 4.0f);
    EXPECT_EQ(FloatAt(shader, 16), 0.0f);
    // colCount 3: 12 of the vector's 16 bytes.
    EXPECT_TRUE(shader->SetValueParam(PropertyName("vec3"), 32, filler));
    // The vector starts at 64, so 72 is its third and last float, and 76 is the unused rest of the
    // register.
    EXPECT_EQ(FloatAt(shader, 72), 9.0f);
    EXPECT_EQ(FloatAt(shader, 76), 0.0f);
    // A stored offset or size reaching past the buffer copies only up to its end...
    EXPECT_TRUE(shader->SetValueParam(PropertyName("late"), 16, filler));
    // 88 + 16 = 104 passes the end at 96, so 8 of the 16 bytes are copied and 92 is the last float
    // written.
    EXPECT_EQ(FloatAt(shader, 92), 9.0f);
    EXPECT_EQ(FloatAt(shader, 96), 0.0f) << "the next buffer is untouched";
    // ...and one beyond it copies nothing.
    EXPECT_TRUE(shader->SetValueParam(PropertyName("outside"), 16, values));
    // The start equals the buffer's size, which leaves room for 0 bytes; the call still answers
    // true.
    EXPECT_EQ(FloatAt(shader, 96), 0.0f);
    // A name declared twice reaches the first buffer only.
    const float seven = 7;
    EXPECT_TRUE(shader->SetValueParam(PropertyName("shared"), 4, &seven));
    EXPECT_EQ(FloatAt(shader, 80), 7.0f);
    EXPECT_EQ(FloatAt(shader, 96), 0.0f);
    // Bit 0 stands for A. B's bit stays clear, since none of the calls above wrote to it.
    EXPECT_EQ(shader->GetDirtyMask(), 1u);
    EXPECT_EQ(m_Device->CountOf("SetComputeUniform"), 0u);
}

// Plain uniforms have no CPU copy: the value goes to the device within SetValueParam, without
// waiting for a dispatch.
TEST_F(ComputeShaderTest, ANameInNoBufferGoesToEveryMatchingPlainUniform)
{
    Use(kGfxRendererOpenGLCore, 12);
    // Called once for each kernel, so both kernels get their own "scale" and "other". It has to be
    // set before Make, because the awake does the resolving.
    m_Device->onResolve = [](ComputeShaderKernel&, std::vector<ComputeShaderCB>&,
                             std::vector<ComputeShaderParam>& uniforms)
    {
        uniforms.push_back(Param("scale", 0, 0, 1, 1));
        uniforms.push_back(Param("other", 0, 0, 1, 1));
    };
    ComputeShaderVariant variant = Variant(17, 12);
    variant.kernels = {Kernel("a"), Kernel("b")};
    ComputeShader* shader = Make({variant});
    const float three = 3;
    EXPECT_TRUE(shader->SetValueParam(PropertyName("scale"), 4, &three));
    // One call for each of the two kernels, and none for "other".
    ASSERT_EQ(m_Device->uniformSets.size(), 2u);
    EXPECT_EQ(m_Device->uniformSets[0].first, PropertyName("scale").index);
    EXPECT_EQ(m_Device->uniformSets[1].second, 4u);
    // An unknown name sends nothing and is still answered with true.
    EXPECT_TRUE(shader->SetValueParam(PropertyName("nowhere"), 4, &three));
    EXPECT_EQ(m_Device->uniformSets.size(), 2u);
}

// A dirty bit belongs to the shader and not to a kernel. Dispatching a kernel that does not bind
// the buffer must leave the bit set, or the new value would never reach the kernel that does.
TEST_F(ComputeShaderTest, ADirtyBufferIsUploadedByTheNextKernelThatBindsIt)
{
    ComputeShaderKernel binds = Kernel("binds");
    binds.cbs = {Resource("CB", 0)};
    ComputeShader* shader =
        MakeWithBuffers({Buffer("CB", 16, {Param("v", 0, 0, 1, 1)})}, {Kernel("ignores"), binds});
    const float two = 2;
    shader->SetValueParam(PropertyName("v"), 4, &two);

    ASSERT_TRUE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_EQ(shader->GetDirtyMask(), 1u);
    ASSERT_TRUE(shader->Dispatch(1, 1, 1, 1));
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
    // The update call is made for both dispatches; the binding of -1 in the first tells the device
    // that the kernel has no place for the buffer.
    ASSERT_EQ(m_Device->cbUpdates.size(), 2u);
    EXPECT_EQ(m_Device->cbUpdates[0].bindings[0], -1);
    EXPECT_EQ(m_Device->cbUpdates[1].bindings[0], 0);
    // The mask is passed as it was before clearing, so bit 0 is still set in the call that sends
    // the value.
    EXPECT_EQ(m_Device->cbUpdates[1].dirtyMask, 1u);
    EXPECT_EQ(m_Device->cbUpdates[1].totalBytes, 16u);
    float sent;
    std::memcpy(&sent, m_Device->cbUpdates[1].data.data(), 4);
    EXPECT_EQ(sent, 2.0f);
}

// An output slot can hold a buffer or a texture for random writes. Bit 31 of its bind point says
// which, so the setter used last decides.
TEST_F(ComputeShaderTest, TexturesAndBuffersShareAnOutputSlotByItsTopBit)
{
    ComputeShaderKernel kernel = Kernel("main");
    kernel.textures = {Resource("tex", 1), Resource("tex", 2)};
    kernel.outBuffers = {Resource("result", 3)};
    ComputeShader* shader = MakeWithBuffers({}, {kernel});

    // Two entries share the name, at bind points 1 and 2, and a single call has to fill both.
    EXPECT_TRUE(shader->SetTexture(0, PropertyName("tex"), TextureID(5), kTexDim3D));
    const ComputeKernelRuntime* runtime = shader->GetKernelRuntime(0);
    EXPECT_EQ(runtime->textureIds[0].m_ID, 5u);
    EXPECT_EQ(runtime->textureIds[1].m_ID, 5u); // every match
    EXPECT_EQ(runtime->textureDimensions[1], kTexDim3D);

    // "result" is declared only as an output buffer. Setting a texture there adds the top bit to
    // bind point 3, giving 0x80000003.
    EXPECT_TRUE(shader->SetTexture(0, PropertyName("result"), TextureID(6), kTexDim2D));
    EXPECT_EQ(runtime->outBindPoints[0], 0x80000003u);
    EXPECT_EQ(runtime->outTextureIds[0].m_ID, 6u);
    // Setting a buffer must clear the bit again, or the device would go on treating the slot as a
    // texture.
    EXPECT_TRUE(shader->SetBuffer(0, PropertyName("result"), ComputeBufferID(4)));
    EXPECT_EQ(runtime->outBindPoints[0], 3u);
    EXPECT_EQ(runtime->outBuffers[0].m_ID, 4u);

    LogCapture log;
    // The shader has one kernel, so index 1 is out of range. SetTexture only answers false, while
    // SetBuffer also logs.
    EXPECT_FALSE(shader->SetTexture(1, PropertyName("tex"), TextureID(5), kTexDim2D));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(shader->SetBuffer(1, PropertyName("result"), ComputeBufferID(4)));
    EXPECT_TRUE(log.Contains("Kernel index (1) out of range"));
}

TEST_F(ComputeShaderTest, DispatchBindsTheTablesAndRunsTheProgram)
{
    ComputeShaderKernel kernel = Kernel("main");
    kernel.textures = {Resource("tex", 1)};
    kernel.builtinSamplers = {{1, 2}};
    kernel.inBuffers = {Resource("in", 4)};
    // "tex" is both a texture and an output, so one SetTexture call fills the texture entry and
    // turns output 1 into a texture slot.
    kernel.outBuffers = {Resource("out", 5), Resource("tex", 6)};
    // The kernel does not bind this buffer and nothing was written to it, yet the dispatch below
    // still makes the update call.
    ComputeShader* shader = MakeWithBuffers({Buffer("CB", 16)}, {kernel});
    shader->SetBuffer(0, PropertyName("in"), ComputeBufferID(11));
    shader->SetTexture(0, PropertyName("tex"), TextureID(3), kTexDim2D);
    m_Device->ClearCalls();

    ASSERT_TRUE(shader->Dispatch(0, 4, 2, 1));
    std::vector<std::string> names;
    for (const auto& call : m_Device->Calls())
        names.push_back(call.name);
    // The list is compared whole, so an added, missing or reordered device call fails the test.
    // Constants and resources have to be in place before the program runs.
    EXPECT_EQ(names, (std::vector<std::string>{"ReservedNoOp203", "UpdateComputeConstantBuffers",
                                               "UpdateComputeResources", "DispatchCompute"}));
    EXPECT_EQ(m_Device->CallsOf("DispatchCompute")[0].arguments, "?, 4, 2, 1");
    const ComputeResources& r = m_Device->lastResources;
    EXPECT_EQ(r.textureCount, 1);
    EXPECT_EQ(r.samplerCount, 1);
    EXPECT_EQ(r.inputCount, 1);
    EXPECT_EQ(r.outputCount, 2);
    EXPECT_EQ(r.inputBuffers[0].m_ID, 11u);
    // Sampler 1 at bind point 2, packed as 0x00010002.
    EXPECT_EQ(r.samplers[0], (1u << 16) | 2u);
    EXPECT_EQ(m_Device->outputBindPoints[0], 5u);
    EXPECT_EQ(m_Device->outputBindPoints[1], 0x80000006u);

    m_Device->ClearCalls();
    ASSERT_TRUE(shader->DispatchIndirect(0, ComputeBufferID(12), 8));
    // The arguments buffer 12 and the offset 8 take the place of the three group counts.
    EXPECT_EQ(m_Device->CallsOf("DispatchComputeIndirect")[0].arguments, "?, 12, 8");
}

// A refused dispatch must not clear the mask; otherwise the value would be lost for the next
// dispatch that succeeds.
TEST_F(ComputeShaderTest, DispatchRefusalsAreLoggedAndLeaveTheDirtyMask)
{
    ComputeShaderKernel kernel = Kernel("main");
    kernel.cbs = {Resource("CB", 0)};
    ComputeShader* shader =
        MakeWithBuffers({Buffer("CB", 16, {Param("v", 0, 0, 1, 1)})}, {kernel, Kernel("broken", {0xFF})});
    const float one = 1;
    shader->SetValueParam(PropertyName("v"), 4, &one);
    LogCapture log;
    // "broken" has code starting with 0xFF, for which the test device returns a null program, so
    // the kernel exists but cannot run.
    EXPECT_FALSE(shader->Dispatch(1, 1, 1, 1));
    EXPECT_TRUE(log.Contains("Kernel at index (1) is invalid"));
    EXPECT_FALSE(shader->Dispatch(2, 1, 1, 1));
    EXPECT_TRUE(log.Contains("Kernel index (2) out of range"));
    // Changed after the awake, so kernel 0 has a program and the capability alone causes the
    // refusal.
    GetGraphicsCaps().supportsComputeShaders = false;
    EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
    EXPECT_TRUE(log.Contains("Platform does not support compute shaders"));
    EXPECT_EQ(m_Device->CountOf("DispatchCompute"), 0u);
    EXPECT_EQ(shader->GetDirtyMask(), 1u);
}

// Two limits with different reach: too many records in a kernel cost only that kernel its program,
// while too many constant buffers in the variant cost every kernel its program.
TEST_F(ComputeShaderTest, TablesThatWouldOverflowAreRefusedWithTheShaderNamed)
{
    ComputeShaderKernel crowded = Kernel("crowded");
    // Seventeen records, one more than the table of 16 holds.
    for (int i = 0; i < 17; ++i)
        crowded.inBuffers.push_back(Resource("in", i));
    {
        // Opened before the shader is made, because the error is logged during its awake.
        LogCapture log;
        ComputeShader* shader = MakeWithBuffers({}, {crowded, Kernel("fine")});
        EXPECT_TRUE(log.Contains("'TestCompute': kernel 'crowded'"));
        EXPECT_FALSE(shader->GetKernelRuntime(0)->program.IsValid());
        EXPECT_TRUE(shader->GetKernelRuntime(1)->program.IsValid());
        EXPECT_FALSE(shader->Dispatch(0, 1, 1, 1));
        EXPECT_TRUE(log.Contains("Kernel at index (0) is invalid"));
    }
    {
        // Also when the device's resolve is what pushes the variant past the table.
        Use(kGfxRendererOpenGLCore, 12);
        // Each kernel's resolve adds 9 buffers to the same list. Either kernel alone would fit
        // into 16, but together they make 18, so the count can only be judged after the last
        // resolve.
        m_Device->onResolve = [](ComputeShaderKernel&, std::vector<ComputeShaderCB>& buffers,
                                 std::vector<ComputeShaderParam>&)
        {
            for (int i = 0; i < 9; ++i)
                buffers.push_back(Buffer("cb", 16));
        };
        ComputeShaderVariant variant = Variant(17, 12);
        variant.kernels = {Kernel("a"), Kernel("b")};
        LogCapture log;
        ComputeShader* shader = Make({variant});
        EXPECT_TRUE(log.Contains("'TestCompute' declares 18 constant buffers"));
        EXPECT_FALSE(shader->GetKernelRuntime(0)->program.IsValid());
        EXPECT_FALSE(shader->GetKernelRuntime(1)->program.IsValid());
        EXPECT_EQ(shader->GetConstantBufferCount(), 0u);
        const float one = 1;
        // The runtime holds no buffers here, so there is nothing to write to; the call must cope
        // with that and still answer true.
        EXPECT_TRUE(shader->SetValueParam(PropertyName("cb"), 4, &one));
    }
}

TEST_F(ComputeShaderTest, ThreadGroupSizesComeFromTheKernel)
{
    ComputeShader* shader = MakeWithBuffers({}, {Kernel("main")});
    // Starting values that differ from the expected sizes, so the checks show that all three were
    // written.
    uint32_t x = 9, y = 9, z = 9;
    EXPECT_TRUE(shader->GetKernelThreadGroupSizes(0, x, y, z));
    EXPECT_EQ(x, 64u);
    EXPECT_EQ(y, 1u);
    EXPECT_EQ(z, 1u);
    // One kernel exists, so index 1 is refused.
    EXPECT_FALSE(shader->GetKernelThreadGroupSizes(1, x, y, z));
}
} // namespace
