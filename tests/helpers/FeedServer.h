/*
 * Serves canned HTTP replies from a background thread, one connection at a time. The request is
 * read but not examined, so the path makes no difference to the answer.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// A tiny HTTP server on 127.0.0.1 for the update check's tests: it answers
// every request with the body it was given, or, when slow, accepts the
// connection and never answers.
class FeedServer : private juce::Thread
{
public:
    FeedServer()
        : juce::Thread ("feed server")
    {
        // Port 0 lets the system pick a free one. Binding comes before the thread starts, so url()
        // can report the port as soon as the object exists.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }

    ~FeedServer() override
    {
        // The flag goes up first, so that when closing the listener ends the wait for a
        // connection, the loop sees it and stops.
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    juce::String url() const
    {
        return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/solvar/latest.json";
    }

    // A plain string that the server thread reads, so set it before the request is sent.
    juce::String body;
    std::atomic<bool> slow{ false };
    std::atomic<int> requests{ 0 };

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                continue;
            ++requests;
            char request[4096];
            client->waitUntilReady (true, 2000);
            client->read (request, sizeof (request), false);
            if (slow.load())
            {
                // Keeps the client open until the server is destroyed; no further connection is
                // accepted meanwhile.
                while (!threadShouldExit())
                    juce::Thread::sleep (20);
                return;
            }
            const auto payload = body.toStdString();
            // Content-Length counts UTF-8 bytes, not characters, which is why the size comes from
            // the std::string.
            const auto reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string (payload.size()) + "\r\nConnection: close\r\n\r\n" + payload;
            client->write (reply.data(), static_cast<int> (reply.size()));
        }
    }

    juce::StreamingSocket listener;
};
