#pragma once
// The compiled variants of one shader stage of a pass. A ShaderProgram holds its SubPrograms
// (one per keyword set), picks one for a requested keyword set by score, caches the choice per
// requested set, remembers the sets whose device programs proved unusable and drops such
// variants. Device programs are made on first use of a variant.
//
// GetSubProgram, FindBestVariant, MarkVariantFailed and SubProgram::EnsureGpuProgram may run on
// several rendering threads at once: the variant cache, the failed list and each sub-program's
// creation have their own reader-writer spin lock, never held together (the pass's property-id
// set is locked inside the creation lock's write side only). Variants are added while the pass
// is built and removed only on the main thread; a removed or released variant is handed to the
// device and destroyed on its rendering thread, so a draw still queued for it reads it first.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <atomic>
#include <cstdint>
#include <memory>

class GpuProgram;
struct SerializedProgram;
struct SerializedSubProgram;

// What building programs needs of the shader being built: its name (messages, device program
// names) and its decompressed program blob.
struct ShaderBuildSource
{
    core::string name;
    const dynamic_array<uint8_t>* programBlob = nullptr;
};

// The property ids the device programs of one pass read, sorted, each once.
class ShaderPassPropertyIds
{
public:
    void Add(int32_t id);
    void AddAll(const dynamic_array<int32_t>& ids);
    // A binary search of the sorted ids under the read lock.
    bool Contains(int32_t id);
    dynamic_array<int32_t> Snapshot();

private:
    void InsertLocked(int32_t id);
    ReadWriteSpinLock m_Lock;
    dynamic_array<int32_t> m_Ids{kMemShader};
};

// A variant. It goes with a device program, so it is destroyed on the thread that executes the
// device (GfxDevice::DestroyGpuProgramData), after every command already recorded for it.
class SubProgram : public GpuProgramData
{
public:
    SubProgram(const core::string& shaderName, int programType, const dynamic_array<uint8_t>& code,
               ShaderPassPropertyIds* passPropertyIds, const ShaderKeywordSet& keywords);
    // Takes the code's block when it is owned and under the sub-program's label ("Shader"), else
    // copies it.
    SubProgram(const core::string& shaderName, int programType, dynamic_array<uint8_t>&& code,
               ShaderPassPropertyIds* passPropertyIds, const ShaderKeywordSet& keywords);
    ~SubProgram() override;
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the device program once, whichever thread asks first; extras made by threads
    // that lost the race are destroyed.
    void EnsureGpuProgram();

    GpuProgramParams& GetParams() { return m_Holder->GetParams(); }
    GpuProgramParamsHolder& GetParamsHolder() { return *m_Holder; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int GetProgramType() const { return m_ProgramType; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const uint32_t* GetChannelMaskAddress() const { return &m_ChannelMask; }
    void SetChannelMask(uint32_t mask) { m_ChannelMask = mask; }
    const int32_t* GetTexCoordMap() const { return m_TexCoordMap; }
    void SetTexCoordMap(int source, int32_t set) { m_TexCoordMap[source] = set; }
    size_t GetCodeSize() const { return m_Code.size(); }
    const core::string& GetShaderName() const { return m_ShaderName; }
    // True when the device program exists and says it cannot run.
    bool HasUnusableGpuProgram() const;

private:
    std::unique_ptr<GpuProgramParamsHolder> m_Holder;
    uint32_t m_ChannelMask = 0;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    int32_t m_TexCoordMap[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ShaderKeywordSet m_Keywords;
    int32_t m_ProgramType = 0;
    dynamic_array<uint8_t> m_Code{kMemShader};
    core::string m_ShaderName;
    ShaderPassPropertyIds* m_PassPropertyIds = nullptr;
    ReadWriteSpinLock m_CreationLock;
};

// A new sub-program for the record, or null when it does not fit this device (tier, program
// type, limits). Records pointing into the program blob are read from their entry.
SubProgram* CreateSubProgramFromSerialized(const SerializedSubProgram& record, ShaderPassPropertyIds* passPropertyIds,
                                           const ShaderBuildSource& shader);

// Accepts the expected size of the three built-in constant buffers; warns about another size.
bool CheckBuiltinConstantBufferSize(const char* name, const char* shaderName, int size);

struct ShaderKeywordSetHasher
{
    size_t operator()(const ShaderKeywordSet& set) const;
};

enum GetSubProgramStatus
{
    kSubProgramFound = 0,
    kSubProgramUnusable = 2,
};

class ShaderProgram
{
public:
    ShaderProgram();
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    static ShaderProgram* CreateFromSerialized(const SerializedProgram& program, int stage, int gpuProgramId,
                                               ShaderPassPropertyIds* passPropertyIds,
                                               const ShaderBuildSource& shader);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    void AddSubProgram(SubProgram* subProgram);
    // Index of the best variant for the requested set, or -1.
    int FindBestVariant(const ShaderKeywordSet& requested);
    SubProgram* GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* chosen, int& status);
    void MarkVariantFailed(const ShaderKeywordSet& keywords);
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets);
    void UpdateShadowVariantFlag();

    bool IsUsable() const { return m_Offered && !m_Variants.empty(); }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    int GetVariantCount() const { return static_cast<int>(m_Variants.size()); }
    SubProgram* GetVariant(int index) const { return m_Variants[index]; }
    const dynamic_array<ShaderKeywordSet>& GetVariantKeywordSets() const { return m_VariantKeywords; }
    int GetGpuProgramId() const { return m_GpuProgramId; }
    // A copy taken under the failed list's read lock.
    dynamic_array<ShaderKeywordSet> GetFailedKeywordSets();
    // How often a requested set was scored (cache misses).
    int GetScoringCount() const { return m_ScoringCount.load(std::memory_order_relaxed); }

private:
    using VariantCache = HashMap<ShaderKeywordSet, SubProgram*, ShaderKeywordSetHasher>;
    void ResetCache();
    // Hands the variant to the current device, which destroys it on its rendering thread once
    // the commands recorded before are done with it.
    static void DestroyVariant(SubProgram* subProgram);

    std::atomic<int> m_RefCount{1};
    dynamic_array<SubProgram*> m_Variants{kMemDynamicArray};
    dynamic_array<ShaderKeywordSet> m_VariantKeywords{kMemShader};
    std::unique_ptr<VariantCache> m_Cache;
    ReadWriteSpinLock m_CacheLock;
    dynamic_array<ShaderKeywordSet> m_FailedKeywords{kMemShader};
    ReadWriteSpinLock m_FailedLock;
    int32_t m_GpuProgramId = -1;
    bool m_Offered = false;
    bool m_HasShadowVariants = false;
    int32_t m_Spare = -1;
    std::atomic<int> m_ScoringCount{0};
};
