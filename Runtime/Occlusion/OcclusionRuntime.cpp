/*
 * Answers visibility questions from a baked blob of boxes, cells, portals and bit rows. Loading
 * copies and checks the blob, and a query block then ties it to the portal states. The camera
 * query finds the camera's cell, joins its rows and culls objects by planes; it can leave the
 * planes and visible cells in a work buffer for later box tests. Static shadow casters take two
 * steps: the direction query marks candidates in a query object, and the caster query culls those
 * by planes.
 */
#include "Runtime/Occlusion/OcclusionRuntime.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t kQueryBlockMagic = 0x4F514231u;  // "OQB1"
constexpr uint32_t kWorkBufferMagic = 0x4F574231u;  // "OWB1"
constexpr uint32_t kQueryObjectMagic = 0x4F514F31u; // "OQO1"
constexpr int kMaxQueryPlanes = 16;

// The start of a work buffer, with the cell bits directly behind it. While valid is 0 the box test
// hides nothing.
struct OcclusionWorkBufferHeader
{
    uint32_t magic;
    int32_t valid;
    int32_t planeCount;
    uint32_t cellCount;
    Plane planes[kMaxQueryPlanes];
    // Borrowed: box tests read the cell boxes through this pointer, so the blob must outlive the
    // use of the buffer.
    const uint8_t* blob;
    uint64_t reserved;
};
// One bit for each possible cell must fit behind the header, because CellBits does no bounds
// check.
static_assert(sizeof(OcclusionWorkBufferHeader) + kOcclusionMaxCells / 8 <= kOcclusionWorkBufferSize);

// The start of a query object, with one mark bit per static object directly behind it. When
// markedAll is set the bits are not read.
struct OcclusionQueryObjectHeader
{
    uint32_t magic;
    uint32_t markedAll;
    uint32_t objectCount;
    uint32_t reserved;
};
// The number of mark bits that fit behind the header. For a blob with more objects the direction
// query marks all of them instead.
constexpr size_t kQueryObjectBitCapacity = (kOcclusionQueryObjectSize - sizeof(OcclusionQueryObjectHeader)) * 8;

// Does no check of its own; callers test the pointer first.
const OcclusionDataHeader& HeaderOf(const void* blob) { return *static_cast<const OcclusionDataHeader*>(blob); }
const uint8_t* BytesOf(const void* blob) { return static_cast<const uint8_t*>(blob); }

// Loading overwrites the first word of bad data with the marker, so this one comparison makes the
// accessors treat it as empty. The layout is not checked again here.
bool IsValidBlob(const void* blob)
{
    return blob != nullptr && HeaderOf(blob).magicVersion != kOcclusionInvalidMarker;
}

uint32_t* CellBits(OcclusionWorkBufferHeader* header) { return reinterpret_cast<uint32_t*>(header + 1); }
const uint32_t* CellBits(const OcclusionWorkBufferHeader* header)
{
    return reinterpret_cast<const uint32_t*>(header + 1);
}

// Bit 70 is bit 6 of word 2.
bool TestBit(const uint32_t* bits, uint32_t i) { return (bits[i >> 5] >> (i & 31u)) & 1u; }

bool BoxPassesPlanes(const Plane* planes, int planeCount, const Vector3f& min, const Vector3f& max)
{
    const Vector3f center = (min + max) * 0.5f;
    const Vector3f extent = (max - min) * 0.5f;
    for (int p = 0; p < planeCount; ++p)
    {
        const Vector3f& n = planes[p].normal;
        // The radius is how far the box reaches from its center along the normal, so the box fails
        // only when its innermost corner is behind the plane. For normal (1, 0, 0) and distance 0,
        // a box with x from -3 to -1 gives -2 + 1 = -1 and fails; x from -3 to 0 gives -1.5 + 1.5
        // = 0 and passes. Planes are tested one by one, so a box outside near a frustum edge may
        // still pass.
        const float radius = std::abs(n.x) * extent.x + std::abs(n.y) * extent.y + std::abs(n.z) * extent.z;
        if (Dot(n, center) + planes[p].distance + radius < 0.0f)
            return false;
    }
    return true;
}

