#include "Runtime/Rendering/CameraMotionVectors.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

bool IsMotionVectorRenderingSupported()
{
    const GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return false;
    const BuiltinShaderSettings& slot = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    if (slot.m_Mode == 0)
        return false;
    const Shader* shader = slot.m_Shader;
    return shader != nullptr && shader->IsSupported() && GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGHalf];
}
