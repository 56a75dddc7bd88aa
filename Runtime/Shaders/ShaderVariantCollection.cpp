/*
 * Keeps, for each shader's instance id, a sorted list of pass type and keyword set pairs, and
 * draws them ahead of use. Edits turn keyword names into a bit set through MakeVariant and then
 * search the list by binary search, so whatever fills a list must leave it sorted and free of
 * duplicates. A change clears the warmed-up flag, which lets WarmUp run again. Transfer converts
 * between this map and a stored form that names keywords by text, and sorts again after reading.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/TransferStdVector.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderWarmup.h"

#include <algorithm>
#include <type_traits>

namespace
{
// The stored forms: keywords as a name string, pairs of a shader reference and its list.
struct StoredVariant
{
    core::string keywords;
    int32_t passType = 0;

    static const char* GetTypeString() { return "VariantInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The alignment flag pads the string to a four-byte boundary, so the pass type after it
        // starts aligned.
        transfer.Transfer(keywords, "keywords", kMetaFlagAlignBytes);
        transfer.Transfer(passType, "passType");
    }
};
struct StoredShaderInfo
{
    std::vector<StoredVariant> variants;

    static const char* GetTypeString() { return "ShaderInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStdVector<kMinVariantBytes>(transfer, variants, "variants", "set");
    }
    // An empty keyword string and a pass type.
    static constexpr size_t kMinVariantBytes = 4 + 4;
};
struct StoredShaderPair
{
    PPtr<Shader> first;
    StoredShaderInfo second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
// A reference and an empty list.
constexpr size_t kMinShaderPairBytes = 4 + 8 + 4;

// The pass types a variant may name, as an unsigned compare so that negative ones fail too.
bool IsValidPassType(int32_t passType)
{
    return static_cast<uint32_t>(passType) < static_cast<uint32_t>(kShaderPassTypeCount);
}

// Restores the order that lower_bound and binary_search depend on. Sorting has to come first
// because std::unique drops only neighbouring duplicates.
void SortAndCollapse(std::vector<ShaderVariantCollection::VariantInfo>& variants)
{
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
}
} // namespace

bool ShaderVariantCollection::VariantInfo::operator<(const VariantInfo& other) const
{
    if (passType != other.passType)
        return passType < other.passType;
    // The highest word decides first: keyword 224 is bit 0 of word 7 and so outranks keywords 29
    // to 31 in word 0. Equal variants fall through to false, which keeps this a strict ordering
    // that agrees with operator==, as AddVariant needs when it tests the element at the lower
    // bound.
    for (int word = 7; word >= 0; --word)
        if (keywords.m_Bits[word] != other.keywords.m_Bits[word])
            return keywords.m_Bits[word] < other.keywords.m_Bits[word];
    return false;
}

TypeRecord ShaderVariantCollection::s_TypeRecord{};

ShaderVariantCollection::ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

ShaderVariantCollection* ShaderVariantCollection::Create()
{
    auto* collection = static_cast<ShaderVariantCollection*>(Object::Produce(
        TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    collection->AwakeFromLoad(kDidLoadFromCode);
    return collection;
}

ShaderKeywordSet ShaderVariantCollection::KeywordSetFromNames(const std::vector<core::string>& names)
{
    ShaderKeywordSet set;
    // Without a keyword map no name can be resolved, so the set stays empty.
    ShaderKeywordMap* map = GetShaderKeywordMap();
    if (map == nullptr)
        return set;
    for (const core::string& name : names)
    {
        const core::string trimmed = Trim(name, " \t");
        if (trimmed.empty())
            continue;
        // A name past the keyword limit selects nothing rather than another keyword's bit.
        const int index = map->CreateOrReportOverflow(trimmed.c_str());
        if (index >= 0)
            set.Enable(index);
    }
    return set;
}

// Resolves the names before checking the arguments, so a refused call, or a mere ContainsVariant,
// can register new keywords. The output is filled in even when the answer is false.
bool ShaderVariantCollection::MakeVariant(Shader* shader, int32_t passType,
                                          const std::vector<core::string>& keywords, VariantInfo& out)
{
    out.keywords = KeywordSetFromNames(keywords);
    out.passType = passType;
    return shader != nullptr && IsValidPassType(passType);
}

bool ShaderVariantCollection::AddVariant(Shader* shader, int32_t passType,
                                         const std::vector<core::string>& keywords)
{
    VariantInfo variant;
    if (!MakeVariant(shader, passType, keywords, variant))
        return false;
    // Indexing creates the shader's entry if it is missing, so this must come after the arguments
    // were accepted; otherwise a refused call would raise the shader count.
    std::vector<VariantInfo>& variants = m_Shaders[shader->GetInstanceID()].variants;
    const auto at = std::lower_bound(variants.begin(), variants.end(), variant);
    if (at != variants.end() && *at == variant)
        return false;
    // Inserting at the lower bound keeps the list sorted without another sort.
    variants.insert(at, variant);
    // Reached only by a real insertion; adding a variant already listed leaves a warmed collection
    // warmed.
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int32_t passType,
                                            const std::vector<core::string>& keywords)
{
    VariantInfo variant;
    if (!MakeVariant(shader, passType, keywords, variant))
        return false;
    // Uses find rather than indexing so that a failed removal adds no empty shader entry.
    const auto entry = m_Shaders.find(shader->GetInstanceID());
    if (entry == m_Shaders.end())
        return false;
    std::vector<VariantInfo>& variants = entry->second.variants;
    const auto at = std::lower_bound(variants.begin(), variants.end(), variant);
    if (at == variants.end() || !(*at == variant))
        return false;
    // Erases the variant but not the shader's entry, even when the list is now empty.
    variants.erase(at);
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int32_t passType,
                                              const std::vector<core::string>& keywords) const
{
    VariantInfo variant;
    if (!MakeVariant(shader, passType, keywords, variant))
        return false;
    const auto entry = m_Shaders.find(shader->GetInstanceID());
    if (entry == m_Shaders.end())
        return false;
    return std::binary_search(entry->second.variants.begin(), entry->second.variants.end(), variant);
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int ShaderVariantCollection::GetVariantCount() const
{
    size_t count = 0;
    for (const auto& [id, info] : m_Shaders)
        count += info.variants.size();
    return static_cast<int>(count);
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Set before the work starts, so a warm-up cut short by the returns below still counts as done
    // and is not tried again until the collection changes.
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    // No explicit end of frame appears below: the bracket closes the frame when it leaves scope,
    // which covers the early returns too.
    WarmupFrameBracket bracket;
    if (!bracket.BeginFrame())
        return;
    bracket.LoadGeometryAndMatrices();
    if (bracket.Geometry() == nullptr)
        return;

    // Variants are drawn with a copy of the global state, so what warming sets in it does not
    // reach the global one. With no global state a default one serves.
    ShaderStateContext state;
    if (const ShaderStateContext* global = GetGlobalShaderState())
        state = *global;
    for (const auto& [id, info] : m_Shaders)
    {
        Shader* shader = PPtr<Shader>::FromInstanceID(id);
        RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // A reference that resolves to no shader, or to one without a runtime form, is passed over
        // and the rest still warm.
        if (runtime == nullptr)
            continue;
        for (const VariantInfo& variant : info.variants)
        {
            int subShader = -1;
            ShaderPass* pass = runtime->FindPassForVariant(variant.passType, subShader);
            // A pass type the shader does not offer gives no pass and is skipped silently, as are
            // passes of another kind than normal.
            if (pass != nullptr && pass->GetKind() == kShaderPassNormal)
                WarmupVariant(shader, *pass, variant.keywords, *bracket.Geometry(), bracket.Chunk(), state);
        }
    }
}

template <typename TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Map keys cannot be changed in place, so the lists move into a new map under their
        // remapped ids, which also restores the key order.
        ShaderMap remapped;
        for (auto& [id, info] : m_Shaders)
        {
            PPtr<Shader> reference = PPtr<Shader>::FromInstanceID(id);
            transfer.Transfer(reference, "first");
            // A remap may merge two references; the first keeps its list, as a read does.
            remapped.emplace(reference.GetInstanceID(), std::move(info));
        }
        m_Shaders = std::move(remapped);
    }
    else
    {
        // Also declared for transfers that neither read nor write, which then pass an empty list
        // through and describe just the layout.
        std::vector<StoredShaderPair> pairs;
        if constexpr (TransferFunction::IsWriting())
        {
            pairs.reserve(m_Shaders.size());
            for (const auto& [id, info] : m_Shaders)
            {
                StoredShaderPair& pair = pairs.emplace_back();
                pair.first = PPtr<Shader>::FromInstanceID(id);
                for (const VariantInfo& variant : info.variants)
                    pair.second.variants.push_back({KeywordSetToString(variant.keywords), variant.passType});
            }
        }
        const bool stored = TransferStdVector<kMinShaderPairBytes>(transfer, pairs, "m_Shaders", "map");
        if constexpr (TransferFunction::IsReading())
        {
            // Nothing was stored under this name, so the present contents and the warmed-up flag
            // are kept.
            if (!stored)
                return;
            m_Shaders.clear();
            for (const StoredShaderPair& pair : pairs)
            {
                const auto [entry, inserted] = m_Shaders.try_emplace(pair.first.GetInstanceID());
                if (!inserted)
                    continue; // the first pair of a shader wins
                for (const StoredVariant& storedVariant : pair.second.variants)
                {
                    VariantInfo& variant = entry->second.variants.emplace_back();
                    ParseKeywordString(storedVariant.keywords.c_str(), variant.keywords);
                    // The pass type is taken as stored, without IsValidPassType; an unknown one
                    // such as 99 stays listed and finds no pass in WarmUp.
                    variant.passType = storedVariant.passType;
                }
                // Stored order cannot be relied on, since bits depend on the order of registration
                // in this process. Differently ordered names such as "KW_B KW_A" and "KW_A KW_B"
                // also become equal sets here and collapse into one.
                SortAndCollapse(entry->second.variants);
            }
            m_WarmedUp = false;
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ShaderVariantCollection, "ShaderVariantCollection")
