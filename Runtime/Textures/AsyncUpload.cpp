/*
 * Streams texture data from files into GPU textures in small steps. A caller acquires a request,
 * fills it in and submits it; UpdateAsyncUploads later gives it a piece of the staging ring and a
 * read slot, decodes or converts the bytes once they are read, uploads them and returns the
 * request to the free list. Each update first collects finished reads, then uploads within its
 * time slice, then resizes the ring and issues new reads. Only the request lists and the
 * submission count are shared with submitting threads; the rest belongs to the thread that runs
 * the update. A handle counts as done once its request's generation has moved on.
 */
#include "Runtime/Textures/AsyncUpload.h"
#include "Runtime/Textures/Cubemap.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/LocalFileSystemHandlerInterface.h"
#include "Runtime/Textures/Formats/ImageUtilities.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace
{
constexpr int kReadSlotCount = 32;
constexpr int kInitialRequests = 32;
// Reported by SlotStatus for a slot that holds no read, whatever its command's status says.
constexpr uint32_t kSlotFree = 3;

uint64_t RealClock()
{
    return TicksToNanoseconds(GetTimeSinceStartupTicks());
}

AsyncUploadSettings DefaultSettings()
{
    return AsyncUploadSettings{};
}

core::string DefaultDataFolder()
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr || fs->GetLocalHandler() == nullptr)
        return core::string();
    return fs->GetLocalHandler()->GetDataFolder();
}

// One contiguous block handed out front to back; pieces are released in the order taken.
class StagingRing
{
public:
    explicit StagingRing(size_t capacity) : m_Capacity(capacity)
    {
        m_Data = static_cast<uint8_t*>(AllocateWithLabel(capacity, kMemGfxDevice, 16, __FILE__, __LINE__));
    }
    ~StagingRing() { FreeWithLabel(m_Data, kMemGfxDevice); }
    size_t Capacity() const { return m_Capacity; }
    bool IsEmpty() const { return m_Used == 0; }

    // Takes the piece behind the last one, or wraps to the front when the tail is too short. With
    // capacity 100, pieces of 60 and 30 leave a tail of 10; once the 60 is released, a piece of 20
    // goes to offset 0 and m_Read - m_Write = 40 bytes stay free. Returns null when there is no
    // room, and nothing changes for the pieces in use.
    uint8_t* Allocate(size_t size)
    {
        if (size > m_Capacity)
            return nullptr;
        // An empty ring starts again at offset 0, so a piece as large as the whole capacity can
        // fit.
        if (m_Used == 0)
            m_Read = m_Write = 0, m_Wrapped = false;
        size_t at;
        if (!m_Wrapped)
        {
            if (m_Capacity - m_Write >= size)
                at = m_Write;
            else if (m_Read >= size)
            {
                at = 0;
                m_Wrapped = true;
            }
            else
                return nullptr;
        }
        else if (m_Read - m_Write >= size)
            at = m_Write;
        else
            return nullptr;
        m_Write = at + size;
        m_Used += size;
        return m_Data + at;
    }
    // Frees by moving the read position to the end of the piece, so it must be given the oldest
    // piece: everything before that position counts as free from then on.
    void Release(const uint8_t* piece, size_t size)
    {
        const size_t at = size_t(piece - m_Data);
        // A piece that lies before the read position is the first one after the wrap, so reading
        // has followed writing back to the front.
        if (at < m_Read)
            m_Wrapped = false;
        m_Read = at + size;
        m_Used -= std::min(size, m_Used);
    }

private:
    uint8_t* m_Data = nullptr;
    size_t m_Capacity = 0;
    size_t m_Read = 0;
    size_t m_Write = 0;
    size_t m_Used = 0;
    bool m_Wrapped = false;
};

// One read in flight. The slots form a circle: IssueReads fills them at writeSlot and
// ProcessReadSlots empties them at checkSlot.
struct ReadSlot
{
    AsyncReadCommand command;
    AsyncUploadRequest* request = nullptr;
    bool issued = false;
};

