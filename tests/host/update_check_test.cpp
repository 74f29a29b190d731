// The host's update check against a web server of the test's own on the loopback interface: what each kind
// of answer means, that only a 200 answer naming a newer version says "Need Update", that a missing,
// refused, silent, endless or redirected-forever server ends within its time limit as "no answer", the
// fallback server, the request it sends, the server addresses read from the settings file and the
// numeric version order.
#include "host/KQProperty.h"
#include "host/UpdateCheck.h"
#include "tests/host/LoopbackHttpServer.h"
#include "tests/support/TempHome.h"
#include "tools/fuzz/Mutator.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::LoopbackHttpServer;
using Outcome = UpdateCheckResult::Outcome;

namespace
{
const char* name (Outcome o)
{
    return o == Outcome::upToDate ? "up to date" : o == Outcome::newerVersion ? "newer" : "no answer";
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** A port nobody listens on: one that was just given back. */
int closedPort()
{
    juce::StreamingSocket s;
    EXPECT_TRUE (s.createListener (0, "127.0.0.1"));
    const int port = s.getBoundPort();
    s.close();
    return port;
}
} // namespace

TEST (HostUpdateCheck, OnlyAWellFormedNewerVersionInA200AnswerAsksForAnUpdate)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    using S = LoopbackHttpServer;
    struct Case
    {
        const char* what;
        std::string raw;
        Outcome expected;
    };
    const Case cases[] = {
        { "the same version", S::reply (200, "1.1.9"), Outcome::upToDate },
        { "a newer version", S::reply (200, "1.2.0"), Outcome::newerVersion },
        { "a trailing line break", S::reply (200, "1.1.9\r\n"), Outcome::upToDate },
        { "spaces around", S::reply (200, "  1.1.9 \n"), Outcome::upToDate },
        { "a newer version, compared by number", S::reply (200, "1.1.10"), Outcome::newerVersion },
        { "an older version", S::reply (200, "1.1.8"), Outcome::upToDate },
        { "a shorter equal version", S::reply (200, "1.1.9.0"), Outcome::upToDate },
        { "a newer major version", S::reply (200, "2"), Outcome::newerVersion },
        { "an empty answer", S::reply (200, ""), Outcome::noAnswer },
        { "Error", S::reply (200, "Error"), Outcome::noAnswer },
        { "a web page", S::reply (200, "<html><body>1.2.0</body></html>"), Outcome::noAnswer },
        { "a version with a suffix", S::reply (200, "1.2.0-beta"), Outcome::noAnswer },
        { "a newer version with a 404", S::reply (404, "1.2.0"), Outcome::noAnswer },
        { "a newer version with a 500", S::reply (500, "1.2.0"), Outcome::noAnswer },
        { "no length, closed after the body", S::reply (200, "1.2.0", false), Outcome::newerVersion },
        { "less than the announced length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n1.2", Outcome::noAnswer },
        { "not HTTP", "1.2.0\r\n\r\n", Outcome::noAnswer },
        { "a long answer", S::reply (200, std::string (100000, '9')), Outcome::noAnswer },
        { "a long announced length", S::reply (200, "1.2.0", false, "Content-Length: 100000000\r\n"), Outcome::noAnswer },
        { "bytes that are not text", S::reply (200, std::string ("1.2\xff\xfe")), Outcome::noAnswer },
    };
    for (const auto& c : cases)
    {
        server.answer ("/checkversion.php", { c.raw });
        const auto result = checkForUpdate ({ server.getAddress(), {} });
        EXPECT_EQ (result.outcome, c.expected) << c.what << ": " << name (result.outcome) << ", " << result.problem;
        if (result.outcome == Outcome::noAnswer)
        {
            EXPECT_TRUE (result.problem.isNotEmpty()) << c.what;
        }
    }
    // It asked in the address, as a GET, for this program.
    const auto lines = server.getRequestLines();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[0], "GET /checkversion.php?ymwzjozx=Tessary HTTP/1.0");
}

