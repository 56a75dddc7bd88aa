// Downloads over libcurl against a loopback server the test starts: what goes out (method,
// body, headers, the version header, refused header pairs) and what comes back (headers, body,
// an HTTP failure, a connection that ends early).
#include "Runtime/Networking/WWWCurl.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/VersionUtilities.h"
#include "Runtime/Networking/LoopbackHttpServerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// A download of our own with the real transport; released by the caller.
WWW* FetchOverCurl(const std::string& url, const std::string& body, const WWWHeaders& headers)
{
    WWWTransport* previous = SetWWWTransport(nullptr);
    WWW* download = WWW::Create(url.c_str(), reinterpret_cast<const uint8_t*>(body.data()),
                                static_cast<uint32_t>(body.size()), headers, false, Hash128(), 0);
    download->WaitForDownloadThread();
    SetWWWTransport(previous);
    return download;
}

TEST(WWWCurlTest, PostsTheBodyWithTheHeadersAndKeepsTheResponse)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "Content-Type: text/plain\r\n", "hello"));
    WWW* download = FetchOverCurl(server.URL("/post"), "a=1&b=2", {{"X-One", "1"}, {"X-Two", "two"}});
    EXPECT_TRUE(download->IsDone());
    EXPECT_EQ(download->GetError(), "");
    EXPECT_EQ(std::string(download->GetText().c_str()), "hello");
    EXPECT_EQ(download->GetProgress(), 1.0f);
    const std::string head = server.LastHead();
    EXPECT_EQ(head.rfind("POST /post HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_NE(head.find("\r\nX-One: 1\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nX-Two: two\r\n"), std::string::npos);
    EXPECT_NE(head.find(std::string("\r\nX-Nimbo-Version: ") + kEngineVersionText + "\r\n"), std::string::npos);
    EXPECT_EQ(server.LastBody(), "a=1&b=2");
    const std::string headers = download->GetResponseHeaders().c_str();
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(headers.find("Content-Type: text/plain\r\n"), std::string::npos);
    download->Release();
}

TEST(WWWCurlTest, HeaderPairsThatCouldAddHeadersOrSplitTheRequestAreDropped)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", "ok"));
    LogCapture log;
    WWW* download = FetchOverCurl(server.URL(), "",
                                  {{"X-Value", "a\r\nX-Injected: 1"},
                                   {"X-Name\nX-Injected", "2"},
                                   {"X-Colon: X-Injected", "3"},
                                   {"X-Kept", "fine"}});
    const std::string head = server.LastHead();
    EXPECT_EQ(head.rfind("GET / HTTP/1.1\r\n", 0), 0u) << head;
    EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
    EXPECT_EQ(head.find("X-Value"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Kept: fine\r\n"), std::string::npos) << head;
    EXPECT_EQ(log.CountContaining("WWW: dropped the request header"), 3u);
    download->Release();
}

TEST(WWWCurlTest, FailuresKeepWhatArrived)
{
    // An HTTP failure with a body, then a connection that closes before the promised length.
    LoopbackHttpServer missing(LoopbackHttpServer::Response("404 Not Found", "", "nothing here"));
    WWW* notFound = FetchOverCurl(missing.URL(), "", {});
    EXPECT_EQ(notFound->GetError(), "404");
    EXPECT_EQ(std::string(notFound->GetText().c_str()), "nothing here");
    notFound->Release();

    LoopbackHttpServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial");
    WWW* partial = FetchOverCurl(cut.URL(), "", {});
    EXPECT_NE(partial->GetError(), "");
    EXPECT_EQ(std::string(partial->GetText().c_str()), "partial");
    partial->Release();
}

TEST(WWWCurlTest, PartialDataReadUnderItsLockIsAlwaysWhatArrivedSoFar)
{
    // A body large enough to grow the buffer many times while a reader looks at it, as a clip
    // streaming from the download does.
    std::string body(4 << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 131) >> 7);
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", body));
    WWWTransport* previous = SetWWWTransport(nullptr);
    WWW* download = WWW::Create(server.URL().c_str(), nullptr, 0, {}, false, Hash128(), 0);
    size_t reads = 0;
    size_t mismatches = 0;
    size_t last = 0;
    bool done = false;
    while (!done)
    {
        done = download->IsDone();
        download->LockPartialData();
        const size_t size = download->GetPartialSize();
        const uint8_t* data = download->GetPartialData();
        // What arrived since the last look, and the first byte: a buffer that moved under the
        // reader would show here.
        if (size > body.size() || size < last ||
            (size != 0 && (data[0] != static_cast<uint8_t>(body[0]) ||
                           std::memcmp(data + last, body.data() + last, size - last) != 0)))
            ++mismatches;
        last = size;
        download->UnlockPartialData();
        ++reads;
    }
    SetWWWTransport(previous);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(reads, 1u);
    EXPECT_EQ(last, body.size());
    EXPECT_EQ(download->GetError(), "");
    download->Release();
}
} // namespace
