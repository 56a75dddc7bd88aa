#pragma once
// Start-up registration of every class: the pseudo types, the object model's classes, then
// the modules' classes through the module registry. Main thread, once, before
// TypeRegistry::InitializeAllTypes.
#include "Runtime/Objects/TypeRegistry.h"

enum PseudoType
{
#define PSEUDO_TYPE(identifier, name, id) kPseudoType##identifier,
#include "Runtime/Objects/PseudoTypes.inc"
#undef PSEUDO_TYPE
    kPseudoTypeEnd
};
static_assert(kPseudoTypeEnd == kPseudoTypeCount, "the registry keeps ranges for 12 pseudo types");

const TypeRecord* GetPseudoTypeRecord(PseudoType type);

void RegisterPseudoTypes();
// The object model's own classes (without Object, which registers with the id map).
void RegisterCoreClasses();
void RegisterAllClasses();
