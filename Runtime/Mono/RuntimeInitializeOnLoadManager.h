#pragma once
// The manager (slot 19) of the static script methods the player calls without arguments around
// the first scene's awake: engine methods before game methods, in the stored order, before and
// after the scene's objects are awoken. The lists arrive ordered from "globalgamemanagers" and do
// not change at run time. Stored indices are checked when the lists run: an entry out of range is
// skipped. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectTransfer.h"

#include <cstdint>
#include <vector>

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsNimboClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template <typename TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template <typename TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Calls the listed methods in order; entries whose indices, class or method are missing
    // are skipped, and a method's exception is logged by its invocation.
    void RunRuntimeInitializeMethods(const std::vector<int32_t>& indices) const;

    std::vector<core::string> m_AssemblyNames;
    std::vector<core::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeNimboMethodExecutionOrders;
    std::vector<int32_t> m_AfterNimboMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;

    static TypeRecord s_TypeRecord;
};

// The scene-loading event answers (scene, awake queue, load mode): they act only for load mode 2
// (the first scene at start-up) and 4, on the manager of slot 19.
void OnBeforeSceneObjectsAwake(void* scene, void* awakeQueue, void* loadMode);
void OnAfterSceneObjectsAwake(void* scene, void* awakeQueue, void* loadMode);
// Registers both with the engine's scene-loading events (once); the cleanup unregisters them.
void RegisterRuntimeInitializeOnLoadCallbacks();
void UnregisterRuntimeInitializeOnLoadCallbacks();