// Boxes that only touch count as overlapping, which errs towards visible.
bool BoxesOverlap(const OcclusionBox& a, const Vector3f& min, const Vector3f& max)
{
    return a.min.x <= max.x && a.max.x >= min.x && a.min.y <= max.y && a.max.y >= min.y && a.min.z <= max.z &&
           a.max.z >= min.z;
}

// Faces are included, so a point on a face shared by two cells lies in both.
bool Contains(const OcclusionBox& box, const Vector3f& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// Each plane is the matrix's last row plus or minus one of the first three, which keeps -w <= x,
// y, z <= w with the inside positive. For example i = 3 takes row 1 with a minus sign and gives w
// - y >= 0.
int ExtractFrustumPlanes(const Matrix4x4f& m, Plane* planes)
{
    for (int i = 0; i < 6; ++i)
    {
        const int row = i / 2;
        const float sign = (i & 1) != 0 ? -1.0f : 1.0f;
        Plane& p = planes[i];
        p.normal = Vector3f(m.Get(3, 0) + sign * m.Get(row, 0), m.Get(3, 1) + sign * m.Get(row, 1),
                            m.Get(3, 2) + sign * m.Get(row, 2));
        p.distance = m.Get(3, 3) + sign * m.Get(row, 3);
        p.NormalizeRobust();
    }
    return 6;
}

const OcclusionBox* CellBoxes(const void* blob)
{
    return reinterpret_cast<const OcclusionBox*>(BytesOf(blob) + HeaderOf(blob).cellsOffset);
}

// Rows 0 to cellCount - 1 are the cells' own; each portal adds another cellCount rows. The row
// number is not checked here.
const uint32_t* Row(const void* blob, uint32_t row)
{
    const OcclusionDataHeader& h = HeaderOf(blob);
    return reinterpret_cast<const uint32_t*>(BytesOf(blob) + h.rowsOffset) +
           size_t(row) * GetOcclusionRowWords(h.objectCount, h.cellCount);
}

// Portal 10 is bit 2 of byte 1.
bool PortalOpen(const uint8_t* states, uint32_t portal)
{
    // Without a state buffer no portal blocks visibility.
    return states == nullptr || ((states[portal >> 3] >> (portal & 7u)) & 1u) != 0;
}

// The sum offset + bytes is not formed, so it cannot wrap, and the first test keeps size - offset
// from going below zero.
bool InsideRange(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }
} // namespace

// Lives in memory the caller provides and borrows what it points to, so the blob and the portal
// states must stay alive while queries use the block.
struct OcclusionQueryBlock
{
    uint32_t magic;
    const void* blob;
    const uint8_t* portalStates;
    const void* attachment;
};
static_assert(sizeof(OcclusionQueryBlock) <= kOcclusionQueryBlockSize);