struct Manager
{
    Manager()
    {
        for (int i = 0; i < kInitialRequests; ++i)
            freeRequests.push_back(NIMBO_NEW(AsyncUploadRequest, kMemGfxDevice));
    }
    ~Manager()
    {
        for (AsyncUploadRequest* request : allRequests)
            NIMBO_DELETE(request, kMemGfxDevice);
        // Requests made by AcquireAsyncUploadRequest can be in both lists, while those from the
        // constructor are only ever in the free list. The search keeps a request from being
        // deleted twice.
        for (AsyncUploadRequest* request : freeRequests)
            if (std::find(allRequests.begin(), allRequests.end(), request) == allRequests.end())
                NIMBO_DELETE(request, kMemGfxDevice);
        if (ring != nullptr)
            NIMBO_DELETE(ring, kMemGfxDevice);
    }

    uint32_t SlotStatus(const ReadSlot& slot) const
    {
        // The acquire load makes the bytes written before the status was released visible to the
        // thread that sees the read as done.
        return slot.issued ? slot.command.status.load(std::memory_order_acquire) : kSlotFree;
    }

    // Touched by the thread that runs the step only.
    uint32_t readsIssued = 0;
    uint32_t requestsCompleted = 0;
    // Largest piece that reached or exceeded the ring's capacity, kept so that ResizeStaging can
    // make the next ring big enough.
    size_t largestNeeded = 0;
    int writeSlot = 0;
    int checkSlot = 0;
    ReadSlot slots[kReadSlotCount];
    // Request taken from the pending list that found no slot or no room. It goes first on the next
    // attempt, which keeps submission order.
    AsyncUploadRequest* cached = nullptr;
    std::deque<AsyncUploadRequest*> ready;
    StagingRing* ring = nullptr;

    // Shared with the issuing thread.
    std::atomic<uint32_t> requestsSubmitted{0};
    std::mutex lock;
    std::deque<AsyncUploadRequest*> pending;
    std::vector<AsyncUploadRequest*> freeRequests;
    std::vector<AsyncUploadRequest*> allRequests;
};

Manager& GetManager()
{
    static Manager s_Manager;
    return s_Manager;
}

AsyncUploadSettings (*s_SettingsProvider)() = &DefaultSettings;
core::string (*s_DataFolderProvider)() = &DefaultDataFolder;
uint64_t (*s_Clock)() = &RealClock;

void ReturnRequest(Manager& manager, AsyncUploadRequest* request)
{
    // The generation moves before the request becomes free. The other way round, a new owner could
    // take a handle with the old number and see it reported done at once. Zero is skipped when the
    // counter wraps.
    request->generation.fetch_add(1, std::memory_order_acq_rel);
    if (request->generation.load() == 0)
        request->generation.store(1);
    std::lock_guard<std::mutex> guard(manager.lock);
    manager.freeRequests.push_back(request);
}

size_t CopyBytes(const AsyncUploadCopy& copy)
{
    // The casts to uint32_t come first so that widening does not extend a sign, and the product is
    // formed in size_t so it cannot wrap at 32 bits. Padding is counted once, behind the last
    // image.
    return size_t(uint32_t(copy.imageCount)) * size_t(uint32_t(copy.imageSize)) +
           size_t(GetTextureFormatPaddingBytes(copy.format));
}

