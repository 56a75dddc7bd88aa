#pragma once
// Receives a downloaded asset bundle: every block of bytes goes to a bundle stream operation that
// converts the container into a memory folder while it arrives; the bundle itself is made when it
// is asked for. The download thread feeds and completes; the main thread asks for the bundle.
//
// A URL may carry "user:password@": the operation is named with the URL without it, since the
// name goes into logged messages. The download itself uses the URL as given.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class AssetBundle;
class AssetBundleStreamCreateOperation;

class DownloadHandlerAssetBundle
{
public:
    DownloadHandlerAssetBundle(const core::string& url, uint32_t crc);
    ~DownloadHandlerAssetBundle();
    DownloadHandlerAssetBundle(const DownloadHandlerAssetBundle&) = delete;
    DownloadHandlerAssetBundle& operator=(const DownloadHandlerAssetBundle&) = delete;

    // False once the conversion failed ("Error while downloading Asset Bundle: %s" is logged).
    bool ReceiveData(const uint8_t* data, uint32_t size);
    // The download has ended: the conversion is finished.
    void OnCompleteContent();
    // The bundle, made on the first call (main thread); null when the load failed.
    AssetBundle* GetAssetBundle();

    const core::string& GetURL() const { return m_URL; }
    uint64_t GetReceivedBytes() const { return m_Received; }
    AssetBundleStreamCreateOperation* GetOperation() const { return m_Operation; }

private:
    core::string m_URL;
    AssetBundleStreamCreateOperation* m_Operation;
    uint64_t m_Received = 0;
    bool m_Finished = false;
    InstanceID m_Bundle = 0;
};

// The URL without the user information ("user:password@") of its authority.
core::string RemoveURLUserInfo(const core::string& url);
