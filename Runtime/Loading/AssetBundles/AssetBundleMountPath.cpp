/*
 * Derives a container's mount folder from the prefix of its node name, and prepends "archive:/"
 * for the full path.
 */
#include "Runtime/Loading/AssetBundles/AssetBundleMountPath.h"

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"

core::string GetArchiveMountDirectory(const core::string& nodeName)
{
    if (StartsWith(nodeName.c_str(), "CustomAssetBundle") || StartsWith(nodeName.c_str(), "CAB"))
        return nodeName + "/";
    if (StartsWith(nodeName.c_str(), "BuildPlayer"))
    {
        core::string name = GetFileNamePart(nodeName);
        // Only the last extension is cut: "BuildPlayer-a.b.c" gives "BuildPlayer-a.b/".
        const size_t dot = name.rfind('.');
        if (dot != core::string::npos)
            name.resize(dot);
        return name + "/";
    }
    return core::string();
}

core::string GetArchiveMountPath(const core::string& nodeName)
{
    // An unrecognized prefix leaves just "archive:/".
    return "archive:/" + GetArchiveMountDirectory(nodeName);
}
