#include "Runtime/Networking/WWW.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"

bool WWW::CheckDownloadUsable() const
{
    const core::string error = GetError();
    if (!error.empty())
    {
        ErrorString(Format("You are trying to load data from a www stream which had the following error when "
                           "downloading.\n%s",
                           error.c_str()));
        return false;
    }
    if (IsDone() || StartsWith(GetURL().c_str(), "file://"))
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou "
                "need to yield the download or wait until isDone returns true.");
    return false;
}

AssetBundle* GetAssetBundleFromWWW(WWW& www)
{
    if (!www.CheckDownloadUsable())
        return nullptr;
    www.WaitForBundleStream();
    if (!www.m_AssetBundleTaken)
    {
        www.m_AssetBundleTaken = true;
        if (AssetBundleStreamCreateOperation* operation = www.GetBundleStream())
        {
            // The stream's pending-work reference goes with the synchronous end.
            operation->FinishSync();
            www.m_AssetBundle = operation->GetCreatedBundle();
        }
    }
    Object* object = InstanceIDToObject(www.m_AssetBundle);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<AssetBundle>()) ? static_cast<AssetBundle*>(object)
                                                                              : nullptr;
}
