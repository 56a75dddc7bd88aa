/*
 * Turns a canvas's elements into sorted draw batches and fills the vertex and index buffers those
 * batches draw from. ScheduleCanvasGeometry resets the batch data on the calling thread, sizes the
 * buffers and starts a chain of jobs that share one heap-allocated CanvasGeometryRun. Elements
 * become render records, the blocks of records are closed up, the records are sorted by overlap
 * depth, then grouped into batches, and finally the geometry job writes vertices and indices.
 * Sorting frees the unsorted records, batching frees the sorted ones, and the geometry job frees
 * the rest with the run itself. Mesh references are taken before the jobs start and travel with
 * the records until a record is dropped or the geometry job releases them.
 */
#include "Runtime/UI/CanvasGeometry.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/JobWorkSplitting.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <emmintrin.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The record arrays are also raw allocations that are assigned into and then freed without running
// destructors, so a member that owns something would leak or be copied wrongly.
static_assert(std::is_trivially_copyable_v<CanvasRenderRecord>, "records are moved as bytes between job blocks");

namespace
{
constexpr float kClipEpsilon = 0.000001f;
constexpr float kFlatEpsilon = 0.001f;
constexpr int kMinElementsPerTransformBlock = 1024;

// Written by ScheduleCanvasGeometry on its calling thread and not touched by the jobs, so it has
// no lock.
CanvasGeometryRunInfo s_LastRun;

struct CanvasSheetNames
{
    FastPropertyName mainTex, mainTexTexelSize, alphaTex, textureSampleAdd, useClipRect, clipRect;
};

// Bound once on the main thread, before any job reads them.
const CanvasSheetNames& SheetNames()
{
    static const CanvasSheetNames names = [] {
        CanvasSheetNames n;
        n.mainTex.Init("_MainTex");
        n.mainTexTexelSize.Init("_MainTex_TexelSize");
        n.alphaTex.Init("_AlphaTex");
        n.textureSampleAdd.Init("_TextureSampleAdd");
        n.useClipRect.Init("_UseClipRect");
        n.clipRect.Init("_ClipRect");
        return n;
    }();
    return names;
}

// The property sheet and the material are set once per batch, so records may be drawn together
// only when these values agree. The clip rectangles count only when clipping is on; hasClip has
// already been found equal by then.
bool CanShareBatch(const CanvasRenderRecord& a, const CanvasRenderRecord& b)
{
    return a.materialID == b.materialID && a.hasClip == b.hasClip && a.textureID == b.textureID &&
           a.alphaOnly == b.alphaOnly && (!a.hasClip || CompareClipRects(a.clipRect, b.clipRect));
}

// floor(v / cell) within int range; false for values that are not finite.
bool CellIndex(float value, int cell, bool ceilMinusOne, int& out)
{
    // Divided as double, so a large coordinate over a small cell keeps its exact cell number.
    const double scaled = static_cast<double>(value) / cell;
    if (!std::isfinite(scaled))
        return false;
    // Upper edges use ceil minus one so that a box ending on a cell border does not enter the next
    // cell. With 10-unit cells a box from 0 to 20 covers cells 0 and 1, and a neighbour starting
    // at 20 begins in cell 2; this agrees with the strict comparisons in Overlaps.
    double index = ceilMinusOne ? std::ceil(scaled) - 1.0 : std::floor(scaled);
    // Keeps the cast to int defined for huge coordinates. Distinct positions beyond the limit fall
    // into the same border cell.
    index = std::clamp(index, -1073741824.0, 1073741823.0);
    out = static_cast<int>(index);
    return true;
}

// The entries of one grid cell of one depth. A group whose entries can all share a batch with
// its first (the usual stack of one image kind) answers for all of them through the first.
struct GridGroup
{
    // Relative to the base depth of the current grid, not the final depth of the records.
    int32_t depth = 0;
    // Once false it stays false; CellDepth then has to test the overlapping entries one by one.
    bool uniform = true;
    std::vector<int32_t> records;
};
using GridCell = std::vector<GridGroup>; // ascending depth

// The entry is the earlier record and supplies overlapA, the tested record supplies overlapB, and
// all four lanes must pass. The comparisons are strict, so boxes that only touch do not overlap,
// and a NaN in a compared lane gives no overlap.
bool Overlaps(const CanvasRenderRecord& entry, const CanvasRenderRecord& r)
{
    return entry.overlapA.x < r.overlapB.x && entry.overlapA.y < r.overlapB.y && entry.overlapA.z < r.overlapB.z &&
           entry.overlapA.w < r.overlapB.w;
}

// The cell depth of record i: the highest depth among the entries it overlaps when they all may
// share its batch, one more otherwise (0 when it overlaps none).
int32_t CellDepth(const GridCell& cell, const CanvasRenderRecord* records, int32_t i)
{
    const CanvasRenderRecord& r = records[i];
    // Walks from the highest depth down and stops at the first group with an overlap. A lower
    // group could answer at most its own depth plus one, which is no more than this group's depth.
    for (auto group = cell.rbegin(); group != cell.rend(); ++group)
    {
        auto first = std::find_if(group->records.begin(), group->records.end(),
                                  [&](int32_t e) { return Overlaps(records[e], r); });
        if (first == group->records.end())
            continue;
        bool allShare;
        // Every entry of a uniform group can share with its first one, so a single comparison
        // stands for the whole group, even when the first entry itself does not overlap.
        if (group->uniform)
            allShare = CanShareBatch(records[group->records.front()], r);
        else
        {
            allShare = true;
            // Entries before the first overlap were already found clear of the record, so the walk
            // starts there and ends at the first one that cannot share.
            for (auto e = first; e != group->records.end() && allShare; ++e)
                if (Overlaps(records[*e], r))
                    allShare = CanShareBatch(records[*e], r);
        }
        // Over an entry at depth 2, a record with the same batch state also gets 2 and can join
        // its batch; one with another texture gets 3 and so sorts, and draws, after it.
        return allShare ? group->depth : group->depth + 1;
    }
    return 0;
}

void AddToCell(GridCell& cell, const CanvasRenderRecord* records, int32_t i, int32_t depth)
{
    // Keeps the groups in ascending depth, which the reverse walk in CellDepth relies on.
    auto at = std::lower_bound(cell.begin(), cell.end(), depth,
                               [](const GridGroup& g, int32_t d) { return g.depth < d; });
    if (at == cell.end() || at->depth != depth)
    {
        // Inserting may move the groups, so the iterator is replaced by the one insert returns.
        at = cell.insert(at, GridGroup{});
        at->depth = depth;
    }
    // Tested before the new entry is added, against the first entry, which is the one CellDepth
    // later asks on behalf of the group.
    if (!at->records.empty() && at->uniform)
        at->uniform = CanShareBatch(records[at->records.front()], records[i]);
    at->records.push_back(i);
}
} // namespace

// ---- Records

bool CanvasLoadedMaterials::Contains(int32_t id) const
{
    // Needs the ids in ascending order, as FindLoadedCanvasMaterials leaves them. The transform
    // jobs only read the list, so they can share it without a lock.
    return std::binary_search(ids.begin(), ids.end(), id);
}

