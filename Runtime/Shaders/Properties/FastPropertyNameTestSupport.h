#pragma once
// A property name made from its text, as the tests name the properties they set and look up.
#include "Runtime/Shaders/Properties/FastPropertyName.h"

inline FastPropertyName PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}
