#pragma once
// The sky component: a camera on the same game object clears with this material instead of the
// scene's. It joins no manager; the camera looks it up when it clears. Main thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

class Camera;
class Material;

class Skybox : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("Skybox");

    Skybox(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override {}
    void RemoveFromManager() override {}

    Material* GetMaterial() const;
    void SetMaterial(Material* material);
    PPtr<Material> GetMaterialReference() const { return m_CustomSkybox; }

    static TypeRecord s_TypeRecord;

private:
    PPtr<Material> m_CustomSkybox;
};

// The material a camera's sky clear uses: the enabled Skybox of the camera's game object when it
// has a material, else the scene's (GetSceneSkyboxMaterial); null when neither has one.
Material* FindCameraSkyboxMaterial(const Camera& camera);
