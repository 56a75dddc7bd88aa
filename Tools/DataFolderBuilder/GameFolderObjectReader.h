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

// The candidate nearest to name (edit distance), or empty when none is close enough to suggest.
core::string NearestName(const core::string& name, const std::vector<core::string>& candidates);
