/*
 * Asks up to two servers over plain HTTP for a version number and compares it with the running
 * one. checkForUpdate drives it: makeUpdateUrl builds the address, httpGet fetches it and follows
 * redirects, and compareVersions judges the text that comes back. httpGet hands all bytes received
 * so far to readHttpAnswer after each read, until that calls the answer complete or bad. Failures
 * travel back as texts in the results, and checkForUpdate collects them. The calls block the
 * calling thread, bounded by the times in HttpLimits.
 */
#include "host/UpdateCheck.h"

#include "host/KQProperty.h"

#include <algorithm>
#if JUCE_LINUX || JUCE_BSD
 #include <sys/socket.h>
#endif
#include <string>

namespace tessary
{
namespace
{
// The host is kept without the square brackets of an IPv6 address; hostText puts them back.
struct HttpAddress
{
    juce::String host;
    int port = 80;
    /** Starts with '/'. */
    juce::String pathAndQuery;
};

// Refuses spaces, control characters and everything from 0x7f up. The address is pasted into the
// request text, where a line break would begin a new header field.
bool isPlainAscii (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= 0x20 || *p >= 0x7f)
            return false;
    return true;
}

std::optional<HttpAddress> parseHttpAddress (const juce::String& text)
{
    const auto url = text.trim();
    if (! url.startsWithIgnoreCase ("http://") || ! isPlainAscii (url))
        return std::nullopt;
    const auto rest = url.substring (7);
    int end = rest.indexOfAnyOf ("/?#");
    if (end < 0)
        end = rest.length();
    const auto authority = rest.substring (0, end);
    auto path = rest.substring (end).upToFirstOccurrenceOf ("#", false, false);
    if (path.isEmpty() || path[0] != '/')
        path = "/" + path;

    HttpAddress address;
    address.pathAndQuery = path;
    if (authority.containsChar ('@'))
        return std::nullopt; // no credentials in an address
    juce::String portText;
    // An IPv6 address contains colons itself, so the port is looked for only behind the bracket:
    // "[::1]:8080" gives "::1" and 8080, while "[::1]8080" is refused.
    if (authority.startsWithChar ('['))
    {
        const int close = authority.indexOfChar (']');
        if (close < 0)
            return std::nullopt;
        address.host = authority.substring (1, close);
        const auto after = authority.substring (close + 1);
        if (after.isNotEmpty())
        {
            if (! after.startsWithChar (':'))
                return std::nullopt;
            portText = after.substring (1);
        }
    }
    else
    {
        // Split at the first colon. "host:" leaves the port text empty and keeps port 80; "a:1:2"
        // leaves "1:2", which the digit check below refuses.
        address.host = authority.upToFirstOccurrenceOf (":", false, false);
        if (authority.containsChar (':'))
            portText = authority.fromFirstOccurrenceOf (":", false, false);
    }
    if (address.host.isEmpty() || ! address.host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:"))
        return std::nullopt;
    if (portText.isNotEmpty())
    {
        // At most five digits are converted, so the number fits an int; 0 and 99999 then fail the
        // range check.
        if (portText.length() > 5 || ! portText.containsOnly ("0123456789"))
            return std::nullopt;
        address.port = portText.getIntValue();
        if (address.port < 1 || address.port > 65535)
            return std::nullopt;
    }
    return address;
}

// The form used in the Host field, in rebuilt addresses and in messages. Port 80 is left out:
// "::1" with port 8080 gives "[::1]:8080", with port 80 just "[::1]".
juce::String hostText (const HttpAddress& a)
{
    const auto host = a.host.containsChar (':') ? "[" + a.host + "]" : a.host;
    return a.port == 80 ? host : host + ":" + juce::String (a.port);
}

/** Where a Location header points, from the address that answered. */
juce::String resolveLocation (const HttpAddress& from, const juce::String& location)
{
    // An address with its own scheme is returned as it stands. If that is https, parseHttpAddress
    // refuses it in httpGet's next round and the check reports it.
    if (location.startsWithIgnoreCase ("http://") || (location.containsChar (':') && ! location.startsWithChar ('/')))
        return location;
    if (location.startsWithChar ('/'))
        return "http://" + hostText (from) + location;
    // A relative target replaces the last part of the path: "new.php" from "/app/check.php?x=1"
    // gives "/app/new.php". The query is cut first because it may contain slashes of its own.
    const auto folder = from.pathAndQuery.upToFirstOccurrenceOf ("?", false, false).upToLastOccurrenceOf ("/", true, false);
    return "http://" + hostText (from) + folder + location;
}

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** A server that has already closed must not end the program with SIGPIPE. */
int sendAll (juce::StreamingSocket& socket, const std::string& bytes)
{
   #if JUCE_LINUX || JUCE_BSD
    return (int) ::send (socket.getRawSocketHandle(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
   #else
    return socket.write (bytes.data(), (int) bytes.size());
   #endif
}
} // namespace

// Each round of the outer loop is one request on a fresh socket; a redirect only changes the
// address and goes round again. Either error is set, or status and body are.
HttpReply httpGet (const juce::String& firstUrl, const HttpLimits& limits)
{
    HttpReply reply;
    // Set once, before the loop, so redirects share the total time instead of each getting a new
    // allowance.
    const double deadline = nowMs() + limits.totalTimeoutMs;
    auto url = firstUrl;
    for (int redirects = 0;; ++redirects)
    {
        const auto address = parseHttpAddress (url);
        if (! address)
        {
            reply.error = "\"" + url + "\" is not an http:// address";
            return reply;
        }
        const auto remaining = [deadline] { return (int) (deadline - nowMs()); };
        if (remaining() <= 0)
        {
            reply.error = "no answer within " + juce::String (limits.totalTimeoutMs) + " ms";
            return reply;
        }
        juce::StreamingSocket socket;
        // With 300 ms allowed for connecting but only 120 ms left in total, the connection gets
        // 120.
        if (! socket.connect (address->host, address->port, juce::jmin (limits.connectTimeoutMs, remaining())))
        {
            reply.error = "could not connect to " + hostText (*address) + " within "
                          + juce::String (limits.connectTimeoutMs) + " ms";
            return reply;
        }
        // HTTP/1.0 keeps the server from sending a chunked body, which readHttpAnswer does not
        // decode, and closing the connection marks the end of an answer without a length.
        const auto request = "GET " + address->pathAndQuery + " HTTP/1.0\r\nHost: " + hostText (*address)
                             + "\r\nUser-Agent: Tessary/" + kHostVersion
                             + "\r\nAccept: text/plain\r\nConnection: close\r\n\r\n";
        const auto bytes = request.toStdString();
        // A partly sent request counts as a failure too; the rest is not sent later.
        if (sendAll (socket, bytes) != (int) bytes.size())
        {
            reply.error = "could not send the request to " + hostText (*address);
            return reply;
        }

        // Holds the whole answer from its first byte, since the reader starts afresh each time. It
        // cannot grow without end: the reader calls the answer bad once the header or body passes
        // its limit.
        juce::MemoryOutputStream data;
        HttpAnswer answer;
        for (;;)
        {
            if (remaining() <= 0)
            {
                reply.error = "no complete answer from " + hostText (*address) + " within "
                              + juce::String (limits.totalTimeoutMs) + " ms";
                return reply;
            }
            const int ready = socket.waitUntilReady (true, remaining());
            if (ready < 0)
            {
                reply.error = "the connection to " + hostText (*address) + " failed";
                return reply;
            }
            // The wait ran out; the check at the top of the loop then reports the deadline.
            if (ready == 0)
                continue;
            char buffer[1024];
            // The last argument makes read return what is there instead of waiting for 1024 bytes.
            // On a socket reported ready, 0 means that the server has closed.
            const int n = socket.read (buffer, (int) sizeof (buffer), false);
            if (n < 0)
            {
                reply.error = "the connection to " + hostText (*address) + " failed";
                return reply;
            }
            if (n > 0)
                data.write (buffer, (size_t) n);
            // No more bytes once the server has closed: what came is the whole answer.
            answer = readHttpAnswer (data.getData(), data.getDataSize(), n == 0, limits);
            if (answer.state != HttpAnswer::State::incomplete)
                break;
        }
        if (answer.state == HttpAnswer::State::bad)
        {
            reply.error = hostText (*address) + ": " + answer.error;
            return reply;
        }
        if (answer.location.isNotEmpty())
        {
            // A limit of 3 allows four requests: the first and three redirected ones. A fourth
            // redirect is the error.
            if (redirects >= limits.maxRedirects)
            {
                reply.error = "more than " + juce::String (limits.maxRedirects) + " redirects";
                return reply;
            }
            url = resolveLocation (*address, answer.location);
            continue;
        }
        reply.status = answer.status;
        reply.body = answer.body;
        return reply;
    }
}

// Reads an answer from its first byte without keeping anything between calls. Where more bytes
// could still complete it, answer is returned with its state untouched, which httpGet takes as
// incomplete; once closed is true, the same gap is an error.
HttpAnswer readHttpAnswer (const void* bytes, size_t size, bool closed, const HttpLimits& limits)
{
    HttpAnswer answer;
    const auto bad = [&answer] (const juce::String& why)
    {
        answer.state = HttpAnswer::State::bad;
        answer.error = why;
        return answer;
    };
    const auto* d = static_cast<const char*> (bytes);
    if (d == nullptr)
        size = 0;

    int headerEnd = -1, separator = 0;
    // The four extra bytes let a header of exactly the permitted length be found together with its
    // separator.
    const auto* scanEnd = d + juce::jmin (size, (size_t) limits.maxHeaderBytes + 4);
    for (const std::string mark : { "\r\n\r\n", "\n\n" })
    {
        const auto* at = std::search (d, scanEnd, mark.begin(), mark.end());
        // The earlier mark wins. A blank line inside the body could match the other mark, and
        // taking that one would count body text as header.
        if (at != scanEnd && (headerEnd < 0 || at - d < headerEnd))
        {
            headerEnd = (int) (at - d);
            separator = (int) mark.size();
        }
    }
    if (headerEnd < 0)
    {
        if (size > (size_t) limits.maxHeaderBytes)
            return bad ("the answer's header is longer than " + juce::String (limits.maxHeaderBytes) + " bytes");
        return closed ? bad ("the connection closed without a complete answer") : answer;
    }

    // Header fields are ASCII; anything else cannot matter to us.
    std::string header (d, (size_t) headerEnd);
    for (auto& c : header)
        if ((unsigned char) c >= 0x80 || c == 0)
            c = '?';
    const auto lines = juce::StringArray::fromLines (juce::String (header));
    const auto statusLine = lines[0].trim();
    // "HTTP/1.1 200 OK" gives "200 OK" and then "200"; a line without a reason text works as well.
    const auto statusText = statusLine.fromFirstOccurrenceOf (" ", false, false).trim().upToFirstOccurrenceOf (" ", false, false);
    if (! statusLine.startsWith ("HTTP/") || statusText.length() != 3 || ! statusText.containsOnly ("0123456789"))
        return bad ("the answer is not HTTP");
    answer.status = statusText.getIntValue();

    // -1 stands for no announced length, which differs from 0, an announced empty body.
    juce::int64 contentLength = -1;
    juce::String location;
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto name = lines[i].upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = lines[i].fromFirstOccurrenceOf (":", false, false).trim();
        if (name.equalsIgnoreCase ("Content-Length"))
        {
            // Eighteen digits always fit a 64-bit integer. If the field is repeated, the last one
            // counts.
            if (value.isEmpty() || value.length() > 18 || ! value.containsOnly ("0123456789"))
                return bad ("the answer's length is not a number");
            contentLength = value.getLargeIntValue();
        }
        else if (name.equalsIgnoreCase ("Location"))
            location = value;
    }
    // A redirect is complete without its body. One without a Location falls through and is read
    // like any other answer, so the caller sees its status.
    if (juce::Array<int> { 301, 302, 303, 307, 308 }.contains (answer.status) && location.isNotEmpty())
    {
        // Where it points is all a redirect says.
        answer.state = HttpAnswer::State::complete;
        answer.location = location;
        return answer;
    }

    // With 120 bytes received, the header ending at 80 and a separator of 4, the body has 36 bytes
    // so far.
    const auto bodySize = (juce::int64) size - headerEnd - separator;
    // Checking the announced length as well refuses an oversized answer before its body has
    // arrived.
    if (bodySize > limits.maxBodyBytes || contentLength > limits.maxBodyBytes)
        return bad ("the answer is longer than " + juce::String (limits.maxBodyBytes) + " bytes");
    juce::int64 take = bodySize;
    if (contentLength >= 0)
    {
        if (bodySize < contentLength)
            return closed ? bad ("the answer is shorter than its announced length") : answer;
        // Bytes beyond the announced length are ignored.
        take = contentLength;
    }
    else if (! closed)
        return answer; // without a length the answer ends when the server closes
    const auto* body = d + headerEnd + separator;
    // Checked only once the body is whole: a part of it could end in the middle of a character.
    if (! juce::CharPointer_UTF8::isValidString (body, (int) take))
        return bad ("the answer is not text");
    answer.state = HttpAnswer::State::complete;
    answer.body = juce::String::fromUTF8 (body, (int) take);
    return answer;
}

// Compares part by part as numbers, so "1.10" is above "1.9". The result is negative, zero or
// positive for a below, equal to or above b, and empty when either text is not a version.
std::optional<int> compareVersions (const juce::String& a, const juce::String& b)
{
    const auto parts = [] (const juce::String& text) -> std::optional<juce::Array<juce::int64>>
    {
        if (text.isEmpty())
            return std::nullopt;
        juce::StringArray tokens;
        tokens.addTokens (text, ".", {});
        if (tokens.size() > 8)
            return std::nullopt;
        juce::Array<juce::int64> numbers;
        for (const auto& t : tokens)
        {
            // Refuses "1..2" and "1." for their empty parts, and "v1" or "1.2-beta" for their
            // other characters.
            if (t.isEmpty() || t.length() > 9 || ! t.containsOnly ("0123456789"))
                return std::nullopt;
            numbers.add (t.getLargeIntValue());
        }
        return numbers;
    };
    const auto x = parts (a), y = parts (b);
    if (! x || ! y)
        return std::nullopt;
    // Runs to the longer of the two: "1.2" equals "1.2.0", and is below "1.2.1" because 0 meets 1
    // at the third part.
    for (int i = 0; i < juce::jmax (x->size(), y->size()); ++i)
    {
        const auto p = (*x)[i], q = (*y)[i]; // missing parts read as 0
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

// A setting that is not found becomes an empty text, which checkForUpdate takes as no server.
UpdateServers readUpdateServers()
{
    KQPropertyV3 settings;
    const auto read = [&settings] (const char* key)
    {
        const auto value = settings.get ("info", "Tessary", key);
        return isSettingNotFound (value) ? juce::String() : value.toString().trim();
    };
    return { read (kUpdateServerKey), read (kUpdateFallbackServerKey) };
}

juce::String makeUpdateUrl (const juce::String& server, const juce::String& programName)
{
    const auto address = parseHttpAddress (server);
    if (! address)
        return {};
    auto folder = address->pathAndQuery.upToFirstOccurrenceOf ("?", false, false);
    if (! folder.endsWithChar ('/'))
        folder << "/";
    return "http://" + hostText (*address) + folder + "checkversion.php?ymwzjozx="
           + juce::URL::addEscapeChars (programName, true);
}

UpdateCheckResult checkForUpdate (const UpdateServers& servers, const juce::String& programName,
                                  const juce::String& currentVersion)
{
    UpdateCheckResult result;
    // Without a primary server the fallback is not tried either.
    if (servers.primary.isEmpty())
    {
        result.problem = juce::String ("no update server is set (") + kUpdateServerKey + " in Tessary_info.xml)";
        return result;
    }
    result.serverSet = true;
    juce::StringArray problems;
    // Asked in this order, and the second only when the first gave no version. Each attempt has
    // its own total time, so two slow servers add up.
    const std::pair<juce::String, int> attempts[] = { { servers.primary, 300 }, { servers.fallback, 500 } };
    for (const auto& [server, connectMs] : attempts)
    {
        if (server.isEmpty())
            continue;
        const auto url = makeUpdateUrl (server, programName);
        if (url.isEmpty())
        {
            problems.add ("\"" + server + "\" is not an http:// address");
            continue;
        }
        HttpLimits limits;
        limits.connectTimeoutMs = connectMs;
        const auto reply = httpGet (url, limits);
        if (reply.error.isNotEmpty())
        {
            problems.add (reply.error);
            continue;
        }
        const auto where = server.trim();
        if (reply.status != 200)
        {
            problems.add (where + " answered with status " + juce::String (reply.status));
            continue;
        }
        const auto text = reply.body.trim();
        if (text.isEmpty() || text == "Error")
        {
            problems.add (where + (text.isEmpty() ? " gave an empty answer" : " answered Error"));
            continue;
        }
        const auto order = compareVersions (text, currentVersion);
        if (! order)
        {
            problems.add (where + " answered with something that is not a version");
            continue;
        }
        // A server that names an older version counts as up to date: against 1.1.9, "1.1.10" is
        // newer and "1.1.8" is not.
        result.outcome = *order > 0 ? UpdateCheckResult::Outcome::newerVersion : UpdateCheckResult::Outcome::upToDate;
        result.serverVersion = text;
        return result;
    }
    // Reached only when no server gave a version; the text then holds the reason for each attempt.
    result.problem = problems.joinIntoString ("; ");
    return result;
}
} // namespace tessary
