#pragma once
// Scene queries of the kit layer: rays, sweeps and overlaps against the scene's query shapes
// (shape flag scene-query), a filter callback asked before and after each shape's narrow phase,
// and hit callbacks that take touches in batches. Included by PxKit.h after the hit types.
//
// Answers:
// - Each shape that passes the pre-filter is tested; a hit becomes what the filter answered
//   (touch or block; without a filter callback, block). With the post-filter flag the filter is
//   asked again with the hit.
// - Blocking: the closest block is kept in the callback's block; touches farther than the block
//   known when their batch is delivered are dropped. Any hit: the first block ends the query.
//   No block: every hit is a touch (any hit with no block keeps the first hit as the block).
// - Touches fill the callback's touch buffer; a full buffer is handed to processTouches, which
//   answers whether the query goes on; what is left at the end is handed over once more.
// - Hits keep the order they are found in, which is not ordered by distance.
// - A ray or sweep that starts inside a shape hits it at distance 0 (normal: the reversed
//   direction); with the MTD hit flag a sweep's starting hit carries the penetration instead:
//   distance = −depth and the normal that pushes the swept shape out.
// - A ray on a triangle mesh reports the description's triangle as the face index and the
//   barycentric (u, v) of the hit over its corners in the description's order; every other hit
//   has (0, 0) and face index 0xffffffff.
// Concurrency: the queries only read the scene and use per-call memory (their own tree
// traversal stacks), so several may run at once on any threads while the scene neither
// simulates nor changes.

struct PxQueryFlag
{
    enum Enum : PxU16
    {
        eSTATIC = 1 << 0,
        eDYNAMIC = 1 << 1,
        ePREFILTER = 1 << 2,
        ePOSTFILTER = 1 << 3,
        eANY_HIT = 1 << 4,
        eNO_BLOCK = 1 << 5
    };
};
using PxQueryFlags = PxU16;

struct PxQueryHitType
{
    enum Enum : PxU32
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2
    };
};

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    PxQueryFilterData(const PxFilterData& data_, PxQueryFlags flags_) : data(data_), flags(flags_) {}
    explicit PxQueryFilterData(PxQueryFlags flags_) : flags(flags_) {}

    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
    PxU32 clientId = 0;
};

class PxQueryFilterCallback
{
public:
    // Asked per shape before its narrow phase (with the pre-filter flag); may narrow the hit flags.
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                           PxHitFlags& queryFlags) = 0;
    // Asked per hit (with the post-filter flag). Ray and sweep hits are PxLocationHit.
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;

protected:
    ~PxQueryFilterCallback() = default;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

template <typename HitType>
class PxHitCallback
{
public:
    PxHitCallback(HitType* touches_, PxU32 maxNbTouches_) : touches(touches_), maxNbTouches(maxNbTouches_) {}
    // A batch of touches (the start of the touch buffer); false ends the query.
    virtual bool processTouches(const HitType* buffer, PxU32 nbHits) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;

protected:
    ~PxHitCallback() = default;
};

// A callback that keeps its hits: the query stops when the touch buffer is full.
template <typename HitType>
class PxHitBuffer : public PxHitCallback<HitType>
{
public:
    explicit PxHitBuffer(HitType* touches_ = nullptr, PxU32 maxNbTouches_ = 0) : PxHitCallback<HitType>(touches_, maxNbTouches_) {}
    bool processTouches(const HitType*, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;

struct PxGeometryQuery
{
    // The geometry moved from its pose along the unit direction against one shape's geometry at
    // its pose (spheres, boxes and capsules): true with the hit (no actor or shape set). A start
    // inside the shape: distance 0, or the penetration with the MTD flag.
    static bool sweep(const PxVec3& unitDir, float maxDist, const PxGeometry& geometry0, const PxTransform& pose0,
                      const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& sweepHit,
                      PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL,
                      float inflation = 0.0f);
};


// A seam for tests that count how many kit queries an engine operation makes (queries run on any
// thread, so they are not among the main-thread PxKitCallCounts): the observer is
// told of every scene ray cast, sweep and overlap and every single-geometry sweep as it starts.
// Null (the default): nothing is told. Install it while no query runs; it is called on whatever
// thread queries, so it must be thread-safe.
enum class PxKitQueryKind
{
    eRAYCAST,
    eSWEEP,
    eOVERLAP,
    eGEOMETRY_SWEEP
};
using PxKitQueryObserver = void (*)(PxKitQueryKind kind);
void PxKitSetQueryObserver(PxKitQueryObserver observer);
