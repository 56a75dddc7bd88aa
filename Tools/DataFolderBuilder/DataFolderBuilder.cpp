/*
 * Writes a whole player data folder from a description. WriteDataFolder makes the managers,
 * scripts, shaders, materials and clips as live objects, hands them to SerializedFileBuilder under
 * fixed local identifiers, and destroys them once the files that refer to them are written.
 * References between files work because the same identifier formulas are used where an object is
 * stored and where it is named as external. The serialized files are written under temporary names
 * and renamed at the end, so an earlier failure leaves the old ones in place. The built-in
 * shaders' records are shared by the whole process through an atomic pointer, filled at most once
 * with a usable block.
 */
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/CacheEntryFile.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"
#include "Tools/DataFolderBuilder/ShaderRecordsCache.h"

#include "Runtime/Core/Allocator/SystemAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/VersionUtilities.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/IMGUIModuleTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Platform/AudioKit/SampleBankWriter.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/LightVolumeMeshes.h"
#include "Tools/DataFolderBuilder/PrimitiveMeshBuilder.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Font.h"
#include "Tools/DataFolderBuilder/SplashLogoBuilder.h"
#include "Tools/DataFolderBuilder/SpotCookieBuilder.h"
#include "Tools/DataFolderBuilder/TextureBuilder.h"
#include "Tools/ShaderBuilder/ShaderLibrary.h"

#include <cmath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

namespace
{
// A described Transform or RectTransform is its owner's own, whose fields its text gives, as a game
// folder's scene text gives them. Another kind (a canvas's RectTransform) takes the Transform's
// place, with its children and pose merged into it, and its entry in the level: a component list
// still naming the old one loads with a missing component.
Component* DescribedOwnTransform(GameObject& owner, const TypeRecord& type, SerializedFileBuilder& level)
{
    // The lookup also finds a class derived from Transform. A described Transform on an owner with
    // a RectTransform therefore gets the one that is there, while a described RectTransform on a
    // plain Transform goes on to the swap. An owner without a transform gives null, which the
    // caller reports.
    Component* previous = owner.QueryComponentByType(*TypeOf<Transform>());
    if (previous == nullptr || previous->IsDerivedFrom(type))
        return previous;
    Component* added = AddComponentUnchecked(owner, type.persistentTypeID);
    if (added == nullptr)
        return nullptr;
    // Done while `previous` still names the old transform, before the merge takes it off the
    // owner. The level's entry keeps its local identifier, so the caller must not add the result
    // again.
    level.ReplaceObject(previous, *added);
    owner.EnsureSingleTransform(false, true);
    return added;
}

// While a file is written, answers the local identifier of every object of that file, so that
// references between them are stored as (0, local identifier). Nothing loads meanwhile.
class FileWritingPersistentManager : public PersistentManager
{
public:
    // Installs itself as the process's manager for as long as it lives and puts the previous one
    // back at its end, so such objects have to nest.
    explicit FileWritingPersistentManager(std::map<InstanceID, SerializedObjectIdentifier> identifiers)
        : m_Identifiers(std::move(identifiers)), m_Previous(SetPersistentManager(this))
    {
    }
    ~FileWritingPersistentManager() override { SetPersistentManager(m_Previous); }

