/*
 * Turns serialized shader records into sub-programs, one per keyword combination, and picks the
 * best match for a requested keyword set at draw time. A record passes the hardware-tier and
 * program-type checks, may be swapped for its parsed blob entry, and then has its parameters,
 * constant buffers and property ids registered. Apart from the first variant of a program, GPU
 * programs are created on first use, so a variant the device rejects is often discovered during
 * lookup. Rejected keyword sets go into a failed list that scoring skips, while successful lookups
 * are cached by requested set. Creation, cache, failed list and pass property ids each have their
 * own read-write spin lock.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace
{
constexpr uint32_t kVariantCacheSeed = 0x9747B287u;
// Inclusive range of keyword bits, 5 to 7, that UpdateShadowVariantFlag tests.
constexpr int kShadowKeywordFirst = 5;
constexpr int kShadowKeywordLast = 7;
// Renderers whose built-in stereo buffers the engine fills itself.
constexpr int kRendererD3D11Alt = 13;
// On this renderer CreateFromRecord returns the sub-program before it fills in channels,
// parameters or property ids and before it checks the texture and random-write limits.
constexpr int kRendererNoParameters = 15;

GfxDevice* CurrentDevice()
{
    return GetCurrentGfxDevice();
}

// Having no device at all counts as the null device. Callers use this to keep variants whose
// programs are unsupported and to stay quiet about absent blob data.
bool IsNullDevice()
{
    const GfxDevice* device = CurrentDevice();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

int CurrentRendererShaderProgram()
{
    const GfxDevice* device = CurrentDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

// CheckGpuProgramType reports success as 0, so the result is inverted into a plain yes or no here.
bool IsProgramTypeUsable(int programType)
{
    return CheckGpuProgramType(programType) == 0;
}

// Serves as the cache's reserved empty key, see ResetCache.
ShaderKeywordSet AllBitsSet()
{
    ShaderKeywordSet set;
    for (uint32_t& word : set.m_Bits)
        word = 0xFFFFFFFFu;
    return set;
}

// Rates a variant by the keywords it shares with the request, less 16 for each keyword it has that
// was not requested. For a request of bits {1, 5}, a variant with {1, 5} scores 2, one with {1}
// scores 1, one with no bits scores 0, and one with {1, 5, 9} scores 2 - 16 = -14. A variant
// lacking requested keywords therefore usually beats one that switches on something unasked for.
int Score(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant)
{
    int common = 0;
    int extra = 0;
    for (int i = 0; i < 8; ++i)
    {
        common += std::popcount(requested.m_Bits[i] & variant.m_Bits[i]);
        // Masking with the inverted request leaves just the bits the variant adds. Requested bits
        // that the variant lacks carry no penalty beyond not being counted in common.
        extra += std::popcount(variant.m_Bits[i] & ~requested.m_Bits[i]);
    }
    return common - 16 * extra;
}

bool Contains(const dynamic_array<ShaderKeywordSet>& list, const ShaderKeywordSet& set)
{
    for (const ShaderKeywordSet& entry : list)
        if (entry == set)
            return true;
    return false;
}

// Maps a name to its property index, so that names can be compared and stored as integers.
int32_t NameId(const core::string& name)
{
    FastPropertyName bound;
    bound.Init(name.c_str());
    return bound.index;
}

// Registers vectors and matrices under one constant buffer index. CreateFromRecord passes -1 for
// the values that belong to the record itself and not to one of its constant buffers.
void AddValueParams(GpuProgramParams& params, const std::vector<VectorParameter>& vectors,
                    const std::vector<MatrixParameter>& matrices, int cbIndex, GpuProgramParamsHolder* holder)
{
    for (const VectorParameter& p : vectors)
        params.AddVectorParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_Dim, cbIndex, holder);
    for (const MatrixParameter& p : matrices)
        params.AddMatrixParam(p.m_Name.c_str(), p.m_Index, p.m_ArraySize, p.m_Type, p.m_RowCount, 4, cbIndex,
                              holder);
}

bool StartsWith(const core::string& text, const char* prefix)
{
    const size_t length = strlen(prefix);
    // The length test has to come first, since it keeps memcmp from reading past the end of a text
    // shorter than the prefix.
    return text.size() >= length && memcmp(text.c_str(), prefix, length) == 0;
}
} // namespace

// ---- Pass property ids

void ShaderPassPropertyIds::InsertLocked(int32_t id)
{
    // Keeps m_Ids sorted and free of duplicates, which the binary search in Contains depends on.
    // The caller must hold the write lock. With 3, 7, 9 stored, adding 7 returns early and adding
    // 8 inserts it before the 9.
    int32_t* position = std::lower_bound(m_Ids.begin(), m_Ids.end(), id);
    if (position != m_Ids.end() && *position == id)
        return;
    m_Ids.insert(position, id);
}

void ShaderPassPropertyIds::Add(int32_t id)
{
    ReadWriteSpinLockWriteScope scope(m_Lock);
    InsertLocked(id);
}

// Takes the lock once for the whole batch, so readers see either none or all of the ids from one
// call.
void ShaderPassPropertyIds::AddAll(const dynamic_array<int32_t>& ids)
{
    ReadWriteSpinLockWriteScope scope(m_Lock);
    for (int32_t id : ids)
        InsertLocked(id);
}

bool ShaderPassPropertyIds::Contains(int32_t id)
{
    ReadWriteSpinLockReadScope scope(m_Lock);
    return std::binary_search(m_Ids.begin(), m_Ids.end(), id);
}

// Returns a copy so the caller can walk the ids without holding the lock while other threads add
// more.
dynamic_array<int32_t> ShaderPassPropertyIds::Snapshot()
{
    ReadWriteSpinLockReadScope scope(m_Lock);
    dynamic_array<int32_t> copy(kMemTempAlloc);
    copy.assign(m_Ids.begin(), m_Ids.end());
    return copy;
}

// ---- SubProgram

SubProgram::SubProgram(const core::string& shaderName, int programType, const dynamic_array<uint8_t>& code,
                       ShaderPassPropertyIds* passPropertyIds, const ShaderKeywordSet& keywords)
    : m_Holder(std::make_unique<GpuProgramParamsHolder>()), m_Keywords(keywords), m_ProgramType(programType),
      m_ShaderName(shaderName), m_PassPropertyIds(passPropertyIds)
{
    m_Code.assign(code.begin(), code.end());
}

SubProgram::SubProgram(const core::string& shaderName, int programType, dynamic_array<uint8_t>&& code,
                       ShaderPassPropertyIds* passPropertyIds, const ShaderKeywordSet& keywords)
    : m_Holder(std::make_unique<GpuProgramParamsHolder>()), m_Keywords(keywords), m_ProgramType(programType),
      m_ShaderName(shaderName), m_PassPropertyIds(passPropertyIds)
{
    // The buffer is taken over only if the source owns it and it was allocated under the same
    // memory label as m_Code. A borrowed buffer or one with another label is copied, so that
    // m_Code owns memory that matches its own label.
    if (code.owns_data() && code.get_memory_label() == m_Code.get_memory_label())
        m_Code = std::move(code);
    else
        m_Code.assign(code.begin(), code.end());
}

SubProgram::~SubProgram()
{
    GpuProgram* program = m_GpuProgram.exchange(nullptr);
    if (program == nullptr)
        return;
    // Deferred destruction runs on the device's own thread, which has no current device: the
    // program goes to the device that executes there.
    GfxDevice* device = GetExecutingGfxDevice() != nullptr && IsOnExecutingGfxThread() ? GetExecutingGfxDevice()
                                                                                        : CurrentDevice();
    if (device != nullptr)
        device->DestroyGpuProgram(program);
}

// False also covers the case where no GPU program exists yet, so the answer means something only
// after EnsureGpuProgram has run.
bool SubProgram::HasUnusableGpuProgram() const
{
    const GpuProgram* program = GetGpuProgram();
    return program != nullptr && !program->IsSupported();
}

// Creates the GPU program once, in three steps: copy the inputs under the read lock, create
// without a lock, then store under the write lock. Threads may race through the middle step; the
// first to store wins and the others destroy their own result. If the device returns null, nothing
// is stored and the code is kept, so a later call tries again. An unsupported program is stored,
// which is how HasUnusableGpuProgram can report it.
void SubProgram::EnsureGpuProgram()
{
    int programType;
    core::string name;
    dynamic_array<uint8_t> code(kMemTempAlloc);
    {
        ReadWriteSpinLockReadScope scope(m_CreationLock);
        if (GetGpuProgram() != nullptr)
            return;
        programType = m_ProgramType;
        name = m_ShaderName;
        // Copies are needed because another thread that finishes first frees m_Code and clears
        // m_ShaderName while this one is still creating.
        code.assign(m_Code.begin(), m_Code.end());
    }

    GfxDevice* device = CurrentDevice();
    if (device == nullptr)
        return;
    // The device describes the program's parameters into a holder of its own when it reflects
    // them; ours stays in use by other threads until the program is stored.
    auto replacement = std::make_unique<GpuProgramParamsHolder>();
    CreateGpuProgramOutput output;
    output.holder = replacement.get();
    GpuProgram* program = device->CreateGpuProgram(programType, GpuProgramSource(code.data(), code.size()), output);
    if (program != nullptr && program->IsSupported())
        device->SetGpuObjectName(program, name.c_str());

    bool stored = false;
    {
        ReadWriteSpinLockWriteScope scope(m_CreationLock);
        // Checked again because another thread may have stored its program since the read lock was
        // released.
        if (GetGpuProgram() == nullptr && program != nullptr)
        {
            const GpuProgramParams& given = replacement->GetParams();
            // Built-in per-draw matrices are kept apart from the values: a program reading only
            // its MVP matrix still needs the device's description, or the matrix is never sent.
            bool perDrawMatrices = false;
            for (int slot = 0; slot < kShaderInstanceMatCount; ++slot)
                perDrawMatrices |= given.GetPerDrawMatrixSlots()
                                       .GetSlot(static_cast<BuiltinShaderPerDrawMatrixParam>(slot))
                                       .location >= 0;
            // If the device described nothing, the holder filled from the serialized record stays
            // in place; replacing it would lose those parameters.
            const bool replaced = !given.GetValueParams().params.empty() || !given.GetConstantBuffers().empty() ||
                                  !given.GetTextureParams().empty() || !given.GetBufferParams().empty() ||
                                  !given.GetRandomWriteParams().empty() || perDrawMatrices;
            // Must come before the move below, which leaves replacement empty. The property id
            // lock is taken inside m_CreationLock here, so code holding the id lock must not go on
            // to take a creation lock.
            if (m_PassPropertyIds != nullptr)
                m_PassPropertyIds->AddAll(replacement->GetPropertyIds());
            if (replaced)
                m_Holder = std::move(replacement);
            // Stored after m_Holder is set, with release order, so a thread that reads the pointer
            // with acquire order also sees the matching holder.
            m_GpuProgram.store(program, std::memory_order_release);
            m_Code.clear_dealloc();
            m_ShaderName.clear();
            stored = true;
        }
    }
    // Reached with a program in hand when another thread stored first. The destroy call is made
    // after the write lock has been released.
    if (!stored && program != nullptr)
        device->DestroyGpuProgram(program);
}

// ---- Creation from records

bool CheckBuiltinConstantBufferSize(const char* name, const char* shaderName, int size)
{
    struct Expected
    {
        const char* name;
        int size;
    };
    static const Expected kExpected[] = {
        {"NimboStereoGlobals", 1088}, {"NimboStereoEyeIndex", 16}, {"NimboDrawCallInfo", 16}};
    for (const Expected& expected : kExpected)
    {
        if (strcmp(name, expected.name) != 0)
            continue;
        if (size == expected.size)
            return true;
        WarningString(Format("Expected size of %s constant buffer is %i, but found %i in shader '%s'. Stereo "
                             "rendering may not work.",
                             expected.name, expected.size, size,
                             shaderName != nullptr ? shaderName : "<unknown shader>"));
        return false;
    }
    return false;
}

namespace
{
void WarnOnce(const core::string& message)
{
    ReportLogMessageOnce(message, kLogModeWarning, 0);
}

// ownedCode, when given, is the record's own code, which the sub-program takes instead of a copy.
SubProgram* CreateFromRecord(const SerializedSubProgram& record, dynamic_array<uint8_t>* ownedCode,
                             ShaderPassPropertyIds* passPropertyIds, const ShaderBuildSource& shader)
{
    // Null here and below means the record is skipped, and CreateFromSerialized carries on with
    // the next one.
    if (!IsProgramTypeUsable(record.m_GpuProgramType))
        return nullptr;

    auto* sub = ownedCode != nullptr
                    ? new SubProgram(shader.name, record.m_GpuProgramType, std::move(*ownedCode),
                                     passPropertyIds, record.m_KeywordSet)
                    : new SubProgram(shader.name, record.m_GpuProgramType, record.m_Code, passPropertyIds,
                                     record.m_KeywordSet);
    if (CurrentRendererShaderProgram() == kRendererNoParameters)
        return sub;

    // Targets 12 to 27 are shifted down to texture coordinate slots 0 to 15, so target 14 becomes
    // slot 2. Channels outside these source and target ranges get no mapping.
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
        if (channel.source >= 0 && channel.source < 8 && channel.target >= 12 && channel.target <= 27)
            sub->SetTexCoordMap(channel.source, channel.target - 12);
    // An empty source map falls back to a mask with just bit 0 set.
    sub->SetChannelMask(record.m_Channels.m_SourceMap != 0 ? record.m_Channels.m_SourceMap : 1u);

    GpuProgramParamsHolder* holder = &sub->GetParamsHolder();
    GpuProgramParams& params = sub->GetParams();
    AddValueParams(params, record.m_VectorParams, record.m_MatrixParams, -1, holder);

    const int renderer = CurrentRendererShaderProgram();
    const int32_t drawCallInfoId = NameId("NimboDrawCallInfo");
    for (const ConstantBuffer& buffer : record.m_ConstantBuffers)
    {
        const int32_t nameId = NameId(buffer.m_Name);
        // Rounds up to a multiple of 16 bytes: 20 becomes 32, 16 stays 16, and a negative size is
        // treated as 0.
        const int size = (std::max(buffer.m_Size, 0) + 15) & ~15;
        // Stays -1 when no binding carries the buffer's name. With several of the same name, the
        // first one counts.
        int bindIndex = -1;
        for (const BufferBinding& binding : record.m_ConstantBufferBindings)
        {
            if (binding.m_Name == buffer.m_Name)
            {
                bindIndex = binding.m_Index;
                break;
            }
        }
        int kind;
        // The check gets the unrounded size from the record. A 12-byte NimboStereoEyeIndex is
        // therefore a mismatch even though it is rounded up to 16 for the device.
        if (CheckBuiltinConstantBufferSize(buffer.m_Name.c_str(), shader.name.c_str(), buffer.m_Size))
            kind = (renderer == kGfxRendererD3D11 || renderer == kRendererD3D11Alt) ? kConstantBufferFilledElsewhere
                                                                                   : kConstantBufferOrdinary;
        else if (nameId == drawCallInfoId || StartsWith(buffer.m_Name, "NimboInstancing"))
            kind = kConstantBufferInstancing;
        else
            kind = kConstantBufferOrdinary;
        if (GfxDevice* device = CurrentDevice())
            device->CreateConstantBuffer(nameId, static_cast<uint32_t>(size), 0);
        const int cbIndex = params.AddConstantBuffer(buffer.m_Name.c_str(), size, bindIndex, kind, holder);
        AddValueParams(params, buffer.m_VectorParams, buffer.m_MatrixParams, cbIndex, holder);
    }

    for (const SerializedTextureParameter& p : record.m_TextureParams)
        params.AddTextureParam(p.m_Name.c_str(), p.m_Index, p.m_SamplerIndex, p.m_Dim, holder);
    const int maxTextures = GetGraphicsCaps().maxTexImageUnits;
    const int textureCount = static_cast<int>(params.GetTextureParams().size());
    // Using exactly the supported number is allowed. A direct delete is enough on rejection,
    // because the sub-program has no GPU program yet and has not been handed to anyone.
    if (textureCount > maxTextures)
    {
        WarnOnce(Format("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics "
                        "device.",
                        shader.name.c_str(), textureCount, maxTextures));
        delete sub;
        return nullptr;
    }

    for (const UAVParameter& p : record.m_UAVParams)
        params.AddRandomWriteParam(p.m_Name.c_str(), p.m_Index, p.m_OriginalIndex, 0, holder);
    const int maxRandomWrites = GetGraphicsCaps().maxRandomWriteTargets;
    const int randomWriteCount = static_cast<int>(params.GetRandomWriteParams().size());
    if (randomWriteCount > maxRandomWrites)
    {
        WarnOnce(Format("Shader '%s' uses %d random write textures, more than the %d supported by the current "
                        "graphics device.",
                        shader.name.c_str(), randomWriteCount, maxRandomWrites));
        delete sub;
        return nullptr;
    }

    for (const BufferBinding& p : record.m_BufferParams)
        params.AddBufferParam(p.m_Name.c_str(), p.m_Index, -1, holder);

    params.CommitParams();
    // Done last, so a record rejected by the limits above leaves none of its ids in the pass.
    if (passPropertyIds != nullptr)
        passPropertyIds->AddAll(holder->GetPropertyIds());
    return sub;
}

// Returns null for a record meant for another hardware tier or with an unusable program type. If a
// blob entry can be found and parsed, it replaces the record; otherwise the record's own data is
// used.
SubProgram* CreateSubProgram(const SerializedSubProgram& record, dynamic_array<uint8_t>* ownedCode,
                             ShaderPassPropertyIds* passPropertyIds, const ShaderBuildSource& shader)
{
    const int32_t tier = record.m_ShaderHardwareTier;
    if (tier < kAllShaderHardwareTiers && tier != GetGraphicsCaps().activeTier)
        return nullptr;

    if (record.m_BlobIndex != kNoProgramBlobIndex)
    {
        // Type 0 is let through at this point, and the decision is left to the type found in the
        // blob entry.
        if (record.m_GpuProgramType != 0 && !IsProgramTypeUsable(record.m_GpuProgramType))
            return nullptr;
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (shader.programBlob != nullptr && GetProgramBlobEntry(*shader.programBlob, record.m_BlobIndex, data, length))
        {
            // Reading the type first avoids parsing an entry that would be turned down anyway.
            const int32_t entryType = GetSubProgramBlobProgramType(data, data + length);
            if (entryType != 0 && !IsProgramTypeUsable(entryType))
                return nullptr;
            // The parsed entry is thrown away after this, so its code moves into the sub-program.
            std::unique_ptr<SerializedSubProgram> parsed(ParseSubProgramBlob(data, data + length));
            if (parsed != nullptr)
            {
                // Clearing the index ends the recursion after one level. The nested call applies
                // the tier check again, this time to the parsed entry's tier.
                parsed->m_BlobIndex = kNoProgramBlobIndex;
                return CreateSubProgram(*parsed, &parsed->m_Code, passPropertyIds, shader);
            }
            WarningString(Format("Failed to load GpuProgram from binary shader data in '%s'.", shader.name.c_str()));
        }
        else if (!IsNullDevice())
            WarningString(Format("Failed to find expected binary shader data in '%s'.", shader.name.c_str()));
    }
    return CreateFromRecord(record, ownedCode, passPropertyIds, shader);
}
} // namespace

SubProgram* CreateSubProgramFromSerialized(const SerializedSubProgram& record,
                                           ShaderPassPropertyIds* passPropertyIds,
                                           const ShaderBuildSource& shader)
{
    return CreateSubProgram(record, nullptr, passPropertyIds, shader);
}

// ---- ShaderProgram

size_t ShaderKeywordSetHasher::operator()(const ShaderKeywordSet& set) const
{
    // Hashes the whole bit array, so every keyword bit contributes to the cache key.
    return XXH32(set.m_Bits, sizeof(set.m_Bits), kVariantCacheSeed);
}

ShaderProgram::ShaderProgram()
{
    ResetCache();
}

ShaderProgram::~ShaderProgram()
{
    for (SubProgram* sub : m_Variants)
        DestroyVariant(sub);
}

void ShaderProgram::DestroyVariant(SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    // With a device present, the sub-program is handed over to it for destruction, which may
    // happen later on the device's own thread. The pointer must not be used after this call.
    if (GfxDevice* device = CurrentDevice())
        device->DestroyGpuProgramData(subProgram);
    else
        delete subProgram;
}

// The empty key has to be set before the first insert, and a set with all bits on is thereby
// reserved and cannot be stored. Once the program is shared, the caller must hold m_CacheLock for
// writing.
void ShaderProgram::ResetCache()
{
    m_Cache = std::make_unique<VariantCache>();
    m_Cache->set_empty_key(AllBitsSet());
}

void ShaderProgram::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by other owners visible before the delete.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ShaderProgram* ShaderProgram::CreateFromSerialized(const SerializedProgram& program, int stage, int gpuProgramId,
                                                   ShaderPassPropertyIds* passPropertyIds,
                                                   const ShaderBuildSource& shader)
{
    (void)stage;
    auto* result = new ShaderProgram();
    result->m_GpuProgramId = gpuProgramId;
    result->m_Variants.reserve(program.m_SubPrograms.size());
    result->m_VariantKeywords.reserve(program.m_SubPrograms.size());
    bool first = true;
    for (const SerializedSubProgram& record : program.m_SubPrograms)
    {
        SubProgram* sub = CreateSubProgramFromSerialized(record, passPropertyIds, shader);
        if (sub == nullptr)
            continue;
        // The GPU program of the first usable record is created right away, which lets
        // AddSubProgram reject it at once. The rest wait until GetSubProgram selects them.
        if (first)
        {
            sub->EnsureGpuProgram();
            first = false;
        }
        result->AddSubProgram(sub);
    }
    return result;
}

// Takes ownership: the sub-program is either stored or destroyed here. m_Variants and
// m_VariantKeywords are parallel arrays and must be changed together, since FindBestVariant
// searches one and its result indexes the other.
void ShaderProgram::AddSubProgram(SubProgram* subProgram)
{
    m_Offered = true;
    if (subProgram->HasUnusableGpuProgram() && !IsNullDevice())
    {
        {
            ReadWriteSpinLockWriteScope scope(m_FailedLock);
            // The keywords must be recorded before DestroyVariant, after which the sub-program may
            // be gone.
            m_FailedKeywords.push_back(subProgram->GetKeywords());
        }
        DestroyVariant(subProgram);
        return;
    }
    m_Variants.push_back(subProgram);
    m_VariantKeywords.push_back(subProgram->GetKeywords());
}

// Returns the index of the highest-scoring variant that has not failed, or -1 if there is none. On
// a tie the earlier one stays. It holds m_FailedLock for reading, so MarkVariantFailed must not be
// called until it has returned.
int ShaderProgram::FindBestVariant(const ShaderKeywordSet& requested)
{
    ReadWriteSpinLockReadScope scope(m_FailedLock);
    int best = -1;
    int bestScore = INT_MIN;
    for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
    {
        const ShaderKeywordSet& variant = m_VariantKeywords[i];
        if (!m_FailedKeywords.empty() && Contains(m_FailedKeywords, variant))
            continue;
        const int score = Score(requested, variant);
        if (best < 0 || score > bestScore)
        {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

// Looks in the cache, then scores the variants and creates the winner's GPU program if needed. The
// result can be null while status is kSubProgramFound, so callers must test both. chosen is
// written only when status is kSubProgramUnusable.
SubProgram* ShaderProgram::GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* chosen, int& status)
{
    status = kSubProgramFound;
    if (m_Variants.empty() && m_Spare == -1)
        return nullptr;
    {
        // This scope ends before scoring because the same lock is taken for writing further down.
        ReadWriteSpinLockReadScope scope(m_CacheLock);
        auto found = m_Cache->find(requested);
        if (found != m_Cache->end())
            return found->second;
    }

    m_ScoringCount.fetch_add(1, std::memory_order_relaxed);
    SubProgram* result = nullptr;
    const int best = FindBestVariant(requested);
    if (best >= 0)
    {
        result = m_Variants[best];
        result->EnsureGpuProgram();
        if (result->HasUnusableGpuProgram() && !IsNullDevice())
        {
            const ShaderKeywordSet variantSet = m_VariantKeywords[best];
            // An unusable result is not cached. With the variant now on the failed list, asking
            // again for the same keywords scores the remaining variants and can settle on the next
            // best.
            MarkVariantFailed(requested);
            MarkVariantFailed(variantSet);
            if (chosen != nullptr)
                *chosen = variantSet;
            status = kSubProgramUnusable;
            return result;
        }
    }

    ReadWriteSpinLockWriteScope scope(m_CacheLock);
    // Another thread may have cached the same request during scoring, in which case its entry is
    // kept. A null result is cached too, which spares repeated scoring when nothing is left to
    // choose.
    if (m_Cache->find(requested) == m_Cache->end())
    {
        m_Cache->resize_delta(1);
        m_Cache->insert(std::make_pair(requested, result));
    }
    return result;
}

void ShaderProgram::MarkVariantFailed(const ShaderKeywordSet& keywords)
{
    ReadWriteSpinLockWriteScope scope(m_FailedLock);
    if (!Contains(m_FailedKeywords, keywords))
        m_FailedKeywords.push_back(keywords);
}

dynamic_array<ShaderKeywordSet> ShaderProgram::GetFailedKeywordSets()
{
    ReadWriteSpinLockReadScope scope(m_FailedLock);
    dynamic_array<ShaderKeywordSet> copy(kMemTempAlloc);
    copy.assign(m_FailedKeywords.begin(), m_FailedKeywords.end());
    return copy;
}

void ShaderProgram::RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets)
{
    for (size_t i = 0; i < m_Variants.size();)
    {
        if (!Contains(keywordSets, m_VariantKeywords[i]))
        {
            ++i;
            continue;
        }
        DestroyVariant(m_Variants[i]);
        // The last element fills the gap in both arrays, and i is not advanced, so the moved
        // variant is tested next. This changes the order, and with it which variant wins a tie.
        m_Variants[i] = m_Variants.back();
        m_VariantKeywords[i] = m_VariantKeywords.back();
        m_Variants.pop_back();
        m_VariantKeywords.pop_back();
    }
    ReadWriteSpinLockWriteScope scope(m_CacheLock);
    // Cached entries may point to variants just destroyed, so the whole cache is dropped.
    ResetCache();
}

// Recomputed from the current variants. AddSubProgram and RemoveVariants do not update the flag,
// so this has to be called after them for it to be current.
void ShaderProgram::UpdateShadowVariantFlag()
{
    m_HasShadowVariants = false;
    for (const ShaderKeywordSet& set : m_VariantKeywords)
        for (int bit = kShadowKeywordFirst; bit <= kShadowKeywordLast; ++bit)
            if (set.IsEnabled(bit))
                m_HasShadowVariants = true;
}
