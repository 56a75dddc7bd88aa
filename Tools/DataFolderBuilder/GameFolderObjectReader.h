#pragma once
// Reads a game folder's description of one object ({"m_Color": ..., "m_Intensity": 2}) into a live
// object through the object's own Transfer, with no code per class: the object's generated type
// tree names every serialized field and its kind. The object is written into its stream form
// first (so every field the text leaves out keeps the value it has, a new object's default after
// Reset), the text's members replace their fields in that form, and the object reads the result
// back. A script behaviour's fields come the same way, through the scripting host's own
// serialization of its instance. Every member is checked against the tree first: an unknown name
// (with the nearest field name), a value of the wrong kind, a number out of the field's range and a
// reference to nothing are errors naming the member's line and column.
//
// Values: numbers for the numeric fields, true/false for bool ones, strings for strings, objects
// for nested structs (or an array of their numbers in field order: [1, 2, 3] for a vector), arrays
// for arrays and lists, and for a reference a name the resolver answers (or null for none).
#include "Runtime/Core/Containers/String.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"

#include <cstdint>
#include <functional>
#include <vector>

class Object;
class TypeTree;

struct GameFolderError
{
    GameJsonPosition position;
    core::string message;
};

// A reference by name to an object of the given pointer type ("PPtr<Mesh>", "PPtr<$Mover>" for a
// script class): its instance id, or false with the message (the position is the value's).
using GameReferenceResolver =
    std::function<bool(const GameJsonValue& value, const char* pointerType, int32_t& instanceID, core::string& message)>;

// Reads the members of description (an object) into object, skipping the names in ignored (the
// builder's own members, such as "class"); false with the first error.
bool ReadObjectDescription(Object& object, const GameJsonValue& description, const std::vector<const char*>& ignored,
                           const GameReferenceResolver& resolve, GameFolderError& error);

// Reads a whole text of members into object as above, with no references and no members skipped:
// the fields of an object made in code (a fuzz seed's, a test's). False with "LINE:COLUMN: what".
bool ReadObjectDescriptionText(Object& object, const core::string& text, core::string& error);

class Material;
class Shader;
class Texture;

// A material's text, as a game folder's "<name>.mat.json" and a described data folder's materials
// give it: {"shader": "Standard", "properties": {"_Color": [1, 0, 0, 1], "_Glossiness": 0.5,
// "_MainTex": "Checker"}}, a colour as [r, g, b, a] (or [r, g, b]), a float as a number, a texture by
// name (null for none). Made in two steps, so that the textures it names may be made after it.
using MaterialShaderFinder = std::function<Shader*(const core::string& name)>;
using MaterialTextureFinder = std::function<Texture*(const core::string& name)>;
// A new material over the shader its "shader" names (the caller owns it), or null with the error.
Material* MakeDescribedMaterial(const GameJsonValue& description, const MaterialShaderFinder& findShader,
                                GameFolderError& error);
// Its "properties" into the material's saved properties, as they are (a shader made by the builder
// holds no parsed form to declare them); false with the first error.
bool ReadDescribedMaterialProperties(Material& material, const GameJsonValue& description,
                                     const MaterialTextureFinder& findTexture, GameFolderError& error);

// The candidate nearest to name (edit distance), or empty when none is close enough to suggest.
core::string NearestName(const core::string& name, const std::vector<core::string>& candidates);

class Component;
class GameObject;
struct TypeRecord;

// The component a listed entry of class type stands for on owner. A component added on its own by
// one listed earlier (a particle system adds its renderer when it is reset) is that entry's, so a
// list naming the system before its renderer still gives one renderer; otherwise a new one is added.
// claimed holds the components already given to the owner's entries. Null when none could be added.
Component* ListedComponent(GameObject& owner, const TypeRecord& type, std::vector<Component*>& claimed);