// Looks up the materials ahead of the transform jobs, which then search this list instead of
// asking the object system for each record.
void FindLoadedCanvasMaterials(const CanvasElement* elements, size_t count, CanvasLoadedMaterials& out)
{
    out.ids.clear();
    std::unordered_set<int32_t> seen;
    int32_t last = 0;
    bool any = false;
    for (size_t e = 0; e < count; ++e)
    {
        const CanvasElement& element = elements[e];
        const int draws = std::clamp(element.drawCount, 0, kCanvasElementMaxDraws);
        for (int k = 0; k < draws; ++k)
        {
            const int32_t id = element.materials[k];
            // Id 0 is left out, so a record without a material is later found invisible. Comparing
            // with the last id skips the set lookup for runs of draws that use one material.
            if (id == 0 || (any && id == last))
                continue;
            last = id;
            any = true;
            // The object lookup is made once per distinct id; an id already seen is skipped
            // whether or not its object existed.
            if (seen.insert(id).second && DoesObjectWithInstanceIDExist(id))
                out.ids.push_back(id);
        }
    }
    std::sort(out.ids.begin(), out.ids.end());
}

// The caller must hold one mesh reference for the record being built. On true the record has taken
// it over; on false it has been released and the slot may be reused for another record.
bool BuildCanvasRenderRecord(const CanvasElement& element, int draw, bool notWorld, CanvasRenderRecord& out,
                             const CanvasLoadedMaterials* loaded)
{
    out = CanvasRenderRecord{};
    // An element without draws is still asked for draw 0. It then gets material 0 and a default
    // submesh, which is enough for a nested canvas and makes anything else invisible.
    const bool inRange = draw < element.drawCount;
    out.materialID = inRange ? element.materials[draw] : 0;
    out.textureID = element.textureID;
    out.alphaTextureID = element.alphaTextureID;
    out.textureParameters = element.textureParameters;
    out.meshData = element.meshData;
    if (inRange)
        out.subMesh = element.subMeshes[draw];
    out.matrix = element.matrix;
    out.overlapA = element.overlapA;
    out.overlapB = element.overlapB;
    out.rootBounds = element.rootBounds;
    out.color = element.color;
    out.alpha = element.alpha;
    out.clipRect = element.clipRect;
    out.alphaOnly = element.alphaOnly;
    out.hasClip = element.hasClip;
    out.nested = element.nested;
    out.flat = element.flat;
    out.cull = element.cull;
    out.visible = 1;
    // A nested element only marks a place in the drawing order, so it is kept without a mesh,
    // material or area; BuildCanvasBatches later turns it into a group of its own.
    if (out.nested)
        return true;
    bool visible = true;
    // Written as a negated comparison so that NaN corners also count as empty. World-space
    // canvases skip the test, so an empty overlap box does not hide their records.
    if (notWorld && !(out.overlapB.x > out.overlapA.x && out.overlapB.y > out.overlapA.y))
        visible = false;
    if (out.meshData == nullptr || out.subMesh.vertexCount == 0 || out.subMesh.indexCount == 0)
        visible = false;
    if (out.cull)
        visible = false;
    // Also negated for NaN: an alpha that cannot be compared makes the record invisible instead of
    // letting it through.
    if (!(out.alpha > 0.0f && out.color.a > 0.0f))
        visible = false;
    // Comes after the cheap tests. Without a prepared list each record asks the object system
    // directly.
    if (visible && !(loaded != nullptr ? loaded->Contains(out.materialID) : DoesObjectWithInstanceIDExist(out.materialID)))
        visible = false;
    if (!visible)
    {
        // Gives back the reference held for this record, since nothing later in the chain will see
        // it.
        if (out.meshData != nullptr)
            out.meshData->Release();
        out.meshData = nullptr;
        out.visible = 0;
    }
    return visible;
}

// Non-finite components compare as different, even with themselves, since their difference is NaN.
// BuildCanvasBatch therefore accepts a batch's first record without comparing it.
bool CompareClipRects(const Rectf& a, const Rectf& b)
{
    return std::fabs(a.x - b.x) <= kClipEpsilon && std::fabs(a.y - b.y) <= kClipEpsilon &&
           std::fabs(a.width - b.width) <= kClipEpsilon && std::fabs(a.height - b.height) <= kClipEpsilon;
}

// ---- Depth

void ComputeCanvasRecordDepths(const CanvasRenderRecord* records, int count, int cellSize, int32_t* depths)
{
    // The depths do not depend on the cell size: two overlapping records always share a cell, and a
    // cell answers the highest depth among its overlapping entries (plus one when one of them
    // cannot share a batch). So the cells are widened until the records' extent spans at most
    // kMostCellsAcross of them: a small bucket size (0 by default gives 1-unit cells) or a stray
    // vertex would otherwise make a full-screen record cover millions of cells.
    constexpr double kMostCellsAcross = 64.0;
    // One extent serves both axes, as the cells are square.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i)
    {
        const CanvasRenderRecord& r = records[i];
        // These records take depths of their own and never enter the grid, so their size must not
        // widen the cells.
        if (!r.flat || r.nested)
            continue;
        // Non-finite edges are left out one by one; a single infinity would otherwise make the
        // extent useless for choosing a cell size.
        for (const float v : {r.overlapA.x, r.overlapA.y, r.overlapB.x, r.overlapB.y})
            if (std::isfinite(v))
            {
                low = std::min(low, static_cast<double>(v));
                high = std::max(high, static_cast<double>(v));
            }
    }
    int cell = std::max(cellSize, 1);
    // An extent of 1920 with a cell size of 1 gives ceil(1920 / 64) = 30 units per cell, so a
    // record covering 1920 by 1080 from the origin touches 64 by 36 cells. A requested size of 120
    // stays, as it is already wider. With no finite edge high is below low and the requested size
    // is kept.
    if (high > low)
        cell = static_cast<int>(std::clamp(std::ceil((high - low) / kMostCellsAcross), static_cast<double>(cell),
                                           1073741823.0));
    // Cells are only looked up, never walked in order, so a hash map serves.
    std::unordered_map<uint64_t, GridCell> grid;
    grid.reserve(static_cast<size_t>(std::min(count, 1 << 16)));
    // The highest depth handed out so far. Base is the final depth that relative depth 0 of the
    // current grid stands for, and sequential records that the previous record was placed outside
    // the grid.
    int32_t running = 0;
    int32_t base = 0;
    bool sequential = false;
    std::vector<GridCell*> covered;
    for (int i = 0; i < count; ++i)
    {
        const CanvasRenderRecord& r = records[i];
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        bool gridded = r.flat && !r.nested;
        if (gridded && !(CellIndex(r.overlapA.x, cell, false, x0) && CellIndex(r.overlapB.x, cell, true, x1) &&
                         CellIndex(r.overlapA.y, cell, false, y0) && CellIndex(r.overlapB.y, cell, true, y1)))
        {
            // With a non-finite edge the record covers no cells: it gets the base depth, and later
            // records do not see it as an overlap.
            x1 = x0 - 1; // no cells
            y1 = y0 - 1;
        }
        // Past the widest cells (extents near the float limit) a record takes a depth of its own, as an
        // unflattened one does: the order stays right and the grid stays small.
        if (gridded && (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1) > 4096)
            gridded = false;
        if (!gridded)
        {
            // A depth above everything before it keeps the record after all earlier ones, whatever
            // they cover.
            depths[i] = ++running;
            sequential = true;
            continue;
        }
        // The records that follow must draw after the ones placed outside the grid, so a new grid
        // starts above them. If the last of those got depth 4, base becomes 5. The old entries can
        // go, as they all lie below the new base.
        if (sequential)
        {
            grid.clear();
            base = running + 1;
            running = base;
            sequential = false;
        }
        covered.clear();
        // The casts through uint32_t keep a negative y from spreading its sign bits into the x
        // half of the key. Pointers to the values of an unordered_map survive a rehash, so those
        // collected first stay valid while later lookups add cells.
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                covered.push_back(&grid[(static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y)]);
        // The depth is settled over all covered cells before the record is added to any, so that
        // every cell stores the same depth for it and it is not compared with itself.
        int32_t relative = 0;
        for (GridCell* entries : covered)
            relative = std::max(relative, CellDepth(*entries, records, i));
        for (GridCell* entries : covered)
            AddToCell(*entries, records, i, relative);
        // Take a background at depth 0 and a text with another material over it at depth 1. A
        // second image with the background's state that overlaps the background but not the text
        // gets 0 again, so both images can be batched and drawn before the text.
        depths[i] = base + relative;
        running = std::max(running, depths[i]);
    }
}

