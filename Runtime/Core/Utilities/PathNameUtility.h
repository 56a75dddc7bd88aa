#pragma once
// Taking '/'-separated paths apart and putting them together, without touching the file
// system: no case folding, no existence checks, no normalisation. Variants named so treat '\'
// as well. Reentrant; any thread may call them.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <vector>

core::string GetFileNamePart(const core::string& path);
core::string GetFileExtension(const core::string& path);
core::string StripFileExtension(const core::string& path);
core::string GetFileNameWithoutExtension(const core::string& path);
core::string AddFileExtension(const core::string& path, const core::string& extension);
core::string GetParentPath(const core::string& path);
core::string GetParentPathAnySeparator(const core::string& path);
core::string JoinPath(const core::string& a, const core::string& b);
core::string JoinPathWithBackslash(const core::string& a, const core::string& b);
core::string StripFirstPathComponent(const core::string& path);
core::string StripLeadingSlash(const core::string& path);
// The first oldRoot.size() characters of path are replaced by newRoot (the prefix is not compared).
core::string ReplacePathRoot(const core::string& path, const core::string& oldRoot,
                             const core::string& newRoot);
// The non-empty pieces between separators, in order.
std::vector<core::string> SplitString(const char* text, size_t length, char separator);
const char* FindLastPathComponent(const char* path, size_t length);
// Past the first prefixLength characters of prefix (at the start with exact, else at their first
// occurrence), then past every following '/' and '\'. With exact and no match: text unchanged.
const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool exact);
