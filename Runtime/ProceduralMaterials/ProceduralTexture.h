#pragma once
// Least form of ProceduralTexture until procedural materials land: its type record, registered
// with the texture classes as abstract (only the generator, which is not built, makes them; tests
// derive one), and the description the script calls read: the output type, the owning material,
// the alpha source, the upload state and the two formats. The texture loops leave its objects to
// their materials. Main thread.
#include "Runtime/Textures/TextureClassIDs.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/Formats/TextureFormat.h"
#include "Runtime/Textures/Texture.h"

inline constexpr int kProceduralTextureClassID = TextureClassPersistentID("ProceduralTexture");

class ProceduralMaterial;

class ProceduralTexture : public Texture
{
public:
    enum UploadState : int32_t
    {
        kUploadStateGenerated = 4
    };

    using Texture::Texture;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Alpha sources 0 and 1 give the output an alpha channel.
    bool HasAlpha() const { return m_AlphaSource == 0 || m_AlphaSource == 1; }
    bool HasBeenGenerated() const { return m_UploadState == kUploadStateGenerated; }

    // The whole texture into pixels (width x height of them); refused, leaving them as they are,
    // unless the output is uncompressed and its material readable. Nothing generates pixels yet.
    bool GetPixels32(int x, int y, int width, int height, ColorRGBA32* pixels) const;

    int32_t m_Type = 0;
    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    int32_t m_AlphaSource = 0;
    int32_t m_UploadState = 0;
    // The generated format, and the one the raw and compressed loading behaviours use.
    int32_t m_Format = 0;
    int32_t m_SubstanceFormat = 0;

    inline static TypeRecord s_TypeRecord{};
};
