#pragma once
// Runtime statics: engine globals whose set-up must wait until the runtime is initialised.
// Static initializers only register an init and a cleanup callback with an order key into one
// fixed table of 400 records (no allocation, constant-initialised, so registering before any
// other global exists is safe). Pending inits run sorted by key (smaller first) on every
// ExecutePendingRuntimeStaticInitializers; cleanups run once at shutdown in reverse table order.
// Main thread only; nothing is locked. A 401st registration ends the process with exit code -1.
// RuntimeStatic<T> is the named holder: a global whose registration creates and destroys one T
// with the holder's label.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstdint>
#include <cstring>

using RuntimeStaticCallback = void (*)(void* userData);

struct RuntimeStaticRecord
{
    int32_t orderKey;
    void* userData;
    RuntimeStaticCallback init;
    RuntimeStaticCallback cleanup;
    uint8_t done;
};

class RuntimeStaticTable
{
public:
    static constexpr int kMaxRecords = 400;

    constexpr RuntimeStaticTable() : m_Records{}, m_Count(0) {}

    void Register(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                  void* userData);
    void ExecutePendingInitializers();
    void ExecuteCleanups();

    int GetCount() const { return m_Count; }
    const RuntimeStaticRecord& GetRecord(int index) const { return m_Records[index]; }

private:
    RuntimeStaticRecord m_Records[kMaxRecords];
    int m_Count;
};

// Registration for initializers that keep no name: the object exists only to run the
// registration from a static initializer.
struct RuntimeStaticRegistrar
{
    RuntimeStaticRegistrar(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                           void* userData);
};

// The process-wide table.
void RegisterRuntimeStatic(RuntimeStaticCallback init, RuntimeStaticCallback cleanup, int32_t orderKey,
                           void* userData);
RuntimeStaticRegistrar RegisterRuntimeStaticUnnamed(RuntimeStaticCallback init, RuntimeStaticCallback cleanup,
                                                    int32_t orderKey, void* userData);
void ExecutePendingRuntimeStaticInitializers();
void ExecuteRuntimeStaticCleanups();

// Copies a holder name, cut to fit and always terminated.
inline void CopyRuntimeStaticName(char (&destination)[32], const char* source)
{
    const size_t length = source ? strnlen(source, sizeof(destination) - 1) : 0;
    if (length != 0)
        memcpy(destination, source, length);
    destination[length] = '\0';
}

// A global holding one T that the runtime-static table creates (allocated with the holder's
// label, only while the pointer is null) and destroys (freed with the same label, pointer
// cleared). A holder made with kOnFirstUse registers no create callback: its accessor
// GetOrCreate makes the object. The names only label the holder; longer than 31 characters
// they are cut.
enum class RuntimeStaticCreation
{
    kAtStartUp,
    kOnFirstUse,
};

template <typename T>
class RuntimeStatic
{
public:
    static constexpr int kNameCapacity = 32;
    static constexpr int kAlignment = alignof(T) > 16 ? alignof(T) : 16;

    // Registers with the process table unless a table is given.
    explicit RuntimeStatic(MemoryLabel label, const char* areaName = "", const char* objectName = "",
                           int32_t orderKey = 0,
                           RuntimeStaticCreation creation = RuntimeStaticCreation::kAtStartUp,
                           RuntimeStaticTable* table = nullptr)
        : m_Instance(nullptr), m_Label(label), m_Alignment(kAlignment)
    {
        CopyRuntimeStaticName(m_AreaName, areaName);
        CopyRuntimeStaticName(m_ObjectName, objectName);
        const RuntimeStaticCallback create =
            creation == RuntimeStaticCreation::kAtStartUp ? &Create : nullptr;
        if (table != nullptr)
            table->Register(create, &Destroy, orderKey, this);
        else
            RegisterRuntimeStatic(create, &Destroy, orderKey, this);
    }
    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    T* Get() const { return m_Instance; }
    T* GetOrCreate()
    {
        Create(this);
        return m_Instance;
    }
    T* operator->() const { return m_Instance; }
    T& operator*() const { return *m_Instance; }

    MemoryLabel GetLabel() const { return m_Label; }
    int GetAlignment() const { return m_Alignment; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

    static void Create(void* userData)
    {
        RuntimeStatic& holder = *static_cast<RuntimeStatic*>(userData);
        if (holder.m_Instance != nullptr)
            return;
        void* memory = AllocateWithLabel(sizeof(T), holder.m_Label, holder.m_Alignment, __FILE__, __LINE__);
        holder.m_Instance = memory ? new (memory) T() : nullptr;
    }
    static void Destroy(void* userData)
    {
        RuntimeStatic& holder = *static_cast<RuntimeStatic*>(userData);
        if (holder.m_Instance == nullptr)
            return;
        holder.m_Instance->~T();
        FreeWithLabel(holder.m_Instance, holder.m_Label);
        holder.m_Instance = nullptr;
    }

private:
    T* m_Instance;
    MemoryLabel m_Label;
    int m_Alignment;
    char m_AreaName[kNameCapacity];
    char m_ObjectName[kNameCapacity];
};
