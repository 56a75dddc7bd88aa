/*
 * Keeps a camera object's own sky material as a stored reference and decides between it and the
 * scene's material when a camera asks.
 */
#include "Runtime/Rendering/Skybox.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/SkyboxDrawing.h"
#include "Runtime/Shaders/Material.h"

TypeRecord Skybox::s_TypeRecord{};

Skybox::Skybox(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <typename TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Skybox, "Skybox")

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = material;
}

Material* FindCameraSkyboxMaterial(const Camera& camera)
{
    if (GameObject* object = camera.GetGameObjectPtr())
    {
        auto* skybox = static_cast<Skybox*>(object->QueryComponentByType(Skybox::s_TypeRecord));
        // A component that is disabled or has no material does not end the search: both cases fall
        // through to the scene's material, so adding an empty component changes nothing.
        if (skybox != nullptr && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    }
    return GetSceneSkyboxMaterial();
}
