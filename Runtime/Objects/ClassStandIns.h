#pragma once
// Minimal classes that hold the place of the core classes whose own code has not landed yet:
// each has its name, base, record and a constructor, so that it registers, numbers and
// produces like the real class will. Each one leaves this file when its real class arrives.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#define OBJECT_STAND_IN_CLASS(Class, Base)                                                                   \
    class Class : public Base                                                                                \
    {                                                                                                        \
    public:                                                                                                  \
        Class(MemoryLabel label, ObjectCreationMode mode) : Base(label, mode) {}                             \
        const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                           \
        static TypeRecord s_TypeRecord;                                                                      \
    };

OBJECT_STAND_IN_CLASS(RectTransform, Transform)

#undef OBJECT_STAND_IN_CLASS
