#pragma once
// What texture tests share: the object model brought up with the texture classes, and a small
// concrete texture (the base is abstract) whose size, dimension and data answer are set by the
// test and which counts its unloads and uploads. The quality controls are process-wide, so
// ResetTextureQualityControls puts them back to their start-up values.
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <string>
#include <vector>

// Listed at static initialization: whichever test of the executable starts the object model
// first, the texture classes are among those it registers.
inline const bool s_TextureClassesListed = AddClassListRegistrar(&RegisterTextureClasses);

inline void EnsureTexturesInitialized()
{
    EnsureObjectModelInitialized();
}

inline void ResetTextureQualityControls()
{
    Texture::SetAnisotropicFiltering(1);
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    SetGlobalAnisoLimits(1, 16);
    Texture::SetMasterTextureLimit(0, false);
}

// Its exact class reads as the base it derives from.
template <typename Base>
class TestTextureOf : public Base
{
public:
    TestTextureOf(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}

    int GetDataWidth() const override { return width; }
    int GetDataHeight() const override { return height; }
    TextureDimension GetDimension() const override { return dimension; }
    bool HasOrCanLoadData() const override { return hasData; }
    void UnloadFromGfxDevice(bool force) override { events.push_back(force ? "unload force" : "unload"); }
    void UploadToGfxDevice() override { events.push_back("upload"); }
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }

    void SetMipCountForTest(int count) { this->SetMipCount(count); }

    // A run-time object with a fresh instance id, as the engine makes them.
    static TestTextureOf* Create()
    {
        void* memory = AllocateWithLabel(sizeof(TestTextureOf), kMemTexture, kDefaultMemoryAlignment,
                                         __FILE__, __LINE__);
        TestTextureOf* texture = new (memory) TestTextureOf(kMemTexture, ObjectCreationMode::RegisterLocked);
        Object::AssignNewInstanceID(texture);
        return texture;
    }

    int width = 4;
    int height = 4;
    TextureDimension dimension = kTexDim2D;
    bool hasData = true;
    std::vector<std::string> events;
};
using TestTexture = TestTextureOf<Texture>;
using TestProceduralTexture = TestTextureOf<ProceduralTexture>;
