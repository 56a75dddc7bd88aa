#pragma once
// The occlusion culling runtime. Baked data is one blob: a header word (magic 0xD600 in the high
// half, version 18 in the low half) and, behind it, our own layout: the static objects' boxes, an
// optional user id table, the cells the space was baked in, the portals, and one visibility row per
// cell (the objects and cells a camera in that cell can see) plus one per portal and cell (what
// becomes visible through that portal while it is open).
//
// Loading copies the bytes into a fresh 16-byte aligned block and checks every count and offset of
// the layout against the byte count; a blob that fails is marked invalid (word 0 becomes
// kOcclusionInvalidMarker) and answers size 0. Queries never allocate: they work in the caller's
// query block, visibility lists and work buffer. Every call may run on any thread; a blob is only
// read after loading, so queries on one blob run in parallel.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kOcclusionDataMagic = 0xD600u;
constexpr uint32_t kOcclusionDataVersion = 18u;
constexpr uint32_t kOcclusionInvalidMarker = 0xBAADC0DEu;
constexpr size_t kOcclusionQueryBlockSize = 102400;
constexpr size_t kOcclusionQueryObjectSize = 53248;
constexpr size_t kOcclusionWorkBufferSize = 67584;
constexpr int kOcclusionQueryFailed = 5;
// Our layout's limits: the visible cells must fit in one work buffer.
constexpr uint32_t kOcclusionMaxCells = 8192;
constexpr uint32_t kOcclusionMaxPortals = 1024;
constexpr uint32_t kOcclusionMaxObjects = 1u << 24;

enum OcclusionValidation : int
{
    kOcclusionDataValid = 0,
    kOcclusionDataNull = 1,
    kOcclusionDataWrongMagic = 2,
    kOcclusionDataVersionTooOld = 3,
    kOcclusionDataVersionTooNew = 4,
    kOcclusionDataByteSwapped = 5,
    kOcclusionDataMisaligned = 6,
};

enum OcclusionDataFlags : uint32_t
{
    kOcclusionDataHasUserIds = 1u << 0,
};

// The layout behind the header word; offsets count from the blob's start.
struct OcclusionDataHeader
{
    uint32_t magicVersion;
    uint32_t totalSize;
    uint32_t objectCount;
    uint32_t cellCount;
    uint32_t portalCount;
    uint32_t flags;
    uint32_t objectsOffset; // objectCount OcclusionBox
    uint32_t userIdsOffset; // objectCount int32 when kOcclusionDataHasUserIds
    uint32_t cellsOffset;   // cellCount OcclusionBox
    uint32_t portalsOffset; // portalCount OcclusionPortalRecord
    uint32_t rowsOffset;    // cellCount * (1 + portalCount) rows of GetOcclusionRowWords words
    uint32_t reserved[5];
};
static_assert(sizeof(OcclusionDataHeader) == 64);

struct OcclusionBox
{
    Vector3f min;
    Vector3f max;
};
static_assert(sizeof(OcclusionBox) == 24);

struct OcclusionPortalRecord
{
    int32_t userIndex;
    OcclusionBox box;
};
static_assert(sizeof(OcclusionPortalRecord) == 28);

// A row is the object bits then the cell bits, each padded to whole 32-bit words.
inline uint32_t GetOcclusionObjectWords(uint32_t objects) { return (objects + 31u) / 32u; }
inline uint32_t GetOcclusionRowWords(uint32_t objects, uint32_t cells)
{
    return GetOcclusionObjectWords(objects) + (cells + 31u) / 32u;
}

// Blob life.
void* LoadOcclusionBlob(const void* bytes, size_t size, MemoryLabel label);
void FreeOcclusionBlob(void* blob, MemoryLabel label);
// Checks the header word and the alignment only; LoadOcclusionBlob checks the layout too.
int ValidateOcclusionData(const void* blob);
// The layout behind a valid header against the bytes really there.
bool ValidateOcclusionLayout(const void* blob, size_t size);

// Accessors of a loaded blob.
class OcclusionData
{
public:
    static uint32_t GetStoredSize(const void* blob);
    static int GetStaticObjectCount(const void* blob);
    static int GetUserId(const void* blob, int object);
    static int GetPortalCount(const void* blob);
    static int GetClusterCount(const void* blob);
    static size_t GetPortalStateSize(const void* blob);
    static int GetPortalUserIndex(const void* blob, int portal);
    static const OcclusionBox* GetObjectBoxes(const void* blob);
};

struct OcclusionIndexList
{
    int* storage = nullptr;
    int capacity = 0;
    int count = 0;

    int GetEffectiveCount() const { return count < capacity ? count : capacity; }
};

struct OcclusionVisibility
{
    OcclusionIndexList* objects = nullptr;
    OcclusionIndexList* clusters = nullptr;
    void* workBuffer = nullptr;
};

struct OcclusionCameraDescription
{
    const Plane* extraPlanes = nullptr;
    int extraPlaneCount = 0;
    Matrix4x4f worldToClip;
    Vector3f position{0.0f, 0.0f, 0.0f};
};

// One query's state, made inside kOcclusionQueryBlockSize bytes of the caller's memory.
struct OcclusionQueryBlock;
OcclusionQueryBlock* InitOcclusionQueryBlock(void* memory, size_t size, const void* blob);
void SetOcclusionQueryPortalStates(OcclusionQueryBlock* block, const uint8_t* portalStates);
void SetOcclusionQueryAttachment(OcclusionQueryBlock* block, const void* attachment);

// A shadow query object: which static objects can shadow what the camera sees.
void InitOcclusionQueryObject(void* memory, size_t size);
void InitOcclusionWorkBuffer(void* buffer, size_t size);
// Ors the visible cells of source into destination.
void MergeOcclusionWorkBuffer(void* destination, const void* source);

// This job's share of the static objects: visible ones are appended to the visibility's object
// list, and job 0 appends the visible cells to its cluster list and fills its work buffer.
// kOcclusionQueryFailed when the camera is outside every baked cell or the arguments are unusable.
int OcclusionCameraQuery(OcclusionQueryBlock* block, uint32_t flags, OcclusionVisibility& visibility,
                         const OcclusionCameraDescription& camera, uint32_t queryWord, int reserved0, int reserved1,
                         int jobIndex, int jobCount);
// True when the box may be visible: inside the frustum, and in a visible cell or outside every cell.
bool OcclusionTestBox(const void* workBuffer, const Vector3f& min, const Vector3f& max);
// Keeps, in place and in order, the lights whose sphere can reach a visible cell; returns their count.
int OcclusionLightQuery(OcclusionQueryBlock* block, const Sphere* spheres, int sphereCount,
                        const OcclusionIndexList& clusters, int* lights, int lightCount);
// Marks in the query object the static objects that can shadow the given boxes along the direction.
int OcclusionShadowDirectionQuery(OcclusionQueryBlock* block, void* queryObject, const OcclusionVisibility& visibility,
                                  const Vector3f& direction, const Vector3f* cornerPairs, int boxCount);
// The static objects marked in the query object (all when it is null) that pass the planes,
// written to out (room for the static object count); returns their count.
int OcclusionStaticShadowCasterQuery(OcclusionQueryBlock* block, const void* queryObject, const Plane* planes,
                                     int planeCount, int* out, int capacity);
// True when the box passes the planes.
bool OcclusionTestShadowBox(const Plane* planes, int planeCount, const Vector3f& min, const Vector3f& max);
