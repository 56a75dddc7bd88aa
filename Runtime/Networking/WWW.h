#pragma once
// What bundle loading needs of a download until the networking layer lands: its state and error,
// the wait for its bundle stream, and the readiness test run before its bundle is taken. A
// download whose bytes are a bundle converts them through a bundle stream operation.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/BaseObject.h"

class AssetBundle;
class AssetBundleStreamCreateOperation;

class WWW
{
public:
    virtual ~WWW() = default;

    virtual bool IsDone() const = 0;
    // Empty when the download succeeded (or is still running).
    virtual core::string GetError() const = 0;
    virtual const core::string& GetURL() const = 0;
    // Lets the download finish feeding its bundle stream.
    virtual void WaitForBundleStream() {}
    // The download's bundle stream, or null when its bytes are no bundle.
    virtual AssetBundleStreamCreateOperation* GetBundleStream() const = 0;

    // False, with the reason logged, when the download failed or has not completed; true when
    // done, and always for a "file://" URL.
    bool CheckDownloadUsable() const;

    // The bundle kept after the first request.
    InstanceID m_AssetBundle = 0;
    bool m_AssetBundleTaken = false;
};

// The "assetBundle" property of a download: null when the download is not usable, else the
// bundle made from its stream on the first call.
AssetBundle* GetAssetBundleFromWWW(WWW& www);