void SortCanvasRecords(CanvasRenderRecord* records, int count, CanvasRenderRecord* sorted, int cellSize)
{
    if (count <= 0)
        return;
    std::vector<int32_t> depths(static_cast<size_t>(count));
    ComputeCanvasRecordDepths(records, count, cellSize, depths.data());
    // Small keys are sorted instead of the records themselves, which are much larger; each record
    // is then copied once.
    std::vector<CanvasSortKey> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keys[i] = {i, depths[i], records[i].materialID, static_cast<uint32_t>(records[i].textureID)};
    // Records of one depth may be reordered freely when their batch state differs, because they do
    // not overlap. Material comes before texture since BuildCanvasBatches makes one group per run
    // of equal materials. The record index settles ties, as std::sort is not stable and sharing
    // records that overlap must keep their order.
    std::sort(keys.begin(), keys.end(), [](const CanvasSortKey& a, const CanvasSortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.materialID != b.materialID)
            return a.materialID < b.materialID;
        if (a.textureID != b.textureID)
            return a.textureID < b.textureID;
        return a.recordIndex < b.recordIndex;
    });
    // The mesh references go over with the copies, so the source array must be freed without
    // releasing them.
    for (int i = 0; i < count; ++i)
        sorted[i] = records[keys[i].recordIndex];
}

// ---- Batches

