#pragma once
// Engine version texts ("5.5.0f3") turned into comparable records. Parsing never fails as a
// whole: a field it cannot read is logged as an error and ends parsing, the fields read before
// it kept. The engine's own version is parsed once by a static initializer. Any thread may call.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The version of this engine build, as the data it reads records it.
inline constexpr const char* kEngineVersionText = "5.5.0f3";

enum ReleaseType
{
    kAlphaRelease = 0,
    kBetaRelease = 1,
    kFinalRelease = 2,
    kPatchRelease = 3,
    kExperimentalRelease = 4,
};

struct EngineVersion
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    int32_t releaseType = 0;
    int32_t releaseNumber = 0;

    bool operator==(const EngineVersion&) const = default;
};

// major[.minor[.patch]][letter[number]], the letter a, b, f, p or x in either case.
EngineVersion ParseVersion(const char* text);
inline EngineVersion ParseVersion(const core::string& text)
{
    return ParseVersion(text.c_str());
}
// Field by field; a difference decides by the sign of its wrapping 32-bit value.
bool operator<(const EngineVersion& a, const EngineVersion& b);

// kEngineVersionText, parsed before the entry point runs.
const EngineVersion& GetCurrentEngineVersion();
