#pragma once
// Base of the assets that carry a name of their own. The name is the one serialized field,
// "m_Name"; setting an equal name leaves the object untouched. Main thread only.
#include "Runtime/Core/Containers/SharedConstString.h"
#include "Runtime/Objects/EditorExtension.h"

class NamedObject : public EditorExtension
{
public:
    NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;

    // Called first by every derived class's own transfer.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    SharedConstString m_Name;
};