// Decrunch: the staged stream becomes a job buffer of DXT chains.
void RunDecrunchJob(AsyncUploadRequest& request)
{
    size_t size = size_t(uint32_t(request.imageSize)) * size_t(uint32_t(request.imageCount));
    int32_t format = request.format;
    const int images = request.Dimension() == kTexDimCube ? 6 : 1;
    // size and format are handed over as variables and stored back on success, because the later
    // upload takes both from the request. The returned buffer belongs to the request until
    // UpdateAsyncUploads frees it with the same memory label.
    request.decrunched = DecompressCrunchTexture(request.staging, size, format, request.MipCount(), request.width,
                                                 request.height, images, kMemTempJobAlloc);
    if (request.decrunched == nullptr)
    {
        request.jobFailed = true;
        ErrorString("DoDeCruncherJob failed.");
        return;
    }
    request.format = format;
    request.imageSize = int32_t(size);
    // For a cube, imageSize now covers all six faces together, so the size of one face has to be
    // kept separately.
    if (images == 6)
        request.imageSizePerFace = int32_t(size / 6);
}

// Conversion: the converted and unscaled copies filled from the staged bytes, as the
// synchronous preparation does from the CPU copy.
void RunConversionJob(AsyncUploadRequest& request)
{
    SharedTextureData source(kMemTempJobAlloc, request.width, request.height, request.format, request.imageSize,
                             request.imageCount, std::max(request.MipCount(), 1), false, true);
    std::memcpy(source.GetData(), request.staging, size_t(uint32_t(request.imageSize)) * size_t(uint32_t(request.imageCount)));
    // With this lightmap format only the unscaled copy is filled, and UploadAsyncRequest2D uploads
    // that copy to the main texture.
    const bool padded = request.LightmapFormat() == 6;
    const int32_t format = request.format;
    for (int image = 0; image < request.imageCount; ++image)
        for (int level = 0; level < request.unscaled.mipCount; ++level)
        {
            if (!padded && level < request.converted.mipCount)
            {
                // Halving stops at 1, so an 8 x 2 chain runs 8 x 2, 4 x 1, 2 x 1, 1 x 1.
                const int w = std::max(request.converted.width >> level, 1);
                const int h = std::max(request.converted.height >> level, 1);
                ImageReference destination(w, h, int32_t(GetRowBytesFromWidthAndFormat(w, request.converted.format)),
                                           request.converted.format,
                                           request.converted.data + int64_t(image) * request.converted.imageSize +
                                               ComputeMipChainOffset(request.converted.width, request.converted.height,
                                                                     request.converted.format, level));
                // A compressed target is not drawn into here. A failed extraction fails the whole
                // request only when the source is a crunch format.
                if (!IsCompressedTextureFormat(request.converted.format) &&
                    !ExtractImageFromTextureData(source, destination, kImageBlitBilinear, true, image) &&
                    IsCrunchFormat(format))
                    request.jobFailed = true;
            }
            const int w = std::max(request.unscaled.width >> level, 1);
            const int h = std::max(request.unscaled.height >> level, 1);
            uint8_t* bytes = request.unscaled.data + int64_t(image) * request.unscaled.imageSize +
                             ComputeMipChainOffset(request.unscaled.width, request.unscaled.height, format, level);
            if (IsCompressedTextureFormat(format))
            {
                // A crunch stream has no block rows at fixed offsets, so there is nothing to copy
                // level by level.
                if (IsCrunchFormat(format))
                    continue;
                // The level chosen for the wanted size is limited to the last one the source
                // holds.
                const int sourceLevel = std::min(SelectSourceMipLevel(request.width, request.height, w, h),
                                                 std::max(request.MipCount(), 1) - 1);
                const int sourceWidth = std::max(request.width >> sourceLevel, 1);
                const int sourceHeight = std::max(request.height >> sourceLevel, 1);
                const uint64_t sourceOffset = uint64_t(image) * uint32_t(request.imageSize) +
                                              ComputeMipChainOffset(request.width, request.height, format, sourceLevel);
                // The copy goes by whole rows of blocks, which for some formats is more than their size.
                if (sourceOffset + CompressedBlockRowsBytes(format, sourceWidth, sourceHeight) > source.GetDataSize() ||
                    uint64_t(bytes - request.unscaled.data) + CompressedBlockRowsBytes(format, w, h) >
                        CopyBytes(request.unscaled))
                    continue;
                CopyCompressedBlockRows(format, source.GetData() + sourceOffset, sourceWidth, sourceHeight, bytes, w,
                                        h, true);
            }
            else
            {
                ImageReference destination(w, h, int32_t(GetRowBytesFromWidthAndFormat(w, format)), format, bytes);
                ExtractImageFromTextureData(source, destination, kImageBlitConvert, true, image);
            }
        }
}

