#pragma once
// The base of everything an animator state can play. Adds to a named object the abstract
// queries that describe the motion and the user list through which the objects depending on it
// hear "OnDidModifyMotion" and "OnDidDeleteMotion". Serialized as its name only. Main thread.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

class Motion : public NamedObject
{
public:
    Motion(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    virtual float averageDuration() = 0;
    virtual float averageAngularSpeed() = 0;
    virtual Vector3f averageSpeed() = 0;
    virtual float apparentSpeed() = 0;
    virtual bool isHumanMotion() = 0;
    virtual bool isLooping() = 0;
    virtual bool legacy() = 0;

    // Links other (the user list of an object using this motion) and this motion's list.
    void AddUser(UserList& other) { UserList::AddLink(other, m_UserList); }
    UserList& GetUserList() { return m_UserList; }
    // Tells every user, last linked first.
    void NotifyUsers(const MessageIdentifier& message) { m_UserList.SendMessage(message); }

    // A concrete motion sends "OnDidDeleteMotion" first, then calls this to drop every link.
    void CleanupOnMainThread() override { m_UserList.Clear(); }

    static TypeRecord s_TypeRecord;

private:
    UserList m_UserList;
};