namespace
{
// The first pooled sheet nothing but the pool references. The sheets before the cursor were
// taken by this build (or held elsewhere when it looked), so the search goes on from there.
ShaderPropertySheet* TakePooledSheet(CanvasBatchData& data, size_t& cursor)
{
    for (; cursor < data.sheetPool.size(); ++cursor)
    {
        ShaderPropertySheet* sheet = data.sheetPool[cursor];
        // The pool's own reference counts as one. A higher count means a batch or another holder
        // still uses the sheet, and clearing it would change what that holder draws.
        if (sheet != nullptr && sheet->GetRefCount() < 2)
            return data.sheetPool[cursor++];
    }
    ShaderPropertySheet* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    data.sheetPool.push_back(sheet);
    // The new sheet is about to be taken, so the cursor moves past it as well.
    cursor = data.sheetPool.size();
    return sheet;
}

// With linear colours both factors are converted before they are multiplied, while alpha is
// multiplied unconverted. The record's own alpha affects only the alpha channel: batch alpha 0.5,
// colour alpha 0.8 and record alpha 0.5 give 0.2.
ColorRGBAf Multiplier(const ColorRGBAf& batch, const CanvasRenderRecord& record, bool linear)
{
    ColorRGBAf c = batch;
    ColorRGBAf rc = record.color;
    if (linear)
    {
        c.r = GammaToLinearSpace(c.r);
        c.g = GammaToLinearSpace(c.g);
        c.b = GammaToLinearSpace(c.b);
        rc.r = GammaToLinearSpace(rc.r);
        rc.g = GammaToLinearSpace(rc.g);
        rc.b = GammaToLinearSpace(rc.b);
    }
    return ColorRGBAf(c.r * rc.r, c.g * rc.g, c.b * rc.b, c.a * rc.a * record.alpha);
}

// The emptied geometry record stays in its place, so geometry indices keep matching the sorted
// records and the geometry job passes over it.
void DropRecord(CanvasRenderRecord& record, CanvasGeometryRecord& geometry)
{
    if (record.meshData != nullptr)
        record.meshData->Release();
    record.meshData = nullptr;
    geometry = CanvasGeometryRecord{};
}

bool TooLargeForABatch(const CanvasRenderRecord& record)
{
    // The indices are written as 16-bit values counted from the batch's base vertex, which limits
    // how many vertices a batch can address. Nested records draw nothing themselves and are
    // exempt.
    return !record.nested && record.subMesh.vertexCount > kCanvasMaxBatchVertices;
}

// Returns the index of the first record not taken. The record at start must not be nested or too
// large; then at least that one is taken and the caller's loop moves forward. The parameter count
// is the end of the whole array, not a length from start.
int BuildCanvasBatch(CanvasBatchData& data, CanvasRenderRecord* sorted, int start, int count, const ColorRGBAf& color,
                     bool linear, CanvasGeometryRecord* out, CanvasBatchTotals& totals, size_t& sheetCursor)
{
    if (data.batchesInUse >= static_cast<int32_t>(data.batches.size()))
        data.batches.push_back(CanvasBatch{});
    // The reference is taken after the possible push_back, which may move the array. A reused
    // entry has had its old sheet released by ScheduleCanvasGeometry.
    CanvasBatch& batch = data.batches[static_cast<size_t>(data.batchesInUse++)];
    const CanvasRenderRecord& first = sorted[start];
    ShaderPropertySheet* sheet = TakePooledSheet(data, sheetCursor);
    // The batch's own reference, which marks the sheet as taken and is released when the next
    // build starts.
    sheet->AddRef();
    batch.sheet = sheet;
    sheet->Clear(true);
    sheet->Reserve(6);
    const CanvasSheetNames& names = SheetNames();
    sheet->SetTextureId(names.mainTex, static_cast<uint32_t>(first.textureID), kTexDim2D, 0);
    sheet->SetVector(names.mainTexTexelSize, first.textureParameters);
    sheet->SetTextureId(names.alphaTex, static_cast<uint32_t>(first.alphaTextureID), kTexDim2D, 0);
    sheet->SetVector(names.textureSampleAdd,
                     first.alphaOnly ? Vector4f(1.0f, 1.0f, 1.0f, 0.0f) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    sheet->SetFloat(names.useClipRect, first.hasClip ? 1.0f : 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // The shader value holds two corners, not a size: x 10 with width 100 is stored as 10 and 110.
    // Without clipping the rectangle is infinite, so no position falls outside it.
    sheet->SetVector(names.clipRect, first.hasClip ? Vector4f(first.clipRect.x, first.clipRect.y,
                                                              first.clipRect.x + first.clipRect.width,
                                                              first.clipRect.y + first.clipRect.height)
                                                   : Vector4f(-inf, -inf, inf, inf));
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    // A byte offset with 2 bytes per index: after 300 indices the batch starts at byte 600. The
    // base vertex lets the indices start again near zero in each batch, so the canvas as a whole
    // may hold more vertices than 16 bits can count.
    range.firstIndexByte = totals.indices * 2;
    range.baseVertex = totals.vertices;
    range.firstVertex = 0;
    uint32_t batchVertices = 0;
    int i = start;
    for (; i < count; ++i)
    {
        CanvasRenderRecord& r = sorted[i];
        // Compared with the batch's first record, not the previous one, because the sheet was
        // filled from the first and clip rectangles within the tolerance could otherwise drift
        // along the run.
        if (i != start && (r.nested || !CanShareBatch(r, first)))
            break;
        // No batch can hold it: it is not drawn, and what follows may still join this batch.
        if (TooLargeForABatch(r))
        {
            DropRecord(r, out[i]);
            ++totals.skipped;
            continue;
        }
        // The batch is full. The caller opens another one in the same group, starting with this
        // record.
        if (batchVertices + r.subMesh.vertexCount > kCanvasMaxBatchVertices)
            break;
        CanvasGeometryRecord& g = out[i];
        g.meshData = r.meshData;
        r.meshData = nullptr; // the geometry record holds the reference now
        g.firstVertex = r.subMesh.firstVertex;
        g.vertexCount = r.subMesh.vertexCount;
        g.firstIndexByte = r.subMesh.firstByte;
        g.indexCount = r.subMesh.indexCount;
        g.matrix = r.matrix;
        g.colorMultiplier = Multiplier(color, r, linear);
        // Every record of the batch carries the batch's base, which the geometry job needs to make
        // indices relative to it.
        g.baseVertex = range.baseVertex;
        g.valid = 1;
        // Only records that are really drawn widen the canvas's batched bounds; dropped ones do
        // not.
        data.bounds.Encapsulate(r.rootBounds);
        batchVertices += r.subMesh.vertexCount;
        totals.vertices += r.subMesh.vertexCount;
        totals.indices += r.subMesh.indexCount;
    }
    // The totals run over the whole canvas, so the batch's share is the difference from where it
    // began: from 100 to 164 vertices is a batch of 64.
    range.vertexCount = totals.vertices - range.baseVertex;
    range.indexCount = totals.indices - range.firstIndexByte / 2;
    batch.range = range;
    return i;
}
} // namespace

CanvasBatchTotals BuildCanvasBatches(CanvasBatchData& data, CanvasRenderRecord* sorted, int count,
                                     const ColorRGBAf& batchColor, bool linear, CanvasGeometryRecord* out)
{
    CanvasBatchTotals totals;
    // One cursor serves the whole build, so the pool is searched once in total and not from the
    // start for each batch.
    size_t sheetCursor = 0;
    // The batch colour is a byte colour.
    const ColorRGBAf color(NormalizedFloatToByte(batchColor.r) / 255.0f, NormalizedFloatToByte(batchColor.g) / 255.0f,
                           NormalizedFloatToByte(batchColor.b) / 255.0f, NormalizedFloatToByte(batchColor.a) / 255.0f);
    int i = 0;
    while (i < count)
    {
        CanvasRenderRecord& r = sorted[i];
        if (r.nested)
        {
            // A group without batches keeps the nested canvas's place between the groups drawn
            // before and after it.
            CanvasBatchGroup group;
            group.nested = 1;
            group.firstBatch = data.batchesInUse;
            data.groups.push_back(group);
            out[i] = CanvasGeometryRecord{};
            ++i;
            continue;
        }
        // Dropped before a group is opened, so an oversized record alone does not leave a drawable
        // group without batches.
        if (TooLargeForABatch(r))
        {
            DropRecord(r, out[i]);
            ++totals.skipped;
            ++i;
            continue;
        }
        CanvasBatchGroup group;
        group.materialID = r.materialID;
        group.firstBatch = data.batchesInUse;
        const int start = i;
        // The group runs until the material changes or a nested canvas intervenes. Three records
        // of one material with textures 1, 1 and 2 make one group of two batches; a fourth with
        // another material starts the next group.
        while (i < count && (i == start || (!sorted[i].nested && sorted[i].materialID == group.materialID)))
        {
            if (TooLargeForABatch(sorted[i]))
            {
                DropRecord(sorted[i], out[i]);
                ++totals.skipped;
                ++i;
                continue;
            }
            i = BuildCanvasBatch(data, sorted, i, count, color, linear, out, totals, sheetCursor);
            ++group.batchCount;
        }
        // Added only now, because the array takes a copy and the batch count was not known before.
        data.groups.push_back(group);
    }
    return totals;
}

// ---- Default materials

namespace
{
Material* MakeCanvasMaterial(const char* shaderName, const char* materialName)
{
    Shader* shader = FindShaderByName(shaderName);
    // A missing shader still yields a material, made with the error shader.
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = Material::CreateMaterial(shader, 61);
    if (material != nullptr)
        material->SetName(materialName);
    return material;
}
} // namespace

Material* GetDefaultCanvasMaterial()
{
    // Created on the first call and kept. A failed creation leaves it null, so the next call tries
    // again. There is no lock around the test, so the calls must come from one thread.
    static Material* material = nullptr;
    if (material == nullptr)
        material = MakeCanvasMaterial("UI/Default", "Default UI Material");
    return material;
}

Material* GetETC1SupportedCanvasMaterial()
{
    static Material* material = nullptr;
    if (material == nullptr)
        material = MakeCanvasMaterial("UI/DefaultETC1", "ETC1 Supported UI Material");
    return material;
}

// ---- Vertices

namespace
{
// A colour byte as its unit float (byte / 255) and as that float made linear.
struct SRGBTable
{
    // Alpha and uncorrected colours use this table; the linear one is for red, green and blue
    // only.
    float toUnit[256];
    float toLinear[256];
    SRGBTable()
    {
        for (int i = 0; i < 256; ++i)
        {
            toUnit[i] = i / 255.0f;
            toLinear[i] = GammaToLinearSpace(i / 255.0f);
        }
    }
};
// Filled during static initialisation and constant afterwards, so the geometry jobs read it
// without a lock.
const SRGBTable s_SRGB;

struct ChannelReader
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    int dimension = 0;
};

// A float channel (or colour bytes for the colour channel), else absent.
inline __attribute__((always_inline)) ChannelReader Reader(const VertexData& vertices, int channel, uint8_t wantFormat,
                                                          int minDimension)
{
    ChannelReader reader;
    const ChannelInfo& info = vertices.GetChannel(channel);
    if (info.dimension == 0 || info.format != wantFormat || info.dimension < minDimension)
        return reader;
    reader.data = vertices.GetChannelDataPtr(channel);
    reader.stride = vertices.GetChannelStride(channel);
    reader.dimension = info.dimension;
    // The writers test only the dimension, so a channel without data has to report 0 like an
    // absent one.
    if (reader.data == nullptr)
        reader.dimension = 0;
    return reader;
}

// Channels are packed without padding, so a 1-3 byte channel puts the next one (and, through an
// odd stride, every later vertex) off a 4-byte boundary: floats are read through copies.
inline const uint8_t* VertexBytes(const ChannelReader& reader, uint32_t vertex)
{
    // Widened before multiplying, so the offset of a late vertex cannot wrap in 32 bits.
    return reader.data + static_cast<size_t>(vertex) * reader.stride;
}

inline float FloatAt(const uint8_t* p, int i)
{
    float value;
    std::memcpy(&value, p + 4 * i, 4);
    return value;
}

// Clamped to [0, 1] (NaN to 0) in the form the compiler turns into min and max instructions.
inline uint8_t ToByte(float value)
{
    value = value > 0.0f ? value : 0.0f;
    value = value < 1.0f ? value : 1.0f;
    // Adding a half rounds to the nearest byte: 0.5 gives 127.5 + 0.5, which truncates to 128.
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

// The colour space and channel order are template parameters, so the loop over the vertices does
// not test them. The output must have room for vertexCount vertices.
template <bool Linear, bool Swap>
void WriteVertices(const VertexData& vertices, uint32_t firstVertex, uint32_t vertexCount, const Matrix4x4f& m,
                   const ColorRGBAf& mul, UIVertex* out)
{
    const ChannelReader position = Reader(vertices, kShaderChannelVertex, kChannelFormatFloat, 3);
    const ChannelReader normal = Reader(vertices, kShaderChannelNormal, kChannelFormatFloat, 3);
    // Both readers look at the same channel but want different formats, so at most one of them is
    // present.
    const ChannelReader color = Reader(vertices, kShaderChannelColor, kChannelFormatColor, 4);
    const ChannelReader floatColor = Reader(vertices, kShaderChannelColor, kChannelFormatFloat, 4);
    const ChannelReader uv0 = Reader(vertices, kShaderChannelTexCoord0, kChannelFormatFloat, 2);
    const ChannelReader uv1 = Reader(vertices, kShaderChannelTexCoord1, kChannelFormatFloat, 2);
    const ChannelReader tangent = Reader(vertices, kShaderChannelTangent, kChannelFormatFloat, 4);
    const float* e = m.GetPtr();
    // An unscaled matrix (most UI records) needs neither the root nor the division: both give 1.
    const float squared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    float s = 1.0f;
    // The length of the matrix's first column stands for its scale. A uniform scale of 2 gives a
    // squared length of 4 and s = 0.5, so rotated normals keep their length.
    if (squared != 1.0f)
    {
        const float column = std::sqrt(squared);
        // A column of almost no length keeps the factor 1 instead of dividing by nearly zero.
        s = column > 0.000001f ? 1.0f / column : 1.0f;
    }
    const float n[9] = {e[0] * s, e[1] * s, e[2] * s, e[4] * s, e[5] * s, e[6] * s, e[8] * s, e[9] * s, e[10] * s};
    auto rotate = [&n](float x, float y, float z) {
        return Vector3f(n[0] * x + n[3] * y + n[6] * z, n[1] * x + n[4] * y + n[7] * z, n[2] * x + n[5] * y + n[8] * z);
    };
    // Meshes without normals face along negative z, and those without tangents point along x with
    // w = -1; both are turned with the matrix like stored ones.
    const Vector3f defaultNormal = rotate(0.0f, 0.0f, -1.0f);
    const Vector3f defaultTangent = rotate(1.0f, 0.0f, 0.0f);
    // Without colours every vertex is white times the multiplier.
    ColorRGBA32 plain(ToByte(mul.r), ToByte(mul.g), ToByte(mul.b), ToByte(mul.a));
    // Done once here because these bytes are copied unchanged into each vertex.
    if constexpr (Swap)
        std::swap(plain.r, plain.b);
    // Everything per quad is hoisted; each vertex is a few packed operations in the scalar
    // form's order (so the bytes are the same) and five stores, overlapping ones filled in later.
    const __m128 c0 = _mm_loadu_ps(e + 0), c1 = _mm_loadu_ps(e + 4), c2 = _mm_loadu_ps(e + 8);
    const __m128 c3 = _mm_loadu_ps(e + 12);
    const __m128 n0 = _mm_setr_ps(n[0], n[1], n[2], 0.0f), n1 = _mm_setr_ps(n[3], n[4], n[5], 0.0f);
    const __m128 n2 = _mm_setr_ps(n[6], n[7], n[8], 0.0f);
    const __m128 normalDefault = _mm_setr_ps(defaultNormal.x, defaultNormal.y, defaultNormal.z, 0.0f);
    const __m128 tangentDefault = _mm_setr_ps(defaultTangent.x, defaultTangent.y, defaultTangent.z, -1.0f);
    const __m128 mulRGBA = _mm_setr_ps(mul.r, mul.g, mul.b, mul.a);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    // Selects the three rotated lanes of a tangent; its fourth is a sign that must pass through
    // untouched.
    const __m128 xyzMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const bool anyColor = color.dimension != 0 || floatColor.dimension != 0;
    uint32_t plainBits;
    std::memcpy(&plainBits, &plain, 4);
    auto rotateV = [&](const uint8_t* q) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, _mm_set1_ps(FloatAt(q, 0))),
                                     _mm_mul_ps(n1, _mm_set1_ps(FloatAt(q, 1)))),
                          _mm_mul_ps(n2, _mm_set1_ps(FloatAt(q, 2))));
    };
    // Meshes the canvas makes itself carry positions, byte colours and first coordinates only;
    // their loop tests nothing else.
    const bool uiLayout = normal.dimension == 0 && tangent.dimension == 0 && uv1.dimension == 0 &&
                          floatColor.dimension == 0 && color.dimension != 0 && position.dimension != 0 &&
                          uv0.dimension != 0;
    auto writeAll = [&](auto layout) {
        // Known while compiling, so in the plain UI instantiation the tests for absent channels
        // disappear from the loop.
        constexpr bool UI = decltype(layout)::value;
        auto* bytes = reinterpret_cast<uint8_t*>(out);
        for (uint32_t k = 0; k < vertexCount; ++k, bytes += sizeof(UIVertex))
        {
            const uint32_t v = firstVertex + k;
            // Without a position channel each vertex lands on the matrix's translation.
            __m128 pos = c3;
            if (UI || position.dimension != 0)
            {
                const uint8_t* p = VertexBytes(position, v);
                pos = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(FloatAt(p, 0))),
                                                       _mm_mul_ps(c1, _mm_set1_ps(FloatAt(p, 1)))),
                                            _mm_mul_ps(c2, _mm_set1_ps(FloatAt(p, 2)))),
                                 c3);
            }
            const __m128 nrm = !UI && normal.dimension != 0 ? rotateV(VertexBytes(normal, v)) : normalDefault;
            __m128 tan = tangentDefault;
            if (!UI && tangent.dimension != 0)
            {
                const uint8_t* t = VertexBytes(tangent, v);
                tan = _mm_or_ps(_mm_and_ps(xyzMask, rotateV(t)),
                                _mm_andnot_ps(xyzMask, _mm_set1_ps(FloatAt(t, 3))));
            }
            // The first coordinates fill the lower two lanes and the second ones the upper two;
            // whatever is absent stays zero.
            __m128 uvs = zero;
            if (UI || uv0.dimension != 0)
                uvs = _mm_castsi128_ps(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(VertexBytes(uv0, v))));
            if (!UI && uv1.dimension != 0)
                uvs = _mm_movelh_ps(uvs, _mm_castsi128_ps(_mm_loadl_epi64(
                                             reinterpret_cast<const __m128i*>(VertexBytes(uv1, v)))));
            uint32_t colorBits = plainBits;
            if (UI || anyColor)
            {
                __m128 rgba;
                if (UI || color.dimension != 0)
                {
                    const uint8_t* c = color.data + static_cast<size_t>(v) * color.stride;
                    if constexpr (Linear)
                        rgba = _mm_setr_ps(s_SRGB.toLinear[c[0]], s_SRGB.toLinear[c[1]],
                                           s_SRGB.toLinear[c[2]], s_SRGB.toUnit[c[3]]);
                    else
                    {
                        // byte / 255 on four lanes: the table's own division, without its four loads.
                        uint32_t packed;
                        std::memcpy(&packed, c, 4);
                        // Widened from 8 to 16 to 32 bits by interleaving with zeros, as the
                        // conversion to float takes 32-bit lanes.
                        __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(packed)),
                                                         _mm_setzero_si128());
                        wide = _mm_unpacklo_epi16(wide, _mm_setzero_si128());
                        rgba = _mm_div_ps(_mm_cvtepi32_ps(wide), scale);
                    }
                }
                else
                {
                    // Float colours are taken as the bytes they stand for.
                    const uint8_t* c = VertexBytes(floatColor, v);
                    float r = s_SRGB.toUnit[ToByte(FloatAt(c, 0))];
                    float g = s_SRGB.toUnit[ToByte(FloatAt(c, 1))];
                    float b = s_SRGB.toUnit[ToByte(FloatAt(c, 2))];
                    const float a = s_SRGB.toUnit[ToByte(FloatAt(c, 3))];
                    if constexpr (Linear)
                    {
                        // These values are already bytes divided by 255, so ToByte gives back the
                        // same byte as a table index: 51 / 255 becomes 51.5 and truncates to 51.
                        r = s_SRGB.toLinear[ToByte(r)];
                        g = s_SRGB.toLinear[ToByte(g)];
                        b = s_SRGB.toLinear[ToByte(b)];
                    }
                    rgba = _mm_setr_ps(r, g, b, a);
                }
                // ToByte on four lanes: max and min pick as its comparisons do (NaN to 0).
                __m128 x = _mm_mul_ps(rgba, mulRGBA);
                x = _mm_min_ps(_mm_max_ps(x, zero), one);
                __m128i w = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, scale), half));
                // Exchanges lanes 0 and 2, which are red and blue, and leaves green and alpha in
                // place.
                if constexpr (Swap)
                    w = _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 0, 1, 2));
                // The lanes are already within 0 to 255, so the two saturating packs only narrow
                // them.
                w = _mm_packs_epi32(w, w);
                colorBits = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
            }
            // Position, normal and colour lead; uv0 with uv1, then the tangent, end the 60 bytes.
            _mm_storeu_ps(reinterpret_cast<float*>(bytes + 0), pos);
            // The order of the stores matters. The position wrote bytes 0 to 15, this one replaces
            // 12 to 27, and the colour then replaces 24 to 27, each covering the unused fourth
            // lane of the store before. The tangent ends exactly at byte 60, so nothing is written
            // past the last vertex.
            _mm_storeu_ps(reinterpret_cast<float*>(bytes + 12), nrm);
            std::memcpy(bytes + 24, &colorBits, 4);
            _mm_storeu_ps(reinterpret_cast<float*>(bytes + 28), uvs);
            _mm_storeu_ps(reinterpret_cast<float*>(bytes + 44), tan);
        }
    };
    if (uiLayout)
        writeAll(std::true_type());
    else
        writeAll(std::false_type());
}
} // namespace

