#pragma once
// SwappedStreamReadTransfer shares its body with StreamReadTransfer.
#include "Runtime/Serialization/StreamReadTransfer.h"
