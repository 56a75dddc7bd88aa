#pragma once
// A one-thread HTTP server on 127.0.0.1 (a free port) for download tests: it answers each
// connection with the response it was given and keeps every request it read (head and body) for
// the test to inspect. A response may promise more body bytes than it sends and close early, so
// the download fails after receiving part of it; answers may be held back, whole or after their
// first bytes. Never leaves the loopback address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer
{
public:
    explicit LoopbackHttpServer(std::string response) : m_Response(std::move(response))
    {
        m_Listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_Listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(m_Listen, 8);
        socklen_t length = sizeof(address);
        getsockname(m_Listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer()
    {
        m_Stopping = true;
        shutdown(m_Listen, SHUT_RDWR);
        close(m_Listen);
        m_Thread.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string URL(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }
    // While held, requests are read but not answered, so a download stays unfinished.
    void HoldAnswers() { HoldAnswersAfter(0); }
    // Sends the first bytes of each answer, then holds the rest back until SendAnswers.
    void HoldAnswersAfter(size_t bytes)
    {
        m_HeldAfter = bytes;
        m_Held = true;
    }
    void SendAnswers() { m_Held = false; }

    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    // The last request's head (request line and header lines).
    std::string LastHead() const
    {
        const std::vector<std::string> requests = Requests();
        if (requests.empty())
            return "";
        const std::string& last = requests.back();
        return last.substr(0, last.find("\r\n\r\n") + 2);
    }
    std::string LastBody() const
    {
        const std::vector<std::string> requests = Requests();
        if (requests.empty())
            return "";
        const std::string& last = requests.back();
        const size_t end = last.find("\r\n\r\n");
        return end == std::string::npos ? "" : last.substr(end + 4);
    }

    // A whole answer: status, headers (each ending "\r\n"), Content-Length and the body.
    static std::string Response(const std::string& status, const std::string& headers, const std::string& body)
    {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void Serve()
    {
        while (!m_Stopping)
        {
            const int client = accept(m_Listen, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request = ReadRequest(client);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Requests.push_back(request);
            }
            const size_t first = m_Held ? std::min(m_HeldAfter.load(), m_Response.size()) : m_Response.size();
            const size_t sent = SendRange(client, 0, first);
            while (m_Held && !m_Stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (sent == first)
                SendRange(client, first, m_Response.size());
            close(client);
        }
    }

    // The response's bytes [from, to); the count sent.
    size_t SendRange(int client, size_t from, size_t to) const
    {
        size_t sent = from;
        while (sent < to)
        {
            const ssize_t n = send(client, m_Response.data() + sent, to - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }

    static std::string ReadRequest(int client)
    {
        std::string data;
        char buffer[4096];
        size_t bodyStart = std::string::npos;
        size_t contentLength = 0;
        while (bodyStart == std::string::npos || data.size() < bodyStart + contentLength)
        {
            const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<size_t>(n));
            if (bodyStart == std::string::npos)
            {
                const size_t end = data.find("\r\n\r\n");
                if (end == std::string::npos)
                    continue;
                bodyStart = end + 4;
                const std::string head = data.substr(0, end);
                for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "})
                {
                    const size_t at = head.find(name);
                    if (at != std::string::npos)
                        contentLength = std::strtoul(head.c_str() + at + std::char_traits<char>::length(name),
                                                     nullptr, 10);
                }
            }
        }
        return data;
    }

    std::string m_Response;
    int m_Listen = -1;
    unsigned short m_Port = 0;
    std::atomic<bool> m_Stopping{false};
    std::atomic<bool> m_Held{false};
    std::atomic<size_t> m_HeldAfter{0};
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Requests;
    std::thread m_Thread;
};
