/*
 * The failure is the last step of the road that went wrong: a look-up, a
 * connection, a send, an answer outside 2xx, an answer cut short, a wait
 * that ran out, a PAC script without a usable answer. A whole 2xx answer
 * after it means the road was fine and the library failed afterwards (a
 * file it could not write, for example); its own text then says what.
 */
#include "tools/ToolFailure.h"

#include <string.h>

#include "Common/AsciiText.h"
#include "Common/Messages.h"
#include "http/Schemes.h"
#include "tools/ToolText.h"
#include "tools/ToolWinsock.h"

namespace {

/* The short names of the causes, as %{cause} gives them. */
const char CAUSE_RESOLVE[] = "resolve"; /* + "-server", "-proxy" or "-pac-server" */
const char CAUSE_CONNECT[] = "connect"; /* likewise */
const char CAUSE_SEND[] = "send";
const char CAUSE_STATUS[] = "http-status";
const char CAUSE_PROXY_AUTH[] = "proxy-auth";
const char CAUSE_SERVER_AUTH[] = "server-auth";
const char CAUSE_CUT[] = "cut-answer";
const char CAUSE_TIMEOUT[] = "timeout";
const char CAUSE_PAC_FETCH[] = "pac-fetch";
const char CAUSE_PAC_SCRIPT[] = "pac-script";
const char CAUSE_LIBRARY[] = "library";

/* Of a PAC script's return value, the line shows this much. */
const size_t RETURN_SHOWN_BYTES = 160;

/* The statuses of proxy and server authentication. */
const int STATUS_UNAUTHORIZED = 401;
const int STATUS_PROXY_AUTH = 407;

/* A proxy may offer a great many; beyond this only those are named. */
const size_t SCHEMES_SHOWN_MAX = 4;

/* How a line names a role, and its end of a cause's name. */
struct RoleWords {
    RoadRole role;
    const char* name;
    const char* cause;
};
const RoleWords ROLES[] = {
    {ROLE_SERVER, "server", "-server"},
    {ROLE_PROXY, "proxy", "-proxy"},
    {ROLE_PAC_SERVER, "PAC script server", "-pac-server"},
};

const RoleWords& Words(RoadRole role)
{
    for (const RoleWords& words : ROLES)
        if (words.role == role)
            return words;
    return ROLES[0];
}

const char* RoleName(RoadRole role)
{
    return Words(role).name;
}

/* "the server ca.test (10.0.0.5) port 80", "the proxy [::1] port 3128". */
std::string PeerText(const RoadPeer& peer)
{
    std::string text =
        std::string("the ") + RoleName(peer.role) + " " + HostText(peer.endpoint.name);
    if (!peer.address.empty() && peer.address != peer.endpoint.name)
        text += " (" + HostText(peer.address) + ")";
    return text + " port " + std::to_string(peer.endpoint.port);
}

std::string ErrorPart(int error)
{
    const std::string meaning = WinsockErrorMeaning(error);
    return WinsockErrorText(error) + (meaning.empty() ? "" : " (" + meaning + ")");
}

std::string StatusText(const RoadStep& step)
{
    return std::to_string(step.status) + (step.reason.empty() ? "" : " " + step.reason);
}

/* Whether the library answers a challenge of this scheme. */
bool IsSpoken(const std::string& scheme)
{
    for (const SchemeEntry& entry : SCHEME_TABLE)
        if (entry.headerName && AsciiTextsEqualNoCase(scheme.c_str(), entry.headerName))
            return true;
    return false;
}

/* "; it offers Basic, NTLM": a long list of challenges is cut to the
 * schemes the library speaks and a count of the others. */
std::string OffersText(const std::vector<std::string>& schemes)
{
    if (schemes.empty())
        return "; it names no scheme";
    std::string shown;
    size_t others = 0;
    for (const std::string& scheme : schemes) {
        if (schemes.size() > SCHEMES_SHOWN_MAX && !IsSpoken(scheme)) {
            others++;
            continue;
        }
        shown += (shown.empty() ? "" : ", ") + scheme;
    }
    if (others)
        shown += (shown.empty() ? "" : " and ") + std::to_string(others) + " other schemes";
    return "; it offers " + shown;
}

bool AnySpoken(const std::vector<std::string>& schemes)
{
    for (const std::string& scheme : schemes)
        if (IsSpoken(scheme))
            return true;
    return false;
}

FailureLine Line(const std::string& text, const std::string& cause, int error = 0)
{
    return FailureLine{text, cause, error};
}

FailureLine ProxyAuthLine(const RoadPlan& plan, const RoadStep& step, const RoadPeer& peer)
{
    const std::vector<std::string>& schemes = step.offered;
    const std::string offers = OffersText(schemes);
    if (!step.scheme.empty()) {
        const std::string whose = plan.user.empty() ? "" : " of '" + plan.user + "'";
        return Line(PeerText(peer) + " refused the credentials" + whose + " (scheme " +
                        step.scheme + "): " + StatusText(step) + offers,
                    CAUSE_PROXY_AUTH);
    }
    if (!schemes.empty() && !AnySpoken(schemes))
        return Line(PeerText(peer) + " wants authentication: " + StatusText(step) + offers +
                        ", none of which the library speaks (Basic, Negotiate, NTLM)",
                    CAUSE_PROXY_AUTH);
    return Line(PeerText(peer) + " wants authentication: " + StatusText(step) + offers +
                    (plan.credentials ? "" : " (give -U USER[:PASSWORD])"),
                CAUSE_PROXY_AUTH);
}

FailureLine AnswerLine(const RoadPlan& plan, const RoadStep& step, const RoadPeer& peer)
{
    if (step.pacDownload)
        return Line("could not fetch the PAC script " + plan.pacUrl + ": " + PeerText(peer) +
                        " answered " + StatusText(step),
                    CAUSE_PAC_FETCH);
    if (step.status == STATUS_PROXY_AUTH && peer.role == ROLE_PROXY)
        return ProxyAuthLine(plan, step, peer);
    if (step.status == STATUS_UNAUTHORIZED)
        return Line(PeerText(peer) + " wants authentication: " + StatusText(step) +
                        (step.offered.empty() ? "" : OffersText(step.offered)) +
                        " (the library authenticates to proxies only)",
                    CAUSE_SERVER_AUTH);
    if (peer.role == ROLE_PROXY)
        return Line(PeerText(peer) + " answered " + StatusText(step) + " for " + step.target,
                    CAUSE_STATUS);
    return Line(PeerText(peer) + " answered " + StatusText(step), CAUSE_STATUS);
}

FailureLine CutLine(const RoadStep& step, const RoadPeer& peer)
{
    std::string when;
    if (!step.headWhole)
        when = "before its answer's head was whole";
    else if (step.expected >= 0)
        when = "after " + std::to_string(step.received) + " of " + std::to_string(step.expected) +
               " bytes of the body";
    else
        when = "after " + std::to_string(step.received) + " bytes of the body";
    if (step.error == 0)
        return Line(PeerText(peer) + " closed the connection " + when, CAUSE_CUT);
    return Line("the connection to " + PeerText(peer) + " broke " + when + ": " +
                    ErrorPart(step.error),
                CAUSE_CUT, step.error);
}

FailureLine PacAnswerLine(const RoadPlan& plan, const RoadStep& step)
{
    if (!step.returned)
        return Line("the PAC script " + plan.pacUrl +
                        " gave no answer: its error is in the evaluator's line above",
                    CAUSE_PAC_SCRIPT);
    return Line("the PAC script " + plan.pacUrl + " returned " +
                    ShownText(step.raw, RETURN_SHOWN_BYTES) +
                    ", in which the library finds no DIRECT or PROXY host:port",
                CAUSE_PAC_SCRIPT);
}

/* The line for steps[at], or an empty text when that step went well. */
FailureLine StepLine(const RoadPlan& plan, const std::vector<RoadStep>& road, size_t at)
{
    const RoadStep& step = road[at];
    if (step.kind == ROAD_PAC_ANSWER)
        return step.answer.empty() ? PacAnswerLine(plan, step) : FailureLine();
    const RoadPeer peer = PeerOfStep(plan, road, at);
    const std::string role = Words(peer.role).cause;
    switch (step.kind) {
    case ROAD_NOT_RESOLVED:
        return Line("could not resolve the " + std::string(RoleName(peer.role)) + "'s name '" +
                        step.name + "': " + ErrorPart(step.error),
                    CAUSE_RESOLVE + role, step.error);
    case ROAD_NOT_CONNECTED:
        return Line("could not connect to " + PeerText(peer) + ": " + ErrorPart(step.error),
                    CAUSE_CONNECT + role, step.error);
    case ROAD_SEND_FAILED:
        return Line("could not send the request to " + PeerText(peer) + ": " +
                        ErrorPart(step.error),
                    CAUSE_SEND, step.error);
    case ROAD_ANSWERED:
        if (step.status >= 200 && step.status < 300)
            return FailureLine();
        return AnswerLine(plan, step, peer);
    case ROAD_CUT:
        return CutLine(step, peer);
    case ROAD_SILENT:
        return Line("no data from " + PeerText(peer) + " within " + std::to_string(step.seconds) +
                        " s",
                    CAUSE_TIMEOUT);
    default:
        return FailureLine();
    }
}

/* The library's failures that leave nothing on the road to see. */
struct QuietFailure {
    const char* message;
    const char* text;
};
const QuietFailure QUIET_FAILURES[] = {
    {MSG_INVALID_PARAMETER,
     "the library refused a parameter (a text over its limits or not of its form)"},
    {MSG_FILE_WRITE, "the library could not write the file"},
    {MSG_NO_MEMORY, "the library ran out of memory"},
    {MSG_SOCKET_STARTUP, "the library could not start Winsock"},
    {MSG_SOCKET_OPEN, "the library could not open a socket"},
};

/* The line when the road shows nothing wrong. */
FailureLine QuietLine(const std::vector<RoadStep>& road, const std::string& libraryText)
{
    for (const QuietFailure& quiet : QUIET_FAILURES) {
        std::string message = Utf8FromCp1251(quiet.message);
        message = message.substr(0, message.find('%'));
        if (!message.empty() && libraryText.find(message) != std::string::npos)
            return Line(quiet.text, CAUSE_LIBRARY);
    }
    return Line(road.empty() ? "the library failed before anything reached the network"
                             : "the library failed after the answer came",
                CAUSE_LIBRARY);
}

} // namespace

FailureLine DescribeFailure(const RoadPlan& plan, const std::vector<RoadStep>& road,
                            const std::string& libraryText)
{
    for (size_t at = road.size(); at-- > 0;) {
        const RoadStep& step = road[at];
        if (step.kind == ROAD_ANSWERED && !step.pacDownload && step.status >= 200 &&
            step.status < 300)
            break; /* a good answer: what went wrong before it was got over */
        FailureLine line = StepLine(plan, road, at);
        if (!line.text.empty())
            return line;
    }
    return QuietLine(road, libraryText);
}
