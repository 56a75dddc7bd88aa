/*
 * Provides object classes for tests, and the means to register and create them. Including the
 * header lists the registration functions at static initialization; EnsureAnimationTestClasses
 * then starts the object model, after which NewTestObject can build an instance. TestClip,
 * TestController and TestAvatar each put their data through one Transfer template, reached from a
 * VirtualTransfer override for each kind of transfer. MotionUser takes the messages that motions
 * send to their users and writes them to a static list shared by its instances.
 */
#pragma once
// Classes of the animation tests: a concrete motion that carries a muscle clip the way a clip
// does (so it goes through the persistent manager), and a user class that records the motion
// messages it receives. Registered with the animation classes before the object model starts.
#include "Runtime/Animation/AnimationClassRegistration.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <functional>
#include <string>
#include <vector>

// Each class is registered under its own explicit ID, so a new test class needs a number that no
// other registered class uses.
inline constexpr int32_t kTestClipClassID = 5207;
inline constexpr int32_t kMotionUserClassID = 5208;
inline constexpr int32_t kTestControllerClassID = 5209;
inline constexpr int32_t kTestAvatarClassID = 5215;

// The motion queries give fixed answers, zero or false, so the muscle clip and the name are what a
// test can vary.
class TestClip : public Motion
{
public:
    TestClip(MemoryLabel label, ObjectCreationMode mode) : Motion(label, mode) {}
    // The muscle clip is not deleted by itself: releasing the allocator that was passed to its
    // transfer is the whole clean-up.
    ~TestClip() override { m_Allocator.Release(); }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    float averageDuration() override { return 0.0f; }
    float averageAngularSpeed() override { return 0.0f; }
    Vector3f averageSpeed() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    float apparentSpeed() override { return 0.0f; }
    bool isHumanMotion() override { return false; }
    bool isLooping() override { return false; }
    bool legacy() override { return false; }

    // The users are told before the base class cleans up, while the motion is still whole.
    void CleanupOnMainThread() override
    {
        NotifyUsers(kOnDidDeleteMotion);
        Motion::CleanupOnMainThread();
    }

    // A pointer alone is not enough: with a size of 0 the clip counts as absent and the caller
    // gets null, so callers have to check.
    ClipMuscleConstant* GetMuscleClip() const
    {
        return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
    }

    // Reading and writing run through the same body, which keeps the order of the fields the same
    // in both: the base class's data first, then the muscle clip. Changing the order changes the
    // serialized layout.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        TransferMuscleClip(transfer, m_Allocator, m_MuscleClip, m_MuscleClipSize, GetName());
    }
    // A virtual function cannot be a template, so each transfer type gets its own override that
    // forwards to the shared Transfer. Another transfer type would need another line here and in
    // the classes below.
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "TestClip"); }

    ClipBlockAllocator m_Allocator;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;

    // Static inline gives the program one record however many sources include this header.
    // GetTypeRecord returns its address and registration uses the same object.
    static inline TypeRecord s_TypeRecord{};
};

// A controller-like object: owns an arena with a controller constant the way the controller asset
// does, and a clip count standing in for its clip list; the constant is validated after a read.
class TestController : public NamedObject
{
public:
    TestController(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        TransferControllerConstant(transfer, m_Arena, m_Controller, m_ControllerSize, GetName());
        // Has to come before the check below, which takes the clip count: checked earlier, the
        // constant would be judged against the count from before the read.
        transfer.Transfer(m_ClipCount, "m_ClipCount");
        // Decided at compile time, so transfers that do not read contain no check. The arena and
        // the pointer are passed along with the name, as the check works on the object's own
        // members.
        if constexpr (TransferFunction::IsReading())
            RefuseInvalidControllerConstant(m_Arena, m_Controller, m_ClipCount, GetName());
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "TestController"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestController"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "TestController"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "TestController"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestController"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "TestController"); }

    // Declared in the object itself, so the arena lasts as long as the pointer below that the
    // transfer fills in along with it.
    BlobAllocator m_Arena;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    uint32_t m_ClipCount = 0;

    static inline TypeRecord s_TypeRecord{};
};

