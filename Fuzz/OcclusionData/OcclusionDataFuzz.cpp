// Baked occlusion as scene files carry it: fuzzed bytes as a raw blob, an OcclusionCullingData (its
// bytes handed to the runtime) or an OcclusionCullingSettings, read by the stream, byte-swapping or
// tolerant reader; a loaded blob then answers a camera query in one and in two jobs, the merge of
// their visibilities, box, sphere, light and shadow-caster tests and portal changes. Every count and
// offset of the blob comes from the input.
//
// The first byte: bit 7 set reads a settings object, bit 6 set takes the rest as a raw blob; its
// low bits pick the reader as for every object target (0 stream, 1 swapped, else tree and data).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Occlusion/OcclusionDataWriter.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The raw-blob bit is tested first, so a byte with both bits set, such as 0xC0, is read as a raw
// blob.
constexpr uint8_t kFuzzSettingsObject = 0x80;
constexpr uint8_t kFuzzRawBlob = 0x40;

// The interface is created on first use and then shared by later inputs in the same process.
OcclusionCullingInterface& FuzzOcclusionInterface()
{
    if (GetOcclusionCullingInterface() == nullptr)
        CreateOcclusionInterface();
    return *GetOcclusionCullingInterface();
}

// Two rooms, a portal between them and an id table.
OcclusionBakeDescription FuzzSeedBake()
{
    // The rooms meet at x = 10 and the portal's box spans 9.5 to 10.5 across that wall. Objects 0
    // and 2 lie in the first room and object 1 in the second; the portal's two object lists are
    // the rooms' own lists swapped. The cells' direct lists stay empty, so only the portal links
    // the rooms.
    OcclusionBakeDescription d;
    d.objects = {{{1, 0, 1}, {2, 1, 2}}, {{11, 0, 1}, {12, 1, 2}}, {{5, 0, 5}, {6, 1, 6}}};
    d.userIds = {0, 1, 2};
    d.cells = {{{0, -1, 0}, {10, 5, 10}}, {{10, -1, 0}, {20, 5, 10}}};
    d.portals = {{0, {{9.5f, 0, 4}, {10.5f, 3, 6}}}};
    d.cellObjects = {{0, 2}, {1}};
    d.cellCells = {{}, {}};
    d.portalObjects = {{{1}, {0, 2}}};
    d.portalCells = {{{1}, {0}}};
    return d;
}