// Copies the bytes into a 16-byte aligned block that FreeOcclusionBlob gives back. A result that
// is not null may still be bad data: the accessors then answer it with zero counts, -1 or null.
void* LoadOcclusionBlob(const void* bytes, size_t size, MemoryLabel label)
{
    // The limit keeps the size within 32 bits, like totalSize, even after the up to 20 bytes of
    // padding and offset word are added.
    if (bytes == nullptr || size == 0 || size > 0xFFFFFFFFull - 32)
        return nullptr;
    // The offset back to the raw allocation sits in the word before the aligned block.
    uint8_t* raw = static_cast<uint8_t*>(NIMBO_MALLOC(label, size + 16 + sizeof(uint32_t)));
    if (raw == nullptr)
        return nullptr;
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(uint32_t);
    // A raw address of 0x1008 gives first = 0x100C and blob = 0x1010, so the stored offset is 8.
    // Skipping a word first leaves room for that offset.
    uint8_t* blob = reinterpret_cast<uint8_t*>((first + 15u) & ~uintptr_t(15u));
    const uint32_t offset = uint32_t(blob - raw);
    std::memcpy(blob - sizeof(uint32_t), &offset, sizeof(offset));
    std::memcpy(blob, bytes, size);
    // The magic and version are checked first, so the other header fields are only interpreted for
    // a known format.
    if (ValidateOcclusionData(blob) != kOcclusionDataValid || !ValidateOcclusionLayout(blob, size))
    {
        // Shorter than a word: there is no header to mark, but its first bytes must not pass later.
        if (size >= sizeof(uint32_t))
            std::memcpy(blob, &kOcclusionInvalidMarker, sizeof(uint32_t));
        else
        {
            FreeOcclusionBlob(blob, label);
            return nullptr;
        }
    }
    return blob;
}

// Takes only pointers from LoadOcclusionBlob, because it reads the offset word in front of the
// block.
void FreeOcclusionBlob(void* blob, MemoryLabel label)
{
    if (blob == nullptr)
        return;
    uint32_t offset;
    std::memcpy(&offset, static_cast<uint8_t*>(blob) - sizeof(uint32_t), sizeof(offset));
    NIMBO_FREE(label, static_cast<uint8_t*>(blob) - offset);
}

// Looks at the first word only: the magic in the upper 16 bits, the version in the lower 16. The
// sizes and offsets are left to ValidateOcclusionLayout.
int ValidateOcclusionData(const void* blob)
{
    if (blob == nullptr)
        return kOcclusionDataNull;
    if ((reinterpret_cast<uintptr_t>(blob) & 15u) != 0)
        return kOcclusionDataMisaligned;
    uint32_t word;
    std::memcpy(&word, blob, sizeof(word));
    const uint32_t magic = word >> 16;
    if (magic != kOcclusionDataMagic)
    {
        // Data written in the other byte order has its magic reversed at the low end: 0xAABB0001
        // reads as 0x0100BBAA. Swapping restores it, which tells such data apart from foreign
        // bytes.
        const uint32_t swapped = __builtin_bswap32(word);
        return (swapped >> 16) == kOcclusionDataMagic ? kOcclusionDataByteSwapped : kOcclusionDataWrongMagic;
    }
    const uint32_t version = word & 0xFFFFu;
    if (version < kOcclusionDataVersion)
        return kOcclusionDataVersionTooOld;
    if (version > kOcclusionDataVersion)
        return kOcclusionDataVersionTooNew;
    return kOcclusionDataValid;
}

bool ValidateOcclusionLayout(const void* blob, size_t size)
{
    if (blob == nullptr || size < sizeof(OcclusionDataHeader))
        return false;
    const OcclusionDataHeader& h = HeaderOf(blob);
    // The count limits also protect the fixed arrays elsewhere, such as the camera query's list of
    // portal rows.
    if (h.totalSize != size || h.objectCount > kOcclusionMaxObjects || h.cellCount > kOcclusionMaxCells ||
        h.portalCount > kOcclusionMaxPortals)
        return false;
    const uint32_t offsets[] = {h.objectsOffset, h.userIdsOffset, h.cellsOffset, h.portalsOffset, h.rowsOffset};
    // Offsets must be multiples of 4 because the sections are read in place as 32-bit values. As
    // soon as there is content, they must also lie behind the header.
    for (uint32_t offset : offsets)
        if ((offset & 3u) != 0 || offset < (h.objectCount + h.cellCount + h.portalCount > 0 ? sizeof(h) : 0))
            return false;
    // Computed in 64 bits so that large counts cannot wrap and pass. With 4 cells and 2 portals
    // there are 4 * (1 + 2) = 12 rows.
    const uint64_t rows = uint64_t(h.cellCount) * (1u + uint64_t(h.portalCount));
    const uint64_t rowBytes = uint64_t(GetOcclusionRowWords(h.objectCount, h.cellCount)) * 4u;
    return InsideRange(h.objectsOffset, uint64_t(h.objectCount) * sizeof(OcclusionBox), size) &&
           ((h.flags & kOcclusionDataHasUserIds) == 0 ||
            InsideRange(h.userIdsOffset, uint64_t(h.objectCount) * sizeof(int32_t), size)) &&
           InsideRange(h.cellsOffset, uint64_t(h.cellCount) * sizeof(OcclusionBox), size) &&
           InsideRange(h.portalsOffset, uint64_t(h.portalCount) * sizeof(OcclusionPortalRecord), size) &&
           InsideRange(h.rowsOffset, rows * rowBytes, size);
}