// An avatar-like object: owns an arena with an avatar constant the way the avatar asset does;
// the constant is validated after a read.
class TestAvatar : public NamedObject
{
public:
    TestAvatar(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        TransferAvatarConstant(transfer, m_Arena, m_Avatar, m_AvatarSize, GetName());
        // Unlike the controller's check, this one needs no count from outside the constant, so it
        // can follow the transfer directly.
        if constexpr (TransferFunction::IsReading())
            RefuseInvalidAvatarConstant(m_Arena, m_Avatar, GetName());
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "TestAvatar"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestAvatar"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "TestAvatar"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "TestAvatar"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "TestAvatar"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "TestAvatar"); }

    BlobAllocator m_Arena;
    AvatarConstant* m_Avatar = nullptr;
    uint32_t m_AvatarSize = 0;

    static inline TypeRecord s_TypeRecord{};
};

// An object that uses motions: records each motion message, and may run an action on receipt.
class MotionUser : public NamedObject
{
public:
    // The user list is tied to this object at construction; motions reach the object through it
    // when they notify their users.
    MotionUser(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    UserList& GetUserList() { return m_UserList; }

    // Both messages share one callback, so their order of arrival is kept in one list; the message
    // name in each entry tells them apart. The callbacks belong to the class's type record, not to
    // an instance.
    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidModifyMotion, &Record, nullptr);
        GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidDeleteMotion, &Record, nullptr);
    }

    // The user is a plain pointer that owns nothing, good for comparing but not to be followed
    // once the user is destroyed. The message is held as its own string.
    struct Received
    {
        MotionUser* user;
        std::string message;
    };
    // Shared by the instances of the class, so it shows the order in which several users were
    // told. Nothing here empties it: a test that counts entries clears it first.
    static inline std::vector<Received> s_Received;
    // Set per instance and may stay empty, in which case the message is only recorded.
    std::function<void(MotionUser&)> onMessage;

    static inline TypeRecord s_TypeRecord{};

private:
    static void Record(Object* receiver, int messageID, MessageData&)
    {
        // The downcast holds because the callback is registered for this class's type record.
        MotionUser& user = *static_cast<MotionUser*>(receiver);
        // Recorded before the action runs, so an action that causes further messages finds its own
        // entry already ahead of theirs.
        s_Received.push_back({&user, GetMessageHandler().GetMessageName(messageID)});
        if (user.onMessage)
            user.onMessage(user);
    }

    UserList m_UserList;
};

// The first argument names the base class's record: Motion for TestClip, NamedObject for the
// others. The initializer below lists this function after RegisterAnimationClasses, as the comma
// operator works from left to right.
inline void RegisterAnimationTestClasses()
{
    RegisterClassOfType<TestClip>(&Motion::s_TypeRecord, "", kTestClipClassID, false, 0, "TestClip");
    RegisterClassOfType<MotionUser>(&NamedObject::s_TypeRecord, "", kMotionUserClassID, false, 0, "MotionUser");
    RegisterClassOfType<TestController>(&NamedObject::s_TypeRecord, "", kTestControllerClassID, false, 0,
                                        "TestController");
    RegisterClassOfType<TestAvatar>(&NamedObject::s_TypeRecord, "", kTestAvatarClassID, false, 0, "TestAvatar");
}

// Listed at static initialization: whichever test of the executable starts the object model
// first, the animation classes and the test classes above are among those it registers.
inline const bool s_AnimationTestClassesListed = (AddClassListRegistrar(&RegisterAnimationClasses),
                                                  AddClassListRegistrar(&RegisterAnimationTestClasses), true);

// The classes are already listed by the time this can be called from a test, so starting the
// object model is all that is left to do.
inline void EnsureAnimationTestClasses()
{
    EnsureObjectModelInitialized();
}

// Builds the object by its C++ type, without going through a lookup by class. The caller receives
// a plain pointer and has to see to its destruction.
template <typename T>
T* NewTestObject(const char* name)
{
    // The label used here is also the one given to the constructor, so the object carries the
    // label its memory really came from.
    void* memory = AllocateWithLabel(sizeof(T), kMemBaseObject, kDefaultMemoryAlignment, __FILE__, __LINE__);
    T* object = new (memory) T(kMemBaseObject, ObjectCreationMode::RegisterLocked);
    // The constructor does not hand out an instance ID, so it is assigned here, before the object
    // reaches the test.
    Object::AssignNewInstanceID(object);
    object->SetName(name);
    return object;
}
