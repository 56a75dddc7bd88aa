#pragma once
// The operations through which the engine turns single objects into bytes and back outside a
// serialized file: writing an object into a memory buffer and reading it back, generating its
// own TypeTree, copying the serialized state of one object into another, and the message for
// an object whose stored size disagrees with what its class read. Errors are logged; nothing
// throws. Each call runs on the calling thread and touches only the objects it is given.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Object;
class TypeTree;

inline constexpr const char* kUnknownScriptName = "script unknown or not yet loaded";

void ReportSerializationLayoutMismatch(int32_t classID, size_t storedSize, size_t bytesRead,
                                       const Object& object);
void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags);
void WriteObjectToBuffer(dynamic_array<uint8_t>& buffer, Object& object, uint32_t flags);
// The tree is reset to a fresh root first.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);
// Nothing changes when the two objects are not of the same class and layout.
void CopySerialized(Object& source, Object& destination);