uint32_t OcclusionData::GetStoredSize(const void* blob) { return IsValidBlob(blob) ? HeaderOf(blob).totalSize : 0; }

int OcclusionData::GetStaticObjectCount(const void* blob)
{
    return IsValidBlob(blob) ? int(HeaderOf(blob).objectCount) : 0;
}

// Answers -1 for bad data, a missing table or an index out of range, so callers need no check of
// their own.
int OcclusionData::GetUserId(const void* blob, int object)
{
    if (!IsValidBlob(blob) || (HeaderOf(blob).flags & kOcclusionDataHasUserIds) == 0 || object < 0 ||
        uint32_t(object) >= HeaderOf(blob).objectCount)
        return -1;
    int32_t id;
    std::memcpy(&id, BytesOf(blob) + HeaderOf(blob).userIdsOffset + size_t(object) * sizeof(int32_t), sizeof(id));
    return id;
}

int OcclusionData::GetPortalCount(const void* blob) { return IsValidBlob(blob) ? int(HeaderOf(blob).portalCount) : 0; }
int OcclusionData::GetClusterCount(const void* blob) { return IsValidBlob(blob) ? int(HeaderOf(blob).cellCount) : 0; }

// Nine portals need (9 + 7) / 8 = 2 bytes; bad data needs none.
size_t OcclusionData::GetPortalStateSize(const void* blob) { return (size_t(GetPortalCount(blob)) + 7u) / 8u; }

int OcclusionData::GetPortalUserIndex(const void* blob, int portal)
{
    // The count is 0 for bad data, so the range check covers that case too.
    if (portal < 0 || portal >= GetPortalCount(blob))
        return -1;
    const auto* records = reinterpret_cast<const OcclusionPortalRecord*>(BytesOf(blob) + HeaderOf(blob).portalsOffset);
    return records[portal].userIndex;
}

const OcclusionBox* OcclusionData::GetObjectBoxes(const void* blob)
{
    return IsValidBlob(blob) ? reinterpret_cast<const OcclusionBox*>(BytesOf(blob) + HeaderOf(blob).objectsOffset)
                             : nullptr;
}

// Builds the block in the caller's memory, which must be aligned for pointers. The blob is not
// checked here but by each query, and until portal states are set all portals count as open.
OcclusionQueryBlock* InitOcclusionQueryBlock(void* memory, size_t size, const void* blob)
{
    if (memory == nullptr || size < sizeof(OcclusionQueryBlock))
        return nullptr;
    OcclusionQueryBlock* block = new (memory) OcclusionQueryBlock{kQueryBlockMagic, blob, nullptr, nullptr};
    return block;
}

// Keeps the pointer and not the bits, so a change in the buffer shows in the next query. The
// buffer needs GetPortalStateSize bytes.
void SetOcclusionQueryPortalStates(OcclusionQueryBlock* block, const uint8_t* portalStates)
{
    if (block != nullptr)
        block->portalStates = portalStates;
}

void SetOcclusionQueryAttachment(OcclusionQueryBlock* block, const void* attachment)
{
    if (block != nullptr)
        block->attachment = attachment;
}