TEST (HostUpdateCheck, ServersThatDoNotAnswerEndWithinTheTimeLimitAndTheFallbackIsAsked)
{
    LoopbackHttpServer server, fallback;
    ASSERT_TRUE (server.isListening() && fallback.isListening());
    const auto refused = "http://127.0.0.1:" + juce::String (closedPort());

    // Refused: quick, and no update.
    auto start = nowMs();
    auto result = checkForUpdate ({ refused, {} });
    EXPECT_EQ (result.outcome, Outcome::noAnswer);
    EXPECT_TRUE (result.problem.contains ("could not connect")) << result.problem;
    EXPECT_LT (nowMs() - start, 1000.0);

    // A server that takes the request and says nothing: cut off at the deadline.
    server.answer ("/checkversion.php", { LoopbackHttpServer::reply (200, "1.2.0"), 2000 });
    start = nowMs();
    result = checkForUpdate ({ server.getAddress(), {} });
    EXPECT_EQ (result.outcome, Outcome::noAnswer);
    EXPECT_TRUE (result.problem.contains ("within")) << result.problem;
    EXPECT_LT (nowMs() - start, 2500.0);
    juce::Thread::sleep (700); // until the server has given its late answer and listens again

    // One that hangs up at once.
    server.answer ("/checkversion.php", { {}, 0, true });
    result = checkForUpdate ({ server.getAddress(), {} });
    EXPECT_EQ (result.outcome, Outcome::noAnswer);

    // The fallback answers when the primary cannot, and only then.
    fallback.answer ("/checkversion.php", { LoopbackHttpServer::reply (200, "1.3") });
    result = checkForUpdate ({ refused, fallback.getAddress() });
    EXPECT_EQ (result.outcome, Outcome::newerVersion) << result.problem;
    EXPECT_EQ (result.serverVersion, "1.3");
    server.answer ("/checkversion.php", { LoopbackHttpServer::reply (200, "Error") });
    result = checkForUpdate ({ server.getAddress(), fallback.getAddress() });
    EXPECT_EQ (result.outcome, Outcome::newerVersion) << "a primary without a version is no answer";
    const int fallbackAsked = fallback.getRequestLines().size();
    server.answer ("/checkversion.php", { LoopbackHttpServer::reply (200, "1.1.9") });
    result = checkForUpdate ({ server.getAddress(), fallback.getAddress() });
    EXPECT_EQ (result.outcome, Outcome::upToDate);
    EXPECT_EQ (fallback.getRequestLines().size(), fallbackAsked);
}

TEST (HostUpdateCheck, RedirectsAreFollowedFiveTimesAtMost)
{
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    const auto moved = [] (const std::string& to)
    { return LoopbackHttpServer::reply (302, "", true, "Location: " + to + "\r\n"); };
    server.answer ("/checkversion.php", { moved ("/a") });
    server.answer ("/a", { moved ("b") });
    server.answer ("/b", { moved ("http://127.0.0.1:" + std::to_string (server.getPort()) + "/c") });
    server.answer ("/c", { LoopbackHttpServer::reply (200, "1.2.0") });
    auto result = checkForUpdate ({ server.getAddress(), {} });
    EXPECT_EQ (result.outcome, Outcome::newerVersion) << result.problem;

    server.answer ("/loop", { moved ("/loop") });
    server.answer ("/checkversion.php", { moved ("/loop") });
    result = checkForUpdate ({ server.getAddress(), {} });
    EXPECT_EQ (result.outcome, Outcome::noAnswer);
    EXPECT_TRUE (result.problem.contains ("redirects")) << result.problem;

    // Away from plain HTTP is not followed.
    server.answer ("/checkversion.php", { moved ("https://127.0.0.1/") });
    result = checkForUpdate ({ server.getAddress(), {} });
    EXPECT_EQ (result.outcome, Outcome::noAnswer);
}

TEST (HostUpdateCheck, TheServersComeFromTheSettingsFileAndNothingIsAskedWithoutThem)
{
    zev::test::TempHome home;
    auto result = checkForUpdate (readUpdateServers());
    EXPECT_EQ (result.outcome, Outcome::noAnswer);
    EXPECT_TRUE (result.problem.contains ("UpdateServer")) << result.problem;
    EXPECT_FALSE (result.serverSet);

    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.answer ("/tessary/checkversion.php", { LoopbackHttpServer::reply (200, "1.2.0") });
    const auto file = KQPropertyV3::getFile ("info", "Tessary");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n"));
    KQPropertyV3().set ("info", "Tessary", kUpdateServerKey, server.getAddress() + "tessary");
    const auto servers = readUpdateServers();
    EXPECT_EQ (servers.primary, server.getAddress() + "tessary");
    EXPECT_TRUE (servers.fallback.isEmpty());
    result = checkForUpdate (servers);
    EXPECT_EQ (result.outcome, Outcome::newerVersion) << result.problem;
    EXPECT_EQ (server.getRequestLines()[0], "GET /tessary/checkversion.php?ymwzjozx=Tessary HTTP/1.0");
}

