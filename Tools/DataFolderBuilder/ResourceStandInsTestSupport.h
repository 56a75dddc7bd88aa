#pragma once
// Least stand-ins of the asset classes whose subsystems are not built yet (Texture, Texture2D,
// Sprite, Font, Material, Mesh), under their own names, persistent ids and bases, registered
// before main with the class lists so that whichever test brings the object model up has them.
// Each one logs its name when awakened; a mesh also notes whether the script named by
// s_ScriptOfLoadedMesh was loaded before it. Defines the classes: include it from one test
// file per executable. Also writes the resource files the resource tests load.
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <string>
#include <type_traits>
#include <vector>

#define RESOURCE_STAND_IN(Class, Base)                                                                       \
    class Class : public Base                                                                                \
    {                                                                                                        \
    public:                                                                                                  \
        Class(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}                             \
        const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                           \
        void AwakeFromLoad(AwakeFromLoadMode mode) override;                                                 \
        template <typename TransferFunction>                                                                 \
        void Transfer(TransferFunction& transfer)                                                            \
        {                                                                                                    \
            NamedObject::Transfer(transfer);                                                                 \
        }                                                                                                    \
        DECLARE_OBJECT_VIRTUAL_TRANSFERS();                                                                  \
        static TypeRecord s_TypeRecord;                                                                      \
    };
RESOURCE_STAND_IN(TextureStandIn, NamedObject)
RESOURCE_STAND_IN(Texture2DStandIn, TextureStandIn)
RESOURCE_STAND_IN(SpriteStandIn, NamedObject)
RESOURCE_STAND_IN(FontStandIn, NamedObject)
RESOURCE_STAND_IN(MaterialStandIn, NamedObject)
RESOURCE_STAND_IN(MeshStandIn, NamedObject)
#undef RESOURCE_STAND_IN

inline InstanceID s_ScriptOfLoadedMesh = 0;
inline bool s_ScriptWasLoadedBeforeMesh = false;
inline std::vector<std::string> s_Awakened;

#define RESOURCE_STAND_IN_BODY(Class, Name)                                                                  \
    TypeRecord Class::s_TypeRecord{};                                                                        \
    void Class::AwakeFromLoad(AwakeFromLoadMode)                                                             \
    {                                                                                                        \
        s_Awakened.push_back(GetName());                                                                     \
        if (std::is_same_v<Class, MeshStandIn>)                                                              \
            s_ScriptWasLoadedBeforeMesh = Object::IDToPointer(s_ScriptOfLoadedMesh) != nullptr;              \
    }                                                                                                        \
    IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Class, Name)
RESOURCE_STAND_IN_BODY(TextureStandIn, "Texture")
RESOURCE_STAND_IN_BODY(Texture2DStandIn, "Texture2D")
RESOURCE_STAND_IN_BODY(SpriteStandIn, "Sprite")
RESOURCE_STAND_IN_BODY(FontStandIn, "Font")
RESOURCE_STAND_IN_BODY(MaterialStandIn, "Material")
RESOURCE_STAND_IN_BODY(MeshStandIn, "Mesh")
#undef RESOURCE_STAND_IN_BODY

namespace
{
void RegisterResourceStandIns()
{
    RegisterClassOfType<TextureStandIn>(&NamedObject::s_TypeRecord, "", 27, false, 0, "Texture");
    RegisterClassOfType<Texture2DStandIn>(&TextureStandIn::s_TypeRecord, "", 28, false, 0, "Texture2D");
    RegisterClassOfType<SpriteStandIn>(&NamedObject::s_TypeRecord, "", 213, false, 0, "Sprite");
    RegisterClassOfType<FontStandIn>(&NamedObject::s_TypeRecord, "TextRendering", 128, false, 0, "Font");
    RegisterClassOfType<MaterialStandIn>(&NamedObject::s_TypeRecord, "", 21, false, 0, "Material");
    RegisterClassOfType<MeshStandIn>(&NamedObject::s_TypeRecord, "", 43, false, 0, "Mesh");
}
const bool s_StandInsAdded = (AddClassListRegistrar(&RegisterResourceStandIns), true);

template <typename T>
T* Make(const char* name)
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if constexpr (std::is_base_of_v<NamedObject, T>)
        object->SetName(name);
    return object;
}