    Object* LoadObject(InstanceID) override { return nullptr; }
    bool CanLoadObject(InstanceID) override { return false; }
    SerializedObjectIdentifier InstanceIDToSerializedObjectIdentifier(InstanceID id) override
    {
        // An object that is in neither this file nor its externals is answered with (0, 0), the
        // identifier of nothing, so a reference to it is stored as null.
        auto it = m_Identifiers.find(id);
        return it != m_Identifiers.end() ? it->second : SerializedObjectIdentifier{0, 0};
    }
    InstanceID LocalIdentifierToInstanceID(int32_t, int64_t) override { return 0; }
    // Hands out objects that are already live, by instance id, without loading.
    Object* LoadObjectThreadSafe(InstanceID id) override { return Object::IDToPointer(id); }
    Object* FindPendingObject(InstanceID) override { return nullptr; }
    void MakeObjectUnpersistent(InstanceID, int) override {}

private:
    std::map<InstanceID, SerializedObjectIdentifier> m_Identifiers;
    PersistentManager* m_Previous;
};

// A game object with only a Transform, stored active as a scene's objects are (it is made
// inactive so that building it wakes nothing).
GameObject* CreateLevelGameObject(const core::string& name)
{
    GameObject* object = CreateGameObject(name.c_str(), false, 0, "Transform", nullptr);
    // Callers cast component 0 to a Transform without a check, so anything but exactly one
    // component is refused here.
    if (object == nullptr || object->GetComponentCount() != 1)
    {
        ErrorString("Could not make the root game object of the level.");
        DestroyObjectChecked(object, true);
        return nullptr;
    }
    object->SetSelfActiveInternal(true);
    return object;
}

// Declared ahead of its definition, because the level writers below use it.
bool Fail(core::string* error, const core::string& message);

// The index among the description's scripts of the class a described component names ("Mover", or
// "Game.Mover" with its namespace), or -1 for none.
int32_t DescribedScriptIndex(const DataFolderScripting& scripting, const core::string& name)
{
    // The index also counts in the list of MonoScript objects, which WriteDataFolder fills in the
    // same order. A bare class name matches whatever the namespace, and the first match wins: with
    // "A.Mover" before "B.Mover", "Mover" means the first and "B.Mover" the second.
    for (size_t i = 0; i < scripting.scripts.size(); ++i)
    {
        const DataFolderScripting::ScriptClass& script = scripting.scripts[i];
        if (script.className == name ||
            (!script.classNamespace.empty() && script.classNamespace + "." + script.className == name))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Whether a described component names one of the description's script classes: the builder then
// loads the game assemblies to make their instances.
bool DescribesScripts(const DataFolderDescription& description)
{
    if (description.scripting.scripts.empty())
        return false;
    // A text that does not parse or names no class is passed over here. WriteLevel reads the texts
    // again and reports it.
    for (const DataFolderDescription::DescribedComponent& described : description.describedComponents)
    {
        GameJsonValue text;
        core::string parseError;
        const GameJsonValue* className =
            ParseGameJson(described.text.data(), described.text.size(), text, parseError) ? text.Find("class")
                                                                                          : nullptr;
        if (className != nullptr && className->IsString() &&
            DescribedScriptIndex(description.scripting, className->text) >= 0)
            return true;
    }
    return false;
}

// The tag number of a name the TagManager knows, 0 for empty; false for an unknown name.
bool LevelTag(const TagManager& tags, const core::string& name, uint16_t& tag, core::string* error)
{
    // Tags are looked up by name in the live TagManager, so the described tags have to be
    // registered before a level is written.
    const int32_t number = name.empty() ? 0 : tags.TagFromName(name);
    if (number < 0)
        return Fail(error, Format("A game object of level0 has the tag '%s', which the TagManager lacks.", name.c_str()));
    tag = static_cast<uint16_t>(number);
    return true;
}

// The local identifier in "sharedassets0.assets" of the description's material i.
int64_t MaterialLocalIdentifier(const DataFolderDescription& description, size_t i)
{
    // Materials follow the assets: with three assets, material 0 lies at the first asset
    // identifier plus 3. Null assets count too, so a gap does not shift the materials.
    return kFirstAssetLocalIdentifier + static_cast<int64_t>(description.assets.size() + i);
}

// Builds the level as live objects and then writes it in one go. Roots come first, then the
// further game objects, the described components, the scene settings and the level objects, since
// later ones may name earlier ones. A failure clears `ok`, which skips the remaining steps but
// still reaches the destruction at the end. Scripts and materials stay the caller's.
bool WriteLevel(const core::string& path, const DataFolderDescription& description,
                const std::vector<MonoScript*>& scripts, const core::string& scriptsPath, const TagManager& tags,
                const std::vector<Material*>& materials, core::string* error)
{
    std::vector<GameObject*> roots;
    SerializedFileBuilder level;
    int64_t next = kLevelFirstFurtherLocalIdentifier;
    bool ok = true;
    // There is at least one root, even when the description asks for none.
    for (int32_t r = 0; ok && r < std::max<int32_t>(description.rootCount, 1); ++r)
    {
        // With the name "Main" the roots are "Main", "Main 1", "Main 2". An entry of rootNames
        // that is not empty replaces the name at its place.
        core::string name = r == 0 ? description.rootName : Format("%s %d", description.rootName.c_str(), r);
        if (static_cast<size_t>(r) < description.rootNames.size() && !description.rootNames[r].empty())
            name = description.rootNames[r];
        GameObject* root = CreateLevelGameObject(name);
        if (root == nullptr)
        {
            ok = false;
            break;
        }
        // Entered before the tag is looked up, so that a failure there still destroys the root at
        // the end.
        roots.push_back(root);
        uint16_t tag = 0;
        if (static_cast<size_t>(r) < description.rootTags.size() &&
            !(ok = LevelTag(tags, description.rootTags[r], tag, error)))
            break;
        root->SetTag(tag);
        Transform& rootTransform = static_cast<Transform&>(root->GetComponentAtIndex(0));
        // The lists of positions and rotations may be shorter than the number of roots; the roots
        // beyond them keep the pose they were made with.
        if (static_cast<size_t>(r) < description.rootPositions.size())
            rootTransform.SetPosition(description.rootPositions[r]);
        if (static_cast<size_t>(r) < description.rootRotations.size())
            rootTransform.SetRotation(description.rootRotations[r]);
        // The first root and its Transform have fixed identifiers, the later ones take the next
        // two free ones. With `next` at 10, root 1 is 10 and its Transform 11.
        level.AddObject(r == 0 ? kLevelRootLocalIdentifier : next++, *root);
        level.AddObject(r == 0 ? kLevelRootTransformLocalIdentifier : next++, rootTransform);
        for (int32_t c = 0; c < description.childrenPerRoot; ++c)
        {
            GameObject* child = CreateLevelGameObject(name + " Child");
            if (child == nullptr)
            {
                ok = false;
                break;
            }
            Transform& childTransform = static_cast<Transform&>(child->GetComponentAtIndex(0));
            // Keeping the local position leaves the child at its parent's origin, wherever the
            // root was moved above.
            childTransform.SetParent(&rootTransform, Transform::kLocalPositionStays);
            level.AddObject(next++, *child);
            level.AddObject(next++, childTransform);
        }
    }
    std::vector<GameObject*> further;
    for (size_t i = 0; ok && i < description.gameObjects.size(); ++i)
    {
        DescribedGameObject described;
        core::string readError;
        if (!ReadDescribedGameObject(description.gameObjects[i], described, readError))
        {
            ok = Fail(error, Format("Game object %u of level0: %s", static_cast<unsigned>(i), readError.c_str()));
            break;
        }
        // The nearest earlier further game object of the parent's name, else a root of it.
        GameObject* parent = described.parent.empty() ? roots[0] : nullptr;
        // Counting down finds the latest earlier match. Since `further` holds just the objects
        // made so far, a parent cannot be a later object and no cycle can arise.
        for (size_t p = further.size(); parent == nullptr && p-- > 0;)
            if (described.parent == further[p]->GetName())
                parent = further[p];
        for (size_t r = 0; parent == nullptr && r < roots.size(); ++r)
            if (described.parent == roots[r]->GetName())
                parent = roots[r];
        if (parent == nullptr)
        {
            ok = Fail(error, Format("The game object '%s' of level0 names the parent '%s', which is not there.",
                                    described.name.c_str(), described.parent.c_str()));
            break;
        }
        GameObject* gameObject = CreateLevelGameObject(described.name);
        if (gameObject == nullptr)
        {
            ok = Fail(error, "Could not make a game object of level0.");
            break;
        }
        // Under its parent at once, so it goes with the roots whatever happens next.
        Transform& transform = static_cast<Transform&>(gameObject->GetComponentAtIndex(0));
        transform.SetParent(static_cast<Transform*>(&parent->GetComponentAtIndex(0)), Transform::kLocalPositionStays);
        // Set after the parenting, so the described pose is relative to the parent.
        transform.SetLocalPosition(described.localPosition);
        transform.SetLocalRotation(described.localRotation);
        uint16_t tag = 0;
        if (!(ok = LevelTag(tags, described.tag, tag, error)))
            break;
        gameObject->SetTag(tag);
        gameObject->SetSelfActiveInternal(described.active);
        // One entry per description, in order, so a component's or canvas's gameObject index can
        // be used here directly.
        further.push_back(gameObject);
        level.AddObject(next++, *gameObject);
        level.AddObject(next++, transform);
    }
    // References of described objects name the description's materials, assets and further level
    // objects, or a root or further game object, whose component of the wanted class is taken.
    const GameReferenceResolver resolve =
        [&](const GameJsonValue& value, const char* pointerType, int32_t& id, core::string& message)
    {
        // Takes the class name out of a pointer type: five characters in front and one behind are
        // dropped, so "PPtr<Material>" gives "Material". A type too short for that gives an empty
        // name.
        const std::string wanted(pointerType + 5,
                                 std::strlen(pointerType) > 6 ? std::strlen(pointerType) - 6 : 0);
        // Null for an unknown class. Materials, assets and level objects are then matched by name
        // alone, and the game objects below are not searched.
        const TypeRecord* wantedType = FindTypeByName(wanted.c_str());
        const auto named = [&](Object* object)
        {
            return object != nullptr && value.text == object->GetName() &&
                   (wantedType == nullptr || object->IsDerivedFrom(*wantedType));
        };
        // The order of the searches decides between equal names: materials, assets, level objects,
        // roots, then further game objects. The first that fits name and class is taken.
        for (Object* object : materials)
            if (named(object))
                return (id = object->GetInstanceID()), true;
        for (const std::vector<Object*>* list : {&description.assets, &description.levelObjects})
            for (Object* object : *list)
                if (named(object))
                    return (id = object->GetInstanceID()), true;
        if (wantedType != nullptr)
            for (const std::vector<GameObject*>* list : {&roots, &further})
                for (GameObject* gameObject : *list)
                {
                    if (value.text != gameObject->GetName())
                        continue;
                    // A reference to a GameObject takes the object itself, one to a component
                    // class the component on it. If that is missing, the search goes on, so a
                    // later game object of the same name can still answer.
                    Object* found = wantedType == TypeOf<GameObject>()
                                        ? static_cast<Object*>(gameObject)
                                        : gameObject->QueryComponentByType(*wantedType);
                    if (found != nullptr)
                        return (id = found->GetInstanceID()), true;
                }
        message = Format("'%s' names no %s of the description", value.text.c_str(), wanted.c_str());
        return false;
    };
    // Behaviours without a game object. No root takes them along when it is destroyed, so they are
    // kept here to be destroyed one by one.
    std::vector<MonoBehaviour*> standalones;
    // Script i lies at the first script identifier plus i, the same formula by which
    // WriteDataFolder stores it in that file.
    for (size_t i = 0; i < scripts.size(); ++i)
        level.AddExternalObject(*scripts[i], scriptsPath,
                                kFirstMonoScriptLocalIdentifier + static_cast<int64_t>(i));
    // Reads one described component onto its owner and adds it to the level; ok false with the error.
    const auto addDescribedComponent = [&](const DataFolderDescription::DescribedComponent& described)
    {
        // After a failure the remaining calls do nothing, so the first error is the one reported.
        if (!ok)
            return;
        GameJsonValue text;
        core::string parseError;
        if (!ParseGameJson(described.text.data(), described.text.size(), text, parseError) || !text.IsObject())
        {
            ok = Fail(error, Format("A described component of level0 does not read: %s", parseError.c_str()));
            return;
        }
        // The description's script classes are looked up before the engine's types, so a script
        // wins over an engine class of the same name.
        const GameJsonValue* className = text.Find("class");
        const int32_t script = className != nullptr && className->IsString()
                                   ? DescribedScriptIndex(description.scripting, className->text)
                                   : -1;
        const TypeRecord* type = script >= 0 ? TypeOf<MonoBehaviour>()
                                 : className != nullptr && className->IsString()
                                     ? FindTypeByName(className->text.c_str())
                                     : nullptr;
        // Refuses an unknown class, one that is no component, an abstract one, and a MonoBehaviour
        // named as such, which would have no script to give it its fields.
        if (type == nullptr || !type->IsDerivedFrom(*TypeOf<Component>()) || type->isAbstract ||
            (script < 0 && type == TypeOf<MonoBehaviour>()))
        {
            ok = Fail(error, Format("A described component of level0 names no component class: %s", described.text.c_str()));
            return;
        }
        // The name was found in the description, but the list of script objects is empty when
        // scripting is switched off.
        if (script >= 0 && static_cast<size_t>(script) >= scripts.size())
        {
            ok = Fail(error,
                      Format("A described %s of level0 needs scripting, which the description leaves off.",
                             className->text.c_str()));
            return;
        }
        Component* component = nullptr;
        GameObject* owner = nullptr;
        bool ownerActive = true;
        bool ownTransform = false;
        // Root -1 without a game object means a behaviour that stands alone. Another negative
        // root, such as -2, goes on to the range check and is refused there.
        if (described.root == -1 && described.gameObject < 0)
        {
            if (script < 0)
            {
                ok = Fail(error,
                          Format("A described %s of level0 names no root; only a script may stand alone.",
                                 className->text.c_str()));
                return;
            }
            // Bound as the loader binds a stored one: a scriptable object's script is never assigned.
            MonoBehaviour* standalone = static_cast<MonoBehaviour*>(Object::Produce(
                TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            // Entered before its script instance is made, so the cleanup at the end covers it from
            // here on.
            standalones.push_back(standalone);
            standalone->CreateScriptInstance(scripts[script]->GetScriptingClass(), scripts[script]);
            component = standalone;
        }
        else
        {
            // As for the canvases, a game object index that is not negative takes precedence over
            // the root.
            if (described.gameObject >= 0
                    ? static_cast<size_t>(described.gameObject) >= further.size()
                    : described.root < 0 || static_cast<size_t>(described.root) >= roots.size())
            {
                ok = Fail(
                    error,
                    described.gameObject >= 0
                        ? Format("A described component of level0 names game object %d, which is not there.",
                                 described.gameObject)
                        : Format("A described component of level0 names root %d, which is not there.",
                                 described.root));
                return;
            }
            // Added while the owner is inactive, so that building wakes nothing and lists nothing.
            owner = described.gameObject >= 0 ? further[described.gameObject] : roots[described.root];
            ownerActive = owner->IsSelfActive();
            owner->SetSelfActiveInternal(false);
            ownTransform = type->IsDerivedFrom(*TypeOf<Transform>());
            component = ownTransform ? DescribedOwnTransform(*owner, *type, level)
                                     : AddComponentUnchecked(*owner, type->persistentTypeID);
            if (component == nullptr)
            {
                owner->SetSelfActiveInternal(ownerActive);
                ok = Fail(error,
                          Format("Could not make a component '%s' of level0.", className->text.c_str()));
                return;
            }
            // The script is set before the text is read, because a behaviour's own fields are
            // those of its script class.
            if (script >= 0)
                static_cast<MonoBehaviour*>(component)->SetScript(scripts[script]->GetInstanceID());
        }
        GameFolderError failure;
        // "class" is the builder's own member that chose the type, so it is named here as no field
        // of the component.
        const bool read = ReadObjectDescription(*component, text, {"class"}, resolve, failure);
        // Put back before the result is looked at, so a text that fails to read leaves the owner's
        // active state unchanged too.
        if (owner != nullptr)
            owner->SetSelfActiveInternal(ownerActive);
        if (!read)
        {
            ok = Fail(error, Format("A described %s of level0: %u:%u: %s", className->text.c_str(), failure.position.line,
                                    failure.position.column, failure.message.c_str()));
            return;
        }
        // A described transform already has its entry in the level, from its game object or
        // through the swap. Adding it again would give one object two identifiers.
        if (!ownTransform)
            level.AddObject(next++, *component);
    };
    // Two passes over the same list: components marked afterRenderers come second and so get the
    // later identifiers. Within a pass the order of the description holds.
    for (const DataFolderDescription::DescribedComponent& described : description.describedComponents)
        if (!described.afterRenderers)
            addDescribedComponent(described);
    for (const DataFolderDescription::DescribedComponent& described : description.describedComponents)
        if (described.afterRenderers)
            addDescribedComponent(described);
    // The three settings objects come back through pointers that start null, since a failure or an
    // absent description may leave them unmade. They have no owner either and are destroyed at the
    // end.
    Object* occlusionSettings = nullptr;
    if (ok && description.occlusionSettings.has_value())
        ok = AddLevelOcclusionSettings(*description.occlusionSettings, resolve, level, next, occlusionSettings, error);
    Object* renderSettings = nullptr;
    if (ok)
        ok = AddLevelRenderSettings(description, resolve, level, next, renderSettings, error);
    Object* lightmapSettings = nullptr;
    if (ok)
        ok = AddLevelLightmapSettings(description.lightmapSettings ? &*description.lightmapSettings : nullptr, "level0",
                                      resolve, level, next, lightmapSettings, error);
    for (size_t i = 0; i < materials.size(); ++i)
        level.AddExternalObject(*materials[i], "sharedassets0.assets", MaterialLocalIdentifier(description, i));
    // The callback sees the standalone behaviours while they are live and before the level is
    // serialized, so what it sets on them, or on objects that refer to them, is stored.
    if (ok && description.withStandaloneBehaviours)
        description.withStandaloneBehaviours(std::vector<Object*>(standalones.begin(), standalones.end()));
    // A null level object uses up no identifier: from 20 on, the list A, null, B gives 20 and 21.
    for (size_t i = 0; ok && i < description.levelObjects.size(); ++i)
        if (description.levelObjects[i] != nullptr)
            level.AddObject(next++, *description.levelObjects[i]);
    // Here a null does leave a gap, because asset i is stored at a place computed from i. The
    // asset list A, null, B keeps B at the first identifier plus 2.
    for (size_t i = 0; i < description.assets.size(); ++i)
        if (description.assets[i] != nullptr)
            level.AddExternalObject(*description.assets[i], "sharedassets0.assets",
                                    kFirstAssetLocalIdentifier + static_cast<int64_t>(i));
    // The last step before writing. WriteToFile serializes the objects as they are then, so
    // changes made by the callback land in the file.
    if (ok && description.editLevel)
        ok = description.editLevel(roots, error);
    if (ok)
        ok = level.WriteToFile(path, error);
    // Runs after success and failure alike. The roots take their children and components with
    // them; what has no owner is destroyed separately below.
    for (GameObject* root : roots)
        DestroyObjectChecked(root, true);
    for (MonoBehaviour* standalone : standalones)
        DestroyObjectChecked(standalone, true);
    if (renderSettings != nullptr)
        DestroyObjectChecked(renderSettings, true);
    if (lightmapSettings != nullptr)
        DestroyObjectChecked(lightmapSettings, true);
    if (occlusionSettings != nullptr)
        DestroyObjectChecked(occlusionSettings, true);
    return ok;
}

// A scene after "level0": its roots, each a game object with a Transform, at 1, 2, 3, ..., the
// first ones with their lightmapped renderers when described, then its lightmap settings.
bool WriteFurtherLevel(const core::string& path, const std::vector<core::string>& rootNames,
                       const core::string* lightmaps, const std::vector<uint16_t>& rendererLightmaps,
                       core::string* error)
{
    // Identifiers are given out in the order of making: a root, its Transform, then its renderer
    // if it has one. Two roots of which the first has a renderer get 1, 2, 3 and 4, 5.
    std::vector<GameObject*> roots;
    SerializedFileBuilder level;
    int64_t next = 1;
    bool ok = true;
    for (const core::string& name : rootNames)
    {
        GameObject* root = CreateLevelGameObject(name);
        if (root == nullptr)
        {
            ok = Fail(error, Format("Could not make the game object '%s' of a further level.", name.c_str()));
            break;
        }
        roots.push_back(root);
        level.AddObject(next++, *root);
        level.AddObject(next++, root->GetComponentAtIndex(0));
        const size_t index = roots.size() - 1;
        // The first roots get a renderer, one per entry of the list; a root past its end stays a
        // bare Transform.
        if (index < rendererLightmaps.size())
        {
            // Inactive while the renderer is added, as in the first level, then active again, as
            // further roots are stored.
            root->SetSelfActiveInternal(false);
            auto* renderer = static_cast<MeshRenderer*>(AddComponentUnchecked(*root, 23));
            root->SetSelfActiveInternal(true);
            if (renderer == nullptr)
            {
                ok = Fail(error, "Could not make a mesh renderer of a further level.");
                break;
            }
            renderer->GetRendererDataWritable().lightmapIndex[0] = rendererLightmaps[index];
            level.AddObject(next++, *renderer);
        }
    }
    Object* lightmapSettings = nullptr;
    // A null `lightmaps` is passed on as it is. The resolver refuses references, since a further
    // level has nothing for its settings to name.
    if (ok)
        ok = AddLevelLightmapSettings(lightmaps, "a further level",
                                      NoLevelReferences("a further level's lightmap settings take no reference"),
                                      level, next, lightmapSettings, error);
    if (ok)
        ok = level.WriteToFile(path, error);
    for (GameObject* root : roots)
        DestroyObjectChecked(root, true);
    if (lightmapSettings != nullptr)
        DestroyObjectChecked(lightmapSettings, true);
    return ok;
}

// Declared ahead, because the functions that lay out the runtime files use it.
bool CopyInto(const core::string& from, const core::string& to, core::string* error);

// The runtime's configuration: the class library's native helper by file name. The runtime looks
// for a mapped library in the calling assembly's folder first, where the folder carries it.
constexpr const char* kRuntimeConfiguration =
    "<configuration>\n"
    "\t<dllmap dll=\"System.Native\" target=\"libmono-native.so\" os=\"!windows\" />\n"
    "\t<dllmap dll=\"System.Net.Security.Native\" target=\"libmono-native.so\" os=\"!windows\" />\n"
    "</configuration>\n";

bool WriteTextFile(const core::string& path, const char* text, core::string* error)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const size_t size = std::strlen(text);
    const bool written = out != nullptr && std::fwrite(text, 1, size, out) == size;
    // Closing is checked as well as writing: the text may sit in the stream's buffer until then,
    // and a full disk would show up here first.
    if (out != nullptr && std::fclose(out) != 0)
        return Fail(error, Format("Could not write '%s': %s.", path.c_str(), std::strerror(errno)));
    return written || Fail(error, Format("Could not write '%s': %s.", path.c_str(), std::strerror(errno)));
}

// The class library assemblies beside the core one that an ordinary script reaches (the generic
// collections beyond the core's, the LINQ extensions), shipped in "Managed", where the runtime
// looks for assemblies, when the core's folder has them.
const char* const kShippedClassLibraries[] = {"System.dll", "System.Core.dll"};

// The "Managed" and "Mono" folders with the runtime library, the class library's core assembly and
// the assemblies above, its native helper (number formatting, the clock and files go through it)
// and the runtime's configuration that maps the helper.
bool WriteRuntimeFiles(const core::string& base, const core::string& runtimeLibrary, const core::string& corlib,
                       core::string* error)
{
    namespace fs = std::filesystem;
    // Creates missing parents and accepts folders that exist, so an existing data folder can be
    // written again.
    std::error_code code;
    fs::create_directories((base + "Managed/mono/4.5").c_str(), code);
    if (!code)
        fs::create_directories((base + "Mono/etc/mono").c_str(), code);
    if (code)
    {
        const core::string message = Format("Could not create the scripting folders in '%s': %s.", base.c_str(),
                                            code.message().c_str());
        if (error)
            *error = message;
        else
            ErrorString(message);
        return false;
    }
    // The further class libraries are looked for beside the core one that the description names.
    const fs::path libraries = fs::path(corlib.c_str()).parent_path();
    for (const char* name : kShippedClassLibraries)
    {
        std::error_code missing;
        // A library that is not there is skipped without a message, while one that is there but
        // cannot be copied is a failure.
        if (fs::exists(libraries / name, missing) &&
            !CopyInto((libraries / name).string().c_str(), base + "Managed/" + name, error))
            return false;
    }
    // The chain stops at the first failure, so `error` holds the message of the step that failed.
    return CopyInto(runtimeLibrary, base + "Mono/mono.dll", error) &&
           CopyInto(corlib, base + "Managed/mono/4.5/mscorlib.dll", error) &&
           CopyInto(DATA_FOLDER_BUILDER_NATIVE_HELPER, base + "Managed/mono/4.5/libmono-native.so", error) &&
           WriteTextFile(base + "Mono/etc/mono/config", kRuntimeConfiguration, error);
}

// The "Managed" and "Mono" folders, then the runtime loaded from them; the manager's
// constructor calls into it.
bool WriteScriptingFolders(const core::string& base, const DataFolderScripting& scripting, core::string* error)
{
    namespace fs = std::filesystem;
    bool ok = WriteRuntimeFiles(base, scripting.runtimeLibrary, scripting.corlib, error);
    if (ok && !scripting.engineAssembly.empty())
        ok = CopyInto(scripting.engineAssembly, base + "Managed/NimboEngine.dll", error);
    // Assemblies are copied under their bare file names: "/a/b/Game.dll" becomes
    // "Managed/Game.dll". Two assemblies of one name from different folders would end in one file,
    // so their names have to differ.
    for (const core::string& assembly : scripting.gameAssemblies)
    {
        const core::string target = base + "Managed/" + fs::path(assembly.c_str()).filename().string().c_str();
        ok = ok && CopyInto(assembly, target, error);
        // The assembly's debug symbols go with it: the runtime reads them from beside the assembly.
        std::error_code missing;
        if (ok && fs::is_regular_file((assembly + ".mdb").c_str(), missing))
            ok = CopyInto(assembly + ".mdb", target + ".mdb", error);
    }
    // The runtime is loaded once per process. A second folder written by the same process gets its
    // files but goes on with the runtime loaded for the first.
    if (ok && !IsScriptingRuntimeLoaded() &&
        !LoadScriptingRuntime({base + "Managed", base + "Mono"}, base + "Mono/etc", base + "Mono/mono.dll"))
    {
        const core::string message = Format("Could not load the scripting runtime from '%s'.", base.c_str());
        if (error)
            *error = message;
        else
            ErrorString(message);
        ok = false;
    }
    return ok;
}

// Makes a live object that no game object owns and that stays registered until it is destroyed.
// Whoever calls this destroys it with DestroyObjectChecked when the files are written.
template <typename T>
T* ProduceObject()
{
    return static_cast<T*>(
        Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// A built-in shader's name and the bytes of its record.
struct StoredShaderRecord
{
    // Name and bytes point into the block they come from and end with it.
    const char* name;
    const uint8_t* bytes;
    size_t size;
};

// The built-in resource file's shaders, by their place in StoredShaderRecords::File.
enum BuiltinFileShader
{
    // The values count from the end of the mapped records, so their order has to match the second
    // list of builders in StoredShaderRecords::Write. kBuiltinFileShaderCount stays last to give
    // the number.
    kErrorFileShader,
    kClearFileShader,
    kFontFileShader,
    kDeferredShadingFileShader,
    kCombineDepthNormalsFileShader,
    kMotionVectorsFileShader,
    kDeferredReflectionsFileShader,
    kPrePassLightingFileShader,
    kBuiltinFileShaderCount
};

// The records of every built-in shader a folder carries, with their names, in one block of the
// system's (SystemAlignedMalloc) that holds only offsets into itself, so a copy of its bytes is
// the same records anywhere: the mapped ones (the shader library, then those found by name, in
// the order a folder maps them), then the built-in resource file's. Records carry names, never
// the process's keyword, tag or property ids, so they stay right whatever those tables do after
// they were written.
class StoredShaderRecords
{
public:
    size_t BlockSize() const { return m_BlockSize; }
    size_t MappedCount() const { return m_MappedCount; }
    StoredShaderRecord Mapped(size_t index) const { return Entry(index); }
    // The file shaders lie directly behind the mapped ones: with 30 mapped records, the clear
    // shader is entry 31.
    StoredShaderRecord File(BuiltinFileShader which) const { return Entry(m_MappedCount + size_t(which)); }

    // Compiles every built-in shader and writes the records; null when the system refuses the block.
    static StoredShaderRecords* Write();
    // The block of another process's Write, copied; null when the bytes are not one.
    static StoredShaderRecords* Copy(const std::vector<uint8_t>& bytes);
    // Needs the block size that the block itself carries, so it is read before the memory goes.
    // Null is accepted, which lets smart pointers and failed fetches use it freely.
    static void Free(StoredShaderRecords* records)
    {
        if (records != nullptr)
            SystemAlignedFree(records, records->m_BlockSize);
    }

private:
    // Offsets from the block's start.
    struct Offsets
    {
        // The name ends with a zero and has no stored length; the record bytes have their length
        // in `size`.
        size_t name;
        size_t bytes;
        size_t size;
    };
    // The table starts right behind the header, where Write places it.
    const Offsets* Table() const { return reinterpret_cast<const Offsets*>(this + 1); }
    // Turns offsets into pointers by adding the block's address, which is why a copy at another
    // address needs no changes. The index is not checked here.
    StoredShaderRecord Entry(size_t index) const
    {
        const char* block = reinterpret_cast<const char*>(this);
        const Offsets& entry = Table()[index];
        return {block + entry.name, reinterpret_cast<const uint8_t*>(block + entry.bytes), entry.size};
    }

    // The whole block with header, table, names and records. Copy compares it with the number of
    // bytes it was given, and Free hands it back to the allocator.
    size_t m_BlockSize = 0;
    size_t m_Count = 0;
    size_t m_MappedCount = 0;
};

StoredShaderRecords* StoredShaderRecords::Write()
{
    // The order here is the order of the mapped records, and so of their shaders in the folder.
    std::vector<ShaderBuilder::BuiltShader> shaders = ShaderBuilder::BuildShaderLibrary();
    for (auto build : {&ShaderBuilder::BuildBlitCopyShader, &ShaderBuilder::BuildBlitCopyDepthShader,
                       &ShaderBuilder::BuildStencilWriteShader,
                       &ShaderBuilder::BuildCubeBlendShader, &ShaderBuilder::BuildCubeBlurShader,
                       &ShaderBuilder::BuildCubeCopyShader, &ShaderBuilder::BuildGUITextureShader,
                       &ShaderBuilder::BuildGUITextureBlitShader, &ShaderBuilder::BuildGUITextureClipShader,
                       &ShaderBuilder::BuildGUITextureClipTextShader, &ShaderBuilder::BuildUIDefaultShader})
        shaders.push_back(build());
    const size_t mappedCount = shaders.size();
    for (auto build : {&ShaderBuilder::BuildErrorShader, &ShaderBuilder::BuildClearShader,
                       &ShaderBuilder::BuildFontShader, &ShaderBuilder::BuildDeferredShadingShader,
                       &ShaderBuilder::BuildCombineDepthNormalsShader, &ShaderBuilder::BuildMotionVectorsShader,
                       &ShaderBuilder::BuildDeferredReflectionsShader, &ShaderBuilder::BuildPrePassLightingShader})
        shaders.push_back(build());
    static_assert(kBuiltinFileShaderCount == 8, "one builder a built-in file shader, in the enum's order");

    // The records are first made in ordinary vectors, because the block has to be requested in its
    // full size at once.
    std::vector<core::string> names;
    std::vector<std::vector<uint8_t>> bytes;
    names.reserve(shaders.size());
    bytes.reserve(shaders.size());
    size_t blockSize = sizeof(StoredShaderRecords) + shaders.size() * sizeof(Offsets);
    for (ShaderBuilder::BuiltShader& built : shaders)
    {
        // The name is copied out before the next statement moves the parsed form away.
        names.push_back(built.parsedForm.m_Name);
        bytes.push_back(ShaderBuilder::WriteShaderRecordBytes(names.back(), std::move(built.parsedForm),
                                                              std::move(built.container), built.isBaked));
        // A name counts with its closing zero: a four-letter name with a record of 50 bytes adds
        // 55.
        blockSize += names.back().size() + 1 + bytes.back().size();
    }
    char* block = static_cast<char*>(SystemAlignedMalloc(blockSize));
    if (block == nullptr)
        return nullptr;
    // The memory is raw, so header and table are constructed in place before they are used.
    auto* records = new (block) StoredShaderRecords;
    records->m_BlockSize = blockSize;
    records->m_Count = shaders.size();
    records->m_MappedCount = mappedCount;
    auto* table = new (block + sizeof(StoredShaderRecords)) Offsets[shaders.size()];
    size_t at = sizeof(StoredShaderRecords) + shaders.size() * sizeof(Offsets);
    for (size_t i = 0; i < shaders.size(); ++i)
    {
        // Name, zero and record bytes follow one another without padding. With `at` at 100, a
        // four-letter name lies at 100, its 50 record bytes at 105, and the next name at 155.
        table[i] = {at, at + names[i].size() + 1, bytes[i].size()};
        std::memcpy(block + table[i].name, names[i].c_str(), names[i].size() + 1);
        std::memcpy(block + table[i].bytes, bytes[i].data(), bytes[i].size());
        at = table[i].bytes + table[i].size;
    }
    return records;
}

StoredShaderRecords* StoredShaderRecords::Copy(const std::vector<uint8_t>& bytes)
{
    // The header is copied out rather than read in place, as a byte vector promises no alignment
    // for it.
    StoredShaderRecords header;
    if (bytes.size() < sizeof(header))
        return nullptr;
    std::memcpy(&header, bytes.data(), sizeof(header));
    // The size has to match exactly, and the mapped count is compared first so that the
    // subtraction cannot wrap. The limit on the count is found by dividing, since multiplying a
    // huge count could overflow and pass.
    if (header.m_BlockSize != bytes.size() || header.m_MappedCount > header.m_Count ||
        header.m_Count - header.m_MappedCount != kBuiltinFileShaderCount ||
        header.m_Count > (bytes.size() - sizeof(header)) / sizeof(Offsets))
        return nullptr;
    // The bytes may come from a file (the shader cache): every record must lie inside the block,
    // its name ending before its bytes, so a damaged block is refused rather than read past.
    const size_t tableEnd = sizeof(header) + header.m_Count * sizeof(Offsets);
    for (size_t i = 0; i < header.m_Count; ++i)
    {
        Offsets entry;
        std::memcpy(&entry, bytes.data() + sizeof(header) + i * sizeof(Offsets), sizeof(entry));
        // The order of the tests matters: the record's offset is known to lie inside the block
        // before it is subtracted from the size. The search for a zero keeps a name from running
        // on into its record.
        if (entry.name < tableEnd || entry.bytes <= entry.name || entry.bytes > bytes.size() ||
            entry.size > bytes.size() - entry.bytes ||
            std::memchr(bytes.data() + entry.name, 0, entry.bytes - entry.name) == nullptr)
            return nullptr;
    }
    char* block = static_cast<char*>(SystemAlignedMalloc(bytes.size()));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    // The bytes can be used as they are, since they hold offsets and no addresses.
    return reinterpret_cast<StoredShaderRecords*>(block);
}

// Null until a usable block is published, which is then kept. The release store pairs with the
// acquire loads, so a reader that sees the pointer without the lock also sees the finished block.
std::atomic<StoredShaderRecords*> s_BuiltinShaderRecords{nullptr};
// Held while the pointer is filled, so that two threads do not compile the same shaders or publish
// two blocks.
Mutex s_BuiltinShaderRecordsWriting;

// With DATA_FOLDER_BUILDER_SHADER_CACHE naming a folder, the records are first looked for there
// (ShaderRecordsCache.h) and stored there once written.
core::string ShaderRecordsCacheFolder()
{
    // An unset variable and an empty one both mean that there is no cache.
    const char* folder = std::getenv("DATA_FOLDER_BUILDER_SHADER_CACHE");
    return folder != nullptr ? folder : "";
}

// The cached records of this build of the code; null on any miss.
StoredShaderRecords* FetchBuiltinShaderRecords(const core::string& cacheFolder, const core::string& key)
{
    std::vector<uint8_t> block;
    // A missing folder or key counts as a miss like any other. Copy checks what the cache gave, so
    // a damaged entry is a miss too. The block that comes back belongs to the caller.
    if (cacheFolder.empty() || key.empty() || !FetchCachedShaderRecords(cacheFolder, key, block))
        return nullptr;
    return StoredShaderRecords::Copy(block);
}

// The built-in shaders' records, written on the first call of a process that has its shader tag
// registry (or prepared, PrepareBuiltinShaderRecords) and kept until exit: compiling them is most
// of a folder's writing, and every folder carries the same ones. They live in the system's memory
// and are never freed, so no destructor frees them after the memory manager's last use at exit,
// no heap the manager takes down with its main thread holds them, and a test counting the blocks
// a code path leaves behind never sees them (the pointer keeps them reachable for the leak
// checker). Null without the tag registry: records written then carry no tags, as such a write
// always wrote them, so it writes its own. With a shader cache they are read from it when it has
// them, else written and stored.
const StoredShaderRecords* CachedBuiltinShaderRecords()
{
    // The usual path: once the records are there, no lock is taken.
    if (const StoredShaderRecords* records = s_BuiltinShaderRecords.load(std::memory_order_acquire))
        return records;
    if (ShaderTagRegistry::Get() == nullptr)
        return nullptr;
    Mutex::AutoLock lock(s_BuiltinShaderRecordsWriting);
    // Looked at again under the lock, because another thread may have finished the records while
    // this one waited.
    if (const StoredShaderRecords* records = s_BuiltinShaderRecords.load(std::memory_order_acquire))
        return records;
    const core::string cacheFolder = ShaderRecordsCacheFolder();
    // The key is worked out just when there is a folder to look in.
    const core::string key = cacheFolder.empty() ? core::string() : ShaderRecordsCacheKey();
    StoredShaderRecords* records = FetchBuiltinShaderRecords(cacheFolder, key);
    if (records == nullptr)
    {
        records = StoredShaderRecords::Write();
        if (records != nullptr)
            StoreCachedShaderRecords(cacheFolder, key, records, records->BlockSize());
    }
    // May store null when the system refused the block; the pointer then looks unfilled, and the
    // next call tries again.
    s_BuiltinShaderRecords.store(records, std::memory_order_release);
    return records;
}

// Shader objects stand for the written records while files refer to them; their stored bytes
// are the shader writer's, with the program container filled.
class ShaderRecords
{
public:
    // The shaders made here live as long as this object, so it has to outlast the file builders
    // that hold them, which look at the objects when they write.
    ~ShaderRecords()
    {
        for (Shader* shader : m_Shaders)
            DestroyObjectChecked(shader, true);
    }
    // Works on copies of the built shader, which stays whole for the description it belongs to.
    Shader& Make(const ShaderBuilder::BuiltShader& built)
    {
        return Add(built.parsedForm.m_Name.c_str(),
                   ShaderBuilder::WriteShaderRecordBytes(built.parsedForm.m_Name, built.parsedForm, built.container,
                                                         built.isBaked));
    }
    // Copies the record's bytes, so the block they come from is not touched or tied to the object.
    Shader& Make(StoredShaderRecord stored)
    {
        return Add(stored.name, std::vector<uint8_t>(stored.bytes, stored.bytes + stored.size));
    }
    // The made shaders at the given local ids, in order.
    void AddTo(SerializedFileBuilder& file, const std::vector<int64_t>& localIdentifiers) const
    {
        // Pairs shaders and identifiers by position and stops at the shorter list. The caller has
        // to give the identifiers in the order of its Make calls.
        for (size_t i = 0; i < m_Shaders.size() && i < localIdentifiers.size(); ++i)
            file.AddObjectBytes(localIdentifiers[i], *m_Shaders[i], m_Bytes[i]);
    }
    const std::vector<Shader*>& Shaders() const { return m_Shaders; }

private:
    // Both lists grow together, so one index serves for a shader and its bytes. The reference
    // stays good when the lists grow, since they hold pointers to the shaders.
    Shader& Add(const char* name, std::vector<uint8_t> bytes)
    {
        Shader* shader = ProduceObject<Shader>();
        shader->SetName(name);
        m_Shaders.push_back(shader);
        m_Bytes.push_back(std::move(bytes));
        return *shader;
    }

    std::vector<Shader*> m_Shaders;
    std::vector<std::vector<uint8_t>> m_Bytes;
};
} // namespace

namespace
{
bool CopyInto(const core::string& from, const core::string& to, core::string* error)
{
    std::error_code code;
    // An existing target is replaced, so a folder can be written over an older one.
    std::filesystem::copy_file(from.c_str(), to.c_str(), std::filesystem::copy_options::overwrite_existing, code);
    if (!code)
        return true;
    const core::string message =
        Format("Could not copy '%s' to '%s': %s.", from.c_str(), to.c_str(), code.message().c_str());
    if (error)
        *error = message;
    else
        ErrorString(message);
    return false;
}
} // namespace

// Keeps a pointer and serializes nothing yet. The object has to live until the file is written,
// and changes made to it before then are stored.
void SerializedFileBuilder::AddObject(int64_t localIdentifier, Object& object)
{
    m_Objects.push_back({localIdentifier, &object, {}, false});
}

// The entry keeps its identifier and its place in the file, and references to the new object
// resolve to it because Build reads the instance ids later. Without a matching entry nothing
// changes.
void SerializedFileBuilder::ReplaceObject(const Object* previous, Object& object)
{
    for (Entry& entry : m_Objects)
        if (entry.object == previous)
            entry.object = &object;
}

// The given bytes are stored as they are. The object supplies just its type and the instance id by
// which others refer to it.
void SerializedFileBuilder::AddObjectBytes(int64_t localIdentifier, Object& object, std::vector<uint8_t> bytes)
{
    m_Objects.push_back({localIdentifier, &object, std::move(bytes), true});
}

// A path is listed once, and file numbers start at 1, since 0 means the file being written:
// objects in "a", "b" and "a" again get 1, 2 and 1. Naming the same object again replaces its
// earlier place.
void SerializedFileBuilder::AddExternalObject(Object& object, const core::string& path, int64_t localIdentifier)
{
    auto it = std::find(m_Externals.begin(), m_Externals.end(), path);
    if (it == m_Externals.end())
        it = m_Externals.insert(m_Externals.end(), path);
    const int32_t fileIndex = static_cast<int32_t>(it - m_Externals.begin()) + 1;
    m_ExternalObjects[object.GetInstanceID()] = {fileIndex, localIdentifier};
}

std::vector<uint8_t> SerializedFileBuilder::Build() const
{
    // Externals are entered first and the file's own objects after them, so an object that is in
    // both lists is stored as a reference within the file.
    std::map<InstanceID, SerializedObjectIdentifier> identifiers;
    for (const auto& external : m_ExternalObjects)
        identifiers[external.first] = {external.second.first, external.second.second};
    for (const Entry& entry : m_Objects)
        identifiers[entry.object->GetInstanceID()] = {0, entry.localIdentifier};
    // Has to stay alive while the objects are written below, as it turns their references into
    // identifiers. The earlier manager is back when this function returns.
    FileWritingPersistentManager writing(identifiers);

    SerializedFileLayout file;
    // The order of this list gives the file numbers that AddExternalObject handed out.
    for (const core::string& path : m_Externals)
    {
        SerializedFileLayoutExternal external;
        external.path = path.c_str();
        file.externals.push_back(external);
    }
    file.version = 17;
    file.typeTrees = m_TypeTrees;
    file.engineVersion = kEngineVersionText;
    // The types keep plain pointers to these trees until the file is built at the end. Holding
    // each tree by unique_ptr keeps its address when the vector grows.
    std::vector<std::unique_ptr<TypeTree>> trees;
    for (const Entry& entry : m_Objects)
    {
        const int32_t classID = entry.object->GetTypeRecord()->persistentTypeID;
        // A behaviour's layout is its script's: one type per script, naming the script.
        int16_t scriptIndex = -1;
        if (entry.object->IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        {
            // A script that is neither in this file nor among its externals leaves the index at
            // -1, the value of objects that are no behaviours.
            const auto found = identifiers.find(static_cast<MonoBehaviour*>(entry.object)->GetScriptReference());
            if (found != identifiers.end())
            {
                SerializedFileLayoutScript script;
                script.fileIndex = found->second.serializedFileIndex;
                script.localIdentifier = found->second.localIdentifierInFile;
                // Scripts are listed once: a second behaviour of the same script finds the entry
                // and gets the same index.
                auto same = std::find_if(file.scripts.begin(), file.scripts.end(), [&](const SerializedFileLayoutScript& s)
                                         { return s.fileIndex == script.fileIndex && s.localIdentifier == script.localIdentifier; });
                if (same == file.scripts.end())
                    same = file.scripts.insert(file.scripts.end(), script);
                scriptIndex = static_cast<int16_t>(same - file.scripts.begin());
            }
        }
        // A type is told apart by class and script index together. Two behaviours of one script
        // share a type, while one of another script gets its own.
        uint32_t typeIndex = 0;
        while (typeIndex < file.types.size() &&
               (file.types[typeIndex].classID != classID || file.types[typeIndex].scriptTypeIndex != scriptIndex))
            ++typeIndex;
        if (typeIndex == file.types.size())
        {
            trees.push_back(std::make_unique<TypeTree>());
            // The layout is taken from the first object of the type and then stands for the others
            // of it.
            GenerateTypeTree(*entry.object, *trees.back(), kReadWriteFromSerializedFile);
            // The hook may change the tree before it is stored; the objects' bytes are written
            // without regard to it.
            if (m_Edit)
                m_Edit(classID, *trees.back());
            SerializedFileLayoutType type;
            type.classID = classID;
            type.scriptTypeIndex = scriptIndex;
            type.tree = m_TypeTrees ? trees.back().get() : nullptr;
            const auto hash = m_TypeHashes.find(classID);
            if (hash != m_TypeHashes.end())
                type.typeHash = hash->second;
            file.types.push_back(type);
        }

        dynamic_array<uint8_t> bytes(kMemSerialization);
        if (entry.storedBytes)
            bytes.assign(entry.bytes.data(), entry.bytes.data() + entry.bytes.size());
        else
            WriteObjectToBuffer(bytes, *entry.object, kReadWriteFromSerializedFile);
        SerializedFileLayoutObject object;
        object.localIdentifier = entry.localIdentifier;
        // The start is taken before the bytes are added, and the size leaves out the padding: an
        // object of 13 bytes at 0 has size 13, and the next one starts at 16.
        object.start = static_cast<uint32_t>(file.data.size());
        object.size = static_cast<uint32_t>(bytes.size());
        object.type = typeIndex;
        file.objects.push_back(object);
        file.data.insert(file.data.end(), bytes.begin(), bytes.end());
        // Each object starts on an 8-byte boundary, as the reader's block cache expects of data.
        file.data.resize((file.data.size() + 7) / 8 * 8, 0);
    }
    // Added behind the types of the objects, so the type numbers given out above stay right.
    for (const auto& script : m_ScriptTypes)
    {
        SerializedFileLayoutType type;
        type.classID = 114;
        type.scriptTypeIndex = 0;
        type.scriptID = script.first;
        type.typeHash = script.second;
        file.types.push_back(type);
    }
    return file.Build();
}

namespace
{
// With an error string the message goes there, without one to the log, so a failure is reported in
// both cases. The result is false, for use in a return statement.
bool Fail(core::string* error, const core::string& message)
{
    if (error)
        *error = message;
    else
        ErrorString(message);
    return false;
}

// The shaders of the built-in resource file that the global managers refer to, made before those
// are written: the deferred shading shader (the graphics settings' kind 0) and the depth-normals
// shader, both mapped by name.
class BuiltinFileShaders
{
public:
    // The order of these calls has to match the identifiers in WriteInto, which pairs the two by
    // position. Swapping two lines in one place alone would store a shader under another's
    // identifier.
    void Make(const StoredShaderRecords& stored)
    {
        m_DeferredShading = &m_Records.Make(stored.File(kDeferredShadingFileShader));
        m_CombineDepthNormals = &m_Records.Make(stored.File(kCombineDepthNormalsFileShader));
        m_MotionVectors = &m_Records.Make(stored.File(kMotionVectorsFileShader));
        m_DeferredReflections = &m_Records.Make(stored.File(kDeferredReflectionsFileShader));
        m_PrePassLighting = &m_Records.Make(stored.File(kPrePassLightingFileShader));
    }
    Shader* PrePassLighting() const { return m_PrePassLighting; }
    Shader* DeferredShading() const { return m_DeferredShading; }
    Shader* MotionVectors() const { return m_MotionVectors; }
    Shader* DeferredReflections() const { return m_DeferredReflections; }
    // Maps them by name and names them as objects of the built-in file.
    void AddTo(ScriptMapper& mapper, SerializedFileBuilder& managers) const
    {
        // Without the built-in shaders Make was not called and the pointers are null; the first
        // stands for the five, as they are filled together.
        if (m_DeferredShading == nullptr)
            return;
        mapper.AddShader(m_DeferredShading, ShaderBuilder::kDeferredShadingShaderName);
        mapper.AddShader(m_CombineDepthNormals, ShaderBuilder::kCombineDepthNormalsShaderName);
        // The managers' file refers to the shader by the identifier under which WriteInto stores
        // it in the built-in file.
        managers.AddExternalObject(*m_DeferredShading, kBuiltinResourcePath, kDeferredShadingShaderLocalIdentifier);
        managers.AddExternalObject(*m_CombineDepthNormals, kBuiltinResourcePath,
                                   kCombineDepthNormalsShaderLocalIdentifier);
        mapper.AddShader(m_MotionVectors, ShaderBuilder::kMotionVectorsShaderName);
        managers.AddExternalObject(*m_MotionVectors, kBuiltinResourcePath, kMotionVectorsShaderLocalIdentifier);
        mapper.AddShader(m_DeferredReflections, ShaderBuilder::kDeferredReflectionsShaderName);
        managers.AddExternalObject(*m_DeferredReflections, kBuiltinResourcePath,
                                   kDeferredReflectionsShaderLocalIdentifier);
        mapper.AddShader(m_PrePassLighting, ShaderBuilder::kPrePassLightingShaderName);
        managers.AddExternalObject(*m_PrePassLighting, kBuiltinResourcePath, kPrePassLightingShaderLocalIdentifier);
    }
    void WriteInto(SerializedFileBuilder& file) const
    {
        m_Records.AddTo(file, {kDeferredShadingShaderLocalIdentifier, kCombineDepthNormalsShaderLocalIdentifier,
                               kMotionVectorsShaderLocalIdentifier, kDeferredReflectionsShaderLocalIdentifier,
                               kPrePassLightingShaderLocalIdentifier});
    }

private:
    // The file as the player names it; its remap leads into the data folder.
    static constexpr const char* kBuiltinResourcePath = "Library/nimbo default resources";
    // Owns the shader objects; the pointers below merely name them.
    ShaderRecords m_Records;
    Shader* m_DeferredShading = nullptr;
    Shader* m_CombineDepthNormals = nullptr;
    Shader* m_MotionVectors = nullptr;
    Shader* m_DeferredReflections = nullptr;
    Shader* m_PrePassLighting = nullptr;
};

// The meshes of the ready-made shapes but the cube (the light volumes' own), at their local ids;
// made into meshes, which the caller destroys once the file is written.
void AddBuiltinPrimitiveMeshes(SerializedFileBuilder& file, std::vector<Mesh*>& meshes)
{
    for (size_t i = 0; i < size_t(BuiltinPrimitiveMesh::kCount); ++i)
    {
        const BuiltinPrimitiveMesh kind = BuiltinPrimitiveMesh(i);
        // The identifier depends on the kind, not on the position in the file, so a further kind
        // does not move the others.
        meshes.push_back(MakeBuiltinPrimitiveMesh(kind));
        file.AddObject(GetBuiltinPrimitiveMeshLocalIdentifier(kind), *meshes.back());
    }
}

// The built-in font's objects at the ids the built-in resource table gives "Arial.ttf" and
// "Font.shader", and the face it carries.
constexpr int64_t kBuiltinFontMaterialLocalIdentifier = 10100;
constexpr int64_t kBuiltinFontShaderLocalIdentifier = 10101;
constexpr int64_t kBuiltinFontLocalIdentifier = 10102;
constexpr int64_t kBuiltinFontTextureLocalIdentifier = 10103;
constexpr const char* kBuiltinFontFacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

// Gives back two new objects, the font and, through `texture`, its atlas; the caller destroys
// both. If the face cannot be read, the result is null and `texture` is left as it was.
Font* MakeBuiltinDynamicFont(Texture2D*& texture, core::string* error)
{
    // Read in one call: a stream iterator takes a file a character at a time, about half a
    // second of every folder written in a sanitizer build.
    std::string face;
    if (!ReadCacheInputFile(kBuiltinFontFacePath, face) || face.empty())
    {
        Fail(error, Format("Could not read the built-in font's face '%s' (fonts-dejavu-core).",
                           kBuiltinFontFacePath));
        return nullptr;
    }
    texture = ProduceObject<Texture2D>();
    texture->SetName("Font Texture");
    // Glyphs are drawn texel for pixel from an atlas without mips: anisotropy buys nothing there,
    // and with the quality levels that force it on (anisotropy 9 and more) some samplers spread
    // each texel over its neighbours even at one texel a pixel. Level 0 keeps the forced range off.
    texture->GetSettings().m_Aniso = 0;
    Font* font = ProduceObject<Font>();
    // Reset fills in the defaults, so it has to come before the values set below.
    font->Reset();
    font->SetName("Arial");
    font->SetFontSize(16);
    font->GetImpl().m_ConvertCase = kFontConvertCaseDynamic;
    font->GetImpl().m_FontNames = {"Arial"};
    // The whole font file goes into the object, so the built-in font carries its face with it
    // instead of naming a path.
    font->GetImpl().m_FontData.assign(face.data(), face.data() + face.size());
    font->SetTexture(PPtr<Texture>(texture));
    return font;
}

namespace
{
// The error and clear shaders, the splash's engine logo, the soft spot cookie, the light-volume and
// primitive meshes and the given shaders at their local ids, into path (inside the folder's
// "Resources").
// The built-in GUI skin "GameSkin/GameSkin.guiskin": a behaviour of the engine assembly's
// "GUISkin" class whose styles are the default ones (drawn on the built-in font), with its
// script beside it in the file. Only with the managed runtime loaded; null without it.
constexpr int64_t kBuiltinGUISkinLocalIdentifier = 11000;
constexpr int64_t kBuiltinGUISkinScriptLocalIdentifier = 12001; // the table's "GUISkin" script

// Gives back the behaviour and, through `script`, the script it depends on, or null for both. The
// caller destroys the two, the behaviour first.
MonoBehaviour* MakeBuiltinGUISkin(MonoScript*& script)
{
    script = ProduceObject<MonoScript>();
    script->Reset();
    script->Init("", "GUISkin", kEngineNamespace, kEngineAssemblyName, false);
    script->SetName("GUISkin");
    // Looks up the managed class for the names given by Init; the test below tells whether it was
    // found.
    script->Rebuild();
    if (script->GetScriptingClass() == nullptr)
    {
        DestroyObjectChecked(script, true);
        // Cleared so that the caller neither stores nor destroys a script that is gone.
        script = nullptr;
        return nullptr;
    }
    MonoBehaviour* skin = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    skin->CreateScriptInstance(script->GetScriptingClass(), script);
    skin->SetName("GameSkin");
    return skin;
}

// Makes the built-in objects, adds them at the identifiers the engine's tables expect, writes the
// file and destroys them. The shaders in `extra` belong to the caller, because the global managers
// refer to the same objects.
bool WriteBuiltinResourceFile(const core::string& base, const core::string& path, const StoredShaderRecords& stored,
                              const BuiltinFileShaders& extra, bool withGUISkin, core::string* error)
{
    std::error_code code;
    std::filesystem::create_directories((base + "Resources").c_str(), code);
    if (code)
        return Fail(error, Format("Could not create the folder '%sResources': %s.", base.c_str(), code.message().c_str()));
    // Lives to the end of the function, past the writing of the file, which still needs the shader
    // objects.
    ShaderRecords shaders;
    shaders.Make(stored.File(kErrorFileShader));
    shaders.Make(stored.File(kClearFileShader));
    SerializedFileBuilder file;
    shaders.AddTo(file, {kErrorShaderLocalIdentifier, kClearShaderLocalIdentifier});
    Texture2D* logo = MakeSplashLogoTexture();
    Sprite* logoSprite = MakeSplashLogoSprite(logo);
    file.AddObject(kSplashLogoTextureLocalIdentifier, *logo);
    file.AddObject(kSplashLogoSpriteLocalIdentifier, *logoSprite);
    Texture2D* softCookie = MakeSoftSpotCookie();
    file.AddObject(kSoftSpotCookieLocalIdentifier, *softCookie);
    extra.WriteInto(file);
    // The built-in dynamic font "Arial.ttf", its texture and its material on "Font.shader".
    Texture2D* fontTexture = nullptr;
    Font* font = MakeBuiltinDynamicFont(fontTexture, error);
    // Without the font there is no file: a built-in file that lacks it is not written.
    if (font == nullptr)
        return false;
    // A separate set of records, because the font's shader object is also needed to make the
    // material on it.
    ShaderRecords fontShader;
    Shader& fontShaderObject = fontShader.Make(stored.File(kFontFileShader));
    fontShader.AddTo(file, {kBuiltinFontShaderLocalIdentifier});
    Material* fontMaterial = Material::CreateMaterial(&fontShaderObject, 0);
    fontMaterial->SetName("Font Material");
    FastPropertyName mainTexture;
    mainTexture.Init("_MainTex");
    // The texture is entered in the material's saved properties by name index, which puts the
    // font's atlas where its shader samples it.
    fontMaterial->GetSavedProperties().m_TexEnvs[mainTexture.index].m_Texture = PPtr<Texture>(fontTexture);
    font->SetMaterial(PPtr<Material>(fontMaterial));
    file.AddObject(kBuiltinFontMaterialLocalIdentifier, *fontMaterial);
    file.AddObject(kBuiltinFontLocalIdentifier, *font);
    file.AddObject(kBuiltinFontTextureLocalIdentifier, *fontTexture);
    // The four light volumes with their own fixed identifiers; the other ready-made shapes follow
    // in AddBuiltinPrimitiveMeshes.
    const struct
    {
        LightVolumeMeshKind kind;
        int64_t localIdentifier;
    } volumes[] = {{LightVolumeMeshKind::kIcosahedron, kIcosahedronMeshLocalIdentifier},
                   {LightVolumeMeshKind::kIcosphere, kIcosphereMeshLocalIdentifier},
                   {LightVolumeMeshKind::kPyramid, kPyramidMeshLocalIdentifier},
                   {LightVolumeMeshKind::kCube, kCubeMeshLocalIdentifier}};
    // Collects the light volumes and the primitive shapes, so that one loop can destroy them after
    // writing.
    std::vector<Mesh*> meshes;
    for (const auto& volume : volumes)
    {
        meshes.push_back(CreateLightVolumeMesh(volume.kind));
        file.AddObject(volume.localIdentifier, *meshes.back());
    }
    AddBuiltinPrimitiveMeshes(file, meshes);
    MonoScript* skinScript = nullptr;
    // Null without the managed runtime, and also when the runtime lacks the class; the steps below
    // then leave the skin out.
    MonoBehaviour* skin = withGUISkin ? MakeBuiltinGUISkin(skinScript) : nullptr;
    // The skin's style fields are written only when the managed style class is known; the
    // builder has no GUI module, so a least one names it while the file is written.
    StyleClassGUIModule styleClass;
    IMGUIModuleInterface* previousModule = GetIMGUIModule();
    if (skin != nullptr && previousModule == nullptr)
    {
        styleClass.classes.guiStyle = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "GUIStyle");
        SetIMGUIModule(&styleClass);
    }
    if (skin != nullptr)
    {
        // The script first: the behaviour's reference to it is resolved as the behaviour is added.
        file.AddObject(kBuiltinGUISkinScriptLocalIdentifier, *skinScript);
        file.AddObject(kBuiltinGUISkinLocalIdentifier, *skin);
    }
    // The objects are serialized inside this call, so the style class has to be known until it
    // returns.
    const bool written = file.WriteToFile(path, error);
    // Takes the module out again if it is the local one, whose life ends with this function.
    // Comparing addresses tells it from a module that was there before.
    if (GetIMGUIModule() == &styleClass)
        SetIMGUIModule(previousModule);
    // The behaviour goes before its script, and the font before the material and texture it refers
    // to.
    if (skin != nullptr)
        DestroyObjectChecked(skin, true);
    if (skinScript != nullptr)
        DestroyObjectChecked(skinScript, true);
    for (Mesh* mesh : meshes)
        DestroyObjectChecked(mesh, true);
    DestroyObjectChecked(font, true);
    DestroyObjectChecked(fontMaterial, true);
    DestroyObjectChecked(fontTexture, true);
    DestroyObjectChecked(softCookie, true);
    DestroyObjectChecked(logoSprite, true);
    DestroyObjectChecked(logo, true);
    return written;
}
} // namespace

bool SerializedFileBuilder::WriteToFile(const core::string& path, core::string* error) const
{
    // The file is built in memory before it is opened, so the opening, writing and closing that
    // follow work on finished bytes.
    const std::vector<uint8_t> bytes = Build();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return Fail(error, Format("Could not write the serialized file '%s': %s.", path.c_str(), std::strerror(errno)));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Saved at once, because closing the file may change errno. The message below then uses the
    // error of the step that failed.
    const int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
        return Fail(error, Format("Could not write the serialized file '%s': %s.", path.c_str(),
                                  std::strerror(written ? errno : writeError)));
    return true;
}

// Gets the process its built-in shader records ahead of the first folder, by the cheapest way that
// works: those it has, those it can compile itself, those in the cache, and last those of a child
// process. A failure is silent, since WriteDataFolder can still make its own.
void PrepareBuiltinShaderRecords()
{
    // The second call writes the records here if this process has its shader tag registry, and
    // gives null without it.
    if (s_BuiltinShaderRecords.load(std::memory_order_acquire) != nullptr || CachedBuiltinShaderRecords() != nullptr)
        return;
    // Cached records carry names only, so this process takes them without its shader tables.
    {
        const core::string cacheFolder = ShaderRecordsCacheFolder();
        if (!cacheFolder.empty())
        {
            // The cache is read before the lock is taken, so other threads are not held up by the
            // file.
            StoredShaderRecords* cached = FetchBuiltinShaderRecords(cacheFolder, ShaderRecordsCacheKey());
            Mutex::AutoLock lock(s_BuiltinShaderRecordsWriting);
            if (cached != nullptr && s_BuiltinShaderRecords.load(std::memory_order_acquire) == nullptr)
            {
                s_BuiltinShaderRecords.store(cached, std::memory_order_release);
                return;
            }
            // Reached on a miss or when another thread was faster. The block was not published, so
            // it is freed; on a miss it is null, which Free accepts.
            StoredShaderRecords::Free(cached);
            if (s_BuiltinShaderRecords.load(std::memory_order_acquire) != nullptr)
                return;
        }
    }
    // Without its shader tables this process keeps them as they are (it may start its engine later,
    // which makes them then): a child makes its own, writes the records and hands their bytes over.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return;
    // Text still in the buffers would be copied into the child, which could print it a second
    // time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t writer = fork();
    if (writer < 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return;
    }
    if (writer == 0)
    {
        // The child does not read. It fills its own copy of the shader tables, writes the records
        // and ends without returning to the caller's code.
        close(pipeEnds[0]);
        RegisterBuiltinKeywords();
        ShaderTagRegistry::RegisterBuiltinTags();
        const StoredShaderRecords* records = CachedBuiltinShaderRecords();
        const char* at = reinterpret_cast<const char*>(records);
        // A pipe may take fewer bytes than offered, so writing goes on from where it stopped.
        // Without records the loop is skipped and the exit code tells.
        for (size_t left = records != nullptr ? records->BlockSize() : 0; left > 0;)
        {
            const ssize_t wrote = write(pipeEnds[1], at, left);
            // _exit ends the child without the exit handlers and static destructors it has copied
            // from its parent.
            if (wrote <= 0)
                _exit(1);
            at += wrote;
            left -= size_t(wrote);
        }
        _exit(records != nullptr ? 0 : 1);
    }
    // The parent has to close its own writing end, or the read loop would wait for an end of file
    // that cannot come.
    close(pipeEnds[1]);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    // The pipe is emptied before the child is waited for. A child with more bytes than the pipe
    // holds would otherwise block in write while the parent blocks in waitpid.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof(buffer))) != 0;)
    {
        // A signal may interrupt the read without any harm to the data, so it is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    close(pipeEnds[0]);
    int status = 0;
    // Also clears away the ended child. Unless it finished with 0, the bytes may be cut short and
    // are dropped.
    if (waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return;
    Mutex::AutoLock lock(s_BuiltinShaderRecordsWriting);
    // Another thread may have published records meanwhile; then these are left out. Copy checks
    // the bytes and may give null, which leaves the pointer unfilled.
    if (s_BuiltinShaderRecords.load(std::memory_order_acquire) == nullptr)
        s_BuiltinShaderRecords.store(StoredShaderRecords::Copy(bytes), std::memory_order_release);
}

bool VisitCachedShaderRecords(const core::string& cacheFolder, const core::string& key,
                              const std::function<void(const char* name, const uint8_t* bytes, size_t size)>& visit)
{
    // Owns the fetched block and frees it when the function ends, so the pointers given to `visit`
    // are good just during its call.
    std::unique_ptr<StoredShaderRecords, void (*)(StoredShaderRecords*)> records(
        FetchBuiltinShaderRecords(cacheFolder, key), &StoredShaderRecords::Free);
    if (records == nullptr)
        return false;
    // The mapped records come first and the built-in file's after them, the order they have in the
    // block.
    for (size_t i = 0; i < records->MappedCount(); ++i)
    {
        const StoredShaderRecord record = records->Mapped(i);
        visit(record.name, record.bytes, record.size);
    }
    for (int which = 0; which < kBuiltinFileShaderCount; ++which)
    {
        const StoredShaderRecord record = records->File(BuiltinFileShader(which));
        visit(record.name, record.bytes, record.size);
    }
    return true;
}

DataFolderDescription::DataFolderDescription() = default;
DataFolderDescription::DataFolderDescription(const DataFolderDescription&) = default;
DataFolderDescription::DataFolderDescription(DataFolderDescription&&) noexcept = default;
DataFolderDescription& DataFolderDescription::operator=(const DataFolderDescription&) = default;
DataFolderDescription& DataFolderDescription::operator=(DataFolderDescription&&) noexcept = default;
DataFolderDescription::~DataFolderDescription() = default;

// Works in phases: check the names, make the live objects, write the files under temporary names,
// destroy the objects, rename. The runtime files and assemblies go to their final places directly.
// Once objects exist, a failed step mostly clears `ok` instead of returning, so that the
// destruction further down still runs.
bool WriteDataFolder(const core::string& folder, const DataFolderDescription& description, core::string* error)
{
    if (folder.empty())
        return Fail(error, "The data folder to write has no name.");
    struct stat st;
    // An existing folder is written into; an existing file of that name is refused. Just the last
    // part of the path is created, so its parent has to exist.
    if (stat(folder.c_str(), &st) != 0)
    {
        if (mkdir(folder.c_str(), 0777) != 0)
            return Fail(error, Format("Could not create the data folder '%s': %s.", folder.c_str(), std::strerror(errno)));
    }
    else if (!S_ISDIR(st.st_mode))
        return Fail(error, Format("Could not write into '%s': %s.", folder.c_str(), std::strerror(ENOTDIR)));
    const core::string base = folder.back() == '/' ? folder : folder + "/";
    // The built-in shaders' records: the process's, or (before its shader tag registry is up) this
    // write's own.
    std::unique_ptr<StoredShaderRecords, void (*)(StoredShaderRecords*)> ownRecords(nullptr, &StoredShaderRecords::Free);
    // A plain pointer to whichever block is used. The process's block must not be freed, so
    // `ownRecords` owns one just when this call wrote it.
    const StoredShaderRecords* builtinRecords = nullptr;
    if (description.builtinShaders)
    {
        builtinRecords = CachedBuiltinShaderRecords();
        if (builtinRecords == nullptr)
        {
            ownRecords.reset(StoredShaderRecords::Write());
            builtinRecords = ownRecords.get();
        }
        if (builtinRecords == nullptr)
            return Fail(error, "Out of memory for the built-in shaders' records.");
    }

    // A file that cannot be put in place is found before anything is written.
    const char* const names[] = {"globalgamemanagers", "globalgamemanagers.assets", "sharedassets0.assets",
                                 "level0"};
    // The files to be put in place at the end. The same list drives the check for directories, the
    // removal of temporary files and the renaming, so a file missing from it would stay under its
    // temporary name.
    std::vector<const char*> written(std::begin(names), std::end(names));
    if (description.builtinShaders)
        written.push_back(kBuiltinResourceFileName);
    // One path is for level0 and one for each further scene: two further levels need at least
    // three paths.
    if (description.scenes.size() < description.furtherLevelRoots.size() + 1)
        return Fail(error, Format("%zu scene paths cannot list %zu scenes.", description.scenes.size(),
                                  description.furtherLevelRoots.size() + 1));
    // A game folder's every scene is a level.
    if (description.makeContent && description.scenes.empty())
        return Fail(error, "A game folder lists no scene.");
    const size_t furtherLevelCount = description.makeContent ? description.scenes.size() - 1
                                                             : description.furtherLevelRoots.size();
    // "level<n>" and "sharedassets<n>.assets" of each further scene.
    std::vector<core::string> furtherNames;
    // Two names a scene, so scene i of the later loops finds its level at 2 * i and its shared
    // assets at 2 * i + 1. For i = 0 these are "level1" and "sharedassets1.assets".
    for (size_t i = 1; i <= furtherLevelCount; ++i)
    {
        furtherNames.push_back(Format("level%zu", i));
        furtherNames.push_back(Format("sharedassets%zu.assets", i));
    }
    // The pointers are taken after the list of names is complete. Taken earlier, they could dangle
    // once the vector grew and moved its strings.
    for (const core::string& name : furtherNames)
        written.push_back(name.c_str());
    if (!description.resources.empty())
        written.push_back(kResourceFileName);
    if (!description.clips.empty())
        written.push_back(kClipResourceFileName);
    // The streaming bundles and their manifest bundle, named after the folder.
    std::vector<core::string> bundleNames;
    // Bundle i has name i, and the manifest's name is added behind them, where the writing below
    // takes it with back().
    for (const DataFolderAssetBundle& bundle : description.streamingAssetBundles)
        bundleNames.push_back(core::string(kStreamingAssetsFolderName) + "/" + bundle.name);
    if (!description.streamingAssetBundles.empty())
    {
        bundleNames.push_back(core::string(kStreamingAssetsFolderName) + "/" + kStreamingAssetsFolderName);
        // A folder left from an earlier write is fine.
        if (mkdir((base + kStreamingAssetsFolderName).c_str(), 0777) != 0 && errno != EEXIST)
            return Fail(error, Format("Could not create '%s%s': %s.", base.c_str(), kStreamingAssetsFolderName,
                                      std::strerror(errno)));
    }
    for (const core::string& name : bundleNames)
        written.push_back(name.c_str());
    for (const char* name : written)
    {
        if (stat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return Fail(error, Format("Could not write '%s' in '%s': %s.", name, folder.c_str(), std::strerror(EISDIR)));
    }
    // Beside the final file, also inside a subfolder.
    auto partial = [&](const char* name)
    {
        // "level0" becomes ".level0.partial" and "x/a" becomes "x/.a.partial". Staying in the
        // final folder keeps the later rename within one file system.
        const char* slash = std::strrchr(name, '/');
        const core::string folderPart(name, slash != nullptr ? slash + 1 - name : 0);
        return base + folderPart + "." + (slash != nullptr ? slash + 1 : name) + ".partial";
    };
    // Used at the end in both cases: files already renamed have no temporary name left, and
    // removing a missing file does no harm.
    auto removePartials = [&]
    {
        for (const char* name : written)
            std::remove(partial(name).c_str());
    };

    // A description may ask for the runtime's files without scripting; no script manager is made
    // then.
    if (!description.scripting.enabled && !description.runtimeLibrary.empty() &&
        !WriteRuntimeFiles(base, description.runtimeLibrary, description.corlib, error))
        return false;
    const bool describesScripts = DescribesScripts(description);
    MonoManager* scripts = nullptr;
    if (description.scripting.enabled)
    {
        if (!WriteScriptingFolders(base, description.scripting, error))
            return false;
        scripts = ProduceObject<MonoManager>();
        // Inside this block the name hides the list of file names above: here it means the
        // assembly names given to the script manager.
        std::vector<core::string> names{"NimboEngine.dll", ""};
        for (const core::string& assembly : description.scripting.gameAssemblies)
            names.push_back(std::filesystem::path(assembly.c_str()).filename().string().c_str());
        names.insert(names.end(), description.scripting.extraAssemblyNames.begin(),
                     description.scripting.extraAssemblyNames.end());
        scripts->SetAssemblyNames(names);
        // Described scripts get their instances from the game assemblies, loaded as the player
        // loads them: relative to the data folder.
        if (describesScripts || description.makeContent)
        {
            // The working directory belongs to the whole process, so it is changed for the one
            // call that needs it and put back before the result is examined.
            const core::string previous = GetCurrentDirectoryPath();
            SetCurrentDirectoryPath(folder);
            const int reloaded = scripts->ReloadAssembly();
            SetCurrentDirectoryPath(previous);
            if (reloaded != 0)
            {
                DestroyObjectChecked(scripts, true);
                return Fail(error, Format("Could not load the script assemblies of '%s'.", folder.c_str()));
            }
        }
    }
    // Made while the manager lives, so each enters its "m_Scripts".
    std::vector<MonoScript*> scriptObjects;
    // One object per described class and in the same order, so that DescribedScriptIndex and the
    // identifiers computed from i fit.
    if (scripts != nullptr)
        for (const DataFolderScripting::ScriptClass& scriptClass : description.scripting.scripts)
        {
            MonoScript* script = ProduceObject<MonoScript>();
            script->Reset();
            script->Init("", scriptClass.className, scriptClass.classNamespace, scriptClass.assemblyName, false);
            // A script asset is named after its class.
            script->SetName(scriptClass.className.c_str());
            script->SetExecutionOrder(scriptClass.executionOrder);
            // Looks up the managed class, which is possible just when the game assemblies were
            // loaded above, so the condition is the same.
            if (describesScripts || description.makeContent)
                script->Rebuild();
            scriptObjects.push_back(script);
        }

    // From here on the managers are made as live objects, filled from the description, and stored
    // together further down.
    BuildSettings* settings = ProduceObject<BuildSettings>();
    settings->scenes = description.scenes;
    settings->m_Version = description.engineVersion;
    settings->m_GraphicsAPIs = description.graphicsAPIs;
    settings->preloadedPlugins = description.preloadedPlugins;
    // Set as a script would, so the stored values are ones the player accepts.
    TimeManager* time = ProduceObject<TimeManager>();
    time->SetFixedDeltaTime(description.fixedDeltaTime);
    time->SetMaximumDeltaTime(description.maximumDeltaTime);
    time->SetTimeScale(description.timeScale);
    time->SetMaximumParticleDeltaTime(description.maximumParticleDeltaTime);
    // The default axes, as a new project has them.
    InputManager* input = ProduceObject<InputManager>();
    TagManager* tags = ProduceObject<TagManager>();
    // Described tag i gets the first custom number plus i. The level's game objects are given
    // their numbers by looking names up in this manager.
    for (size_t i = 0; i < description.tags.size(); ++i)
        tags->RegisterTag(TagManager::kFirstCustomTag + static_cast<int32_t>(i), description.tags[i]);
    for (const auto& [index, name] : description.layers)
        tags->RegisterLayer(index, name);
    // The settings managers go in with their defaults.
    PlayerSettings* playerSettings = ProduceObject<PlayerSettings>();
    // Reset sets the defaults, so the description's values have to follow it.
    playerSettings->Reset();
    playerSettings->m_SplashScreen.m_ShowNimboSplashScreen = description.showSplashScreen;
    playerSettings->graphicsJobs = description.graphicsJobs;
    playerSettings->productName = description.productName;
    playerSettings->displayResolutionDialog = description.displayResolutionDialog;
    playerSettings->defaultScreenWidth = description.defaultScreenWidth;
    playerSettings->defaultScreenHeight = description.defaultScreenHeight;
    playerSettings->defaultIsFullScreen = description.defaultIsFullScreen;
    playerSettings->defaultIsNativeResolution = description.defaultIsNativeResolution;
    QualitySettings* qualitySettings = ProduceObject<QualitySettings>();
    qualitySettings->Reset();
    // The count can shorten the default list but not lengthen it; zero or a number not below its
    // size leaves it as it is. The current level is set to 0, as the old index could lie past the
    // new end.
    if (description.qualityLevelCount > 0 &&
        static_cast<size_t>(description.qualityLevelCount) < qualitySettings->m_QualitySettings.size())
    {
        qualitySettings->m_QualitySettings.resize(static_cast<size_t>(description.qualityLevelCount));
        qualitySettings->m_CurrentQuality = 0;
    }
    // The same values go to every remaining level. A negative vSyncCount, antiAliasing or
    // shadowDistance means that the levels keep their own.
    for (QualitySetting& level : qualitySettings->m_QualitySettings)
    {
        level.asyncUploadTimeSlice = description.asyncUploadTimeSlice;
        level.asyncUploadBufferSize = description.asyncUploadBufferSize;
        if (description.vSyncCount >= 0)
            level.vSyncCount = description.vSyncCount;
        if (description.antiAliasing >= 0)
            level.antiAliasing = description.antiAliasing;
        if (description.shadowDistance >= 0.0f)
            level.shadowDistance = description.shadowDistance;
    }
    GraphicsSettings* graphicsSettings = ProduceObject<GraphicsSettings>();
    RuntimeInitializeOnLoadManager* initializeOnLoad = ProduceObject<RuntimeInitializeOnLoadManager>();
    DelayedCallManager* delayedCalls = ProduceObject<DelayedCallManager>();
    Physics2DSettings* physics2D = ProduceObject<Physics2DSettings>();
    // Defaults first again, then gravity, iterations and the layer rows, where row i is the mask
    // of layer i.
    physics2D->Reset();
    physics2D->SetGravity(Vector2f(description.physics2DGravityX, description.physics2DGravityY));
    physics2D->SetVelocityIterations(description.physics2DVelocityIterations);
    for (size_t row = 0; row < description.physics2DLayerCollisionRows.size(); ++row)
        physics2D->SetLayerCollisionMask(static_cast<int32_t>(row), description.physics2DLayerCollisionRows[row]);
    PhysicsManager* physics = ProduceObject<PhysicsManager>();
    PhysicsManagerStoredSettings::Store(*physics, description.physicsGravity, description.physicsDefaultContactOffset,
                                        description.physicsSolverIterations, description.physicsSolverVelocityIterations,
                                        description.physicsLayerCollisionRows);
    AudioManager* audio = ProduceObject<AudioManager>();
    audio->Reset();
    ScriptMapper* scriptMapper = ProduceObject<ScriptMapper>();
    // Holds the shaders of the mapped set until the function ends, since several files below name
    // them or store them.
    ShaderRecords shaderRecords;
    // The mapped set's names, each that of the shader at its place in shaderRecords.
    std::vector<std::string_view> mappedShaders;
    // The described shaders come first, so described shader i is also entry i of the set. The
    // slots, the always included list and describedShader rely on that.
    for (const ShaderBuilder::BuiltShader& built : description.shaders)
    {
        scriptMapper->AddShader(&shaderRecords.Make(built), built.parsedForm.m_Name.c_str());
        // A view of the name in the description, which outlives this list; the built-in names are
        // views into the records' block.
        mappedShaders.push_back(built.parsedForm.m_Name);
    }
    // The built-ins that are found by name (the shader library, the colour and depth copy shaders, the default and
    // stencil-write materials' shaders, the cubemap filters' shaders, the splash's GUI texture shader, the
    // immediate-mode GUI's blit, clip and clip-text shaders, the canvas default material's shader) join the mapped
    // set, unless the description brings its own.
    for (size_t i = 0; builtinRecords != nullptr && i < builtinRecords->MappedCount(); ++i)
    {
        // A name that is already there is left out of the mapper, the records and the names alike,
        // so the positions in the last two still agree.
        const StoredShaderRecord stored = builtinRecords->Mapped(i);
        if (std::find(mappedShaders.begin(), mappedShaders.end(), stored.name) != mappedShaders.end())
            continue;
        scriptMapper->AddShader(&shaderRecords.Make(stored), stored.name);
        mappedShaders.push_back(stored.name);
    }
    // A set of its own, apart from the mapped one: these shaders are stored in the built-in
    // resource file, not in the global managers' assets.
    BuiltinFileShaders builtinFileShaders;
    if (builtinRecords != nullptr)
        builtinFileShaders.Make(*builtinRecords);
    // The described shaders lead the mapped set, so a name finds a described shader before a
    // library one.
    std::vector<Material*> materials;
    core::string describedFailure;
    const MaterialShaderFinder findShader = [&](const core::string& name) -> Shader*
    {
        for (size_t i = 0; i < mappedShaders.size(); ++i)
            if (mappedShaders[i] == name)
                return shaderRecords.Shaders()[i];
        return nullptr;
    };
    // Finds textures among the description's assets alone, by name, the first match winning. Other
    // kinds of assets and null entries are passed over.
    const MaterialTextureFinder findTexture = [&](const core::string& name) -> Texture*
    {
        for (Object* asset : description.assets)
            if (Texture* texture = dynamic_cast<Texture*>(asset); texture != nullptr && name == texture->GetName())
                return texture;
        return nullptr;
    };
    // A failure is kept as text instead of returned, because many live objects exist by now. It
    // stops the loops over described things and becomes the result once `ok` is set up.
    for (size_t i = 0; describedFailure.empty() && i < description.materials.size(); ++i)
    {
        GameJsonValue text;
        core::string parseError;
        GameFolderError failure;
        const core::string& described = description.materials[i];
        if (!ParseGameJson(described.data(), described.size(), text, parseError) || !text.IsObject())
        {
            describedFailure = Format("Material %u of the description does not read: %s", static_cast<unsigned>(i),
                                      parseError.empty() ? "not an object" : parseError.c_str());
            break;
        }
        // A member with an unknown name is an error with its position, so a misspelled one does
        // not go unnoticed.
        for (const GameJsonValue::Member& member : text.members)
            if (member.name != "name" && member.name != "shader" && member.name != "properties")
            {
                failure = {member.position, Format("a material has no member '%s'", member.name.c_str())};
                break;
            }
        const GameJsonValue* name = text.Find("name");
        if (failure.message.empty() && name != nullptr && !name->IsString())
            failure = {name->position, "a material's 'name' is a string"};
        // No material is made after an earlier failure, and the position of the first one is kept.
        Material* material = failure.message.empty() ? MakeDescribedMaterial(text, findShader, failure) : nullptr;
        if (material != nullptr)
        {
            // Entered before its properties are read, so a material whose text turns out wrong is
            // still destroyed at the end.
            materials.push_back(material);
            material->SetName(name != nullptr ? name->text.c_str() : "");
            ReadDescribedMaterialProperties(*material, text, findTexture, failure);
        }
        if (!failure.message.empty())
            describedFailure = Format("Material %u of the description: %u:%u: %s", static_cast<unsigned>(i),
                                      failure.position.line, failure.position.column, failure.message.c_str());
    }
    // Described asset fields may name the materials and the assets.
    const GameReferenceResolver resolveAssetReference =
        [&](const GameJsonValue& value, const char* pointerType, int32_t& id, core::string& message)
    {
        // Cuts the class name out of the pointer type as the level's resolver does. Level objects
        // and game objects are not searched, as they are no part of the asset files.
        const std::string wanted(pointerType + 5, std::strlen(pointerType) > 6 ? std::strlen(pointerType) - 6 : 0);
        const TypeRecord* wantedType = FindTypeByName(wanted.c_str());
        const auto named = [&](Object* object)
        {
            return object != nullptr && value.text == object->GetName() &&
                   (wantedType == nullptr || object->IsDerivedFrom(*wantedType));
        };
        for (Material* material : materials)
            if (named(material))
                return (id = material->GetInstanceID()), true;
        for (Object* asset : description.assets)
            if (named(asset))
                return (id = asset->GetInstanceID()), true;
        message = Format("'%s' names no %s of the description's materials and assets", value.text.c_str(), wanted.c_str());
        return false;
    };
    for (size_t i = 0; describedFailure.empty() && i < description.assetFields.size(); ++i)
    {
        // Named references, not a structured binding: a lambda below captures the name.
        const core::string& assetName = description.assetFields[i].first;
        const core::string& fields = description.assetFields[i].second;
        // The fields are read onto the asset object of the description itself, the first of that
        // name, which therefore stays changed after the folder is written.
        const auto named = std::find_if(description.assets.begin(), description.assets.end(), [&](Object* asset)
                                        { return asset != nullptr && assetName == asset->GetName(); });
        GameJsonValue text;
        core::string parseError;
        GameFolderError failure;
        if (named == description.assets.end())
            describedFailure = Format("The described fields of '%s' name no asset of the description.", assetName.c_str());
        else if (!ParseGameJson(fields.data(), fields.size(), text, parseError) || !text.IsObject())
            describedFailure = Format("The described fields of '%s' do not read: %s", assetName.c_str(),
                                      parseError.empty() ? "not an object" : parseError.c_str());
        else if (!ReadObjectDescription(**named, text, {}, resolveAssetReference, failure))
            describedFailure = Format("The described fields of '%s': %u:%u: %s", assetName.c_str(), failure.position.line,
                                      failure.position.column, failure.message.c_str());
    }
    // The collections store keywords by name, so the builder needs a keyword map of its own.
    if (!description.preloadedVariantCollections.empty() && GetShaderKeywordMap() == nullptr)
        RegisterBuiltinKeywords();
    // The collections are referred to by the graphics settings in one file and stored in another,
    // so they are destroyed after both are written.
    std::vector<ShaderVariantCollection*> collections;
    for (const auto& variants : description.preloadedVariantCollections)
    {
        ShaderVariantCollection* collection = ProduceObject<ShaderVariantCollection>();
        for (const DataFolderDescription::PreloadedVariant& variant : variants)
            if (variant.shader < shaderRecords.Shaders().size())
                collection->AddVariant(shaderRecords.Shaders()[variant.shader], variant.passType, variant.keywords);
        graphicsSettings->m_PreloadedShaders.push_back(collection);
        collections.push_back(collection);
    }
    // Limited to the description's own shaders, though the list it reads also holds the library's.
    // Negative and too large indices give null.
    const auto describedShader = [&](int32_t index) -> Shader* {
        return index >= 0 && size_t(index) < description.shaders.size() ? shaderRecords.Shaders()[index] : nullptr;
    };
    // A library shader of the mapped set by name (the hidden ones fill their slots when the
    // description leaves them at -1).
    const auto mappedShader = [&](const char* name) -> Shader* {
        for (size_t i = 0; i < mappedShaders.size(); ++i)
            if (mappedShaders[i] == name)
                return shaderRecords.Shaders()[i];
        return nullptr;
    };
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        BuiltinShaderSettings& slot = graphicsSettings->GetBuiltinShaderSettings(kind);
        // Starts from the described shader, null for a negative index. The cases below then fill
        // some kinds: -1 takes the built-in shader for deferred shading, deferred reflections and
        // the legacy lighting, while motion vectors need kBuiltinFileShader for it. Without the
        // built-in shaders these stay null.
        slot.m_Shader = describedShader(description.builtinShaderSlots[kind].shader);
        if (kind == kBuiltinShaderDeferredShading && description.builtinShaderSlots[kind].shader == -1)
            slot.m_Shader = builtinFileShaders.DeferredShading();
        if (kind == kBuiltinShaderMotionVectors &&
            description.builtinShaderSlots[kind].shader == DataFolderDescription::kBuiltinFileShader)
            slot.m_Shader = builtinFileShaders.MotionVectors();
        if (kind == kBuiltinShaderDeferredReflections && description.builtinShaderSlots[kind].shader == -1)
            slot.m_Shader = builtinFileShaders.DeferredReflections();
        if (kind == kBuiltinShaderLegacyDeferredLighting && description.builtinShaderSlots[kind].shader == -1)
            slot.m_Shader = builtinFileShaders.PrePassLighting();
        // The kinds served by hidden library shaders. For other kinds the name is null and the
        // slot keeps what it got above.
        if (description.builtinShaderSlots[kind].shader == -1 && description.builtinShaders)
            if (const char* hidden = kind == kBuiltinShaderScreenSpaceShadows ? ShaderBuilder::kScreenSpaceShadowsShaderName
                                     : kind == kBuiltinShaderLightHalo        ? ShaderBuilder::kLightHaloShaderName
                                     : kind == kBuiltinShaderLensFlare        ? ShaderBuilder::kLensFlareShaderName
                                                                              : nullptr)
                slot.m_Shader = mappedShader(hidden);
        slot.m_Mode = description.builtinShaderSlots[kind].mode;
    }
    // An index that names no described shader is skipped, so the list holds no null.
    for (int32_t index : description.alwaysIncludedShaders)
        if (Shader* shader = describedShader(index))
            graphicsSettings->m_AlwaysIncludedShaders.push_back(shader);
    for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
        graphicsSettings->GetTierSettings(tier) =
            TierGraphicsSettings{description.tiers[tier].renderingPath, description.tiers[tier].useCascadedShadowMaps};
    // The failure text gathered so far becomes the result. From here on `ok` is what lets each
    // writing step run.
    bool ok = describedFailure.empty() || Fail(error, describedFailure);
    for (const core::string& described : description.describedManagers)
    {
        GameJsonValue text;
        core::string parseError;
        if (!ParseGameJson(described.data(), described.size(), text, parseError) || !text.IsObject())
        {
            ok = Fail(error, Format("A described manager of globalgamemanagers does not read: %s", parseError.c_str()));
            break;
        }
        const GameJsonValue* className = text.Find("class");
        Object* manager = nullptr;
        // The class name in the text chooses the manager. The build settings, delayed calls,
        // script mapper and script manager are not offered here.
        for (Object* candidate : std::initializer_list<Object*>{playerSettings, input, tags, time, qualitySettings,
                                                                graphicsSettings, physics2D, physics, audio, initializeOnLoad})
            if (className != nullptr && className->IsString() && className->text == candidate->GetTypeRecord()->className)
                manager = candidate;
        if (manager == nullptr)
        {
            ok = Fail(error, Format("A described manager names no manager of globalgamemanagers: %s", described.c_str()));
            break;
        }
        // The managers' references are the writer's own; a text names none.
        const GameReferenceResolver resolve = [](const GameJsonValue&, const char*, int32_t&, core::string& message) {
            message = "a described manager takes no reference";
            return false;
        };
        GameFolderError failure;
        // Changes the live manager on top of the values set above, so a text wins over the
        // description's single fields.
        if (!ReadObjectDescription(*manager, text, {"class"}, resolve, failure))
        {
            ok = Fail(error, Format("A described %s of globalgamemanagers: %u:%u: %s", className->text.c_str(),
                                    failure.position.line, failure.position.column, failure.message.c_str()));
            break;
        }
    }
    // Runs after the texts, so the callback has the last word on a manager. After the first
    // failure the others are not visited.
    if (ok && description.editManager)
        for (Object* manager : std::initializer_list<Object*>{playerSettings, input, tags, time, qualitySettings,
                                                               graphicsSettings, physics2D, physics, audio})
            ok = ok && description.editManager(*manager, error);
    // The clips and their resource file: one sample bank per clip, 16-bit PCM or the clip's MP3 or
    // module bytes. Made before the levels, whose components may name them.
    std::vector<AudioClip*> clips;
    if (ok && !description.clips.empty())
    {
        // The banks of the clips one behind the other. A clip keeps just its offset and size in
        // this file.
        std::vector<unsigned char> resource;
        for (const DataFolderDescription::AudioClip& described : description.clips)
        {
            audiokit::SampleBankSubsound subsound;
            subsound.format = 2;
            // At least one, because the frame size below is divided by.
            subsound.channels = std::max(described.channels, 1);
            subsound.rate = described.frequency;
            for (float sample : described.frames)
            {
                // Scaled to 16 bits with the low byte first: 0.5 becomes 16384, stored as 0x00
                // 0x40. Clamping keeps a sample beyond 1 from wrapping round; the ends are 32767
                // and -32767.
                const float clamped = std::clamp(sample, -1.0f, 1.0f);
                const int16_t value = static_cast<int16_t>(std::lround(clamped * 32767.0f));
                subsound.data.push_back(static_cast<unsigned char>(value & 0xFF));
                subsound.data.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
            }
            // Cuts off a frame that is not complete: in stereo a frame has 4 bytes, so 10 bytes
            // become 8, which is 2 frames.
            const size_t whole = subsound.data.size() / (2 * size_t(subsound.channels)) * 2 * subsound.channels;
            subsound.data.resize(whole);
            size_t frameCount = whole / (2 * size_t(subsound.channels));
            // Encoded bytes take the place of the samples, and the frame count is then the
            // description's, since it cannot be worked out from the size.
            if (described.encodedType != 0)
            {
                subsound.encodedType = described.encodedType;
                subsound.data = described.encoded;
                frameCount = described.encodedFrames;
            }
            const std::vector<unsigned char> bank = audiokit::WriteSampleBank({subsound});
            AudioClip* clip = ProduceObject<AudioClip>();
            clip->SetName(described.name.c_str());
            clip->m_LoadType = described.loadType;
            clip->m_Channels = subsound.channels;
            clip->m_Frequency = described.frequency;
            clip->m_BitsPerSample = 16;
            // The length in seconds: 22050 frames at 44100 a second give 0.5. A frequency of zero
            // gives 0 instead of a division by zero.
            clip->m_Length = described.frequency > 0 ? float(double(frameCount) / described.frequency) : 0.0f;
            clip->m_IsTrackerFormat = described.isTrackerFormat;
            clip->m_PreloadAudioData = described.preloadAudioData;
            clip->m_LoadInBackground = described.loadInBackground;
            clip->m_CompressionFormat = described.compressionFormat;
            clip->m_Resource.m_Source = kClipResourceFileName;
            // The offset is read before the bank is added, so it is where the bank will start. A
            // described offset replaces the stored number alone; the bank's place in the file
            // stays the same.
            clip->m_Resource.m_Offset = described.resourceOffset.value_or(resource.size());
            clip->m_Resource.m_Size = bank.size();
            resource.insert(resource.end(), bank.begin(), bank.end());
            clips.push_back(clip);
        }
        FILE* out = std::fopen(partial(kClipResourceFileName).c_str(), "wb");
        ok = out != nullptr && std::fwrite(resource.data(), 1, resource.size(), out) == resource.size();
        // The file is closed even after a failed write, and a failed close counts as a failure
        // too.
        if (out != nullptr)
            ok = std::fclose(out) == 0 && ok;
        if (!ok)
            Fail(error, Format("Could not write '%s%s': %s.", base.c_str(), kClipResourceFileName,
                               std::strerror(errno)));
    }

    // What a callback makes in place of the described levels. It stays empty without makeContent,
    // so the loops over it do nothing.
    DataFolderMadeContent content;
    if (ok && description.makeContent)
    {
        content.scripts = scriptObjects;
        // The two finders read this function's lists by reference, so they are for use while it
        // runs.
        content.findClip = [&](const core::string& name) -> Object* {
            for (AudioClip* clip : clips)
                if (name == clip->GetName())
                    return clip;
            return nullptr;
        };
        content.findShader = [&](const core::string& name) -> Shader* {
            for (Shader* shader : shaderRecords.Shaders())
                if (name == shader->GetName())
                    return shader;
            return nullptr;
        };
        ok = description.makeContent(content, error);
        // Later steps take level 0 and level i + 1 without checking, so the numbers have to agree
        // here.
        if (ok && content.levels.size() != description.scenes.size())
            ok = Fail(error, Format("%zu scenes were made for %zu scene paths.", content.levels.size(),
                                    description.scenes.size()));
    }
    // Made shared assets follow the description's assets and materials: with two assets and one
    // material, the first lies at the first asset identifier plus 3.
    const auto sharedAssetLocalIdentifier = [&](size_t i) {
        return MaterialLocalIdentifier(description, materials.size() + i);
    };
    // What a made level refers to in the folder's other files.
    const auto addMadeExternals = [&](SerializedFileBuilder& file, bool fromLevel) {
        // The scripts are named for levels and for the shared assets alike. With `fromLevel` false
        // the clips and made shared assets are left out, because that file stores them itself.
        for (size_t i = 0; i < scriptObjects.size(); ++i)
            file.AddExternalObject(*scriptObjects[i], names[1], kFirstMonoScriptLocalIdentifier + static_cast<int64_t>(i));
        for (size_t i = 0; fromLevel && i < content.sharedAssets.size(); ++i)
            file.AddExternalObject(*content.sharedAssets[i], names[2], sharedAssetLocalIdentifier(i));
        for (size_t i = 0; fromLevel && i < clips.size(); ++i)
            file.AddExternalObject(*clips[i], names[2], kFirstClipLocalIdentifier + static_cast<int64_t>(i));
        for (size_t i = 0; fromLevel && i < shaderRecords.Shaders().size(); ++i)
            file.AddExternalObject(*shaderRecords.Shaders()[i], names[1], kFirstShaderLocalIdentifier + static_cast<int64_t>(i));
        for (const DataFolderMadeContent::External& external : content.externals)
            if (external.object != nullptr)
                file.AddExternalObject(*external.object, external.path, external.localIdentifier);
    };
    // Identifiers run from 1 in the order of the objects, and null ones use none. The lightmap
    // settings get the number after the last, are made here and are destroyed after writing.
    const auto writeMadeLevel = [&](const core::string& path, const std::vector<Object*>& objects) {
        SerializedFileBuilder level;
        int64_t next = 1;
        for (Object* object : objects)
            if (object != nullptr)
                level.AddObject(next++, *object);
        Object* lightmapSettings = nullptr;
        bool written = AddLevelLightmapSettings(nullptr, "a further level", NoLevelReferences(""), level, next,
                                                lightmapSettings, error);
        addMadeExternals(level, true);
        written = written && level.WriteToFile(path, error);
        if (lightmapSettings != nullptr)
            DestroyObjectChecked(lightmapSettings, true);
        return written;
    };
    // The sprite renderers' default material, on the library's sprite shader, beside the shaders.
    Material* spritesDefault = nullptr;
    // Done before the managers are written, because the graphics settings refer to this material.
    for (size_t i = 0; i < mappedShaders.size() && description.builtinShaders; ++i)
        if (mappedShaders[i] == ShaderBuilder::kSpritesDefaultShaderName)
        {
            spritesDefault = Material::CreateMaterial(shaderRecords.Shaders()[i], 0);
            spritesDefault->SetName("Sprites-Default");
            graphicsSettings->SetSpritesDefaultMaterial(PPtr<Material>(spritesDefault));
        }
    // The managers lie at fixed identifiers. The builder keeps pointers, so the order of these
    // lines sets their order in the file but not their content.
    SerializedFileBuilder managers;
    managers.AddObject(kPlayerSettingsLocalIdentifier, *playerSettings);
    managers.AddObject(kInputManagerLocalIdentifier, *input);
    managers.AddObject(kTagManagerLocalIdentifier, *tags);
    managers.AddObject(kTimeManagerLocalIdentifier, *time);
    managers.AddObject(kBuildSettingsLocalIdentifier, *settings);
    managers.AddObject(kQualitySettingsLocalIdentifier, *qualitySettings);
    managers.AddObject(kGraphicsSettingsLocalIdentifier, *graphicsSettings);
    managers.AddObject(kRuntimeInitializeOnLoadManagerLocalIdentifier, *initializeOnLoad);
    managers.AddObject(kDelayedCallManagerLocalIdentifier, *delayedCalls);
    managers.AddObject(kScriptMapperLocalIdentifier, *scriptMapper);
    // The mapper is already queued, yet what is added to it here is stored, since it is serialized
    // when the file is written.
    builtinFileShaders.AddTo(*scriptMapper, managers);
    managers.AddObject(kPhysics2DSettingsLocalIdentifier, *physics2D);
    managers.AddObject(kPhysicsManagerLocalIdentifier, *physics);
    managers.AddObject(kAudioManagerLocalIdentifier, *audio);
    if (scripts != nullptr)
        managers.AddObject(kMonoManagerLocalIdentifier, *scripts);
    ResourceManager* resourceManager = nullptr;
    if (!description.resources.empty())
    {
        resourceManager = ProduceObject<ResourceManager>();
        for (size_t i = 0; i < description.resources.size(); ++i)
        {
            const auto& [path, asset] = description.resources[i];
            if (asset == nullptr)
                continue;
            // A null asset is skipped but keeps its number, so asset i has the same identifier
            // here and in the resource file written below.
            resourceManager->m_Container.emplace(path, PPtr<Object>(asset));
            managers.AddExternalObject(*asset, kResourceFileName, kFirstResourceLocalIdentifier + static_cast<int64_t>(i));
        }
        managers.AddObject(kResourceManagerLocalIdentifier, *resourceManager);
    }
    // The objects the managers refer to in the assets file. The identifiers are the same formulas
    // by which `globalAssets` stores them further down.
    for (size_t i = 0; i < scriptObjects.size(); ++i)
        managers.AddExternalObject(*scriptObjects[i], names[1], kFirstMonoScriptLocalIdentifier + static_cast<int64_t>(i));
    for (size_t i = 0; i < shaderRecords.Shaders().size(); ++i)
        managers.AddExternalObject(*shaderRecords.Shaders()[i], names[1], kFirstShaderLocalIdentifier + static_cast<int64_t>(i));
    for (size_t i = 0; i < collections.size(); ++i)
        managers.AddExternalObject(*collections[i], names[1],
                                   kFirstVariantCollectionLocalIdentifier + static_cast<int64_t>(i));
    if (spritesDefault != nullptr)
        managers.AddExternalObject(*spritesDefault, names[1], kSpritesDefaultMaterialLocalIdentifier);
    // On an earlier failure the file is not written, but the destruction below runs all the same.
    // The tag manager and the script manager live on, as the level needs them.
    ok = ok && managers.WriteToFile(partial(names[0]), error);
    DestroyObjectChecked(settings, true);
    DestroyObjectChecked(time, true);
    DestroyObjectChecked(playerSettings, true);
    DestroyObjectChecked(qualitySettings, true);
    DestroyObjectChecked(input, true);
    DestroyObjectChecked(graphicsSettings, true);
    DestroyObjectChecked(initializeOnLoad, true);
    DestroyObjectChecked(delayedCalls, true);
    DestroyObjectChecked(scriptMapper, true);
    DestroyObjectChecked(physics2D, true);
    DestroyObjectChecked(audio, true);
    if (resourceManager != nullptr)
        DestroyObjectChecked(resourceManager, true);

    if (ok && !description.resources.empty())
    {
        SerializedFileBuilder resources;
        // Uses the index i and not a running number, to agree with what the resource manager's
        // file says.
        for (size_t i = 0; i < description.resources.size(); ++i)
            if (description.resources[i].second != nullptr)
                resources.AddObject(kFirstResourceLocalIdentifier + static_cast<int64_t>(i), *description.resources[i].second);
        ok = resources.WriteToFile(partial(kResourceFileName), error);
    }
    // Scene i + 1 of the made levels with its own shared assets file, which holds nothing but an
    // empty PreloadData.
    for (size_t i = 0; ok && description.makeContent && i < furtherLevelCount; ++i)
    {
        PreloadData* preload = ProduceObject<PreloadData>();
        SerializedFileBuilder shared;
        shared.AddObject(kPreloadDataLocalIdentifier, *preload);
        ok = writeMadeLevel(partial(furtherNames[2 * i].c_str()), content.levels[i + 1]) &&
             shared.WriteToFile(partial(furtherNames[2 * i + 1].c_str()), error);
        DestroyObjectChecked(preload, true);
    }
    for (size_t i = 0; ok && !description.makeContent && i < description.furtherLevelRoots.size(); ++i)
    {
        PreloadData* preload = ProduceObject<PreloadData>();
        SerializedFileBuilder shared;
        shared.AddObject(kPreloadDataLocalIdentifier, *preload);
        // Lightmaps are matched to levels by position. A level past the end of that list gets no
        // settings text and no renderers.
        const bool lit = i < description.furtherLevelLightmaps.size();
        ok = WriteFurtherLevel(partial(furtherNames[2 * i].c_str()), description.furtherLevelRoots[i],
                               lit ? &description.furtherLevelLightmaps[i].settings : nullptr,
                               lit ? description.furtherLevelLightmaps[i].rendererLightmapIndices
                                   : std::vector<uint16_t>(),
                               error) &&
             shared.WriteToFile(partial(furtherNames[2 * i + 1].c_str()), error);
        DestroyObjectChecked(preload, true);
    }

    if (ok)
    {
        PreloadData* preload = ProduceObject<PreloadData>();
        SerializedFileBuilder shared;
        shared.AddObject(kPreloadDataLocalIdentifier, *preload);
        // Clip i is stored where a made level's external entry expects it, and the preload list
        // names it as well.
        for (size_t i = 0; i < clips.size(); ++i)
        {
            shared.AddObject(kFirstClipLocalIdentifier + static_cast<int64_t>(i), *clips[i]);
            preload->m_Assets.push_back(PPtr<Object>(clips[i]));
        }
        for (size_t i = 0; i < description.assets.size(); ++i)
            if (description.assets[i] != nullptr)
                shared.AddObject(kFirstAssetLocalIdentifier + static_cast<int64_t>(i), *description.assets[i]);
        for (size_t i = 0; i < materials.size(); ++i)
            shared.AddObject(MaterialLocalIdentifier(description, i), *materials[i]);
        for (size_t i = 0; i < content.sharedAssets.size(); ++i)
            shared.AddObject(sharedAssetLocalIdentifier(i), *content.sharedAssets[i]);
        if (description.makeContent)
            addMadeExternals(shared, false);
        // Shaders are stored in the global managers' assets, so the materials here have to name
        // them as external.
        for (size_t i = 0; i < shaderRecords.Shaders().size(); ++i)
            shared.AddExternalObject(*shaderRecords.Shaders()[i], names[1], kFirstShaderLocalIdentifier + static_cast<int64_t>(i));
        SerializedFileBuilder globalAssets;
        globalAssets.AddObject(kPreloadDataLocalIdentifier, *preload);
        for (size_t i = 0; i < scriptObjects.size(); ++i)
            globalAssets.AddObject(kFirstMonoScriptLocalIdentifier + static_cast<int64_t>(i), *scriptObjects[i]);
        // In the order of the records, as AddTo pairs the two lists by position.
        std::vector<int64_t> shaderIdentifiers;
        for (size_t i = 0; i < shaderRecords.Shaders().size(); ++i)
            shaderIdentifiers.push_back(kFirstShaderLocalIdentifier + static_cast<int64_t>(i));
        shaderRecords.AddTo(globalAssets, shaderIdentifiers);
        for (size_t i = 0; i < collections.size(); ++i)
            globalAssets.AddObject(kFirstVariantCollectionLocalIdentifier + static_cast<int64_t>(i), *collections[i]);
        if (spritesDefault != nullptr)
            globalAssets.AddObject(kSpritesDefaultMaterialLocalIdentifier, *spritesDefault);
        // The global managers' assets and the first scene's shared assets each start with one.
        ok = globalAssets.WriteToFile(partial(names[1]), error) && shared.WriteToFile(partial(names[2]), error);
        DestroyObjectChecked(preload, true);
    }
    // The managers that referred to the collections and the file that stores them are both behind
    // this point.
    for (ShaderVariantCollection* collection : collections)
        DestroyObjectChecked(collection, true);
    // level0 is either made level 0 or the described one. The materials, clips and made content
    // are still live here, because the level names them.
    if (ok && description.makeContent)
        ok = writeMadeLevel(partial(names[3]), content.levels[0]);
    else if (ok)
        ok = WriteLevel(partial(names[3]), description, scriptObjects, names[1], *tags, materials, error);
    for (AudioClip* clip : clips)
        DestroyObjectChecked(clip, true);
    // Gives the callback's objects back after the last file that stores or names them. It runs
    // after a failure too, if the callback set it.
    if (content.release)
        content.release();
    for (Material* material : materials)
        DestroyObjectChecked(material, true);
    if (spritesDefault != nullptr)
        DestroyObjectChecked(spritesDefault, true);
    // The records and the file shaders are still held by this function. The skin is asked for just
    // with scripting on.
    if (ok && description.builtinShaders)
        ok = WriteBuiltinResourceFile(base, partial(kBuiltinResourceFileName), *builtinRecords, builtinFileShaders,
                                      scripts != nullptr,
                                      error);
    for (size_t i = 0; ok && i < description.streamingAssetBundles.size(); ++i)
        ok = WriteAssetBundle(partial(bundleNames[i].c_str()), description.streamingAssetBundles[i], error);
    // The manifest is written last, from the same list of bundles, under the name that stands
    // behind theirs.
    if (ok && !description.streamingAssetBundles.empty())
        ok = WriteAssetBundleManifest(partial(bundleNames.back().c_str()), kStreamingAssetsFolderName,
                                      description.streamingAssetBundles, error);
    // Kept until here for the tag numbers of the level's game objects.
    DestroyObjectChecked(tags, true);
    for (MonoScript* script : scriptObjects)
        DestroyObjectChecked(script, true);
    // The scripts' classes and the script programs need the manager until the level is written.
    if (scripts != nullptr)
        DestroyObjectChecked(scripts, true);
    // The files are complete by now, and rename replaces an older one in a single step. Should one
    // rename fail, the files before it are already in place.
    for (size_t i = 0; ok && i < written.size(); ++i)
    {
        if (std::rename(partial(written[i]).c_str(), (base + written[i]).c_str()) != 0)
            ok = Fail(error, Format("Could not write '%s' in '%s': %s.", written[i], folder.c_str(), std::strerror(errno)));
    }
    // After a failure this clears the temporary files away; after success they have been renamed
    // and there is nothing left to remove.
    removePartials();
    // A failure names the file as the user knows it, not its temporary name.
    if (!ok && error != nullptr)
        for (const char* name : written)
            ReplaceAll(*error, partial(name), base + name);
    return ok;
}

// Members that are absent leave the object's values as they came in, so defaults are the caller's.
// A failure may leave the object partly filled, with the place and reason in `error`.
bool ReadDescribedGameObject(const core::string& text, DescribedGameObject& object, core::string& error)
{
    GameJsonValue root;
    if (!ParseGameJson(text.data(), text.size(), root, error))
        return false;
    if (!root.IsObject())
    {
        error = Format("%u:%u: a game object is an object", root.position.line, root.position.column);
        return false;
    }
    for (const GameJsonValue::Member& member : root.members)
    {
        const GameJsonValue& value = member.value;
        // Reports the position of the value, while an unknown member below is reported at the
        // position of the member itself.
        const auto fail = [&](const char* what)
        {
            error = Format("%u:%u: '%s' %s", value.position.line, value.position.column, member.name.c_str(), what);
            return false;
        };
        if (member.name == "name" || member.name == "parent" || member.name == "tag")
        {
            if (!value.IsString())
                return fail("is a string");
            (member.name == "name" ? object.name : member.name == "parent" ? object.parent : object.tag) = value.text;
        }
        else if (member.name == "active")
        {
            if (value.kind != GameJsonValue::kBool)
                return fail("is true or false");
            object.active = value.boolean;
        }
        else if (member.name == "position" || member.name == "rotation")
        {
            const bool position = member.name == "position";
            const size_t count = value.IsArray() ? value.elements.size() : 0;
            float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            // A position has 3 numbers, a rotation 3 or 4. A value that is no array counts as 0
            // numbers and is refused the same way.
            bool numbers = count == 3 || (!position && count == 4);
            for (size_t i = 0; numbers && i < count; ++i)
            {
                // Tested after the cast, so a number too large for a float, such as 1e39, is
                // refused as infinite.
                v[i] = static_cast<float>(value.elements[i].number);
                numbers = value.elements[i].IsNumber() && std::isfinite(v[i]);
            }
            if (!numbers)
                return fail(position ? "is 3 finite numbers"
                                     : "is 3 finite numbers (Euler degrees) or 4 (a quaternion x, y, z, w)");
            // Worked out in double, as the squares of large floats would overflow.
            const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2] +
                                            double(v[3]) * v[3]);
            // Written as a negated range, so that a length that is not a number is refused too. A
            // quaternion of zeros would have no direction to normalize.
            if (count == 4 && !(length > 1e-6 && length < 1e30))
                return fail("is a quaternion of no usable length");
            const float kDegrees = 3.14159265358979f / 180.0f;
            if (position)
                object.localPosition = Vector3f(v[0], v[1], v[2]);
            else if (count == 3)
                object.localRotation = EulerToQuaternion(Vector3f(v[0], v[1], v[2]) * kDegrees);
            else // a unit quaternion is kept bit for bit, as the text gives it
                object.localRotation = std::fabs(length - 1.0) < 1e-6 ? Quaternionf(v[0], v[1], v[2], v[3])
                                                                     : Normalize(Quaternionf(v[0], v[1], v[2], v[3]));
        }
        else
        {
            error = Format("%u:%u: '%s' is not a member of a game object (name, parent, tag, active, position, rotation)",
                           member.position.line, member.position.column, member.name.c_str());
            return false;
        }
    }
    return true;
}