void InitOcclusionQueryObject(void* memory, size_t size)
{
    if (memory == nullptr || size < kOcclusionQueryObjectSize)
        return;
    // All marks start at zero, so a caster query on a fresh object finds no casters until a
    // direction query has run.
    std::memset(memory, 0, kOcclusionQueryObjectSize);
    static_cast<OcclusionQueryObjectHeader*>(memory)->magic = kQueryObjectMagic;
}

void InitOcclusionWorkBuffer(void* buffer, size_t size)
{
    if (buffer == nullptr || size < kOcclusionWorkBufferSize)
        return;
    // Zeroing also clears valid, so box tests answer visible until a camera query fills the
    // buffer.
    std::memset(buffer, 0, kOcclusionWorkBufferSize);
    static_cast<OcclusionWorkBufferHeader*>(buffer)->magic = kWorkBufferMagic;
}

// Adds the cells visible in source to destination. A destination that is already valid keeps its
// own planes and blob, so the merge suits buffers filled from the same blob and view.
void MergeOcclusionWorkBuffer(void* destination, const void* source)
{
    auto* to = static_cast<OcclusionWorkBufferHeader*>(destination);
    const auto* from = static_cast<const OcclusionWorkBufferHeader*>(source);
    if (to == nullptr || from == nullptr || from->valid == 0)
        return;
    if (to->valid == 0)
    {
        // Copies only the bit words in use: 40 cells take (40 + 31) / 32 = 2 words, or 8 bytes.
        std::memcpy(to, from, sizeof(OcclusionWorkBufferHeader) + (from->cellCount + 31u) / 32u * 4u);
        return;
    }
    const uint32_t words = (std::min(to->cellCount, from->cellCount) + 31u) / 32u;
    for (uint32_t w = 0; w < words; ++w)
        CellBits(to)[w] |= CellBits(from)[w];
}

