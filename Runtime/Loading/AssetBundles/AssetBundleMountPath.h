#pragma once
// Where a bundle's nodes appear under "archive:/": a folder named after the first node of its
// container. Pure text functions; any thread.
#include "Runtime/Core/Containers/String.h"

// The node name + "/" for names beginning with "CustomAssetBundle" or "CAB"; the file name
// without extension + "/" for names beginning with "BuildPlayer"; else empty.
core::string GetArchiveMountDirectory(const core::string& nodeName);
// "archive:/" followed by the mount directory.
core::string GetArchiveMountPath(const core::string& nodeName);
