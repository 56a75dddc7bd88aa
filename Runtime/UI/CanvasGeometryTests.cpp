// The canvas's draw records, their depth sort and batches, the vertex writers and the job chain,
// on records and meshes the tests build, with the landed job system's real workers and the
// geometry device whose buffers are plain memory.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// A flat record over the rectangle, drawn with the material and texture given.
CanvasRenderRecord Rect(float x0, float y0, float x1, float y1, int32_t material, int32_t texture = 1)
{
    // Every field not set below keeps its default: a null mesh, so batching has no reference to
    // drop, and white with alpha 1 and no clip.
    CanvasRenderRecord r;
    r.materialID = material;
    r.textureID = texture;
    // The minimum corner and the negated maximum, then the maximum and the negated minimum. For
    // 25, 25, 75, 75 this gives A = (25, 25, -75, -75) and B = (75, 75, -25, -25), so two
    // rectangles overlap when each component of one's A is less than the same component of the
    // other's B.
    r.overlapA = Vector4f(x0, y0, -x1, -y1);
    r.overlapB = Vector4f(x1, y1, -x0, -y0);
    r.rootBounds = MinMaxAABB(Vector3f(x0, y0, 0.0f), Vector3f(x1, y1, 0.0f));
    // Set by hand because these records skip BuildCanvasRenderRecord, which would otherwise decide
    // what is visible.
    r.flat = 1;
    r.visible = 1;
    // One quad. The totals expected further down count on these numbers: two merged records make 8
    // vertices and 12 indices.
    r.subMesh.vertexCount = 4;
    r.subMesh.indexCount = 6;
    return r;
}

CanvasRenderRecord Rotated(CanvasRenderRecord r)
{
    // Clearing the flat flag and giving the bounds a thickness of 1 in z describes an element
    // turned out of the canvas plane; its x and y rectangle stays as it was.
    r.flat = 0;
    r.rootBounds.m_Min.z = -0.5f;
    r.rootBounds.m_Max.z = 0.5f;
    return r;
}

CanvasRenderRecord Nested(CanvasRenderRecord r)
{
    // The rest of the record stays, rectangle included, so a nested canvas still has a place in
    // the depth order.
    r.nested = 1;
    return r;
}

std::vector<int32_t> Depths(const std::vector<CanvasRenderRecord>& records, int cell = 100)
{
    // Computes depths without sorting, so the result lines up with the records passed in. The
    // default cell of 100 is the one SortAndBatch uses, which lets one case check depths and
    // batches together.
    std::vector<int32_t> depths(records.size());
    ComputeCanvasRecordDepths(records.data(), static_cast<int>(records.size()), cell, depths.data());
    return depths;
}

// The batch data's sheets and buffers go back as a canvas lets them go.
void ReleaseSheets(CanvasBatchData& data)
{
    // A batch in use holds a reference of its own on its sheet, apart from the pool's. Entries
    // past batchesInUse are left over from earlier runs and are not touched.
    for (int32_t i = 0; i < data.batchesInUse; ++i)
        if (data.batches[static_cast<size_t>(i)].sheet != nullptr)
            data.batches[static_cast<size_t>(i)].sheet->Release(kMemShader);
    // The pool's own reference on each sheet; with the batches' references already gone this is
    // the last one unless someone else still holds the sheet.
    for (ShaderPropertySheet* sheet : data.sheetPool)
        sheet->Release(kMemShader);
    // No released pointer stays behind in the data, so calling this again finds nothing to
    // release.
    data.sheetPool.clear();
    data.batches.clear();
    data.groups.clear();
    data.batchesInUse = 0;
    // Pointers to the two members, not copies of them, so that setting null reaches the batch data
    // itself.
    for (CanvasGeometryBuffer** holder : {&data.vertexBuffer, &data.indexBuffer})
        if (*holder != nullptr)
        {
            (*holder)->Release(kMemGeometry);
            *holder = nullptr;
        }
}

// Sorted and batched: the batch data and the records' material order after sorting.
struct Batched
{
    // Owns sheets through raw references that the destructor gives back, so it is handed around by
    // reference: a copy would release the same sheets a second time.
    CanvasBatchData data;
    std::vector<CanvasRenderRecord> sorted;
    std::vector<CanvasGeometryRecord> geometry;
    CanvasBatchTotals totals;
    ~Batched() { ReleaseSheets(data); }
};

// The records come by value because the sort moves them out of their array; callers keep their
// own, and a case table can stay const.
void SortAndBatch(Batched& out, std::vector<CanvasRenderRecord> records, ColorRGBAf color = {1, 1, 1, 1},
                  bool linear = false)
{
    out.sorted.resize(records.size());
    SortCanvasRecords(records.data(), static_cast<int>(records.size()), out.sorted.data(), 100);
    // Batching writes one geometry record per sorted record, at the same index, so the array must
    // have its full size before the call.
    out.geometry.resize(records.size());
    out.totals = BuildCanvasBatches(out.data, out.sorted.data(), static_cast<int>(out.sorted.size()), color, linear,
                                    out.geometry.data());
}

Vector4f SheetVector(const ShaderPropertySheet& sheet, const char* name)
{
    FastPropertyName property;
    property.Init(name);
    const int index = sheet.FindVector(property);
    // Minus seven is a value no case expects, so a property missing from the sheet cannot pass for
    // one that is there and zero.
    return index >= 0 ? sheet.GetVector(index) : Vector4f(-7.0f, -7.0f, -7.0f, -7.0f);
}

float SheetFloat(const ShaderPropertySheet& sheet, const char* name)
{
    FastPropertyName property;
    property.Init(name);
    const int index = sheet.FindFloat(property);
    // The same missing marker as for vectors; it matters for _UseClipRect, where 0 is a legitimate
    // answer.
    return index >= 0 ? sheet.GetFloat(index) : -7.0f;
}

uint32_t SheetTexture(const ShaderPropertySheet& sheet, const char* name)
{
    FastPropertyName property;
    property.Init(name);
    // Textures are found by offset and read through an entry, unlike floats and vectors, so both a
    // negative offset and a null entry have to count as missing.
    const int offset = sheet.FindTextureOffset(property);
    const TexturePropertyEntry* entry = offset >= 0 ? sheet.GetTextureEntry(offset) : nullptr;
    return entry != nullptr ? entry->textureId : 0xDEADu;
}