// Culls one job's share of the static objects. It fails when the camera is in none of the cells,
// and then the lists and the work buffer keep their old contents.
int OcclusionCameraQuery(OcclusionQueryBlock* block, uint32_t, OcclusionVisibility& visibility,
                         const OcclusionCameraDescription& camera, uint32_t, int, int, int jobIndex, int jobCount)
{
    if (block == nullptr || block->magic != kQueryBlockMagic || !IsValidBlob(block->blob) ||
        visibility.objects == nullptr || jobCount <= 0 || jobIndex < 0 || jobIndex >= jobCount)
        return kOcclusionQueryFailed;
    const void* blob = block->blob;
    const OcclusionDataHeader& h = HeaderOf(blob);
    const OcclusionBox* cells = CellBoxes(blob);
    uint32_t cameraCell = h.cellCount;
    // cellCount stands for not found, and the first cell that contains the camera wins.
    for (uint32_t c = 0; c < h.cellCount && cameraCell == h.cellCount; ++c)
        if (Contains(cells[c], camera.position))
            cameraCell = c;
    if (cameraCell == h.cellCount)
        return kOcclusionQueryFailed;

    Plane planes[kMaxQueryPlanes];
    int planeCount = ExtractFrustumPlanes(camera.worldToClip, planes);
    // The frustum takes 6 of the 16 places. Extra planes beyond the other 10 are dropped, which
    // can only leave more objects visible.
    for (int i = 0; i < camera.extraPlaneCount && planeCount < kMaxQueryPlanes; ++i)
        planes[planeCount++] = camera.extraPlanes[i];

    // What the camera's cell sees, plus what each open portal lets through.
    const uint32_t objectWords = GetOcclusionObjectWords(h.objectCount);
    const uint32_t cellWords = (h.cellCount + 31u) / 32u;
    const uint32_t* base = Row(blob, cameraCell);
    const uint32_t* portalRows[kOcclusionMaxPortals];
    int openPortals = 0;
    for (uint32_t p = 0; p < h.portalCount; ++p)
        if (PortalOpen(block->portalStates, p))
            portalRows[openPortals++] = Row(blob, h.cellCount + p * h.cellCount + cameraCell);

    const OcclusionBox* boxes = OcclusionData::GetObjectBoxes(blob);
    OcclusionIndexList& objects = *visibility.objects;
    // Each job restarts the count, so jobs of one camera need separate object lists.
    objects.count = 0;
    // One job's end is the next job's begin, so no object is lost or doubled: 100 objects in 3
    // jobs give 0-33, 33-66 and 66-100, ends excluded. The 64-bit product cannot wrap.
    const uint32_t begin = uint32_t(uint64_t(h.objectCount) * uint32_t(jobIndex) / uint32_t(jobCount));
    const uint32_t end = uint32_t(uint64_t(h.objectCount) * uint32_t(jobIndex + 1) / uint32_t(jobCount));
    for (uint32_t word = begin / 32u; word * 32u < end && word < objectWords; ++word)
    {
        uint32_t bits = base[word];
        for (int p = 0; p < openPortals; ++p)
            bits |= portalRows[p][word];
        while (bits != 0)
        {
            // Takes the lowest set bit, and the next line clears it, so indices come out in rising
            // order. The loop condition keeps zero away from __builtin_ctz, whose result would be
            // undefined.
            const uint32_t i = word * 32u + uint32_t(__builtin_ctz(bits));
            bits &= bits - 1u;
            // Neighboring jobs can share a word. With ranges 0-33 and 33-66 both read word 1: the
            // first keeps only bit 32 of it, the second skips that bit.
            if (i < begin || i >= end)
                continue;
            // Once the list is full, further visible objects are dropped without an error.
            if (BoxPassesPlanes(planes, planeCount, boxes[i].min, boxes[i].max) && objects.count < objects.capacity)
                objects.storage[objects.count++] = int(i);
        }
    }

    auto* work = static_cast<OcclusionWorkBufferHeader*>(visibility.workBuffer);
    if (visibility.clusters != nullptr)
        visibility.clusters->count = 0;
    // The planes and cell bits do not depend on the job's object range, so each job writes the
    // full set.
    if (work != nullptr)
    {
        work->valid = 1;
        work->planeCount = planeCount;
        std::copy(planes, planes + planeCount, work->planes);
        work->blob = BytesOf(blob);
        work->cellCount = h.cellCount;
        uint32_t* cellBits = CellBits(work);
        for (uint32_t w = 0; w < cellWords; ++w)
        {
            uint32_t bits = base[objectWords + w];
            for (int p = 0; p < openPortals; ++p)
                bits |= portalRows[p][objectWords + w];
            // The camera's own cell is visible even if the baked row leaves it out.
            if (w == cameraCell / 32u)
                bits |= 1u << (cameraCell & 31u);
            cellBits[w] = bits;
        }
        // Only the first job lists the cells, so joining the jobs' lists gives no duplicates. The
        // list is read from the work buffer's bits and stays empty without one.
        if (visibility.clusters != nullptr && jobIndex == 0)
        {
            OcclusionIndexList& clusters = *visibility.clusters;
            for (uint32_t c = 0; c < h.cellCount; ++c)
                if (TestBit(cellBits, c) && clusters.count < clusters.capacity)
                    clusters.storage[clusters.count++] = int(c);
        }
    }
    return 0;
}

