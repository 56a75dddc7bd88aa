#pragma once
// Serialized files made by hand for the reader's tests, under the names the tests use.
#include "Runtime/Serialization/SerializedFileLayout.h"

using HandMadeType = SerializedFileLayoutType;
using HandMadeObject = SerializedFileLayoutObject;
using HandMadeScript = SerializedFileLayoutScript;
using HandMadeExternal = SerializedFileLayoutExternal;
using HandMadeFile = SerializedFileLayout;
