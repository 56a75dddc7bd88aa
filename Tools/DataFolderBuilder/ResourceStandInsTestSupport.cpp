#include "Tools/DataFolderBuilder/ResourceStandInsTestSupport.h"

#include "Runtime/Meshes/MeshClassRegistration.h"

namespace
{
const bool s_ResourceMeshClassesAdded = (AddClassListRegistrar(&RegisterMeshClasses), true);
} // namespace

// A resource file: the resource manager at its global-manager local id, mapping "textures/wall"
// to a texture and then a sprite, "textures/floor", "texturesextra" and "Upper/Case" to
// textures and "prefabs/hero" to a game object with its Transform; the wall texture depends on
// its mesh, nothing and its script, which depend on each other.
bool WriteResourceTestFile(const core::string& path, core::string& error)
{
    SerializedFileBuilder builder;
    Scratch scratch;
    ResourceManager& resources = scratch.Add<ResourceManager>(builder, kResourceManagerLocalIdentifier);
    Sprite& wallSprite = scratch.Add<Sprite>(builder, kWallSprite, "wall sprite");
    Texture2D& wallTexture = scratch.Add<Texture2D>(builder, kWallTexture, "wall");
    Texture2D& floorTexture = scratch.Add<Texture2D>(builder, kFloorTexture, "floor");
    GameObject& hero = scratch.AddGameObject(builder, kHero, kHeroTransform, "hero");
    Mesh& wallMesh = scratch.Add<Mesh>(builder, kWallMesh, "wall mesh");
    MonoScript& wallScript = scratch.Add<MonoScript>(builder, kWallScript, "WallScript");
    Texture2D& extra = scratch.Add<Texture2D>(builder, kExtraTexture, "extra");
    Texture2D& capital = scratch.Add<Texture2D>(builder, kCapitalTexture, "capital");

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
bool WriteBuiltinResourceTestFile(const core::string& path, core::string& error)
{
    SerializedFileBuilder builder;
    Scratch scratch;
    scratch.Add<Material>(builder, 10100, "Arial material");
    scratch.Add<Font>(builder, 10102, "Arial");
    scratch.Add<Texture2D>(builder, 10103, "Arial texture");
    scratch.Add<Texture2D>(builder, 10001, "Soft");
    scratch.Add<Mesh>(builder, 10202, "Cube");
    return builder.WriteToFile(path, &error);
}