void WriteCanvasVertices(const SharedMeshData& mesh, uint32_t firstVertex, uint32_t vertexCount,
                         const Matrix4x4f& matrix, const ColorRGBAf& multiplier, bool linear, bool colorSwap,
                         UIVertex* out)
{
    const VertexData& vertices = mesh.m_VertexData;
    const uint32_t available = vertices.GetVertexCount();
    // Tested first because the subtraction below is unsigned and would wrap. With 100 vertices
    // available, a request for 20 from vertex 90 is cut to 10.
    if (firstVertex >= available)
        vertexCount = 0;
    else
        vertexCount = std::min(vertexCount, available - firstVertex);
    if (linear)
    {
        if (colorSwap)
            WriteVertices<true, true>(vertices, firstVertex, vertexCount, matrix, multiplier, out);
        else
            WriteVertices<true, false>(vertices, firstVertex, vertexCount, matrix, multiplier, out);
    }
    else if (colorSwap)
        WriteVertices<false, true>(vertices, firstVertex, vertexCount, matrix, multiplier, out);
    else
        WriteVertices<false, false>(vertices, firstVertex, vertexCount, matrix, multiplier, out);
}

// ---- Buffers

namespace
{
// The canvas's device buffer: deleted on the device with the holder's last release.
class CanvasOwnedGeometryBuffer : public CanvasGeometryBuffer
{
public:
    using CanvasGeometryBuffer::CanvasGeometryBuffer;
    ~CanvasOwnedGeometryBuffer() override
    {
        // The buffer can be deleted only while a device exists; without one the destructor leaves
        // it alone.
        if (GfxDevice* device = GetCurrentGfxDevice())
            if (GetBuffer() != nullptr)
                device->DeleteBuffer(GetBuffer());
    }
};

void EnsureBuffer(CanvasGeometryBuffer*& holder, bool vertex, size_t bytes, uint32_t stride,
                  VertexDeclaration* declaration, GfxDevice& device)
{
    // Another holder, such as a draw that has not finished, still refers to the buffer. The canvas
    // gives up its reference and makes a new buffer instead of overwriting what that holder reads.
    if (holder != nullptr && holder->GetRefCount() > 1)
    {
        holder->Release(kMemGeometry);
        holder = nullptr;
    }
    if (holder == nullptr)
    {
        GfxBuffer* buffer = vertex ? device.CreateVertexBuffer() : device.CreateIndexBuffer();
        holder = NIMBO_NEW(CanvasOwnedGeometryBuffer, kMemGeometry, buffer, vertex ? stride : 2u,
                           vertex ? declaration : nullptr);
    }
    GfxBuffer* buffer = holder->GetBuffer();
    // Grows but does not shrink: a buffer of 4000 bytes is kept for a request of 3000. The update
    // passes no data, since the geometry job fills the contents later.
    if (buffer != nullptr && buffer->m_Size < bytes)
        device.UpdateBuffer(buffer, 1, 0, bytes, nullptr, 0);
}
} // namespace