// Answers false only when the box is outside the planes or lies in cells that are all hidden.
// Without a filled work buffer nothing can be ruled out, so the answer is true.
bool OcclusionTestBox(const void* workBuffer, const Vector3f& min, const Vector3f& max)
{
    const auto* work = static_cast<const OcclusionWorkBufferHeader*>(workBuffer);
    if (work == nullptr || work->valid == 0)
        return true;
    if (!BoxPassesPlanes(work->planes, work->planeCount, min, max))
        return false;
    const OcclusionBox* cells = CellBoxes(work->blob);
    bool inSomeCell = false;
    for (uint32_t c = 0; c < work->cellCount; ++c)
    {
        if (!BoxesOverlap(cells[c], min, max))
            continue;
        if (TestBit(CellBits(work), c))
            return true;
        // One visible cell is enough: a box across cells 2 and 3 with only 3 visible has already
        // returned true.
        inSomeCell = true;
    }
    // Outside the baked space nothing is known to hide the box.
    return !inSomeCell;
}

// Filters the light indices in place, keeps their order and returns the new count. If 9 is hidden,
// {4, 9, 2} starts with {4, 2} afterwards and the result is 2. Without usable data all lights
// stay.
int OcclusionLightQuery(OcclusionQueryBlock* block, const Sphere* spheres, int sphereCount,
                        const OcclusionIndexList& clusters, int* lights, int lightCount)
{
    if (block == nullptr || !IsValidBlob(block->blob))
        return lightCount;
    const OcclusionBox* cells = CellBoxes(block->blob);
    const int cellCount = OcclusionData::GetClusterCount(block->blob);
    int kept = 0;
    for (int l = 0; l < lightCount; ++l)
    {
        const int index = lights[l];
        if (index < 0 || index >= sphereCount)
            continue;
        const Sphere& s = spheres[index];
        // The light is tested by the box around its sphere, which may keep a light that the sphere
        // alone would miss.
        const Vector3f r(s.radius, s.radius, s.radius);
        const Vector3f min = s.center - r, max = s.center + r;
        bool reaches = false;
        bool inSomeCell = false;
        for (int c = 0; c < cellCount && !reaches; ++c)
            inSomeCell |= BoxesOverlap(cells[c], min, max);
        for (int i = 0; i < clusters.GetEffectiveCount() && !reaches; ++i)
        {
            const int c = clusters.storage[i];
            reaches = c >= 0 && c < cellCount && BoxesOverlap(cells[c], min, max);
        }
        // A light that touches none of the cells is kept, since the baked data says nothing about
        // it. kept cannot overtake l, so unread entries are not overwritten.
        if (reaches || !inSomeCell)
            lights[kept++] = index;
    }
    return kept;
}

namespace
{
// Whether the box moved by t x direction, for some t >= 0, overlaps the receiver: per axis the
// range of t where the two slabs overlap, all ranges intersected.
bool SweptBoxHitsBox(const OcclusionBox& box, const Vector3f& direction, const Vector3f& min, const Vector3f& max)
{
    // Starting at 0 limits the sweep to the forward direction.
    float enter = 0.0f;
    float leave = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = direction[axis];
        const float low = min[axis] - box.max[axis]; // t x d must reach at least this
        const float high = max[axis] - box.min[axis]; // and at most this
        // The box does not move along this axis, so the slabs must overlap already; this also
        // avoids dividing by zero.
        if (std::abs(d) < 1e-12f)
        {
            if (low > 0.0f || high < 0.0f)
                return false;
            continue;
        }
        // With the box at 0 to 1, the receiver at 4 to 6 and d = 2, low is 3 and high is 6, so t
        // runs from 1.5 to 3. With d = -2 the range is -3 to -1.5, and leave falls below enter: no
        // hit.
        float t0 = low / d, t1 = high / d;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    return true;
}
} // namespace

