#pragma once
// Routes the engine's questions about a script class's attributes to the managed class
// "AttributeHelperEngine". Stateless; made by the engine's initialization and freed at its
// clean-up. An exception the managed method throws is logged and the question answers none.
#include "Runtime/Mono/ScriptingClassLookup.h"

class ManagedAttributeManager
{
public:
    // The nearest class of the ancestry, itself included, that allows one instance per game object.
    ScriptingClassHandle GetParentTypeDisallowingMultipleInclusion(ScriptingClassHandle klass) const
    {
        return ::GetParentTypeDisallowingMultipleInclusion(klass);
    }
    // The managed array of the required System.Types, or null.
    ScriptingArrayPtr GetRequiredComponents(ScriptingClassHandle klass) const { return ::GetRequiredComponents(klass); }
    // 0 when the class has none or the call threw.
    int GetDefaultExecutionOrderFor(ScriptingClassHandle klass) const { return ::GetDefaultExecutionOrderFor(klass); }
};

void CreateManagedAttributeManager();
void DestroyManagedAttributeManager();
// Null outside the engine's lifetime.
ManagedAttributeManager* GetManagedAttributeManager();
