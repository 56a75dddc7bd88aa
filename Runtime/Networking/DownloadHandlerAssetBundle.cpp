#include "Runtime/Networking/DownloadHandlerAssetBundle.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleCreateOperation.h"

core::string RemoveURLUserInfo(const core::string& url)
{
    const size_t scheme = url.find("://");
    const size_t start = scheme == core::string::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == core::string::npos)
        end = url.size();
    const size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == core::string::npos || at < start || at >= end)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const core::string& url, uint32_t crc)
    : m_URL(url), m_Operation(new AssetBundleStreamCreateOperation(RemoveURLUserInfo(url)))
{
    m_Operation->SetExpectedCRC(crc);
    m_Operation->SetThreadedConversion(true);
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    // The pending work's reference unless the bundle was asked for, then the handler's own.
    if (!m_Finished)
        m_Operation->Release();
    m_Operation->Release();
}

bool DownloadHandlerAssetBundle::ReceiveData(const uint8_t* data, uint32_t size)
{
    m_Received += size;
    if (m_Operation->FeedData(data, size))
        return true;
    ErrorString(Format("Error while downloading Asset Bundle: %s", m_Operation->GetResultMessage().c_str()));
    return false;
}

void DownloadHandlerAssetBundle::OnCompleteContent()
{
    if (m_Received == 0)
    {
        ErrorString("Asset Bundle download is complete, but no data have been received");
        return;
    }
    if (!m_Operation->FinishConversion())
        ErrorString(Format("Error while downloading Asset Bundle: %s", m_Operation->GetResultMessage().c_str()));
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    if (!m_Finished)
    {
        m_Finished = true;
        m_Operation->FinishSync();
        m_Bundle = m_Operation->GetCreatedBundle();
        if (m_Operation->GetResult() != kAssetBundleLoadOk)
            ErrorString(Format("Error while getting Asset Bundle: %s", m_Operation->GetResultMessage().c_str()));
    }
    Object* object = InstanceIDToObject(m_Bundle);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<AssetBundle>()) ? static_cast<AssetBundle*>(object)
                                                                              : nullptr;
}
