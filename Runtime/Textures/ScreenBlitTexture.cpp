#include "Runtime/Textures/ScreenBlitTexture.h"

#include "Runtime/Objects/ClassRegistration.h"

#include <climits>

TypeRecord ScreenBlitTexture::s_TypeRecord{};

void ScreenBlitTexture::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    SetTexelSize(width != 0 ? 1.0f / static_cast<float>(width) : 0.0f,
                 height != 0 ? 1.0f / static_cast<float>(height) : 0.0f);
}

void RegisterScreenBlitTextureClass()
{
    TypeRegistrationDesc desc{};
    desc.init.baseType = &Texture::s_TypeRecord;
    desc.init.factory = &ProduceObjectOfClass<ScreenBlitTexture>;
    desc.init.className = "ScreenBlitTexture";
    desc.init.classNamespace = "";
    // The by-id map's reserved key is never stored nor found, and the lookup exclusion keeps the
    // name out: no file can make one.
    desc.init.persistentTypeID = INT32_MIN;
    desc.init.size = static_cast<int32_t>(sizeof(ScreenBlitTexture));
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    desc.init.excludeFromLookup = 1;
    desc.typeRecordStorage = &ScreenBlitTexture::s_TypeRecord;
    GetTypeRegistry()->RegisterType(desc);
}