// Uploads one image to one texture and then applies the sampler settings, which happens whether or
// not the upload succeeded.
bool UploadOne(GfxDevice& device, const AsyncUploadRequest& request, TextureID id, const uint8_t* data, size_t size,
               int width, int height, int32_t format, int mips, bool nonPowerOfTwo, const GLTextureSettings& settings)
{
    TextureUploadDesc desc;
    desc.texture = id;
    desc.data = data;
    desc.dataSize = size;
    desc.width = width;
    desc.height = height;
    desc.mipCount = mips;
    desc.format = format;
    desc.uploadFlags = kUploadDataStaysValid;
    desc.lightmapFormat = request.LightmapFormat();
    desc.colorSpace = request.ColorSpace();
    desc.masterTextureLimit = Texture::GetMasterTextureLimit();
    desc.device = &device;
    const bool ok = UploadTexture2DData(desc);
    settings.Apply(id, kTexDim2D, (request.packed & kAsyncHasMipMaps) != 0, request.ColorSpace(), 2, nonPowerOfTwo);
    return ok;
}

// Chooses which bytes go to which texture. Without conversion, the main and the unscaled texture
// get the same data, either the decrunched buffer or the staged bytes. With conversion, the main
// texture gets the converted copy and the unscaled texture the unscaled one, apart from the
// lightmap case handled below.
bool UploadAsyncRequest2D(AsyncUploadRequest& request, GfxDevice& device, const GLTextureSettings& settings)
{
    if (request.jobFailed)
        return false;
    const uint8_t* data = request.decrunched != nullptr ? request.decrunched : request.staging;
    const int mips = std::max(request.MipCount(), 1);
    if ((request.packed & kAsyncNeedsConversion) == 0)
    {
        // True if either side is not a power of two: 256 x 128 gives false, 100 x 128 gives true.
        const bool npot = !std::has_single_bit(uint32_t(request.width)) || !std::has_single_bit(uint32_t(request.height));
        bool ok = UploadOne(device, request, request.textureID, data, size_t(uint32_t(request.imageSize)),
                            request.width, request.height, request.format, mips, npot, settings);
        if ((request.packed & kAsyncUploadUnscaled) != 0)
            ok = UploadOne(device, request, request.unscaledTextureID, data, size_t(uint32_t(request.imageSize)),
                           request.width, request.height, request.format, mips, npot, settings);
        return ok;
    }
    const AsyncUploadCopy& unscaled = request.unscaled;
    if (request.LightmapFormat() == 6)
        return UploadOne(device, request, request.textureID, unscaled.data, size_t(uint32_t(unscaled.imageSize)),
                         unscaled.width, unscaled.height, unscaled.format, unscaled.mipCount, false, settings);
    const AsyncUploadCopy& converted = request.converted;
    bool ok = UploadOne(device, request, request.textureID, converted.data, size_t(uint32_t(converted.imageSize)),
                        converted.width, converted.height, converted.format, converted.mipCount, false, settings);
    if ((request.packed & kAsyncUploadUnscaled) != 0)
        ok = UploadOne(device, request, request.unscaledTextureID, unscaled.data, size_t(uint32_t(unscaled.imageSize)),
                       unscaled.width, unscaled.height, unscaled.format, unscaled.mipCount, false, settings);
    return ok;
}