// Adds meshes to the canvas fixture: those made through MakeMesh are remembered and destroyed at
// the end of the test, so a test must not destroy them itself.
class CanvasGeometryTest : public CanvasTest
{
protected:
    Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint16_t>& indices)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Only positions are given here; a mesh has no normals, colours or texture coordinates
        // until the test sets them, which is how the writers' defaults get exercised.
        mesh->SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
        mesh->SetIndices(static_cast<const void*>(indices.data()), static_cast<uint32_t>(indices.size()), 0,
                         kPrimitiveTriangles, kMeshIndices16Bit);
        m_Meshes.push_back(mesh);
        return mesh;
    }
    void TearDown() override
    {
        // The meshes go first, while everything the base fixture set up is still standing.
        for (Mesh* mesh : m_Meshes)
            DestroyObjectChecked(mesh, true);
        m_Meshes.clear();
        CanvasTest::TearDown();
    }
    std::vector<Mesh*> m_Meshes;
};
} // namespace

// ---- Depth and merging

TEST_F(CanvasGeometryTest, DepthsFollowOverlapAndWhatMayShareABatch)
{
    struct Case
    {
        const char* what;
        std::vector<CanvasRenderRecord> records;
        std::vector<int32_t> depths;
        int batches;
    };
    // imageA covers 0 to 50, imageB 25 to 75 and text 10 to 60 on both axes, so all three overlap
    // one another. The images share material 10 and texture 1; text differs in its texture alone.
    const CanvasRenderRecord imageA = Rect(0, 0, 50, 50, 10, 1);
    const CanvasRenderRecord imageB = Rect(25, 25, 75, 75, 10, 1);
    const CanvasRenderRecord text = Rect(10, 10, 60, 60, 10, 2);
    // Depth rises only where order matters. With text between the images, text overlaps imageA and
    // cannot share its batch, giving 1; imageB overlaps text in turn, giving 2. The images then
    // stand on either side of text and cannot merge, hence three batches.
    const Case cases[] = {
        {"two overlapping images of one material and texture", {imageA, imageB}, {0, 0}, 1},
        {"a text of another texture between them", {imageA, text, imageB}, {0, 1, 2}, 3},
        // Of the two images of depth 0 the third overlaps only the one it may share a batch with.
        {"a cell of mixed textures", {Rect(0, 0, 10, 10, 10, 1), Rect(20, 0, 30, 10, 10, 2), Rect(0, 0, 10, 10, 10, 1)},
         {0, 0, 0}, 2},
        {"records apart, three materials", {Rect(0, 0, 10, 10, 5), Rect(300, 0, 310, 10, -3), Rect(600, 0, 610, 10, 5, 2)},
         {0, 0, 0}, 3},
        // The rotated record stands above the first, and the grid starts again above it.
        {"a rotated record", {imageA, Rotated(Rect(500, 500, 510, 510, 11)), Rect(900, 900, 910, 910, 10)}, {0, 1, 2}, 3},
        {"a rotated run of two, then a flat record that overlaps the first", {imageA, Rotated(imageB), Rotated(text), imageA},
         {0, 1, 2, 3}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Hierarchy order is the input order here, so the expected depths read straight across the
        // case's records.
        EXPECT_EQ(Depths(c.records), c.depths);
        Batched batched;
        SortAndBatch(batched, c.records);
        // Batches are not counted by depth. In the last case the depths are 0, 1, 2, 3, yet the
        // first two records are neighbours after the sort with material 10 and texture 1, so they
        // share one batch and three remain. In the mixed cell the sort brings the two records of
        // texture 1 together, which leaves two.
        EXPECT_EQ(batched.data.batchesInUse, c.batches);
    }
}

TEST_F(CanvasGeometryTest, EqualDepthsSortBySignedMaterialThenUnsignedTextureAndANestedCanvasIsAnEmptyGroup)
{
    // As a signed number this is -16 and would sort ahead of texture 2; as an unsigned one it is
    // close to the maximum and sorts last.
    const int32_t highTexture = static_cast<int32_t>(0xFFFFFFF0u);
    Batched batched;
    SortAndBatch(batched, {Rect(0, 0, 10, 10, 5, highTexture), Rect(300, 0, 310, 10, 5, 2), Rect(600, 0, 610, 10, -3, 9),
                           Nested(Rect(20, 400, 80, 460, 0, 0))});
    // The nested canvas is not flat for the grid: it comes after the three of depth 0.
    ASSERT_EQ(batched.sorted.size(), 4u);
    // Material -3 was given third and comes first, because material ids compare signed. The two
    // records of material 5 are then told apart by texture.
    EXPECT_EQ(batched.sorted[0].materialID, -3);
    EXPECT_EQ(batched.sorted[1].textureID, 2);
    EXPECT_EQ(batched.sorted[2].textureID, highTexture);
    EXPECT_EQ(batched.sorted[3].nested, 1);
    // One group per run of a material, and one for the nested canvas: material -3, material 5,
    // nested.
    ASSERT_EQ(batched.data.groups.size(), 3u);
    EXPECT_EQ(batched.data.groups[0].materialID, -3);
    EXPECT_EQ(batched.data.groups[1].batchCount, 2); // material 5, two textures
    EXPECT_EQ(batched.data.groups[2].nested, 1);
    EXPECT_EQ(batched.data.groups[2].batchCount, 0);
    // An empty group still records where it stands in the batch list: one batch of material -3 and
    // two of material 5 come before it, so the next batch would be number 3.
    EXPECT_EQ(batched.data.groups[2].firstBatch, 3);
    // The sorted record keeps its slot in the geometry array but has nothing to write; the valid
    // flag tells the two kinds of slot apart.
    EXPECT_FALSE(batched.geometry[3].valid);
}

// ---- Batch rules

TEST_F(CanvasGeometryTest, BatchesMergeOverAlphaTexturesAndTinyClipDifferencesAndTheirSheetsSayHowToDraw)
{
    // Both records share material 4 and texture 7 and lie apart, so depth, material and texture
    // allow a merge and only the alpha texture differs.
    CanvasRenderRecord first = Rect(0, 0, 10, 10, 4, 7);
    first.alphaTextureID = 21;
    CanvasRenderRecord second = Rect(20, 0, 30, 10, 4, 7);
    second.alphaTextureID = 22;
    {
        Batched batched;
        SortAndBatch(batched, {first, second});
        ASSERT_EQ(batched.data.batchesInUse, 1);
        // A merged batch takes its alpha texture from its first record, here 21. Equal sort keys
        // fall back to the record index, so the record given first is also first in the batch.
        EXPECT_EQ(SheetTexture(*batched.data.batches[0].sheet, "_AlphaTex"), 21u);
        EXPECT_EQ(SheetTexture(*batched.data.batches[0].sheet, "_MainTex"), 7u);
        // Without clipping the rectangle is unbounded instead of empty, so a shader that applies
        // it anyway cuts nothing, and the flag is 0 as well.
        const float inf = std::numeric_limits<float>::infinity();
        const Vector4f clip = SheetVector(*batched.data.batches[0].sheet, "_ClipRect");
        EXPECT_EQ(clip, Vector4f(-inf, -inf, inf, inf));
        EXPECT_EQ(SheetFloat(*batched.data.batches[0].sheet, "_UseClipRect"), 0.0f);
        EXPECT_EQ(SheetVector(*batched.data.batches[0].sheet, "_TextureSampleAdd"), Vector4f(0, 0, 0, 0));
        EXPECT_EQ(batched.data.batches[0].range.vertexCount, 8u);
        EXPECT_EQ(batched.data.batches[0].range.indexCount, 12u);
    }
    struct ClipCase
    {
        float difference;
        int batches;
    };
    // The two differences lie on either side of the 0.000001 tolerance. Added to 2 in float
    // precision, 0.0000005 survives as about 0.00000048, so the first case compares two values
    // that really differ.
    for (const ClipCase c : {ClipCase{0.0000005f, 1}, ClipCase{0.00001f, 2}})
    {
        SCOPED_TRACE(c.difference);
        CanvasRenderRecord a = first;
        CanvasRenderRecord b = second;
        // Both records must clip alike; otherwise the flag, and not the rectangles, could decide
        // the batch count.
        a.hasClip = b.hasClip = 1;
        a.clipRect = Rectf(1.0f, 2.0f, 30.0f, 40.0f);
        b.clipRect = Rectf(1.0f, 2.0f + c.difference, 30.0f, 40.0f);
        a.alphaOnly = b.alphaOnly = 1;
        Batched batched;
        SortAndBatch(batched, {a, b});
        EXPECT_EQ(batched.data.batchesInUse, c.batches);
        const ShaderPropertySheet& sheet = *batched.data.batches[0].sheet;
        EXPECT_EQ(SheetFloat(sheet, "_UseClipRect"), 1.0f);
        // The record's rectangle is x, y, width and height, the sheet's is minimum and maximum: 1
        // + 30 = 31 and 2 + 40 = 42.
        EXPECT_EQ(SheetVector(sheet, "_ClipRect"), Vector4f(1.0f, 2.0f, 31.0f, 42.0f));
        // An alpha-only texture adds one to the sampled red, green and blue and nothing to alpha,
        // so the text colour comes from the vertices and the coverage from the texture.
        EXPECT_EQ(SheetVector(sheet, "_TextureSampleAdd"), Vector4f(1, 1, 1, 0));
    }
}

TEST_F(CanvasGeometryTest, ASheetOnlyThePoolHoldsIsReusedAndOneARendererStillHoldsIsNot)
{
    CanvasBatchData data;
    std::vector<CanvasRenderRecord> sorted = {Rect(0, 0, 10, 10, 4)};
    std::vector<CanvasGeometryRecord> geometry(1);
    // Plays one canvas run: the last run's batches let their sheets go, then a new batch is built.
    // The single record can be batched again and again because it has no mesh reference to lose.
    auto build = [&] {
        for (int32_t i = 0; i < data.batchesInUse; ++i)
        {
            data.batches[static_cast<size_t>(i)].sheet->Release(kMemShader);
            // The entry stays in the batch list after its sheet is released, so the pointer must
            // be cleared or it would look like a reference still held.
            data.batches[static_cast<size_t>(i)].sheet = nullptr;
        }
        data.batchesInUse = 0;
        data.groups.clear();
        BuildCanvasBatches(data, sorted.data(), 1, ColorRGBAf(1, 1, 1, 1), false, geometry.data());
        return data.batches[0].sheet;
    };
    ShaderPropertySheet* first = build();
    // After the release inside build, the pool's reference is the only one left, which marks the
    // sheet as free to fill again.
    EXPECT_EQ(build(), first);
    // An intermediate renderer drawing last frame's batch holds the sheet.
    first->AddRef();
    ShaderPropertySheet* second = build();
    // With the extra reference the sheet has a holder besides the pool. Refilling it would change
    // the properties of a draw that is still pending, so a new sheet is made.
    EXPECT_NE(second, first);
    // The busy sheet is not thrown out of the pool; it stays beside the new one and can serve
    // again once its other holder lets go.
    EXPECT_EQ(data.sheetPool.size(), 2u);
    // Gives back the reference this test took, so that the pool's release in ReleaseSheets is the
    // last.
    first->Release(kMemShader);
    ReleaseSheets(data);
}

TEST_F(CanvasGeometryTest, ARecordTooLargeForAnyBatchIsSkippedAndTheRestAreBatched)
{
    CanvasRenderRecord huge = Rect(0, 0, 10, 10, 4);
    // More than the 65535 vertices a batch may hold, so no split between records could make room
    // for it.
    huge.subMesh.vertexCount = 70000;
    Batched batched;
    SortAndBatch(batched, {Rect(0, 0, 10, 10, 4), huge, Rect(0, 0, 10, 10, 4)});
    EXPECT_EQ(batched.totals.skipped, 1);
    // The skipped record adds nothing to the totals, which leaves 4 + 4 from its neighbours.
    EXPECT_EQ(batched.totals.vertices, 8u);
    // Nor does it end the batch: the records before and after it still join. All three have equal
    // sort keys, so the skipped one keeps index 1 in the geometry array too.
    ASSERT_EQ(batched.data.batchesInUse, 1);
    EXPECT_EQ(batched.data.batches[0].range.vertexCount, 8u);
    EXPECT_EQ(batched.geometry[1].valid, 0);
    // Near the limit a batch ends before the record that would pass it.
    CanvasRenderRecord big = Rect(0, 0, 10, 10, 4);
    // 65533 + 4 = 65537 is over the limit, while each record alone fits.
    big.subMesh.vertexCount = 65533;
    Batched split;
    SortAndBatch(split, {big, Rect(0, 0, 10, 10, 4)});
    EXPECT_EQ(split.data.batchesInUse, 2);
    // The second batch starts right after the first in both buffers: at vertex 65533, and after 6
    // indices of 2 bytes each at byte 12.
    EXPECT_EQ(split.data.batches[1].range.baseVertex, 65533u);
    EXPECT_EQ(split.data.batches[1].range.firstIndexByte, 12u);
}

// ---- Colour

TEST_F(CanvasGeometryTest, TheMultiplierQuantizesTheBatchColourAndConvertsBothInLinearSpace)
{
    // No component of the colours is left to chance: green takes part in both the rounding and the
    // colour space conversion, and alpha is a product of three factors.
    CanvasRenderRecord record = Rect(0, 0, 10, 10, 4);
    record.color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.8f);
    record.alpha = 0.5f;
    const ColorRGBAf batch(1.0f, 0.3f, 1.0f, 0.5f);
    // The batch colour passes through bytes before it multiplies, so 0.3 becomes a whole number of
    // 255ths. The record's own colour is used at full precision.
    const float quantizedG = NormalizedFloatToByte(0.3f) / 255.0f;
    const float quantizedA = NormalizedFloatToByte(0.5f) / 255.0f;
    struct Case
    {
        bool linear;
        ColorRGBAf expected;
    };
    // In linear space each colour factor is converted by itself, after the rounding and before the
    // product. Alpha is never converted: in both cases it is the rounded 0.5 times 0.8 times the
    // group's 0.5.
    const Case cases[] = {
        {false, ColorRGBAf(0.5f, quantizedG * 0.25f, 1.0f, quantizedA * 0.8f * 0.5f)},
        {true, ColorRGBAf(GammaToLinearSpace(0.5f), GammaToLinearSpace(quantizedG) * GammaToLinearSpace(0.25f), 1.0f,
                          quantizedA * 0.8f * 0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.linear);
        Batched batched;
        SortAndBatch(batched, {record}, batch, c.linear);
        // With a single record the first geometry record is the one to look at.
        const ColorRGBAf m = batched.geometry[0].colorMultiplier;
        EXPECT_FLOAT_EQ(m.r, c.expected.r);
        EXPECT_FLOAT_EQ(m.g, c.expected.g);
        EXPECT_FLOAT_EQ(m.b, c.expected.b);
        EXPECT_FLOAT_EQ(m.a, c.expected.a);
    }
}

TEST_F(CanvasGeometryTest, TheDefaultMaterialsAreMadeOnceAndFallBackToTheErrorShader)
{
    Material* material = GetDefaultCanvasMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(GetDefaultCanvasMaterial(), material);
    EXPECT_STREQ(material->GetName(), "Default UI Material");
    // No script mapper lists "UI/Default" here.
    EXPECT_EQ(material->GetShader(), Shader::GetErrorShader());
    // The second material is kept separately from the first, with its own name, and is likewise
    // made once: asking again gives the same pointer.
    Material* etc1 = GetETC1SupportedCanvasMaterial();
    ASSERT_NE(etc1, nullptr);
    EXPECT_NE(etc1, material);
    EXPECT_EQ(GetETC1SupportedCanvasMaterial(), etc1);
    EXPECT_STREQ(etc1->GetName(), "ETC1 Supported UI Material");
}

// ---- Records

TEST_F(CanvasGeometryTest, ARecordIsKeptOnlyWithGeometryAreaColourAndALoadedMaterial)
{
    Material* material = Material::CreateMaterial(Shader::GetErrorShader(), 0);
    // The test's own reference. Each case adds one for the record it builds, and the count must be
    // back at 1 at the end.
    auto* mesh = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
    CanvasElement base;
    base.materials[0] = material->GetInstanceID();
    base.drawCount = 1;
    base.subMeshes[0].vertexCount = 4;
    base.subMeshes[0].indexCount = 6;
    // A rectangle from 0, 0 to 10, 10 in the same packing the records use: minimum and negated
    // maximum, then maximum and negated minimum.
    base.overlapA = Vector4f(0, 0, -10, -10);
    base.overlapB = Vector4f(10, 10, 0, 0);
    struct Case
    {
        const char* what;
        void (*change)(CanvasElement&);
        bool notWorld;
        bool visible;
    };
    // Each of the cases but the first and the last changes a single thing in a visible element, so
    // a wrong answer names its rule. Setting overlapB.x to 0 makes the maximum x equal the
    // minimum, a rectangle without width; that drops a record on a screen canvas but not on one in
    // the world.
    const Case cases[] = {
        {"everything there", [](CanvasElement&) {}, true, true},
        {"no material", [](CanvasElement& e) { e.materials[0] = 0; }, true, false},
        {"a material that is not loaded", [](CanvasElement& e) { e.materials[0] = 0x7FFFFF00; }, true, false},
        {"past the draw count", [](CanvasElement& e) { e.drawCount = 0; }, true, false},
        {"culled", [](CanvasElement& e) { e.cull = 1; }, true, false},
        {"group alpha 0", [](CanvasElement& e) { e.alpha = 0.0f; }, true, false},
        {"colour alpha 0", [](CanvasElement& e) { e.color.a = 0.0f; }, true, false},
        {"no vertices", [](CanvasElement& e) { e.subMeshes[0].vertexCount = 0; }, true, false},
        {"no indices", [](CanvasElement& e) { e.subMeshes[0].indexCount = 0; }, true, false},
        {"no mesh", [](CanvasElement& e) { e.meshData = nullptr; }, true, false},
        {"no area on a screen canvas", [](CanvasElement& e) { e.overlapB.x = 0.0f; }, true, false},
        {"no area in the world", [](CanvasElement& e) { e.overlapB.x = 0.0f; }, false, true},
        {"a nested canvas without anything", [](CanvasElement& e) { e = CanvasElement(); e.nested = 1; }, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CanvasElement element = base;
        // Set before the change runs, so that the case without a mesh can clear it again.
        element.meshData = mesh;
        c.change(element);
        if (element.meshData != nullptr)
            element.meshData->AddRef(); // the record's reference
        // Taken after the record's reference was added: a kept record leaves the count as it is, a
        // dropped one brings it down by one.
        const int before = mesh->GetRefCount();
        CanvasRenderRecord record;
        EXPECT_EQ(BuildCanvasRenderRecord(element, 0, c.notWorld, record), c.visible);
        // A dropped record lets its reference go; a kept one holds it.
        if (element.meshData != nullptr)
        {
            EXPECT_EQ(mesh->GetRefCount(), c.visible ? before : before - 1);
        }
        // A kept record passes its reference on to whoever called, here the test, which has to
        // release it before the next case counts.
        if (c.visible && record.meshData != nullptr)
            record.meshData->Release();
    }
    // The jobs ask the set the main thread took of the elements' loaded materials.
    CanvasElement unloaded = base;
    // The second draw names a material that does not exist, so the set must come out with the
    // first id alone.
    unloaded.materials[1] = 0x7FFFFF00;
    unloaded.drawCount = 2;
    CanvasLoadedMaterials loaded;
    FindLoadedCanvasMaterials(&unloaded, 1, loaded);
    EXPECT_EQ(loaded.ids, std::vector<int32_t>{material->GetInstanceID()});
    // The material is loaded in the registry all the while. An empty set must still make the
    // record invisible, which shows that the set, once passed, is what decides.
    const CanvasLoadedMaterials none;
    for (const CanvasLoadedMaterials* set : {static_cast<const CanvasLoadedMaterials*>(&loaded), &none})
    {
        CanvasElement element = base;
        element.meshData = mesh;
        // Again the caller's reference for the record: the call that answers false drops it, and
        // the one that answers true leaves it to be released below.
        mesh->AddRef();
        CanvasRenderRecord record;
        EXPECT_EQ(BuildCanvasRenderRecord(element, 0, true, record, set), set == &loaded);
        if (record.meshData != nullptr)
            record.meshData->Release();
    }
    // Checks the balance over all the cases above: one missed or doubled release would show here.
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release();
    DestroyObjectChecked(material, true);
}

// ---- Vertices

TEST_F(CanvasGeometryTest, TheFourWritersFollowTheMeshsChannelsTheMatrixAndTheFlags)
{
    // Positions alone, so normal, colour, texture coordinates and tangent all have to come from
    // the writers' defaults.
    Mesh* plain = MakeMesh({{1, 2, 0}, {3, 4, 0}}, {0, 1, 0});
    Mesh* coloured = MakeMesh({{1, 2, 0}, {3, 4, 0}}, {0, 1, 0});
    // White makes the result of a vertex equal to the multiplier, so a tint can be read straight
    // from the written bytes.
    const ColorRGBA32 white[] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    coloured->SetColors32(white, 2);
    const Vector3f normals[] = {{0, 1, 0}, {0, 1, 0}};
    coloured->SetNormals(normals, 2);
    Matrix4x4f scale2;
    scale2.SetScale(Vector3f(2, 2, 2));
    struct Case
    {
        const char* what;
        Mesh* mesh;
        Matrix4x4f matrix;
        ColorRGBAf multiplier;
        bool linear, swap;
        ColorRGBA32 color;
        Vector3f normal;
        Vector3f position1;
    };
    // 0.2, 0.4, 0.6 and 0.8 times 255 are 51, 102, 153 and 204. The linear flag leaves them alone
    // because it converts the mesh's colours and not the multiplier, which arrives converted. A
    // swap exchanges red and blue at the end, so a red tint is written as 0, 0, 255, 255.
    const Case cases[] = {
        {"no colours: the multiplier's bytes", plain, CanvasIdentityMatrix(), ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), false,
         false, ColorRGBA32(51, 102, 153, 204), Vector3f(0, 0, -1), Vector3f(3, 4, 0)},
        {"no colours, linear: still the multiplier's bytes", plain, CanvasIdentityMatrix(),
         ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f), true, false, ColorRGBA32(51, 102, 153, 204), Vector3f(0, 0, -1),
         Vector3f(3, 4, 0)},
        {"colour swap: a red tint on white", coloured, CanvasIdentityMatrix(), ColorRGBAf(1, 0, 0, 1), false, true,
         ColorRGBA32(0, 0, 255, 255), Vector3f(0, 1, 0), Vector3f(3, 4, 0)},
        {"colour swap, linear", coloured, CanvasIdentityMatrix(), ColorRGBAf(1, 0, 0, 1), true, true,
         ColorRGBA32(0, 0, 255, 255), Vector3f(0, 1, 0), Vector3f(3, 4, 0)},
        {"uniform scale 2: unit normals", coloured, scale2, ColorRGBAf(1, 1, 1, 1), false, false,
         ColorRGBA32(255, 255, 255, 255), Vector3f(0, 1, 0), Vector3f(6, 8, 0)},
        {"no normals under scale 2", plain, scale2, ColorRGBAf(1, 1, 1, 1), false, false, ColorRGBA32(255, 255, 255, 255),
         Vector3f(0, 0, -1), Vector3f(6, 8, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedMeshData* data = c.mesh->AcquireSharedData();
        UIVertex out[2];
        // Fills the output with a pattern first, so a field the writer leaves out does not pass
        // for zero.
        std::memset(out, 0xCD, sizeof(out));
        WriteCanvasVertices(*data, 0, 2, c.matrix, c.multiplier, c.linear, c.swap, out);
        // AcquireSharedData hands out a reference that must be given back; the written vertices
        // are copies and outlive it.
        data->Release();
        for (const UIVertex& v : out)
        {
            EXPECT_EQ(std::memcmp(&v.color, &c.color, 4), 0)
                << int(v.color.r) << " " << int(v.color.g) << " " << int(v.color.b) << " " << int(v.color.a);
            // Scaling by 2 doubles positions but must leave normals at length 1, since directions
            // are divided by the length of the matrix's first column.
            EXPECT_NEAR(v.normal.x, c.normal.x, 1e-6f);
            EXPECT_NEAR(v.normal.y, c.normal.y, 1e-6f);
            EXPECT_NEAR(v.normal.z, c.normal.z, 1e-6f);
            // Neither mesh has texture coordinates or tangents, so the defaults appear: zero
            // coordinates, and -1 in the tangent's w.
            EXPECT_EQ(v.uv0, Vector2f(0, 0));
            EXPECT_EQ(v.tangent.w, -1.0f);
        }
        EXPECT_EQ(out[1].position, c.position1);
    }
}

namespace
{
// The writers' rule one vertex and one channel at a time, plainly: the packed writers must give
// these bytes exactly.
uint8_t ReferenceByte(float value)
{
    // The order of the comparisons matters: a NaN fails the first one and becomes 0. After
    // clamping, adding a half before the cut to an integer rounds to nearest: 0.5 * 255 + 0.5 =
    // 128, which gives 128.
    value = value > 0.0f ? value : 0.0f;
    value = value < 1.0f ? value : 1.0f;
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

// A channel's floats copied out (channels may lie off a 4-byte boundary), or null when absent.
struct ReferenceChannel
{
    float f[4];
};
std::optional<ReferenceChannel> ReferenceFloats(const VertexData& vd, int channel, uint8_t format, int dimension,
                                                uint32_t v)
{
    // A channel with the wrong format or too few components counts as absent, and the caller then
    // uses its default instead of reading part of it.
    const ChannelInfo& info = vd.GetChannel(channel);
    if (info.dimension == 0 || info.format != format || info.dimension < dimension)
        return std::nullopt;
    const uint8_t* data = vd.GetChannelDataPtr(channel);
    if (data == nullptr)
        return std::nullopt;
    ReferenceChannel out{};
    std::memcpy(out.f, data + static_cast<size_t>(v) * vd.GetChannelStride(channel), 4u * dimension);
    return out;
}

UIVertex ReferenceVertex(const VertexData& vd, uint32_t v, const Matrix4x4f& m, const ColorRGBAf& mul, bool linear,
                         bool swap)
{
    // The matrix is stored by columns: elements 0 to 2 are the first axis and 12 to 14 the
    // translation.
    const float* e = m.GetPtr();
    const float column = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    // The length of the first column stands for all three axes, which gives unit directions under
    // uniform scale. A column of length near zero keeps the factor 1, so a zero matrix yields zero
    // directions and not a division by zero.
    const float s = column > 0.000001f ? 1.0f / column : 1.0f;
    const float n[9] = {e[0] * s, e[1] * s, e[2] * s, e[4] * s, e[5] * s, e[6] * s, e[8] * s, e[9] * s, e[10] * s};
    auto rotate = [&n](float x, float y, float z) {
        return Vector3f(n[0] * x + n[3] * y + n[6] * z, n[1] * x + n[4] * y + n[7] * z, n[2] * x + n[5] * y + n[8] * z);
    };
    auto unit = [](uint8_t b) { return b / 255.0f; };
    auto toLinear = [](uint8_t b) { return GammaToLinearSpace(b / 255.0f); };
    UIVertex o;
    if (const auto c = ReferenceFloats(vd, kShaderChannelVertex, kChannelFormatFloat, 3, v))
    {
        const float* p = c->f;
        o.position = Vector3f(e[0] * p[0] + e[4] * p[1] + e[8] * p[2] + e[12], e[1] * p[0] + e[5] * p[1] + e[9] * p[2] + e[13],
                              e[2] * p[0] + e[6] * p[1] + e[10] * p[2] + e[14]);
    }
    else
        o.position = Vector3f(e[12], e[13], e[14]);
    const auto q = ReferenceFloats(vd, kShaderChannelNormal, kChannelFormatFloat, 3, v);
    o.normal = q ? rotate(q->f[0], q->f[1], q->f[2]) : rotate(0.0f, 0.0f, -1.0f);
    // White is the default, so a mesh without usable colours shows the multiplier alone.
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    const ChannelInfo& colorInfo = vd.GetChannel(kShaderChannelColor);
    // A colour channel of a single byte has neither this format nor four components, and it is no
    // float channel either, so it ends up white.
    if (colorInfo.dimension >= 4 && colorInfo.format == kChannelFormatColor && vd.GetChannelDataPtr(kShaderChannelColor))
    {
        const uint8_t* c = vd.GetChannelDataPtr(kShaderChannelColor) + static_cast<size_t>(v) * vd.GetChannelStride(kShaderChannelColor);
        r = linear ? toLinear(c[0]) : unit(c[0]);
        g = linear ? toLinear(c[1]) : unit(c[1]);
        b = linear ? toLinear(c[2]) : unit(c[2]);
        a = unit(c[3]);
    }
    else if (const auto fc = ReferenceFloats(vd, kShaderChannelColor, kChannelFormatFloat, 4, v))
    {
        const float* c = fc->f;
        // Float colours are rounded to bytes before anything else: 0.25 becomes 64, 2.0 becomes
        // 255 and -0.5 becomes 0.
        r = unit(ReferenceByte(c[0]));
        g = unit(ReferenceByte(c[1]));
        b = unit(ReferenceByte(c[2]));
        a = unit(ReferenceByte(c[3]));
        if (linear)
        {
            // Rounding again gives back the same byte, 64 / 255 to 64 for example, so float and
            // byte colours go through the same conversion.
            r = toLinear(ReferenceByte(r));
            g = toLinear(ReferenceByte(g));
            b = toLinear(ReferenceByte(b));
        }
    }
    // The multiplier comes after the conversion, and the product is clamped once more, because a
    // multiplier may lie outside 0 to 1 or be NaN.
    o.color = ColorRGBA32(ReferenceByte(r * mul.r), ReferenceByte(g * mul.g), ReferenceByte(b * mul.b),
                          ReferenceByte(a * mul.a));
    // Comes last, so that the multiplier's red has met the mesh's red before the two channels
    // change places.
    if (swap)
        std::swap(o.color.r, o.color.b);
    const auto t0 = ReferenceFloats(vd, kShaderChannelTexCoord0, kChannelFormatFloat, 2, v);
    o.uv0 = t0 ? Vector2f(t0->f[0], t0->f[1]) : Vector2f(0.0f, 0.0f);
    const auto t1 = ReferenceFloats(vd, kShaderChannelTexCoord1, kChannelFormatFloat, 2, v);
    o.uv1 = t1 ? Vector2f(t1->f[0], t1->f[1]) : Vector2f(0.0f, 0.0f);
    if (const auto tc = ReferenceFloats(vd, kShaderChannelTangent, kChannelFormatFloat, 4, v))
    {
        const float* t = tc->f;
        const Vector3f rt = rotate(t[0], t[1], t[2]);
        // Only the direction turns with the matrix; w is a sign and is copied as it stands.
        o.tangent = Vector4f(rt.x, rt.y, rt.z, t[3]);
    }
    else
    {
        const Vector3f rt = rotate(1.0f, 0.0f, 0.0f);
        o.tangent = Vector4f(rt.x, rt.y, rt.z, -1.0f);
    }
    return o;
}
} // namespace

TEST_F(CanvasGeometryTest, TheWritersGiveThePlainPerChannelBytesForEveryChannelMatrixAndFlag)
{
    // The values include directions that are not of unit length, such as the normal 0.1, 0.2, 0.3.
    // The rule divides by the matrix scale alone, so a writer that normalised each vector would
    // give other bytes.
    const std::vector<Vector3f> positions = {{1, 2, 3}, {-4, 5.5f, 0}, {1e3f, -7, 0.25f}, {0, 0, 0}, {3, 1, -2}};
    const Vector3f normals[] = {{0, 1, 0}, {0.6f, 0, 0.8f}, {0, 0, -1}, {1, 0, 0}, {0.1f, 0.2f, 0.3f}};
    const Vector4f tangents[] = {{1, 0, 0, 1}, {0, 1, 0, -1}, {0.3f, 0.4f, 0.5f, 1}, {0, 0, 1, -1}, {1, 1, 1, 1}};
    const ColorRGBA32 bytes[] = {{255, 255, 255, 255}, {0, 10, 128, 200}, {37, 250, 1, 0}, {90, 91, 92, 93}, {255, 0, 77, 3}};
    // The second colour has components below 0 and above 1, which reach the clamp before the bytes
    // are formed.
    const ColorRGBAf floats[] = {{1, 1, 1, 1}, {-0.5f, 0.25f, 2.0f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 0, 0},
                                 {0.999f, 0.001f, 0.5f, 1}};
    const float uv0[] = {0, 0, 1, 0, 0.5f, 0.25f, -3, 7, 1, 1};
    const float uv1[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // The four meshes differ in which channels they have, so defaults and data mix: none but
    // positions, everything, float colours with the second coordinates only, and byte colours with
    // the first coordinates only.
    Mesh* bare = MakeMesh(positions, {0, 1, 2});
    Mesh* full = MakeMesh(positions, {0, 1, 2});
    full->SetNormals(normals, 5);
    full->SetTangents(tangents, 5);
    full->SetColors32(bytes, 5);
    full->SetUVs(0, uv0, 2, 5);
    full->SetUVs(1, uv1, 2, 5);
    Mesh* floatColoured = MakeMesh(positions, {0, 1, 2});
    floatColoured->SetColors(floats, 5);
    floatColoured->SetUVs(1, uv1, 2, 5);
    Mesh* canvasMade = MakeMesh(positions, {0, 1, 2});
    canvasMade->SetColors32(bytes, 5);
    canvasMade->SetUVs(0, uv0, 2, 5);
    // Channels are packed without padding: a one-byte channel puts every later one, and through
    // the odd stride every other vertex's position, off a 4-byte boundary; a two-byte one does
    // the same to a float colour. Filled with the floats above, byte by byte.
    auto packed = [&](const ChannelFormats& formats) {
        Mesh* mesh = MakeMesh(positions, {0, 1, 2});
        // One bit per channel that has a format; channels with dimension 0 stay out of the vertex
        // entirely.
        uint32_t want = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (formats[c].dimension != 0)
                want |= 1u << c;
        mesh->ResizeVertices(5, want, want, formats, kSingleStreamLayout);
        VertexData& vd = mesh->GetVertexData();
        auto fill = [&](int channel, const float* values, int dimension) {
            // The one-byte colour and the half-float normal are not floats and are skipped here;
            // the writers must treat them as absent, so their contents do not matter.
            if (!vd.HasChannel(channel) || vd.GetChannel(channel).format != kChannelFormatFloat)
                return;
            // In a single stream a channel's values lie one whole vertex apart, so the step is the
            // stride and not the size of the channel.
            for (uint32_t v = 0; v < 5; ++v)
                std::memcpy(vd.GetChannelDataPtr(channel) + static_cast<size_t>(v) * vd.GetChannelStride(channel),
                            values + v * dimension, 4u * dimension);
        };
        fill(kShaderChannelVertex, &positions[0].x, 3);
        fill(kShaderChannelNormal, &normals[0].x, 3);
        fill(kShaderChannelColor, &floats[0].r, 4);
        fill(kShaderChannelTexCoord0, uv0, 2);
        fill(kShaderChannelTexCoord1, uv1, 2);
        fill(kShaderChannelTangent, &tangents[0].x, 4);
        return mesh;
    };
    // 12 + 12 + 1 + 8 + 8 + 16 = 57 bytes per vertex: vertex 1 starts at byte 57, and its position
    // is off a 4-byte boundary.
    ChannelFormats oddBytes{};
    oddBytes[kShaderChannelVertex] = {kChannelFormatFloat, 3};
    oddBytes[kShaderChannelNormal] = {kChannelFormatFloat, 3};
    oddBytes[kShaderChannelColor] = {kChannelFormatByte, 1};
    oddBytes[kShaderChannelTexCoord0] = {kChannelFormatFloat, 2};
    oddBytes[kShaderChannelTexCoord1] = {kChannelFormatFloat, 2};
    oddBytes[kShaderChannelTangent] = {kChannelFormatFloat, 4};
    Mesh* oddStride = packed(oddBytes);
    // After a 12-byte position the single half-float takes 2 bytes, so the float colour starts at
    // byte 14.
    ChannelFormats halfFirst{};
    halfFirst[kShaderChannelVertex] = {kChannelFormatFloat, 3};
    halfFirst[kShaderChannelNormal] = {kChannelFormatFloat16, 1};
    halfFirst[kShaderChannelColor] = {kChannelFormatFloat, 4};
    halfFirst[kShaderChannelTexCoord1] = {kChannelFormatFloat, 2};
    Mesh* offFloatColours = packed(halfFirst);
    // Preconditions of the two layouts: if the packing ever gained padding, the misaligned reads
    // would no longer be covered and these would fail first.
    ASSERT_EQ(oddStride->GetVertexData().GetChannelStride(kShaderChannelVertex) % 2, 1u);
    ASSERT_EQ(offFloatColours->GetVertexData().GetChannel(kShaderChannelColor).offset % 4, 2u);
    Matrix4x4f turned;
    // A turn with a uniform scale of 1.5, so positions grow while directions are brought back by
    // the factor 1 / 1.5.
    turned.SetTRS(Vector3f(10, -20, 5), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(1.5f, 1.5f, 1.5f));
    Matrix4x4f moved;
    moved.SetIdentity();
    moved.SetTranslate(Vector3f(300, 40, 0));
    Matrix4x4f flat;
    // All zeros: the first column has no length, which takes the branch that keeps the factor at
    // 1.
    flat.SetScale(Vector3f(0, 0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The second multiplier runs over 1 and below 0. The third has a NaN in red, which must come
    // out as byte 0 however the comparison is done.
    const ColorRGBAf multipliers[] = {{1, 1, 1, 1}, {0.3f, 0.7f, 1.2f, -0.5f}, {nan, 0.5f, 0.25f, 1}};
    auto name = [&](const Mesh* mesh) {
        return mesh == bare ? "bare" : mesh == full ? "full" : mesh == canvasMade ? "canvas-made"
            : mesh == floatColoured ? "float colours" : mesh == oddStride ? "odd stride" : "float colours off 4 bytes";
    };
    // Six meshes, three matrices, three multipliers and four flag pairs: 216 runs of five vertices
    // each.
    for (Mesh* mesh : {bare, full, floatColoured, canvasMade, oddStride, offFloatColours})
        for (const Matrix4x4f* matrix : {&moved, &turned, &flat})
            for (const ColorRGBAf& mul : multipliers)
                for (int flags = 0; flags < 4; ++flags)
                {
                    // Bit 0 of the counter is the linear flag and bit 1 the swap, so 0 to 3 reach
                    // all four writers.
                    const bool linear = (flags & 1) != 0, swap = (flags & 2) != 0;
                    SharedMeshData* data = mesh->AcquireSharedData();
                    UIVertex out[5];
                    std::memset(out, 0xCD, sizeof(out));
                    WriteCanvasVertices(*data, 0, 5, *matrix, mul, linear, swap, out);
                    for (uint32_t v = 0; v < 5; ++v)
                    {
                        const UIVertex want = ReferenceVertex(data->m_VertexData, v, *matrix, mul, linear, swap);
                        // Compares raw bytes, so even the sign of a zero or the last bit of a
                        // float counts; reordering the arithmetic in a writer can fail here. The
                        // 60 bytes are all fields, with no padding to hold stray values.
                        EXPECT_EQ(std::memcmp(&out[v], &want, sizeof(UIVertex)), 0)
                            << "mesh " << name(mesh) << ", matrix "
                            << (matrix == &moved ? "moved" : matrix == &turned ? "turned" : "flat") << ", flags "
                            << flags << ", vertex " << v;
                    }
                    data->Release();
                }
}

TEST_F(CanvasGeometryTest, AMeshIndexIsRebasedToItsBatchAndWrapsBelowTheFirstVertex)
{
    // 103 + 520 - 500 - 100 = 23: the index is the fourth vertex of its sub-mesh, and 20 vertices
    // of the batch come before it.
    EXPECT_EQ(RebaseCanvasIndex(103, 520, 500, 100), 23);
    // Indices below the sub-mesh's first vertex wrap modulo 65536.
    EXPECT_EQ(RebaseCanvasIndex(99, 0, 0, 100), 65535);
}

// ---- Jobs and buffers

TEST_F(CanvasGeometryTest, TheTransformStepSplitsIntoBlocksByWorkerCount)
{
    // Scheduling creates the canvas's buffers through the current device, so one has to be in
    // place first.
    MemoryGeometryDevice device;
    ScopedCurrentGfxDevice current(device);
    struct Case
    {
        int workers;
        int elements;
        int blocks;
    };
    // The count depends on both numbers: three workers give 3 blocks for 3000 elements but 8 for
    // 20000, 17 workers give 16, and without workers there is a single block.
    for (const Case c : {Case{3, 3000, 3}, Case{3, 20000, 8}, Case{17, 20000, 16}, Case{0, 3000, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.elements << " elements");
        CanvasScopedWorkers workers(c.workers);
        // Default elements name no material and have no draws, so the whole chain runs but yields
        // nothing.
        std::vector<CanvasElement> elements(static_cast<size_t>(c.elements));
        CanvasBatchData data;
        // The totals of 4 and 6 do not come from the elements; the index count must merely not be
        // zero, or nothing would be scheduled.
        ScheduleCanvasGeometry(data, elements.size(), elements.data(), 1.0f, 4, 6, CanvasGeometrySettings{});
        EXPECT_TRUE(GetLastCanvasGeometryRun().scheduled);
        EXPECT_EQ(GetLastCanvasGeometryRun().transformBlocks, c.blocks);
        // The groups and batches belong to the jobs until this fence has passed, so it comes
        // before the checks below.
        WaitForFence(data.batchFence);
        // The geometry jobs may still write into the buffers after the batches are done; waiting
        // here keeps ReleaseSheets from freeing memory in use.
        device.WaitOnGeometryJobFence(data.geometryFence);
        // Nothing was visible: no groups, no batches.
        EXPECT_TRUE(data.groups.empty());
        EXPECT_EQ(data.batchesInUse, 0);
        ReleaseSheets(data);
    }
}

TEST_F(CanvasGeometryTest, NoIndicesResetTheBatchesKeepTheBuffersAndScheduleNothing)
{
    MemoryGeometryDevice device;
    ScopedCurrentGfxDevice current(device);
    CanvasBatchData data;
    // Buffers from an earlier run, to see whether a run without indices leaves them in place.
    EnsureCanvasBuffers(data, 4, 6);
    CanvasGeometryBuffer* vertices = data.vertexBuffer;
    CanvasGeometryBuffer* indices = data.indexBuffer;
    data.groups.push_back(CanvasBatchGroup{});
    // Stands for the last run's batch. The sheet is not in the pool, so the batch's reference is
    // the only one, and the reset that drops it also frees the sheet.
    data.batches.push_back(CanvasBatch{NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader), DrawBuffersRange{}});
    data.batchesInUse = 1;
    std::vector<CanvasElement> elements(2);
    ScheduleCanvasGeometry(data, elements.size(), elements.data(), 1.0f, 4, 0, CanvasGeometrySettings{});
    EXPECT_FALSE(GetLastCanvasGeometryRun().scheduled);
    EXPECT_TRUE(data.groups.empty());
    EXPECT_EQ(data.batchesInUse, 0);
    // The batch entry itself remains for later use; only its sheet is gone and the count in use is
    // 0.
    EXPECT_EQ(data.batches[0].sheet, nullptr);
    EXPECT_EQ(data.vertexBuffer, vertices);
    EXPECT_EQ(data.indexBuffer, indices);
    // Zero here means there is no geometry job for anyone to wait on.
    EXPECT_EQ(data.geometryFence, 0u);
    // The pool is empty and the batch has no sheet any more, so the two buffers are all that is
    // left to release.
    data.vertexBuffer->Release(kMemGeometry);
    data.indexBuffer->Release(kMemGeometry);
}

TEST_F(CanvasGeometryTest, BuffersAreReusedWhileOnlyTheCanvasHoldsThemAndGrowToTheCounts)
{
    MemoryGeometryDevice device;
    ScopedCurrentGfxDevice current(device);
    CanvasBatchData data;
    // 10 vertices of 60 bytes make 600, and 30 indices of 2 bytes make 60.
    EnsureCanvasBuffers(data, 10, 30);
    ASSERT_NE(data.vertexBuffer, nullptr);
    EXPECT_EQ(data.vertexStride, 60u);
    EXPECT_EQ(data.vertexBuffer->GetBuffer()->m_Size, 600u);
    EXPECT_EQ(data.indexBuffer->GetBuffer()->m_Size, 60u);
    CanvasGeometryBuffer* first = data.vertexBuffer;
    // The device buffer inside the holder: growing must keep this one and change its size, so both
    // pointers are compared.
    GfxBuffer* firstIndices = data.indexBuffer->GetBuffer();
    // Smaller counts keep the buffers as they are; larger ones grow them.
    EnsureCanvasBuffers(data, 5, 31);
    EXPECT_EQ(data.vertexBuffer, first);
    // Five vertices would need only 300 bytes, but the buffer does not shrink. The 31 indices need
    // 62, so that one grows.
    EXPECT_EQ(data.vertexBuffer->GetBuffer()->m_Size, 600u);
    EXPECT_EQ(data.indexBuffer->GetBuffer(), firstIndices);
    EXPECT_EQ(data.indexBuffer->GetBuffer()->m_Size, 62u);
    // An intermediate renderer still draws last frame's vertex buffer: the canvas takes a fresh one.
    first->AddRef();
    EnsureCanvasBuffers(data, 5, 31);
    EXPECT_NE(data.vertexBuffer, first);
    // The replacement is sized for the present counts, 5 * 60, and not for what the old buffer
    // had.
    EXPECT_EQ(data.vertexBuffer->GetBuffer()->m_Size, 300u);
    // Each buffer is judged by its own holders: nobody else has the index buffer, so it stays
    // while the vertex buffer is replaced.
    EXPECT_EQ(data.indexBuffer->GetBuffer(), firstIndices);
    // The old vertex buffer, the new one and the index buffer. The canvas has already let go of
    // the old one, and the extra reference alone keeps it alive.
    EXPECT_EQ(device.buffers.size(), 3u);
    // The last release deletes the device buffer.
    first->Release(kMemGeometry);
    EXPECT_EQ(device.buffers.size(), 2u);
    data.vertexBuffer->Release(kMemGeometry);
    data.indexBuffer->Release(kMemGeometry);
    EXPECT_TRUE(device.buffers.empty());
}