// The blob stays the caller's. The portal states, both visibilities and the shadow query are made
// here and released before returning.
void QueryBlob(OcclusionCullingInterface& occlusion, const void* blob)
{
    const int objects = occlusion.GetOcclusionStaticObjectCount(blob);
    // The count comes from the blob, so the cap of 64 bounds the time spent here; a negative count
    // skips the loop.
    for (int i = 0; i < objects && i < 64; ++i)
        occlusion.GetOcclusionObjectUserId(blob, i);
    uint8_t* portals = occlusion.BindOcclusionPortals(blob);
    // Runs from one before the first portal up to the count itself, so indices just outside the
    // range are tried too. Odd indices open and even ones close: with one portal the calls are -1
    // open, 0 closed, 1 open.
    for (int p = -1; p <= OcclusionData::GetPortalCount(blob) && p < 64; ++p)
        occlusion.SetOcclusionPortalOpen(blob, portals, p, (p & 1) != 0);

    CullingParameters parameters;
    // Cleared first because only four elements are set below.
    std::memset(parameters.worldToClipMatrix.m_Data, 0, sizeof(parameters.worldToClipMatrix.m_Data));
    parameters.worldToClipMatrix.Get(0, 0) = 1.0f;
    parameters.worldToClipMatrix.Get(1, 1) = 1.0f;
    parameters.worldToClipMatrix.Get(2, 2) = 1.0f;
    parameters.worldToClipMatrix.Get(3, 2) = 1.0f;
    // For the seed blob this is the centre of object 0, inside the first room.
    parameters.position = Vector3f(1.5f, 0.5f, 1.5f);
    parameters.occlusionData = blob;
    parameters.portalStates = portals;
    parameters.planes[6] = Plane(Vector3f(0, 1, 0), 100.0f);
    // Must be 7 for the plane at index 6 to be counted.
    parameters.planeCount = 7;

    OcclusionVisibility* visibilities[2] = {occlusion.CreateOcclusionVisibility(blob, nullptr, kMemTempJobAlloc),
                                            occlusion.CreateOcclusionVisibility(blob, nullptr, kMemTempJobAlloc)};
    // The |= does not short-circuit, so the second job runs even when the first reports failure.
    // The jobs run one after the other here, each with its own visibility.
    bool failed = false;
    for (int job = 0; job < 2; ++job)
        failed |= occlusion.QueryOcclusionCameraVisibility(visibilities[job], parameters, 0, job, 2);
    // At least one element is allocated, so a zero count still has storage and a negative one is
    // never cast to a huge size.
    std::vector<int> list0(size_t(objects > 0 ? objects : 1));
    OcclusionIndexList merged{list0.data(), objects, 0};
    if (!failed)
        occlusion.CombineOcclusionVisibility(merged, blob, visibilities, 2);
    const void* buffer = occlusion.GetOcclusionVisibilityBuffer(visibilities[0]);

    // Centre and extents: the first box spans 1 to 2 in x and z and 0 to 1 in y, exactly seed
    // object 0. The second lies in the other room, the third far outside both.
    const AABB boxes[] = {AABB(Vector3f(1.5f, 0.5f, 1.5f), Vector3f(0.5f, 0.5f, 0.5f)),
                          AABB(Vector3f(15, 0, 5), Vector3f(1, 1, 1)), AABB(Vector3f(-50, 0, 0), Vector3f(1, 1, 1))};
    int indices[] = {0, 1, 2};
    occlusion.TestOcclusionBoxes(boxes, buffer, indices, 3);
    const Sphere spheres[] = {{{1, 0, 1}, 1}, {{15, 0, 5}, 2}, {{-50, 0, 0}, 1}};
    // The middle entry starts cleared, so the sphere test meets both set and cleared entries.
    uint8_t bits[3] = {0xFF, 0, 0xFF};
    occlusion.TestOcclusionSpheres(spheres, buffer, 0, 3, bits, 1, true);

    const uint8_t shadows[] = {1, 0, 1};
    int lights[] = {0, 1, 2};
    OcclusionLightQueryRecord light;
    // A failed camera query turns occlusion off for the lights instead of skipping the light call.
    light.useOcclusion = !failed;
    light.visibility = visibilities[0];
    light.occlusionData = blob;
    light.portalStates = portals;
    light.spheres = spheres;
    light.lightCount = 3;
    light.castsShadows = shadows;
    light.indices = lights;
    OcclusionIndexBlock block{0, 3};
    occlusion.QueryOcclusionLightVisibility(light, block);

    void* query = occlusion.CreateOcclusionQuery();
    const Vector3f corners[] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    occlusion.QueryOcclusionShadowVisibility(query, visibilities[0], parameters, Vector3f(0, -1, 0), corners, 1);
    std::vector<int> casters(size_t(objects > 0 ? objects : 1));
    // Set before the caster call, which reaches these parameters through the record's pointer; the
    // block below covers the same number of indices.
    parameters.renderers[kStaticRenderers].count = objects;
    OcclusionShadowCasterRecord record;
    record.parameters = &parameters;
    record.shadowQuery = query;
    record.indices = casters.data();
    occlusion.QueryOcclusionShadowCasters(record, OcclusionIndexBlock{0, objects}, nullptr);
    occlusion.DestroyOcclusionQuery(query);

    // Destroyed only now because the visibility buffer, the light record and the shadow query all
    // use the first one. The label matches the one they were created with.
    for (OcclusionVisibility* visibility : visibilities)
        occlusion.DestroyOcclusionVisibility(visibility, true, kMemTempJobAlloc);
    NIMBO_FREE(kMemCulling, portals);
}

// Serializes the object as the reader left it, so the write path also runs on whatever counts and
// arrays the input produced. The bytes are dropped on return.
void WriteBack(Object& object)
{
    dynamic_array<uint8_t> written(kMemSerialization);
    MemoryCacheWriter sink(written);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    object.VirtualTransfer(writer);
    writer.CompleteWriting();
}

// Reset gives the object its defaults before any input is read into it. The caller owns the result
// and releases it with DeleteObjectLocked.
template <typename T>
T* NewOcclusionObject()
{
    auto* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->Reset();
    return object;
}

