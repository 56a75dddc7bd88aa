#pragma once
// The bundle-name table of an asset bundle manifest ("AssetBundleNames": pairs of index and
// name in ascending index order) and its lookup. The manifest answers its hash and dependency
// queries through GetAssetBundleIndex. Read-only once loaded; any thread may look names up.
#include "Runtime/Core/Containers/SharedConstString.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <utility>
#include <vector>

using AssetBundleNames = std::vector<std::pair<int32_t, SharedConstString>>;

// The index of the first stored name equal to the request lowered and with '\' turned into
// '/'; stored names are compared as they are, so one holding a capital is never found. -1 when
// none matches.
int GetAssetBundleIndex(const AssetBundleNames& names, const core::string& name);