void EnsureCanvasBuffers(CanvasBatchData& data, int vertexCount, int indexCount)
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr)
        return;
    // A stride of 0 means the layout has not been worked out for this canvas yet; afterwards it is
    // reused.
    if (data.vertexStride == 0)
    {
        ChannelInfo layout[kShaderChannelCount] = {};
        data.vertexStride = LayoutChannelsInOneStream(kUIVertexChannelMask, kDefaultVertexChannelFormats, layout);
        if (const VertexFormat* format = VertexFormatCache::GetVertexFormat(layout))
            data.vertexDeclaration = format->GetVertexDeclaration(kUIVertexChannelMask, nullptr);
    }
    // Negative counts are raised to 0 before the conversion, which would otherwise turn them into
    // an enormous size. The size is counted in UIVertex because that is what the geometry job
    // writes, so its layout must match the vertex stride.
    EnsureBuffer(data.vertexBuffer, true, static_cast<size_t>(std::max(vertexCount, 0)) * sizeof(UIVertex),
                 data.vertexStride, data.vertexDeclaration, *device);
    EnsureBuffer(data.indexBuffer, false, static_cast<size_t>(std::max(indexCount, 0)) * 2u, data.vertexStride,
                 data.vertexDeclaration, *device);
}

// ---- The jobs

