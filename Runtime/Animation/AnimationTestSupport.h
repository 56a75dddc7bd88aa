#pragma once
// Classes of the animation tests: a concrete motion that carries a muscle clip the way a clip
// does (so it goes through the persistent manager), and a user class that records the motion
// messages it receives. Registered with the animation classes before the object model starts.
#include "Runtime/Animation/AnimationClassRegistration.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <functional>
#include <string>
#include <vector>

inline constexpr int32_t kTestClipClassID = 5207;
inline constexpr int32_t kMotionUserClassID = 5208;

class TestClip : public Motion
{
public:
    TestClip(MemoryLabel label, ObjectCreationMode mode) : Motion(label, mode) {}
    ~TestClip() override { m_Allocator.Release(); }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    float averageDuration() override { return 0.0f; }
    float averageAngularSpeed() override { return 0.0f; }
    Vector3f averageSpeed() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    float apparentSpeed() override { return 0.0f; }
    bool isHumanMotion() override { return false; }
    bool isLooping() override { return false; }
    bool legacy() override { return false; }

    void CleanupOnMainThread() override
    {
        NotifyUsers(kOnDidDeleteMotion);
        Motion::CleanupOnMainThread();
    }

    ClipMuscleConstant* GetMuscleClip() const
    {
        return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
    }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        TransferMuscleClip(transfer, m_Allocator, m_MuscleClip, m_MuscleClipSize, GetName());
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }

    ClipBlockAllocator m_Allocator;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;

    static inline TypeRecord s_TypeRecord{};
};

// An object that uses motions: records each motion message, and may run an action on receipt.
class MotionUser : public NamedObject
{
public:
    MotionUser(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    UserList& GetUserList() { return m_UserList; }

    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidModifyMotion, &Record, nullptr);
        GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidDeleteMotion, &Record, nullptr);
    }

    struct Received
    {
        MotionUser* user;
        std::string message;
    };
    static inline std::vector<Received> s_Received;
    std::function<void(MotionUser&)> onMessage;

    static inline TypeRecord s_TypeRecord{};

private:
    static void Record(Object* receiver, int messageID, MessageData&)
    {
        MotionUser& user = *static_cast<MotionUser*>(receiver);
        s_Received.push_back({&user, GetMessageHandler().GetMessageName(messageID)});
        if (user.onMessage)
            user.onMessage(user);
    }

    UserList m_UserList;
};

inline void RegisterAnimationTestClasses()
{
    RegisterClassOfType<TestClip>(&Motion::s_TypeRecord, "", kTestClipClassID, false, 0, "TestClip");
    RegisterClassOfType<MotionUser>(&NamedObject::s_TypeRecord, "", kMotionUserClassID, false, 0, "MotionUser");
}

inline void EnsureAnimationTestClasses()
{
    static const bool added =
        (AddClassListRegistrar(&RegisterAnimationClasses), AddClassListRegistrar(&RegisterAnimationTestClasses), true);
    (void)added;
    EnsureObjectModelInitialized();
}

template <typename T>
T* NewTestObject(const char* name)
{
    void* memory = AllocateWithLabel(sizeof(T), kMemBaseObject, kDefaultMemoryAlignment, __FILE__, __LINE__);
    T* object = new (memory) T(kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object::AssignNewInstanceID(object);
    object->SetName(name);
    return object;
}