// Walks the slots in the order they were issued and stops at the first that is free or still
// reading, so a later read that finishes early waits its turn. One call goes round the circle at
// most once.
void ProcessReadSlots(Manager& manager)
{
    for (int n = 0; n < kReadSlotCount; ++n)
    {
        ReadSlot& slot = manager.slots[manager.checkSlot];
        const uint32_t status = manager.SlotStatus(slot);
        if (status == kAsyncReadPending || status == kSlotFree)
            return;
        AsyncUploadRequest* request = slot.request;
        if (status == kAsyncReadDone)
        {
            const bool convert = (request->packed & kAsyncNeedsConversion) != 0;
            if ((IsCrunchFormat(request->format) || convert) && request->jobState == 0)
            {
                // Run at once: the staged bytes stay put until the request is uploaded.
                request->jobState = convert ? 1 : 2;
                if (convert)
                    RunConversionJob(*request);
                else
                    RunDecrunchJob(*request);
            }
            manager.ready.push_back(request);
        }
        else
        {
            if (manager.ring != nullptr && request->staging != nullptr)
                manager.ring->Release(request->staging, request->stagingSize);
            PrintToConsole("async texture load: failed to load %s from %s\n", request->name.c_str(),
                           request->path.c_str());
            // A failed read counts as completed too; otherwise the counters would never meet again
            // and the ring could not be resized or freed. Returning the request also makes its
            // handle report done.
            ++manager.requestsCompleted;
            ReturnRequest(manager, request);
        }
        slot.issued = false;
        slot.request = nullptr;
        slot.command.status.store(kAsyncReadIdle);
        manager.checkSlot = (manager.checkSlot + 1) % kReadSlotCount;
    }
}

// Frees the ring when there is no work left and creates or enlarges it when there is. Both are
// possible only while no read or upload is outstanding, because requests hold raw pointers into
// the ring.
void ResizeStaging(Manager& manager, int bufferSizeMB)
{
    if (manager.readsIssued != manager.requestsCompleted)
        return;
    // If each submitted request has also been issued, the count drops to zero in one atomic step.
    // A submission arriving in between makes the exchange fail, so it is not lost from the count.
    uint32_t expected = manager.readsIssued;
    if (manager.requestsSubmitted.compare_exchange_strong(expected, 0))
    {
        if (manager.ring != nullptr)
            NIMBO_DELETE(manager.ring, kMemGfxDevice);
        manager.ring = nullptr;
        manager.readsIssued = 0;
        manager.requestsCompleted = 0;
        return;
    }
    // At least 1 MB, and enough for the largest request that did not fit. With a 4 MB buffer and a
    // request of 5 MB, the ring grows to 8 MB, the next power of two.
    const size_t wanted = std::max(size_t(std::max(bufferSizeMB, 1)) << 20, manager.largestNeeded);
    if (manager.ring == nullptr || manager.ring->Capacity() < wanted)
    {
        if (manager.ring != nullptr)
            NIMBO_DELETE(manager.ring, kMemGfxDevice);
        manager.ring = NIMBO_NEW(StagingRing, kMemGfxDevice, std::bit_ceil(wanted));
    }
}

AsyncUploadRequest* NextPending(Manager& manager)
{
    if (manager.cached != nullptr)
        return std::exchange(manager.cached, nullptr);
    std::lock_guard<std::mutex> guard(manager.lock);
    if (manager.pending.empty())
        return nullptr;
    AsyncUploadRequest* request = manager.pending.front();
    manager.pending.pop_front();
    return request;
}

