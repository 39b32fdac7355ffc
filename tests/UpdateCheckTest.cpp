/*
 * Tests the update check first through its plain functions for versions, pages and feed text, then
 * as a whole thread talking to a small server on the loopback address. The settings file is the
 * shared state: constructing an UpdateCheck picks up a remembered notice from it, startIfDue
 * decides from it whether to ask the server, and a finished check writes its result back. A test
 * therefore has to write the file before it constructs the check. Expected results take 1.20.0 as
 * the running version and have to move when that version passes the ones used here.
 */
#include "vosk/UpdateCheck.h"
#include "helpers/FeedServer.h"
#include "vosk/SettingsFile.h"

#include <gtest/gtest.h>

namespace
{
const juce::String downloadPage = "https://vosk.example.com/solvar/download/";

// Replaces the whole file, so nothing from an earlier test remains. The attributes go into the tag
// as they are, so their values must already be valid XML.
void writeSettings (const juce::String& attributes)
{
    vosk::settingsFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VoskSettings " + attributes +
                                          "/>\r\n");
}

// Runs one check against the server to its end, with a flag of its own.
std::unique_ptr<vosk::UpdateCheck> runCheck (const juce::String& feedUrl)
{
    auto check = std::make_unique<vosk::UpdateCheck> (feedUrl, downloadPage);
    // The flag records that this process has had its check. A new one for each call makes every
    // run count as a new process.
    std::atomic<bool> flag{ false };
    check->startIfDue (flag);
    // Returns at once when no thread was started, so this also works for a check that is not due.
    check->waitForThreadToExit (20000);
    return check;
}
} // namespace

