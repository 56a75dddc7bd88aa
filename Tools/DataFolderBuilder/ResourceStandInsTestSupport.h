#pragma once
// The resource tests' support: the real Mesh and Sprite classes registered before main with the
// class lists (the Font comes with the text module), so that whichever test brings the object
// model up has them. A mesh uploads when awakened: MeshAwakeWatcher, made the current device,
// logs "mesh upload" and notes whether the script named by s_ScriptOfLoadedMesh was loaded
// before. ResourceStandInsTestSupport.cpp defines them and writes the resource files the
// resource tests load.
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <set>

#include <string>
#include <type_traits>
#include <vector>


inline InstanceID s_ScriptOfLoadedMesh = 0;
inline bool s_ScriptWasLoadedBeforeMesh = false;
inline std::vector<std::string> s_Awakened;

// The device a mesh's awakening uploads through: the upload ends by handing the payload back.
class MeshAwakeWatcher : public NullGfxDevice
{
public:
    void ReleaseSharedDataA(SharedObject* object) override
    {
        s_Awakened.push_back("mesh upload");
        s_ScriptWasLoadedBeforeMesh = Object::IDToPointer(s_ScriptOfLoadedMesh) != nullptr;
        NullGfxDevice::ReleaseSharedDataA(object);
    }
};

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
        // Game objects go with their components; bundles refuse the checked destroy.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if ((*it)->IsDerivedFrom(*TypeOf<GameObject>()))
                DestroyObjectChecked(*it, true);
            else
                DeleteObjectImmediate(*it);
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

// Local identifiers in the resource file; the ResourceManager is at the builder's
// kResourceManagerLocalIdentifier.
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


// Destroys what was loaded from the files: game objects with their components first, then the
// rest; looked up by id each time, since a game object takes its components along.
inline void DestroyObjectsLoadedFrom(const std::vector<core::string>& paths)
{
    std::set<Object*> loaded;
    for (const core::string& path : paths)
        GetPersistentManager()->GetLoadedObjectsOfFile(path, loaded);
    std::vector<InstanceID> ids;
    for (Object* object : loaded)
        ids.push_back(object->GetInstanceID());
    for (InstanceID id : ids)
        if (Object* object = Object::IDToPointer(id); object != nullptr && object->IsDerivedFrom(*TypeOf<GameObject>()))
            DestroyObjectChecked(object, true);
    for (InstanceID id : ids)
        if (Object* object = Object::IDToPointer(id))
            DeleteObjectImmediate(object);
}

// A resource file: the resource manager at its global-manager local id, mapping "textures/wall"
// to a texture and then a sprite, "textures/floor", "texturesextra" and "Upper/Case" to
// textures and "prefabs/hero" to a game object with its Transform; the wall texture depends on
// its mesh, nothing and its script, which depend on each other.
bool WriteResourceTestFile(const core::string& path, core::string& error);
// The built-in resource file, holding the font's three objects, the soft texture and the cube.
bool WriteBuiltinResourceTestFile(const core::string& path, core::string& error);

