#pragma once
// The values a material was given, kept apart from any shader: three maps from property name to
// a texture environment, a float or a colour. They survive shader changes, are what a material
// file stores, and are merged with a shader's declared defaults whenever the runtime sheet is
// built. In memory the maps are ordered by property id, which depends on binding order; files
// list entries sorted by the names' bytes, so they never depend on it. Main thread.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ShaderPropertySheet;
class Texture;

// The stored scale and offset of the sheet's texture property at this offset: its "_ST"
// companion, else (1, 1, 0, 0).
Vector4f GetStoredTextureScaleOffset(const ShaderPropertySheet& sheet, int textureOffset);

struct NimboTexEnv
{
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    PPtr<Texture> m_Texture;

    static constexpr const char* GetTypeString() { return "NimboTexEnv"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Texture, "m_Texture");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

class NimboPropertySheet
{
public:
    using TexEnvMap = std::map<int32_t, NimboTexEnv>;
    using FloatMap = std::map<int32_t, float>;
    using ColorMap = std::map<int32_t, ColorRGBAf>;

    template <typename Value>
    using SortedEntries = std::vector<std::pair<FastPropertyName, Value>>;

    // Every declared property the maps lack, with its default (gamma values as declared).
    // Answers whether anything was added.
    bool AddMissingFrom(const ShaderPropertySheet& declared);
    // Every entry of other whose name is missing here.
    void AddMissingFrom(const NimboPropertySheet& other);
    // The saved values of the properties the sheet declares; textures are resolved, loading
    // them when needed.
    void ApplyTo(ShaderPropertySheet& sheet) const;
    // Each map as (name, value) entries sorted by the names' bytes.
    void ExportSorted(SortedEntries<NimboTexEnv>& texEnvs, SortedEntries<float>& floats,
                      SortedEntries<ColorRGBAf>& colors) const;

    static constexpr const char* GetTypeString() { return "NimboPropertySheet"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};