TEST (HostUpdateCheck, OnlyPlainHttpAddressesWithAHostAreAsked)
{
    struct Case
    {
        const char* server;
        const char* url;
    };
    const Case cases[] = {
        { "http://updates.example.org", "http://updates.example.org/checkversion.php?ymwzjozx=Tessary" },
        { "HTTP://127.0.0.1:8080/x/", "http://127.0.0.1:8080/x/checkversion.php?ymwzjozx=Tessary" },
        { "http://[::1]:81/", "http://[::1]:81/checkversion.php?ymwzjozx=Tessary" },
        { "https://updates.example.org", "" },
        { "ftp://updates.example.org", "" },
        { "updates.example.org", "" },
        { "http://", "" },
        { "http://user:secret@updates.example.org/", "" },
        { "http://updates.example.org:99999/", "" },
        { "http://updates.example.org/a b", "" },
        { "http://updates.example.org/\r\nX-Injected: 1", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeUpdateUrl (c.server, "Tessary"), c.url) << c.server;
    EXPECT_EQ (checkForUpdate ({ "https://updates.example.org", {} }).outcome, Outcome::noAnswer);
}

TEST (HostUpdateCheck, AnAnswerIsReadWholeFromAnyCutAndMutatedBytesGiveAVerdictNeverACrash)
{
    using State = HttpAnswer::State;
    const HttpLimits limits;
    const std::string good = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nContent-Type: text/plain\r\n\r\n1.2.0\n";
    // Byte by byte, as a slow server sends it: incomplete until the last byte, then the version.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ (readHttpAnswer (good.data(), n, false, limits).state, State::incomplete) << n;
    const auto whole = readHttpAnswer (good.data(), good.size(), false, limits);
    ASSERT_EQ (whole.state, State::complete);
    EXPECT_EQ (whole.status, 200);
    EXPECT_EQ (whole.body, "1.2.0\n");
    // Cut short by the server: a clear no.
    EXPECT_EQ (readHttpAnswer (good.data(), good.size() - 2, true, limits).state, State::bad);
    const std::string moved = "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n\r\n";
    EXPECT_EQ (readHttpAnswer (moved.data(), moved.size(), false, limits).location, "/elsewhere");
    const std::string oddLength = "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\n1.2.0";
    EXPECT_EQ (readHttpAnswer (oddLength.data(), oddLength.size(), true, limits).state, State::bad);
    EXPECT_EQ (readHttpAnswer (nullptr, 0, true, limits).state, State::bad);

    const juce::MemoryBlock originals[] = { { good.data(), good.size() }, { moved.data(), moved.size() } };
    zev::test::Mutator mutator (5252);
    for (int i = 0; i < 4000; ++i)
    {
        const auto bytes = mutator.mutate (originals[i % 2]);
        for (const bool closed : { false, true })
        {
            const auto a = readHttpAnswer (bytes.getData(), bytes.getSize(), closed, limits);
            if (closed)
            {
                EXPECT_NE (a.state, State::incomplete) << "a closed connection always gets a verdict";
            }
            if (a.state == State::complete)
            {
                EXPECT_LE (a.body.getNumBytesAsUTF8(), (size_t) limits.maxBodyBytes);
                EXPECT_TRUE (a.status >= 0 && a.status <= 999);
            }
            if (a.state == State::bad)
            {
                EXPECT_TRUE (a.error.isNotEmpty());
            }
        }
    }
}

TEST (HostUpdateCheck, VersionsCompareByTheirNumbers)
{
    struct Case
    {
        const char *a, *b;
        std::optional<int> order;
    };
    const Case cases[] = {
        { "1.1.9", "1.1.9", 0 },   { "1.1.10", "1.1.9", 1 }, { "1.2", "1.1.9", 1 },  { "1.2", "1.2.0", 0 },
        { "0.9.9", "1.0", -1 },    { "10", "9", 1 },         { "1..2", "1.2", {} }, { "1.2.", "1.2", {} },
        { "v1.2", "1.2", {} },     { "", "1", {} },          { "1.2.3.4.5.6.7.8.9", "1", {} },
        { "1234567890", "1", {} }, { "123456789", "1", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (compareVersions (c.a, c.b), c.order) << c.a << " vs " << c.b;
}
