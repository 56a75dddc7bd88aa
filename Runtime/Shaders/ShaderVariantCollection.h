#pragma once
// An asset listing, per shader, the (pass type, keyword set) combinations a game needs, so that
// they can be drawn once ahead of time. Each shader's variants are kept sorted (pass type, then
// the keyword words from the highest down, unsigned) without duplicates. Keywords are stored in
// files as names, so a file does not depend on the order keywords were registered in. Main
// thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <map>
#include <vector>

class Shader;

class ShaderVariantCollection : public NamedObject
{
public:
    struct VariantInfo
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;

        bool operator<(const VariantInfo& other) const;
        bool operator==(const VariantInfo& other) const
        {
            return passType == other.passType && keywords == other.keywords;
        }
    };
    struct ShaderInfo
    {
        std::vector<VariantInfo> variants;
    };
    // Keyed by the shader's instance id.
    using ShaderMap = std::map<InstanceID, ShaderInfo>;

    ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // An empty collection, awake.
    static ShaderVariantCollection* Create();

    // Keyword names are trimmed of spaces and tabs at both ends; empty ones are skipped. A null
    // shader or a pass type outside 0 to 12 answers false and changes nothing (the names are
    // still registered).
    bool AddVariant(Shader* shader, int32_t passType, const std::vector<core::string>& keywords);
    bool RemoveVariant(Shader* shader, int32_t passType, const std::vector<core::string>& keywords);
    bool ContainsVariant(Shader* shader, int32_t passType, const std::vector<core::string>& keywords) const;
    void Clear();

    // Shaders whose list became empty still count.
    int GetShaderCount() const { return static_cast<int>(m_Shaders.size()); }
    int GetVariantCount() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    // Draws every listed variant once; runs again only after the collection changed.
    void WarmUp();

    const ShaderMap& GetShaders() const { return m_Shaders; }

    static ShaderKeywordSet KeywordSetFromNames(const std::vector<core::string>& names);

    static TypeRecord s_TypeRecord;

private:
    // Null when the shader or the pass type is refused.
    static bool MakeVariant(Shader* shader, int32_t passType, const std::vector<core::string>& keywords,
                            VariantInfo& out);

    ShaderMap m_Shaders;
    bool m_WarmedUp = false;
};
