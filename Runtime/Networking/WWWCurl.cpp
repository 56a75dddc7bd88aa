#include "Runtime/Networking/WWWCurl.h"

#include "Runtime/Core/Utilities/Word.h"

#include <curl/curl.h>

#include <cstdio>

namespace
{
size_t CurlWriteBody(char* data, size_t size, size_t count, void* user)
{
    WWWTransportSink& sink = *static_cast<WWWTransportSink*>(user);
    const size_t bytes = size * count;
    // A short count makes libcurl stop the transfer.
    return sink.OnData(reinterpret_cast<const uint8_t*>(data), bytes) ? bytes : 0;
}

size_t CurlHeaderLine(char* data, size_t size, size_t count, void* user)
{
    WWWTransportSink& sink = *static_cast<WWWTransportSink*>(user);
    const size_t bytes = size * count;
    sink.OnHeaderLine(data, bytes);
    return bytes;
}

int CurlProgress(void* user, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t)
{
    WWWTransportSink& sink = *static_cast<WWWTransportSink*>(user);
    if (downloadTotal > 0)
        sink.OnContentLength(static_cast<uint64_t>(downloadTotal));
    return sink.IsAborted() ? 1 : 0;
}

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
} // namespace

void WWWCurlTransport::Perform(const WWWRequest& request, WWWTransportSink& sink)
{
    static CurlGlobal s_Global;
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        sink.OnError("Failed to create the download");
        return;
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
    {
        if (!IsSafeRequestHeader(name, value))
            continue;
        const core::string line = name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlWriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CurlHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CurlProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (!request.postData.empty())
    {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.postData.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postData.size()));
    }
    if (headers != nullptr)
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK)
    {
        if (!sink.IsAborted())
            sink.OnError(errorText[0] != 0 ? core::string(errorText) : core::string(curl_easy_strerror(result)));
    }
    else if (status >= 400)
        sink.OnError(Format("%ld", status));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

WWWCurlTransport& GetWWWCurlTransport()
{
    static WWWCurlTransport s_Transport;
    return s_Transport;
}