TEST (UpdateCheck, VersionComparisonAndFeedRules)
{
    // Parts are compared as numbers, so 1.3 is older than 1.20.0 because 3 is less than 20.
    // Missing, empty and non-numeric parts count as 0, and text after a part's digits is ignored.
    const struct
    {
        const char* a;
        const char* b;
        int sign;
    } versions[] = {
        { "1.20", "1.20.0", 0 },   { "1.3", "1.20.0", -1 },   { "2", "1.20.0", 1 },
        { "1.20.1", "1.20.0", 1 }, { " 1.21 ", "1.20.0", 1 }, { "1.20.0.1", "1.20.0", 1 },
        { "1..20", "1.0.20", 0 },  { "", "0.0.0", 0 },        { "1.21.0-beta", "1.21.0", 0 },
        { "x", "0", 0 },
    };
    for (const auto& v : versions)
    {
        const int result = vosk::compareVersions (v.a, v.b);
        // Reduces the result to -1, 0 or 1, because only its sign matters: a result of 7 gives 1 -
        // 0 = 1.
        EXPECT_EQ ((result > 0) - (result < 0), v.sign) << v.a << " vs " << v.b;
    }

    for (const char* good : { "1.21", "2", "1.20.0", "10.0.3" })
        EXPECT_TRUE (vosk::isVersionText (good)) << good;
    // Stricter than the comparison above: 1.21.0-beta compares equal to 1.21.0 but is not accepted
    // as a version.
    for (const char* bad : { "1.21.0-beta", "...", "", "v1.2", "1 .2" })
        EXPECT_FALSE (vosk::isVersionText (bad)) << bad;

    // Outer spaces are removed and the scheme is matched without case, but the page keeps its own
    // spelling. Anything refused gives the fallback page.
    EXPECT_EQ (vosk::httpsPageOr (" HTTPS://vosk.example.com/x ", downloadPage), "HTTPS://vosk.example.com/x");
    EXPECT_EQ (vosk::httpsPageOr ("http://vosk.example.com/x", downloadPage), downloadPage);
    EXPECT_EQ (vosk::httpsPageOr ("javascript:alert(1)", downloadPage), downloadPage);
    EXPECT_EQ (vosk::httpsPageOr ("", downloadPage), downloadPage);

    const auto feed = vosk::parseFeed (R"({"version": " 1.21 ", "url": "https://a.example/x", "notes": "y"})");
    EXPECT_EQ (feed.version, "1.21");
    EXPECT_EQ (feed.url, "https://a.example/x");
    EXPECT_TRUE (vosk::parseFeed ("[1, 2]").version.isEmpty());
    EXPECT_TRUE (vosk::parseFeed ("not json").version.isEmpty());
    EXPECT_EQ (vosk::parseFeed (R"({"version": 2})").version, "2");

    // A time of 0 means no check is on record. Ten minutes is too soon, while exactly 86400000 ms,
    // one day, is already due.
    const juce::int64 now = 1781600000000;
    EXPECT_TRUE (vosk::isCheckDue (0, now));
    EXPECT_FALSE (vosk::isCheckDue (now - 10 * 60 * 1000, now));
    EXPECT_TRUE (vosk::isCheckDue (now - 86400000, now));
    EXPECT_TRUE (vosk::isCheckDue (now + 1000, now)); // the clock was set back
}

TEST (UpdateCheck, EndToEndAgainstAFeedOnLoopback)
{
    FeedServer server;
    // There are three outcomes. A newer version replaces the remembered 1.30, a valid version that
    // is not newer removes the notice, and an answer that cannot be used leaves 1.30 and its page
    // in place. An empty version means there is no notice.
    const struct
    {
        const char* name;
        juce::String body;
        const char* version; // what the check then knows
        juce::String url;
        bool remembered; // a notice is in the file afterwards
    } cases[] = {
        { "newer", R"({"version":"1.21","url":"https://vosk.example.com/solvar/1.21"})", "1.21",
          "https://vosk.example.com/solvar/1.21", true },
        { "newer with a page that is not https", R"({"version":"1.22","url":"http://elsewhere.example/"})", "1.22",
          downloadPage, true },
        { "equal", R"({"version":"1.20.0","url":"https://vosk.example.com/x"})", "", downloadPage, false },
        { "older", R"({"version":"1.3"})", "", downloadPage, false },
        { "malformed", "{\"version\": ", "1.30", "https://vosk.example.com/old", true },
        { "beta", R"({"version":"1.21.0-beta","url":"https://vosk.example.com/beta"})", "1.30",
          "https://vosk.example.com/old", true },
        { "points only", R"({"version":"..."})", "1.30", "https://vosk.example.com/old", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A notice remembered from an earlier process.
        writeSettings (
            "lastUpdateCheck=\"0\" latestSeenVersion=\"1.30\" latestSeenUrl=\"https://vosk.example.com/old\" "
            "windowSize=\"2\"");
        server.body = c.body;
        // Taken before the run, so a stored time at or after it can only come from this check and
        // not from the 0 written above.
        const auto before = juce::Time::currentTimeMillis();
        const auto check = runCheck (server.url());

        EXPECT_EQ (check->latestVersion(), c.version);
        EXPECT_EQ (check->latestUrl(), c.url);
        const auto settings = vosk::readSettings();
        ASSERT_NE (settings, nullptr);
        EXPECT_GE (vosk::lastUpdateCheckFrom (settings.get()), before);
        // An attribute the check has no use for must survive when it rewrites the file.
        EXPECT_EQ (settings->getStringAttribute ("windowSize"), "2");
        EXPECT_EQ (settings->hasAttribute ("latestSeenVersion"), c.remembered);
        if (c.remembered)
        {
            EXPECT_EQ (settings->getStringAttribute ("latestSeenVersion"), c.version);
            EXPECT_EQ (settings->getStringAttribute ("latestSeenUrl"), c.url);
        }
    }
    // The server is shared by all cases and its count adds up, so this shows one request for each
    // case, also after unusable answers.
    EXPECT_EQ (server.requests.load(), static_cast<int> (std::size (cases)));
}

TEST (UpdateCheck, NoServerOnlyRecordsTheAttempt)
{
    // Port 0 lets the system pick a free port. Closing the socket again leaves an address where
    // nothing listens, so the connection fails without any outside network.
    juce::StreamingSocket closed;
    closed.createListener (0, "127.0.0.1");
    const auto url = "http://127.0.0.1:" + juce::String (closed.getBoundPort()) + "/solvar/latest.json";
    closed.close();

    // With no lastUpdateCheck attribute the check counts as due.
    writeSettings ("showHints=\"1\"");
    const auto check = runCheck (url);
    EXPECT_TRUE (check->latestVersion().isEmpty());
    EXPECT_EQ (check->latestUrl(), downloadPage);
    const auto settings = vosk::readSettings();
    // The failed attempt is stored too, so the next one waits until a day has passed.
    EXPECT_GT (vosk::lastUpdateCheckFrom (settings.get()), 0);
    EXPECT_TRUE (vosk::showHintsFrom (settings.get()));
}

TEST (UpdateCheck, StoppingDoesNotWaitForASlowServer)
{
    FeedServer server;
    server.slow = true;
    writeSettings ("lastUpdateCheck=\"0\"");
    auto check = std::make_unique<vosk::UpdateCheck> (server.url(), downloadPage);
    std::atomic<bool> flag{ false };
    check->startIfDue (flag);
    // Waits up to 200 times 10 ms, two seconds, for the request to arrive. Without this the check
    // could be destroyed before it reached the network, and the time measured below would prove
    // nothing.
    for (int i = 0; i < 200 && server.requests.load() == 0; ++i)
        juce::Thread::sleep (10);
    ASSERT_EQ (server.requests.load(), 1);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    check.reset(); // what the processor's destructor does
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2600.0);
    // Unlike a failed attempt, a stopped one leaves the old time, so the check is still due at the
    // next start.
    EXPECT_EQ (vosk::lastUpdateCheckFrom (vosk::readSettings().get()), 0); // a stopped check changes nothing
}

TEST (UpdateCheck, OncePerProcessOnceADayAndSeededFromTheFile)
{
    FeedServer server;
    server.body = R"({"version":"1.20.0"})";

    // Checked ten minutes ago: no request, and the remembered notice still shows.
    writeSettings ("lastUpdateCheck=\"" + juce::String (juce::Time::currentTimeMillis() - 600000) +
                   "\" latestSeenVersion=\"1.25\" latestSeenUrl=\"https://vosk.example.com/1.25\"");
    {
        std::atomic<bool> flag{ false };
        vosk::UpdateCheck check (server.url(), downloadPage);
        check.startIfDue (flag);
        // The flag is taken even though no request was due, so a later instance in this process
        // does not look again.
        EXPECT_TRUE (flag.load());
        EXPECT_FALSE (check.isThreadRunning());
        EXPECT_EQ (check.latestVersion(), "1.25");
        EXPECT_EQ (check.latestUrl(), "https://vosk.example.com/1.25");
    }
    EXPECT_EQ (server.requests.load(), 0);

    // Due, but two instances in one process: only the first checks.
    writeSettings ("lastUpdateCheck=\"0\"");
    {
        // One flag for both instances stands for one process. The first call takes it and the
        // second finds it taken.
        std::atomic<bool> flag{ false };
        vosk::UpdateCheck first (server.url(), downloadPage), second (server.url(), downloadPage);
        first.startIfDue (flag);
        second.startIfDue (flag);
        // The thread must have ended before the requests are counted below.
        first.waitForThreadToExit (20000);
        EXPECT_FALSE (second.isThreadRunning());
    }
    EXPECT_EQ (server.requests.load(), 1);

    // A remembered page that is not https is never used; nor is an old or equal version.
    writeSettings ("latestSeenVersion=\"1.40\" latestSeenUrl=\"file:///etc/passwd\"");
    // Never started, so what it knows comes from the file alone. The version is kept and only the
    // page is replaced.
    vosk::UpdateCheck seeded (server.url(), downloadPage);
    EXPECT_EQ (seeded.latestVersion(), "1.40");
    EXPECT_EQ (seeded.latestUrl(), downloadPage);
    // A remembered version equal to the running one gives no notice, and its page is dropped with
    // it although it is a valid one. This is the state after the user has installed the update.
    writeSettings ("latestSeenVersion=\"1.20.0\" latestSeenUrl=\"https://vosk.example.com/same\"");
    vosk::UpdateCheck same (server.url(), downloadPage);
    EXPECT_TRUE (same.latestVersion().isEmpty());
    EXPECT_EQ (same.latestUrl(), downloadPage);
    EXPECT_EQ (std::string (same.getThreadName().toRawUTF8()), "SOLVAR grain stretch update check");
}

TEST (UpdateCheck, OnlyThePlainPagesOfTheMakersOwnSiteAreKept)
{
    // The first group has characters with a meaning to a shell, quotes, a backslash or white
    // space. Next come other hosts: a longer name that merely begins with the right one, and an
    // address where the part before the @ is user information and the host follows it. The rest
    // have no host or another scheme.
    const char* hostile[] = {
        "https://vosk.example.com/solvar/$(touch${IFS}marker)",
        "https://vosk.example.com/solvar/`id`",
        "https://vosk.example.com/a\"b",
        "https://vosk.example.com/a'b",
        "https://vosk.example.com/a\\b",
        "https://vosk.example.com/a b",
        "https://vosk.example.com/a\tb",
        "https://vosk.example.com/a\nb",
        "https://elsewhere.example/solvar/",
        "https://vosk.example.com.elsewhere.example/",
        "https://vosk.example.com@elsewhere.example/",
        "https:///solvar",
        "https://",
        "file:///etc/passwd",
        "mailto:someone@vosk.example.com",
    };
    for (const char* page : hostile)
        EXPECT_EQ (vosk::httpsPageOr (page, downloadPage), downloadPage) << page;

    // Accepted pages come back unchanged. Host case is ignored, and port 443, a query, a fragment
    // or no path at all are fine.
    for (const char* page :
         { "https://vosk.example.com/solvar/1.21", "https://VOSK.example.com:443/x?y=1#z", "https://vosk.example.com" })
        EXPECT_EQ (vosk::httpsPageOr (page, downloadPage), page) << page;
}

TEST (UpdateCheck, DeepOrForeignBodiesAreRefusedBeforeParsing)
{
    // An empty version is how parseFeed reports a refusal.
    EXPECT_TRUE (vosk::parseFeed (juce::String::repeatedString ("[", 4096)).version.isEmpty());
    EXPECT_TRUE (vosk::parseFeed ("{\"a\":" + juce::String::repeatedString ("{\"a\":", 4000) + "1}").version.isEmpty());
    // The outermost value must be an object, also behind leading spaces, so a feed wrapped in an
    // array is refused.
    EXPECT_TRUE (vosk::parseFeed ("  [ {\"version\": \"2\"} ]").version.isEmpty());
    // Numbers the framework's reader would overflow on.
    EXPECT_TRUE (vosk::parseFeed (R"({"version": "3", "n": 99999999999999999999})").version.isEmpty());
    // The same digits in quotes are text and are not converted. As a bare number they exceed the
    // largest 64-bit integer, about 9.2e18, and the whole feed is refused although its version is
    // readable.
    EXPECT_EQ (vosk::parseFeed (R"({"version": "3", "n": "99999999999999999999"})").version, "3");
    // Brackets inside strings are text, not nesting.
    EXPECT_EQ (vosk::parseFeed (R"({"version": "3", "notes": "[[[[[[[[{{{{{{"})").version, "3");
    // Ordinary nesting still passes: this goes three levels deep.
    EXPECT_EQ (vosk::parseFeed (R"( {"version": "3", "extra": {"a": [1, 2]}})").version, "3");
}

TEST (UpdateCheck, TheRunningVersionIsTheBuilds)
{
    // Compares the characters, not the pointers, and fails when the constant and the plug-in's
    // build version drift apart.
    EXPECT_STREQ (vosk::UpdateCheck::runningVersion, JucePlugin_VersionString);
}

TEST (UpdateCheck, ABodyThatIsNotUtf8IsNoFeed)
{
    // A lone lead byte before the closing quote: the framework's text walk
    // would step over the end of the text.
    const char broken[] = { '{', '"', 'v', 'e', 'r', 's', 'i', 'o', 'n', '"', ':', '"', '\xe5', '"', '}' };
    // The array has no closing zero, so its size has to be passed along.
    EXPECT_TRUE (vosk::feedBody (broken, sizeof (broken)).isEmpty());
    EXPECT_TRUE (vosk::parseFeed (vosk::feedBody (broken, sizeof (broken))).version.isEmpty());

    // In a raw string the escape stays as six plain characters, so the body is ASCII and the JSON
    // reader decodes it.
    const juce::String good = R"({"version": "1.21", "url": "https://vosk.example.com/s\u00e9"})";
    EXPECT_EQ (vosk::parseFeed (vosk::feedBody (good.toRawUTF8(), good.getNumBytesAsUTF8())).version, "1.21");
    const auto longBody = juce::String::repeatedString ("a", 5000);
    // A body that is too long is cut to 4096 characters, not refused.
    EXPECT_EQ (vosk::feedBody (longBody.toRawUTF8(), longBody.getNumBytesAsUTF8()).length(), 4096);
}