namespace
{
// The input range and the results of one transform job. Each job writes only its own block, so the
// sums need no lock until CombineJob adds them up.
struct TransformBlock
{
    int32_t firstElement = 0;
    int32_t elementCount = 0;
    int32_t recordCount = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    MinMaxAABB bounds;
};

// One run's memory (job-temporary), freed by the geometry job. It begins with the device's words.
struct CanvasGeometryRun
{
    // Must stay the first member, since the run's own address is handed to the device as the job
    // data. GeometryJob takes the buffer pointers and their sizes from here; they stay null when
    // no device runs the job.
    GeometryJobData device{};
    // Shared.
    uint32_t totalVertices = 0;
    uint32_t totalIndices = 0;
    int32_t recordCount = 0;
    // Allocated at scheduling with 8 slots per element and freed by SortJob. The sorted copy is
    // freed by BatchJob and the geometry array by GeometryJob, so each pointer is valid only
    // between those stages.
    CanvasRenderRecord* records = nullptr;
    CanvasRenderRecord* sorted = nullptr;
    CanvasGeometryRecord* geometry = nullptr;
    int32_t geometryCount = 0;
    MinMaxAABB bounds;
    // Transform.
    TransformBlock blocks[kMaxJobsPerSplit];
    int32_t blockCount = 0;
    bool notWorld = true;
    // Not a copy: the canvas must leave its element array unchanged until the jobs that read it
    // are done.
    const CanvasElement* elements = nullptr;
    CanvasLoadedMaterials loaded;
    // Sort.
    float bucketSize = 0.0f;
    int32_t minCellSize = 1;
    // Batch.
    ColorRGBA32 batchColor{255, 255, 255, 255};
    CanvasBatchData* batchData = nullptr;
    char canvasName[128] = {};
    // Geometry.
    JobGroupFence batchFence;
    bool linear = false;
    bool colorSwap = false;
};

void TransformJob(void* data, unsigned index)
{
    CanvasGeometryRun& run = *static_cast<CanvasGeometryRun*>(data);
    TransformBlock& block = run.blocks[index];
    // Each block writes into its own stretch of the record array: one starting at element 1024
    // begins at record 8192, so parallel jobs cannot collide.
    const size_t base = static_cast<size_t>(block.firstElement) * kCanvasElementMaxDraws;
    CanvasRenderRecord* records = run.records + base;
    int32_t written = 0;
    for (int32_t e = 0; e < block.elementCount; ++e)
    {
        const CanvasElement& element = run.elements[block.firstElement + e];
        // At least one draw, so that nested elements yield a record. The reference counting in
        // ScheduleCanvasGeometry uses the same clamp; if the two differed, mesh references would
        // be leaked or released too often.
        const int draws = std::clamp(element.drawCount, 1, kCanvasElementMaxDraws);
        for (int k = 0; k < draws; ++k)
        {
            CanvasRenderRecord& record = records[written];
            // The index is not advanced for a rejected record, so the next one overwrites its slot
            // and the block stays dense.
            if (!BuildCanvasRenderRecord(element, k, run.notWorld, record, &run.loaded))
                continue;
            // Counts from the start of the block; CombineJob numbers the records again across all
            // blocks.
            record.recordIndex = written++;
            block.bounds.Encapsulate(record.rootBounds);
            block.vertexCount += record.subMesh.vertexCount;
            block.indexCount += record.subMesh.indexCount;
        }
    }
    block.recordCount = written;
}

void CombineJob(void* data)
{
    CanvasGeometryRun& run = *static_cast<CanvasGeometryRun*>(data);
    int32_t at = 0;
    // Taken in block order, which keeps the records in the order of the elements.
    for (int b = 0; b < run.blockCount; ++b)
    {
        const TransformBlock& block = run.blocks[b];
        const size_t base = static_cast<size_t>(block.firstElement) * kCanvasElementMaxDraws;
        // The target never lies past the source, as no element yields more than 8 records, but the
        // two ranges may overlap, hence memmove. If block 0 kept 1500 records, block 1 moves from
        // 8192 down to 1500.
        if (static_cast<size_t>(at) != base && block.recordCount > 0)
            std::memmove(static_cast<void*>(run.records + at), run.records + base,
                         sizeof(CanvasRenderRecord) * static_cast<size_t>(block.recordCount));
        at += block.recordCount;
        run.totalVertices += block.vertexCount;
        run.totalIndices += block.indexCount;
        run.bounds.Encapsulate(block.bounds);
    }
    run.recordCount = at;
    for (int32_t i = 0; i < at; ++i)
        run.records[i].recordIndex = i;
}

void SortJob(void* data)
{
    CanvasGeometryRun& run = *static_cast<CanvasGeometryRun*>(data);
    const int count = run.recordCount;
    // At least one record is requested, so an empty run does not ask for zero bytes.
    run.sorted = static_cast<CanvasRenderRecord*>(
        NIMBO_MALLOC(kMemTempJobAlloc, sizeof(CanvasRenderRecord) * static_cast<size_t>(std::max(count, 1))));
    int cell = run.minCellSize;
    if (count > 0)
    {
        // The bounds mean something only once a record has widened them, so an empty run keeps the
        // minimum cell size.
        const Vector3f size = run.bounds.GetMax() - run.bounds.GetMin();
        const double wanted = static_cast<double>(std::max(size.x, size.y)) * run.bucketSize;
        // The bucket size is a fraction of the larger side: 1920 times 0.1 gives cells of 192 when
        // the minimum is 120, while a bucket size of 0 leaves 120. The upper limit keeps the cast
        // within int.
        if (std::isfinite(wanted) && wanted > cell)
            cell = static_cast<int>(std::min(wanted, 1073741823.0));
    }
    SortCanvasRecords(run.records, count, run.sorted, cell);
    NIMBO_FREE(kMemTempJobAlloc, run.records);
    run.records = nullptr;
}

void BatchJob(void* data)
{
    CanvasGeometryRun& run = *static_cast<CanvasGeometryRun*>(data);
    const int count = run.recordCount;
    run.geometry = static_cast<CanvasGeometryRecord*>(
        NIMBO_MALLOC(kMemTempJobAlloc, sizeof(CanvasGeometryRecord) * static_cast<size_t>(std::max(count, 1))));
    // The memory is raw, so each record is constructed before BuildCanvasBatches writes or skips
    // it.
    for (int i = 0; i < count; ++i)
        new (&run.geometry[i]) CanvasGeometryRecord();
    run.geometryCount = count;
    const ColorRGBAf color(run.batchColor.r / 255.0f, run.batchColor.g / 255.0f, run.batchColor.b / 255.0f,
                           run.batchColor.a / 255.0f);
    const CanvasBatchTotals totals =
        BuildCanvasBatches(*run.batchData, run.sorted, count, color, run.linear, run.geometry);
    // Reported once per run with a count, not once for each draw.
    if (totals.skipped > 0)
        WarningString(Format("Canvas '%s' has %d mesh draws of more than %u vertices; they are not drawn.",
                             run.canvasName, totals.skipped, kCanvasMaxBatchVertices));
    NIMBO_FREE(kMemTempJobAlloc, run.sorted);
    run.sorted = nullptr;
}

void GeometryJob(void* data)
{
    CanvasGeometryRun& run = *static_cast<CanvasGeometryRun*>(data);
    // The device starts this job apart from the job chain, so it must wait here before reading the
    // geometry array that BatchJob fills.
    WaitForFenceKeep(run.batchFence);
    auto* vertices = static_cast<UIVertex*>(run.device.vertexData);
    auto* indices = static_cast<uint16_t*>(run.device.indexData);
    // Without mapped memory nothing is written, but the clean-up below still has to run.
    if (vertices != nullptr && indices != nullptr)
    {
        const size_t vertexRoom = run.device.vertexBytes / sizeof(UIVertex);
        const size_t indexRoom = run.device.indexBytes / 2;
        uint32_t vertexAt = 0;
        uint32_t indexAt = 0;
        for (int32_t i = 0; i < run.geometryCount; ++i)
        {
            const CanvasGeometryRecord& g = run.geometry[i];
            if (!g.valid || g.meshData == nullptr)
                continue;
            // Summed as size_t so the test cannot wrap. It stops instead of skipping, because
            // leaving one record out would shift the following ones away from the offsets already
            // stored in the draw ranges.
            if (vertexAt + size_t(g.vertexCount) > vertexRoom || indexAt + size_t(g.indexCount) > indexRoom)
                break;
            WriteCanvasVertices(*g.meshData, g.firstVertex, g.vertexCount, g.matrix, g.colorMultiplier, run.linear,
                                run.colorSwap, vertices + vertexAt);
            const uint32_t meshIndices = g.meshData->GetIndexCount();
            const uint32_t firstIndex = g.firstIndexByte / 2;
            const uint16_t* source = g.meshData->GetIndices();
            for (uint32_t k = 0; k < g.indexCount; ++k)
            {
                // An index range that runs past the mesh's index list reads as 0 instead of beyond
                // the array.
                const uint16_t index = firstIndex + k < meshIndices ? source[firstIndex + k] : 0;
                // The stored index has to count from the batch's base vertex. Mesh index 5 of a
                // submesh starting at vertex 4, written at vertex 110 for a batch based at 100,
                // must come out as 5 - 4 + 110 - 100 = 11.
                indices[indexAt + k] = RebaseCanvasIndex(index, vertexAt, g.baseVertex, g.firstVertex);
            }
            // Advances by the same counts, in the same order, as BuildCanvasBatch added to its
            // totals; this is what makes the data land where the draw ranges point.
            vertexAt += g.vertexCount;
            indexAt += g.indexCount;
        }
    }
    // Covers all records, including those not written, since each still holds its reference.
    for (int32_t i = 0; i < run.geometryCount; ++i)
        if (run.geometry[i].meshData != nullptr)
            run.geometry[i].meshData->Release();
    if (run.geometry != nullptr)
        NIMBO_FREE(kMemTempJobAlloc, run.geometry);
    // The run was built with placement new, so it is destroyed by hand before its memory goes
    // back. Nothing may touch the run after this.
    run.~CanvasGeometryRun();
    NIMBO_FREE(kMemTempJobAlloc, &run);
}
} // namespace