// Hands out ring pieces and slots until requests, slots or room run out. A request that cannot be
// placed is cached for the next update.
void IssueReads(Manager& manager)
{
    if (manager.ring == nullptr)
        return;
    AsyncUploadRequest* request = NextPending(manager);
    while (request != nullptr && manager.SlotStatus(manager.slots[manager.writeSlot]) == kSlotFree)
    {
        // A piece holds the stored bytes and their padding, followed by the converted and the
        // unscaled copy if the request needs conversion. Reserving it all at once means the later
        // conversion needs no further ring space.
        const size_t stored = size_t(uint32_t(request->imageCount)) * size_t(uint32_t(request->imageSize));
        size_t needed = stored + size_t(GetTextureFormatPaddingBytes(request->format));
        const bool convert = (request->packed & kAsyncNeedsConversion) != 0;
        if (convert)
            needed += CopyBytes(request->converted) + CopyBytes(request->unscaled);
        // Rounds up to a multiple of 4, so 10 becomes 12 and the next piece starts aligned.
        needed = (needed + 3) & ~size_t(3);
        if (needed >= manager.ring->Capacity())
            manager.largestNeeded = std::max(manager.largestNeeded, needed);
        uint8_t* staging = manager.ring->Allocate(needed);
        if (staging == nullptr)
        {
            // The request keeps its place. If it is larger than the ring, it waits until the
            // outstanding work has drained and ResizeStaging has built a larger one.
            manager.cached = request;
            return;
        }
        request->staging = staging;
        request->stagingSize = uint32_t(needed);
        if (convert)
        {
            request->converted.data = staging + stored + GetTextureFormatPaddingBytes(request->format);
            request->unscaled.data = request->converted.data + CopyBytes(request->converted);
        }
        ReadSlot& slot = manager.slots[manager.writeSlot];
        slot.request = request;
        slot.issued = true;
        slot.command.path = request->path;
        slot.command.buffer = staging;
        // Only the stored bytes are read from the file; padding and copies are not part of it.
        slot.command.size = uint32_t(stored);
        slot.command.offset = request->streamOffset;
        AsyncReadManager* reads = GetAsyncReadManagerPtr();
        // A refused path, or a missing read manager, is entered as a failed read. The next
        // ProcessReadSlots then releases the piece and returns the request as for any other
        // failure.
        if (reads == nullptr || !IsAsyncUploadPathAllowed(request->path))
            slot.command.status.store(kAsyncReadFailed);
        else
            reads->Request(slot.command);
        ++manager.readsIssued;
        manager.writeSlot = (manager.writeSlot + 1) % kReadSlotCount;
        request = NextPending(manager);
    }
    // The loop takes a request before it looks at the slot, so one left over when the slots are
    // full has to be kept.
    if (request != nullptr)
        manager.cached = request;
}

// Resolves "." and ".." by text alone and drops doubled and trailing slashes: "/data/./a/../b/"
// becomes "/data/b". A ".." at the top is ignored, and an empty path or "/" gives an empty string.
core::string NormalizedPath(const core::string& path)
{
    std::vector<std::string> parts;
    std::string piece;
    const std::string text(path.c_str());
    for (size_t i = 0; i <= text.size(); ++i)
    {
        // The loop runs one step past the end so that the last part, which has no slash after it,
        // is added as well.
        if (i == text.size() || text[i] == '/')
        {
            if (piece == "..")
            {
                if (!parts.empty())
                    parts.pop_back();
            }
            else if (!piece.empty() && piece != ".")
                parts.push_back(piece);
            piece.clear();
        }
        else
            piece += text[i];
    }
    std::string joined;
    for (const std::string& part : parts)
        joined += "/" + part;
    return core::string(joined.c_str());
}
} // namespace

void SetAsyncUploadSettingsProvider(AsyncUploadSettings (*provider)())
{
    s_SettingsProvider = provider != nullptr ? provider : &DefaultSettings;
}

AsyncUploadSettings GetAsyncUploadSettings()
{
    return s_SettingsProvider();
}

void SetAsyncUploadDataFolderProvider(core::string (*provider)())
{
    s_DataFolderProvider = provider != nullptr ? provider : &DefaultDataFolder;
}

