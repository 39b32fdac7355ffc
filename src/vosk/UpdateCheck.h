#pragma once

#include "vosk/BuildInfo.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace vosk
{
// Below, equal to or above zero as version a is older than, the same as or newer than b.
int compareVersions (const juce::String& a, const juce::String& b);

// Only digits and points, with at least one digit.
bool isVersionText (const juce::String& version);

// A page to open: the trimmed text when it is an https:// address on the
// fallback's own host that the opener accepts, else the fallback.
juce::String httpsPageOr (const juce::String& page, const juce::String& fallback);

// What a feed body says: the trimmed "version" and "url" members (empty when
// the body is not a JSON object, nests deeper than a feed can, or lacks them).
struct Feed
{
    juce::String version;
    juce::String url;
};
Feed parseFeed (const juce::String& body);

// The text of a downloaded body: its first 4096 characters, or empty when the
// bytes are not valid UTF-8 (the framework's text walks trust their UTF-8).
juce::String feedBody (const void* bytes, size_t size);

// Whether a check is due, from the time of the last one (0: never) and now,
// both in milliseconds since 1970.
bool isCheckDue (juce::int64 lastCheck, juce::int64 now);

// Once per process and at most once a day, fetches the maker's feed on a
// background thread and remembers a newer version in the settings file.
class UpdateCheck : public juce::Thread, private juce::Thread::Listener
{
public:
    static constexpr const char* runningVersion = buildInfo::version;

    // Seeds the known update from the settings file.
    UpdateCheck (const juce::String& feedUrl, const juce::String& downloadPage);
    ~UpdateCheck() override;

    // Starts the check when this process has not claimed it yet and the last
    // check is a day old. processFlag is the once-per-process claim.
    void startIfDue (std::atomic<bool>& processFlag = processClaim());
    static std::atomic<bool>& processClaim();

    // Message thread: the newer version known (empty when none) and its page.
    juce::String latestVersion() const;
    juce::String latestUrl() const;

    // Stops the thread, waiting at most this long.
    static constexpr int stopTimeoutMs = 2500;

private:
    void run() override;
    void exitSignalSent() override;
    juce::String fetch();

    const juce::String feedUrl;
    const juce::String downloadPage;
    juce::CriticalSection lock;
    juce::String version;
    juce::String page;

    juce::CriticalSection streamLock;
    juce::WebInputStream* activeStream = nullptr;
};
} // namespace vosk
