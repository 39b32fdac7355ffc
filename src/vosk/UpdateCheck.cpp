/*
 * Looks for a newer version on a background thread, spaced a day apart by a stored time, and keeps
 * the result in the settings file. The constructor restores an earlier find; startIfDue claims a
 * flag and starts the thread; run fetches the feed, checks it and updates both members and file.
 * Two locks divide the work: lock guards version and page, and streamLock guards the pointer
 * through which a stop cancels the transfer.
 */
#include "UpdateCheck.h"

#include "BoundedJson.h"
#include "Opener.h"
#include "SettingsFile.h"

namespace vosk
{
namespace
{
constexpr int connectionTimeoutMs = 5000;
constexpr int maxRedirects = 3;
constexpr int maxBodyCharacters = 4096;
constexpr juce::int64 dayMs = 86400000;
// A feed is one flat object; the parser recurses once per level, so deeper
// text is refused before it is parsed.
constexpr int maxFeedNesting = 4;
// The thread's own stack, the same on every system (macOS gives secondary threads 512 KB).
constexpr size_t threadStackBytes = 256 * 1024;

// The host of an https:// address, or empty when the address has user
// information or no host.
juce::String httpsHost (const juce::String& address)
{
    if (!address.startsWithIgnoreCase ("https://"))
        return {};
    const auto rest = address.substring (8);
    const int end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);
    // The real host follows an @, so the text before it could pass for the host. Brackets rule out
    // IPv6 literals.
    if (authority.isEmpty() || authority.containsAnyOf ("@[]"))
        return {};
    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

} // namespace

// Compares number by number, so 1.10 is newer than 1.9. Missing parts count as 0, so 1.2 equals
// 1.2.0, and each part is cut at its first non-digit: 3rc1 reads as 3.
int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto numbers = [] (const juce::String& text)
    {
        juce::StringArray pieces;
        pieces.addTokens (text.trim(), ".", "");
        juce::Array<juce::int64> values;
        for (const auto& piece : pieces)
            values.add (piece.initialSectionContainingOnly ("0123456789").getLargeIntValue());
        while (values.size() < 3)
            values.add (0);
        return values;
    };
    const auto x = numbers (a), y = numbers (b);
    for (int i = 0; i < std::max (x.size(), y.size()); ++i)
    {
        const auto p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

bool isVersionText (const juce::String& version)
{
    return version.containsOnly ("0123456789.") && version.containsAnyOf ("0123456789");
}

juce::String httpsPageOr (const juce::String& page, const juce::String& fallback)
{
    const auto trimmed = page.trim();
    const auto host = httpsHost (trimmed);
    const bool ownSite = host.isNotEmpty() && host == httpsHost (fallback);
    return ownSite && isOpenableAddress (trimmed) ? trimmed : fallback;
}

Feed parseFeed (const juce::String& body)
{
    const auto text = body.trim();
    if (!text.startsWithChar ('{') || !isBoundedJson (text, maxFeedNesting))
        return {};
    const auto json = juce::JSON::parse (text);
    if (!json.isObject())
        return {};
    return { json.getProperty ("version", {}).toString().trim(), json.getProperty ("url", {}).toString().trim() };
}

juce::String feedBody (const void* bytes, size_t size)
{
    const auto* text = static_cast<const char*> (bytes);
    // A UTF-8 character takes up to 4 bytes, so 4096 characters need at most 16384. A body cut
    // inside a character at that limit is not valid UTF-8 and gives nothing.
    if (size == 0 || size > static_cast<size_t> (maxBodyCharacters) * 4 ||
        !juce::CharPointer_UTF8::isValidString (text, static_cast<int> (size)))
        return {};
    return juce::String::fromUTF8 (text, static_cast<int> (size)).substring (0, maxBodyCharacters);
}

bool isCheckDue (juce::int64 lastCheck, juce::int64 now)
{
    // A stored time of 0, or one in the future after the clock was set back, makes a check due
    // instead of blocking it. 23 hours after the last check none is due, at 24 one is.
    return !(lastCheck > 0 && now > lastCheck && now - lastCheck < dayMs);
}

UpdateCheck::UpdateCheck (const juce::String& feed, const juce::String& download)
    : juce::Thread ("SOLVAR grain stretch update check", threadStackBytes)
    , feedUrl (feed)
    , downloadPage (download)
{
    if (const auto settings = readSettings())
    {
        const auto seen = settings->getStringAttribute ("latestSeenVersion");
        // After an upgrade the stored version is no longer newer and is ignored.
        if (seen.isNotEmpty() && compareVersions (seen, runningVersion) > 0)
        {
            version = seen;
            // Only an https:// page is ever opened, whoever wrote the file.
            page = httpsPageOr (settings->getStringAttribute ("latestSeenUrl"), downloadPage);
        }
    }
    if (page.isEmpty())
        page = downloadPage;
    addListener (this);
}

UpdateCheck::~UpdateCheck()
{
    // Stopping calls exitSignalSent through the listener, so the listener is removed afterwards.
    // It also has to come before the members the thread uses are destroyed.
    stopThread (stopTimeoutMs);
    removeListener (this);
}

std::atomic<bool>& UpdateCheck::processClaim()
{
    static std::atomic<bool> claimed{ false };
    return claimed;
}

void UpdateCheck::startIfDue (std::atomic<bool>& processFlag)
{
    bool expected = false;
    // The exchange lets one caller through even when several arrive together. The flag stays
    // claimed, so later calls with it return at once even if no check was due.
    if (!processFlag.compare_exchange_strong (expected, true))
        return;
    const auto settings = readSettings();
    if (!isCheckDue (lastUpdateCheckFrom (settings.get()), juce::Time::currentTimeMillis()))
        return;
    startThread (juce::Thread::Priority::background);
}

juce::String UpdateCheck::latestVersion() const
{
    const juce::ScopedLock sl (lock);
    return version;
}

juce::String UpdateCheck::latestUrl() const
{
    const juce::ScopedLock sl (lock);
    return page;
}

void UpdateCheck::exitSignalSent()
{
    // A stop must not wait for a slow server: cancel the transfer under way.
    const juce::ScopedLock sl (streamLock);
    if (activeStream != nullptr)
        activeStream->cancel();
}

juce::String UpdateCheck::fetch()
{
    juce::WebInputStream stream (juce::URL (feedUrl), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (maxRedirects);
    {
        // The stop flag is tested under the lock that exitSignalSent takes: a stop either shows
        // here or finds the stream to cancel.
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return {};
        activeStream = &stream;
    }
    juce::String body;
    if (stream.connect (nullptr) && !threadShouldExit())
    {
        juce::MemoryOutputStream content;
        content.writeFromInputStream (stream, maxBodyCharacters * 4);
        body = feedBody (content.getData(), content.getDataSize());
    }
    // Cleared before the local stream is destroyed, so a cancel cannot reach a dead object.
    const juce::ScopedLock sl (streamLock);
    activeStream = nullptr;
    return body;
}

void UpdateCheck::run()
{
    const auto body = fetch();
    // A stopped check leaves the file alone, so its time is not recorded.
    if (threadShouldExit())
        return;

    const auto feed = parseFeed (body);
    updateSettings (
        [&] (juce::XmlElement& settings)
        {
            // Stored even when the fetch failed, so a dead server is not asked again for a day.
            // Kept as text, because the time in milliseconds does not fit an int.
            settings.setAttribute ("lastUpdateCheck", juce::String (juce::Time::currentTimeMillis()));
            if (!isVersionText (feed.version))
                return;
            if (compareVersions (feed.version, runningVersion) > 0)
            {
                const auto url = httpsPageOr (feed.url, downloadPage);
                {
                    // Held for the two assignments alone, so readers do not wait for the file to
                    // be written.
                    const juce::ScopedLock sl (lock);
                    version = feed.version;
                    page = url;
                }
                settings.setAttribute ("latestSeenVersion", feed.version);
                settings.setAttribute ("latestSeenUrl", url);
            }
            else
            {
                {
                    // The feed's version is the running one or older, so an earlier offer is
                    // withdrawn here and in the file.
                    const juce::ScopedLock sl (lock);
                    version = {};
                    page = downloadPage;
                }
                settings.removeAttribute ("latestSeenVersion");
                settings.removeAttribute ("latestSeenUrl");
            }
        });
}
} // namespace vosk
