#pragma once

// The host's update check: one small HTTP GET to "checkversion.php" of a server the user's settings name,
// whose plain-text answer is the newest version. The answer is only read and compared, never run or
// stored. Every step is bounded: the connection by its time-out, the whole exchange by a deadline, the
// answer by a few hundred bytes, redirects by a count. Host names are resolved by the system, whose
// look-up is not bounded here (a numeric address needs none). Any thread but audio; blocks; allocates.

#include <juce_core/juce_core.h>

#include <optional>

namespace tessary
{
/** The program's version, shown in the settings and compared with the server's answer. */
inline constexpr const char* kHostVersion = "1.1.9";

/** The settings keys (section "info" of "Tessary") of the update servers' addresses: scheme, host, an
    optional port and an optional folder, such as "http://updates.example.org/tessary/". Nothing is asked
    while the primary is not set. */
inline constexpr const char* kUpdateServerKey = "UpdateServer";
inline constexpr const char* kUpdateFallbackServerKey = "UpdateFallbackServer";

struct HttpLimits
{
    int connectTimeoutMs = 300;
    /** The whole exchange, redirects included. */
    int totalTimeoutMs = 1500;
    int maxBodyBytes = 256;
    int maxHeaderBytes = 8192;
    int maxRedirects = 5;
};

struct HttpReply
{
    /** The server's status code; 0 when no answer was read. */
    int status = 0;
    juce::String body;
    /** Why no usable answer came; empty when one did (whatever its status). */
    juce::String error;
};

/** What the bytes a server has sent so far say. */
struct HttpAnswer
{
    enum class State
    {
        /** More bytes are needed. */
        incomplete,
        complete,
        /** Not an answer we take; `error` says why. */
        bad
    };
    State state = State::incomplete;
    int status = 0;
    /** A redirect's target (as written); empty for anything else. */
    juce::String location;
    juce::String body;
    juce::String error;
};

/** Reads an HTTP answer from its bytes; `closed` when the server has closed the connection after them.
    Pure and bounded by `limits`: any bytes at all give one of the three states. */
HttpAnswer readHttpAnswer (const void* data, size_t size, bool closed, const HttpLimits& limits);

/** A GET of an "http://" address (HTTP/1.0, so the answer is never chunked), following redirects to other
    "http://" addresses. */
HttpReply httpGet (const juce::String& url, const HttpLimits& limits);

/** Compares dotted numeric versions ("1.1.10" is newer than "1.1.9", "1.2" equals "1.2.0"); nothing when
    either is not a version (digits and single dots, at most eight parts of at most nine digits). */
std::optional<int> compareVersions (const juce::String& a, const juce::String& b);

struct UpdateServers
{
    juce::String primary, fallback;
};

/** The servers of the settings file; empty texts for keys that are not set. */
UpdateServers readUpdateServers();

/** A server's "checkversion.php" address with the query "ymwzjozx" = `programName`; empty when the server
    text is not an "http://" address with a host. */
juce::String makeUpdateUrl (const juce::String& server, const juce::String& programName);

struct UpdateCheckResult
{
    enum class Outcome
    {
        upToDate,
        newerVersion,
        /** No server is set, none answered, or the answer was not a version. */
        noAnswer
    };
    Outcome outcome = Outcome::noAnswer;
    /** The version the server named, when it named one. */
    juce::String serverVersion;
    /** What went wrong, for the user and the log, when there was no answer. */
    juce::String problem;
    /** Whether a server was set at all. */
    bool serverSet = false;
};

/** Asks the primary server and, when it gives no version, the fallback (connection time-outs 300 and
    500 ms). Only a 200 answer whose trimmed text is a version counts; it is newer when it compares above
    `currentVersion`. */
UpdateCheckResult checkForUpdate (const UpdateServers& servers, const juce::String& programName = "Tessary",
                                  const juce::String& currentVersion = kHostVersion);
} // namespace tessary