const CanvasGeometryRunInfo& GetLastCanvasGeometryRun()
{
    return s_LastRun;
}

void ScheduleCanvasGeometry(CanvasBatchData& data, size_t elementCount, const CanvasElement* elements, float alpha,
                            int32_t totalVertexCount, int32_t totalIndexCount, const CanvasGeometrySettings& settings)
{
    GfxDevice* device = GetCurrentGfxDevice();
    // The previous geometry job may still be writing to the buffers. It waits for its own batch
    // job first, so this also covers the job that fills the batch data reset below.
    if (device != nullptr && data.geometryFence != 0)
        device->WaitOnGeometryJobFence(data.geometryFence);
    data.geometryFence = 0;
    for (int32_t i = 0; i < data.batchesInUse && i < static_cast<int32_t>(data.batches.size()); ++i)
        if (ShaderPropertySheet*& sheet = data.batches[static_cast<size_t>(i)].sheet)
        {
            // Once the batches let go, the sheets held only by the pool can be taken again by the
            // coming build.
            sheet->Release(kMemShader);
            sheet = nullptr;
        }
    data.batchesInUse = 0;
    data.groups.clear();
    data.bounds = MinMaxAABB();
    EnsureCanvasBuffers(data, totalVertexCount, totalIndexCount);
    const int calls = s_LastRun.calls + 1;
    s_LastRun = CanvasGeometryRunInfo{};
    s_LastRun.calls = calls;
    // Returns before any run is allocated or mesh reference taken; the canvas is left with empty
    // batch data.
    if (elementCount == 0 || totalVertexCount <= 0 || totalIndexCount <= 0 || elements == nullptr)
        return;
    // Bounded by what a canvas can hold: the slots are 8 per element.
    const int count = static_cast<int>(std::min<size_t>(elementCount, 1u << 24));
    // A NaN would pass through clamp unchanged and make the cast to a byte undefined, so
    // non-finite values become 0.
    const float clampedAlpha = std::clamp(std::isfinite(alpha) ? alpha : 0.0f, 0.0f, 1.0f);
    const uint8_t alphaByte = static_cast<uint8_t>(clampedAlpha * 255.0f + 0.5f);
    // Binds the property names on this thread now, because BuildCanvasBatch asks for them from a
    // job.
    SheetNames();

    void* memory = NIMBO_MALLOC(kMemTempJobAlloc, sizeof(CanvasGeometryRun));
    CanvasGeometryRun& run = *new (memory) CanvasGeometryRun();
    // Room for the most records the elements can yield: 100 elements reserve 800 slots. The slots
    // stay unconstructed until a transform job assigns them.
    run.records = static_cast<CanvasRenderRecord*>(
        NIMBO_MALLOC(kMemTempJobAlloc, sizeof(CanvasRenderRecord) * kCanvasElementMaxDraws * static_cast<size_t>(count)));
    run.elements = elements;
    FindLoadedCanvasMaterials(elements, static_cast<size_t>(count), run.loaded);
    run.notWorld = settings.notWorld;
    run.bucketSize = std::isfinite(settings.bucketSize) ? settings.bucketSize : 0.0f;
    run.minCellSize = std::max(settings.minCellSize, 1);
    run.batchColor = ColorRGBA32(255, 255, 255, alphaByte);
    run.batchData = &data;
    // Copied because the batch job may use the name after this call has returned; longer names are
    // cut to 127 characters.
    std::snprintf(run.canvasName, sizeof(run.canvasName), "%s", settings.canvasName != nullptr ? settings.canvasName : "");
    run.linear = GetActiveColorSpace() == 1;
    run.colorSwap = GetGraphicsCaps().vertexColorsBGRA;
    // One mesh reference per record an element yields.
    for (int e = 0; e < count; ++e)
        if (elements[e].meshData != nullptr)
            for (int k = std::clamp(elements[e].drawCount, 1, kCanvasElementMaxDraws); k > 0; --k)
                elements[e].meshData->AddRef();

    JobBlockRange ranges[kMaxJobsPerSplit];
    run.blockCount = SplitIntoJobBlocks(ranges, count, kMinElementsPerTransformBlock);
    for (int b = 0; b < run.blockCount; ++b)
    {
        run.blocks[b].firstElement = ranges[b].start;
        run.blocks[b].elementCount = ranges[b].count;
    }
    s_LastRun.transformBlocks = run.blockCount;
    s_LastRun.scheduled = true;
    JobGroupFence transformFence;
    // CombineJob runs once all blocks are finished, and the sort waits for it through this fence.
    SubmitParallelJob(transformFence, &TransformJob, &run, run.blockCount, &CombineJob);
    JobGroupFence sortFence;
    SubmitJobAfter(sortFence, &SortJob, &run, transformFence);
    // The fence lives in the canvas's data, so whoever reads the batches or changes the elements
    // can wait for it.
    SubmitJobAfter(data.batchFence, &BatchJob, &run, sortFence);
    // GeometryJob waits on this copy, so it has to be set before that job is started below.
    run.batchFence = data.batchFence;

    if (device == nullptr)
    {
        // With no device the job runs at once on this thread. It waits for the chain, writes
        // nothing, releases the meshes and frees the run, which must not be used afterwards.
        GeometryJob(&run);
        return;
    }
    data.geometryFence = device->GetGeometryJobFencePool().Allocate();
    GeometryJobRecord record;
    record.fence = data.geometryFence;
    record.jobData = &run;
    record.vertexBuffer = data.vertexBuffer != nullptr ? data.vertexBuffer->GetBuffer() : nullptr;
    // The sizes are what this build needs, which may be less than a buffer that grew earlier can
    // hold.
    record.vertexBytes = static_cast<size_t>(totalVertexCount) * sizeof(UIVertex);
    record.indexBuffer = data.indexBuffer != nullptr ? data.indexBuffer->GetBuffer() : nullptr;
    record.indexBytes = static_cast<size_t>(totalIndexCount) * 2u;
    // From here on the run belongs to the geometry job, which may already have freed it when this
    // call returns.
    device->ScheduleGeometryJobs(&GeometryJob, &record, 1);
}
