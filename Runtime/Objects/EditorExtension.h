#pragma once
// Abstract base of the objects that can appear in scenes and asset files (components, game
// objects, named assets). It adds nothing to Object but its place in the class tree.
#include "Runtime/Objects/BaseObject.h"

class EditorExtension : public Object
{
public:
    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    static TypeRecord s_TypeRecord;
};