// Accepts a path served by a handler other than the default and the local one. Any other path must
// lie below the data folder after both have been normalized; without a data folder it is refused.
bool IsAsyncUploadPathAllowed(const core::string& absolutePath)
{
    if (FileSystem* fs = GetFileSystem())
    {
        FileSystemHandler* handler = fs->FindHandler(absolutePath.c_str());
        if (handler != nullptr && handler != fs->GetDefaultHandler() &&
            handler != static_cast<FileSystemHandler*>(fs->GetLocalHandler()))
            return true;
    }
    const core::string folder = NormalizedPath(s_DataFolderProvider());
    if (folder.empty())
        return false;
    const core::string path = NormalizedPath(absolutePath);
    // The slash test keeps a folder that merely starts with the same name out: for "/game/data",
    // the path "/game/database/x" has a "b" at that position. The length test comes first, so the
    // folder itself does not match.
    return path.size() > folder.size() && std::strncmp(path.c_str(), folder.c_str(), folder.size()) == 0 &&
           path.c_str()[folder.size()] == '/';
}

void SetAsyncUploadClockForTests(uint64_t (*clock)())
{
    s_Clock = clock != nullptr ? clock : &RealClock;
}

// Zero before the first ring is made and again after an update has found no work left and freed
// it.
size_t GetAsyncUploadStagingCapacity()
{
    return GetManager().ring != nullptr ? GetManager().ring->Capacity() : 0;
}

AsyncUploadRequest* AcquireAsyncUploadRequest()
{
    Manager& manager = GetManager();
    AsyncUploadRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> guard(manager.lock);
        if (!manager.freeRequests.empty())
        {
            request = manager.freeRequests.back();
            manager.freeRequests.pop_back();
        }
    }
    if (request == nullptr)
    {
        request = NIMBO_NEW(AsyncUploadRequest, kMemGfxDevice);
        std::lock_guard<std::mutex> guard(manager.lock);
        manager.allRequests.push_back(request);
    }
    // The number outlives the reset, since handles from an earlier use are compared with it. It is
    // never left at zero.
    const uint32_t generation = request->generation.load();
    request->textureID = request->unscaledTextureID = TextureID();
    request->imageSize = request->imageSizePerFace = request->imageCount = 0;
    request->width = request->height = 0;
    request->uploadFlags = 1;
    request->mipBias = 0.0f;
    request->format = 0;
    request->packed = 0;
    request->staging = request->decrunched = nullptr;
    request->unscaled = request->converted = AsyncUploadCopy{};
    request->texture = nullptr;
    request->streamOffset = 0;
    request->stagingSize = 0;
    request->path.clear();
    request->name.clear();
    request->jobState = 0;
    request->jobFailed = false;
    request->generation.store(generation == 0 ? 1 : generation);
    return request;
}

AsyncUploadHandle SubmitAsyncUploadRequest(AsyncUploadRequest* request)
{
    Manager& manager = GetManager();
    // The generation is read before the request is queued. Afterwards the update thread may finish
    // the request and move the number on, and the handle would then wait for a later use of it.
    // The caller must not change the request once it is queued.
    const AsyncUploadHandle handle{request, request->generation.load()};
    {
        std::lock_guard<std::mutex> guard(manager.lock);
        manager.pending.push_back(request);
    }
    // Counted after queuing: if ResizeStaging runs in between and resets the count, the request
    // stays in the list and the next update sees a count of one.
    manager.requestsSubmitted.fetch_add(1, std::memory_order_acq_rel);
    return handle;
}

bool IsAsyncUploadDone(const AsyncUploadHandle& handle)
{
    // Done means only that the request has been returned, which also happens after a failed read
    // or upload. An empty handle counts as done.
    return handle.request == nullptr || handle.request->generation.load(std::memory_order_acquire) != handle.generation;
}