// The builder's objects live only until the file is written.
class Scratch
{
public:
    ~Scratch()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
    }
    // Stored with its Transform.
    GameObject& AddGameObject(SerializedFileBuilder& builder, int64_t localIdentifier,
                              int64_t transformIdentifier, const char* name)
    {
        GameObject* go = CreateGameObject(name, false, 0, "Transform", nullptr);
        m_Objects.push_back(go);
        builder.AddObject(localIdentifier, *go);
        builder.AddObject(transformIdentifier, go->GetComponentAtIndex(0));
        return *go;
    }
    template <typename T>
    T& Add(SerializedFileBuilder& builder, int64_t localIdentifier, const char* name = "")
    {
        T* object = Make<T>(name);
        m_Objects.push_back(object);
        builder.AddObject(localIdentifier, *object);
        return *object;
    }

private:
    std::vector<Object*> m_Objects;
};

constexpr int64_t kResourceManagerLocalIdentifier = 13; // manager slot 12 + 1

// Local identifiers in the resource file.
enum : int64_t
{
    kWallSprite = 2,
    kWallTexture = 3,
    kFloorTexture = 4,
    kHero = 5,
    kHeroTransform = 6,
    kWallMesh = 7,
    kWallScript = 8,
    kExtraTexture = 9,
    kCapitalTexture = 10,
};


// A resource file: the resource manager at its global-manager local id, mapping "textures/wall"
// to a texture and then a sprite, "textures/floor", "texturesextra" and "Upper/Case" to
// textures and "prefabs/hero" to a game object with its Transform; the wall texture depends on
// its mesh, nothing and its script, which depend on each other.
inline bool WriteResourceTestFile(const core::string& path, core::string& error)
{
    SerializedFileBuilder builder;
    Scratch scratch;
    ResourceManager& resources = scratch.Add<ResourceManager>(builder, kResourceManagerLocalIdentifier);
    SpriteStandIn& wallSprite = scratch.Add<SpriteStandIn>(builder, kWallSprite, "wall sprite");
    Texture2DStandIn& wallTexture = scratch.Add<Texture2DStandIn>(builder, kWallTexture, "wall");
    Texture2DStandIn& floorTexture = scratch.Add<Texture2DStandIn>(builder, kFloorTexture, "floor");
    GameObject& hero = scratch.AddGameObject(builder, kHero, kHeroTransform, "hero");
    MeshStandIn& wallMesh = scratch.Add<MeshStandIn>(builder, kWallMesh, "wall mesh");
    MonoScript& wallScript = scratch.Add<MonoScript>(builder, kWallScript, "WallScript");
    Texture2DStandIn& extra = scratch.Add<Texture2DStandIn>(builder, kExtraTexture, "extra");
    Texture2DStandIn& capital = scratch.Add<Texture2DStandIn>(builder, kCapitalTexture, "capital");

    // The texture is stored before the sprite of the same path although its id is higher.
    resources.m_Container.emplace("textures/wall", PPtr<Object>(&wallTexture));
    resources.m_Container.emplace("textures/wall", PPtr<Object>(&wallSprite));
    resources.m_Container.emplace("textures/floor", PPtr<Object>(&floorTexture));
    resources.m_Container.emplace("texturesextra", PPtr<Object>(&extra));
    resources.m_Container.emplace("prefabs/hero", PPtr<Object>(&hero));
    resources.m_Container.emplace("Upper/Case", PPtr<Object>(&capital));
    // Stored out of id order; a cycle, a self-reference, a null entry and a record of id 0.
    const auto depends = [&](Object* object, std::initializer_list<Object*> dependencies)
    {
        ResourceManagerDependency& record = resources.m_DependentAssets.emplace_back();
        record.m_Object = PPtr<Object>(object);
        for (Object* dependency : dependencies)
            record.m_Dependencies.push_back(PPtr<Object>(dependency));
    };
    depends(&wallScript, {&wallMesh});
    depends(&wallMesh, {&wallMesh, &wallScript});
    depends(&wallTexture, {&wallMesh, nullptr, &wallScript});
    depends(nullptr, {&wallMesh});
return builder.WriteToFile(path, &error);
}

// The built-in resource file, holding the font's three objects, the soft texture and the cube.
inline bool WriteBuiltinResourceTestFile(const core::string& path, core::string& error)
{
    SerializedFileBuilder builder;
    Scratch scratch;
    scratch.Add<MaterialStandIn>(builder, 10100, "Arial material");
    scratch.Add<FontStandIn>(builder, 10102, "Arial");
    scratch.Add<Texture2DStandIn>(builder, 10103, "Arial texture");
    scratch.Add<Texture2DStandIn>(builder, 10001, "Soft");
    scratch.Add<MeshStandIn>(builder, 10202, "Cube");
    return builder.WriteToFile(path, &error);
}
} // namespace