// The object seeds of the shared writer, with the kind bits in their mode byte.
void WriteKindSeeds(const std::string& folder, const std::string& name, Object& object, size_t size, uint8_t kind)
{
    // The shared writer creates the files first; each is then read back, its kind bits added to
    // byte 0, and written again under the same name. OR keeps the reader number in the low bits,
    // and kind 0 leaves the bytes unchanged.
    WriteObjectFuzzSeeds(folder, name, object, size);
    for (const char* form : {"-stream", "-tree"})
    {
        const std::string path = folder + "/" + name + form;
        FILE* file = fopen(path.c_str(), "rb");
        if (file == nullptr)
            continue;
        std::vector<uint8_t> bytes;
        for (int c = fgetc(file); c != EOF; c = fgetc(file))
            bytes.push_back(uint8_t(c));
        fclose(file);
        if (!bytes.empty())
            bytes[0] |= kind;
        WriteSeedFile(folder, name + form, bytes);
    }
}
} // namespace

// The interface is set up before any branch, since loading a raw blob and querying either kind of
// blob both go through it. Each branch frees what it made, so only the object model and the
// interface carry over to the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    OcclusionCullingInterface& occlusion = FuzzOcclusionInterface();
    const uint8_t mode = data[0];
    if ((mode & kFuzzRawBlob) != 0)
    {
        void* blob = occlusion.LoadOcclusionData(data + 1, size - 1);
        // A null result means there is nothing to query.
        if (blob != nullptr)
            QueryBlob(occlusion, blob);
        occlusion.FreeOcclusionData(blob);
        return 0;
    }
    if ((mode & kFuzzSettingsObject) != 0)
    {
        auto* settings = NewOcclusionObject<OcclusionCullingSettings>();
        // The mask strips the two kind bits and leaves the reader number.
        FuzzReadObject(*settings, mode & 0x3F, data + 1, data + size);
        WriteBack(*settings);
        DeleteObjectLocked(settings);
        return 0;
    }
    auto* read = NewOcclusionObject<OcclusionCullingData>();
    FuzzReadObject(*read, mode & 0x3F, data + 1, data + size);
    // Both results are ignored: the calls are there to walk the renderer and scene data just read,
    // and they run even when the object holds no blob.
    read->GetStaticRendererTotal();
    read->FindScene(OcclusionGUID());
    if (read->GetBlob() != nullptr)
        QueryBlob(occlusion, read->GetBlob());
    WriteBack(*read);
    DeleteObjectLocked(read);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    OcclusionCullingInterface& occlusion = FuzzOcclusionInterface();
    (void)occlusion;
    // One bake serves two seeds: behind a selector byte as a raw blob, and below as the data of an
    // OcclusionCullingData.
    const std::vector<uint8_t> blob = WriteOcclusionData(FuzzSeedBake());
    std::vector<uint8_t> raw{kFuzzRawBlob};
    raw.insert(raw.end(), blob.begin(), blob.end());
    WriteSeedFile(folder, "two_rooms-blob", raw);

    auto* data = NewOcclusionObject<OcclusionCullingData>();
    data->SetData(blob.data(), blob.size());
    OcclusionScene scene;
    // These sizes match the bake's three objects and one portal.
    scene.sizeRenderers = 3;
    scene.sizePortals = 1;
    scene.scene.data[0] = 9;
    data->m_Scenes.push_back(scene);
    WriteKindSeeds(folder, "two_rooms-data", *data, sizeof(OcclusionCullingData), 0);
    DeleteObjectLocked(data);

    auto* settings = NewOcclusionObject<OcclusionCullingSettings>();
    // The same first byte as the scene entry above, so both seeds name the same scene.
    settings->m_SceneGUID.data[0] = 9;
    // The ids are arbitrary references; no renderer or portal is created for them here.
    settings->m_StaticRenderers.push_back(PPtr<Renderer>::FromInstanceID(4242));
    settings->m_Portals.push_back(PPtr<OcclusionPortal>::FromInstanceID(4343));
    WriteKindSeeds(folder, "settings", *settings, sizeof(OcclusionCullingSettings), kFuzzSettingsObject);
    DeleteObjectLocked(settings);
}