void UpdateAsyncUploads(GfxDevice& device, int timeSliceMs, int bufferSizeMB, uint32_t stopTextureId)
{
    Manager& manager = GetManager();
    const uint64_t slice = uint64_t(std::max(timeSliceMs, 0)) * 1000000u;
    // The clock starts before the reads are collected, so decoding time counts towards the slice.
    // The limit is tested between requests and never interrupts one; with a slice of 0 nothing is
    // uploaded, but reads are still collected and issued.
    const uint64_t start = s_Clock();
    ProcessReadSlots(manager);
    while (s_Clock() - start < slice && !manager.ready.empty())
    {
        AsyncUploadRequest* request = manager.ready.front();
        manager.ready.pop_front();
        GLTextureSettings settings;
        settings.m_FilterMode = request->FilterMode();
        settings.m_Aniso = request->AnisoLevel();
        settings.m_WrapMode = request->WrapMode();
        settings.m_MipBias = request->mipBias;
        // Uses the format after decrunching, which RunDecrunchJob has written to the request.
        settings.CheckConsistencyForTextureFormat(request->format);
        bool ok = false;
        if (request->Dimension() == kTexDim2D)
            ok = UploadAsyncRequest2D(*request, device, settings);
        else if (request->Dimension() == kTexDimCube && !request->jobFailed)
        {
            const uint8_t* data = request->decrunched != nullptr ? request->decrunched : request->staging;
            ok = UploadCubemapData(request->textureID, data, size_t(uint32_t(request->imageSize)),
                                   size_t(uint32_t(request->imageSizePerFace)), request->width, request->height,
                                   std::max(request->MipCount(), 1), request->format, request->uploadFlags,
                                   request->ColorSpace(), &device);
            settings.Apply(request->textureID, kTexDimCube, (request->packed & kAsyncHasMipMaps) != 0,
                           request->ColorSpace(), 2, false);
        }
        if (request->decrunched != nullptr)
            FreeWithLabel(request->decrunched, kMemTempJobAlloc);
        request->decrunched = nullptr;
        if (!ok)
            ErrorString("AsyncResourceUpload failed.");
        if (!request->name.empty())
            device.SetTextureName(request->textureID, request->name.c_str());
        ++manager.requestsCompleted;
        if (manager.ring != nullptr)
            manager.ring->Release(request->staging, request->stagingSize);
        // The id is copied out because another thread may acquire and reset the request as soon as
        // it has been returned.
        const uint32_t id = request->textureID.m_ID;
        ReturnRequest(manager, request);
        if (id == stopTextureId)
            break;
    }
    // Resizing goes before issuing, so the first request gets its ring and its read in the same
    // update. It goes after the uploads, so those just completed already count.
    ResizeStaging(manager, bufferSizeMB);
    IssueReads(manager);
}

// Blocks on the oldest slot only, the one ProcessReadSlots would stop at. It uploads nothing; an
// update has to follow to finish the request.
void WaitForCurrentAsyncUploadRead()
{
    Manager& manager = GetManager();
    ReadSlot& slot = manager.slots[manager.checkSlot];
    AsyncReadManager* reads = GetAsyncReadManagerPtr();
    if (slot.issued && reads != nullptr && slot.command.status.load() == kAsyncReadPending)
        reads->WaitDone(slot.command);
}

void IntegrateAsyncTextureUploadsNow()
{
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    if (device == nullptr)
        return;
    const AsyncUploadSettings settings = GetAsyncUploadSettings();
    // Queues an update on the device with the current settings instead of running it here.
    device->QueueAsyncTextureUploadCommand(settings.timeSliceMs, settings.bufferSizeMB, TextureID(0));
}

void InstallAsyncUploadHooks()
{
    AsyncUploadHooks& hooks = GetAsyncUploadHooks();
    hooks.processUploads = &IntegrateAsyncTextureUploadsNow;
    hooks.update = &UpdateAsyncUploads;
    hooks.isDone = &IsAsyncUploadDone;
    hooks.waitForCurrentRead = &WaitForCurrentAsyncUploadRead;
}
