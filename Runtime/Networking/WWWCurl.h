#pragma once
// The transport downloads use unless a test installs another: one libcurl easy handle per
// request on the download's thread. A body makes the request a POST; the header map goes out as
// it is (WWW::Create has dropped unsafe pairs), checked again here since a transport may be
// handed a request from elsewhere. Response header lines and body bytes reach the sink as they
// arrive; an HTTP status of 400 or more becomes the download's error after the body arrived.
#include "Runtime/Networking/WWW.h"

class WWWCurlTransport : public WWWTransport
{
public:
    void Perform(const WWWRequest& request, WWWTransportSink& sink) override;
};

WWWCurlTransport& GetWWWCurlTransport();
