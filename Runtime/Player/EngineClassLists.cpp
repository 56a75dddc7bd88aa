/*
 * Walks the row table once per kind, skipping null columns, so every module is added before the
 * first class list and every class list before the first bindings registrar.
 */
#include "Runtime/Player/EngineClassLists.h"

void AddEngineModules()
{
    for (const EngineLibraryRow& row : kEngineLibraryRows)
        if (row.module != nullptr)
            AddEngineModule(row.moduleIndex, row.module);
}

void AddEngineClassLists()
{
    AddEngineModules();
    for (const EngineLibraryRow& row : kEngineLibraryRows)
        if (row.classes != nullptr)
            AddClassListRegistrar(row.classes, row.library, 0);
    for (const EngineLibraryRow& row : kEngineLibraryRows)
        if (row.internalCalls != nullptr)
            AddInternalCallRegistrar(row.internalCalls);
}