// Marks the static objects that may shadow the receivers, for OcclusionStaticShadowCasterQuery to
// read. cornerPairs holds a minimum and a maximum corner for each box, 2 * boxCount vectors in
// all.
int OcclusionShadowDirectionQuery(OcclusionQueryBlock* block, void* queryObject, const OcclusionVisibility&,
                                  const Vector3f& direction, const Vector3f* cornerPairs, int boxCount)
{
    auto* object = static_cast<OcclusionQueryObjectHeader*>(queryObject);
    if (block == nullptr || object == nullptr || object->magic != kQueryObjectMagic || !IsValidBlob(block->blob))
        return kOcclusionQueryFailed;
    const uint32_t objectCount = HeaderOf(block->blob).objectCount;
    object->objectCount = objectCount;
    const bool finite = std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
    if (objectCount > kQueryObjectBitCapacity || !finite || SqrMagnitude(direction) <= 0.0f ||
        (boxCount > 0 && cornerPairs == nullptr))
    {
        // Nothing can be ruled out: every static object may shadow what the camera sees.
        object->markedAll = 1;
        return 0;
    }
    object->markedAll = 0;
    uint8_t* marks = reinterpret_cast<uint8_t*>(object + 1);
    // Clears the marks of an earlier query, since bits are only set below. Twenty objects use (20
    // + 7) / 8 = 3 bytes.
    std::memset(marks, 0, (objectCount + 7u) / 8u);
    // Without receivers the marks stay empty, so no static object is a caster.
    if (boxCount <= 0)
        return 0;
    // The cell layout keeps no occluder geometry to trace through: an object may shadow a receiver
    // when the object, carried along the light's direction, reaches the receiver's box. The
    // receivers' joint box rules most objects out at once.
    OcclusionBox all{cornerPairs[0], cornerPairs[1]};
    for (int r = 1; r < boxCount; ++r)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            all.min[axis] = std::min(all.min[axis], cornerPairs[2 * r][axis]);
            all.max[axis] = std::max(all.max[axis], cornerPairs[2 * r + 1][axis]);
        }
    }
    const OcclusionBox* boxes = OcclusionData::GetObjectBoxes(block->blob);
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        // The joint box contains each receiver, so an object that misses it misses them all.
        // Reaching it proves nothing yet, because it also spans the gaps between receivers.
        if (!SweptBoxHitsBox(boxes[i], direction, all.min, all.max))
            continue;
        for (int r = 0; r < boxCount; ++r)
            if (SweptBoxHitsBox(boxes[i], direction, cornerPairs[2 * r], cornerPairs[2 * r + 1]))
            {
                marks[i >> 3] |= uint8_t(1u << (i & 7u));
                break;
            }
    }
    return 0;
}

// Writes the indices of marked objects that pass the planes in rising order and stops when out is
// full. The marks must come from a direction query on the same blob, since the loop runs over the
// block's object count.
int OcclusionStaticShadowCasterQuery(OcclusionQueryBlock* block, const void* queryObject, const Plane* planes,
                                     int planeCount, int* out, int capacity)
{
    if (block == nullptr || !IsValidBlob(block->blob) || out == nullptr)
        return 0;
    const auto* object = static_cast<const OcclusionQueryObjectHeader*>(queryObject);
    const uint8_t* marks = object != nullptr ? reinterpret_cast<const uint8_t*>(object + 1) : nullptr;
    // Without a query object all static objects are candidates. The test of all comes first in the
    // loop, so the null marks pointer is not read then.
    const bool all = object == nullptr || object->markedAll != 0 || object->objectCount > kQueryObjectBitCapacity;
    const OcclusionBox* boxes = OcclusionData::GetObjectBoxes(block->blob);
    const int count = OcclusionData::GetStaticObjectCount(block->blob);
    int kept = 0;
    for (int i = 0; i < count && kept < capacity; ++i)
    {
        if (!all && ((marks[i >> 3] >> (i & 7)) & 1) == 0)
            continue;
        if (BoxPassesPlanes(planes, planeCount, boxes[i].min, boxes[i].max))
            out[kept++] = i;
    }
    return kept;
}

// Judges a box by the planes alone, without the baked data or the marks.
bool OcclusionTestShadowBox(const Plane* planes, int planeCount, const Vector3f& min, const Vector3f& max)
{
    return BoxPassesPlanes(planes, planeCount, min, max);
}
