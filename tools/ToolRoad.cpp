/*
 * Reading the road: the library names no host in what it reports, so the
 * tool matches each connection's address and port against what it asked
 * for. Until the PAC script's answer, every step is with the script's
 * server; after it, a step is with a proxy the script or the host named when
 * one matches, and with the destination otherwise.
 */
#include "tools/ToolRoad.h"

#include <stdlib.h>

#include "Common/HostField.h"
#include "tools/ToolAddress.h"

namespace {

std::vector<RoadStep> steps;
/* The port of a URL that names none. */
const unsigned HTTP_PORT = 80;

/* Whether name (as the tool gave it) is the host at address: the name is
 * the dotted address itself, or a look-up before step at gave it. */
bool NameIsAt(const std::string& name, const std::string& address,
              const std::vector<RoadStep>& road, size_t at)
{
    if (name == address)
        return true;
    for (size_t i = 0; i < at && i < road.size(); i++)
        if (road[i].kind == ROAD_RESOLVED && road[i].name == name && road[i].address == address)
            return true;
    return false;
}

bool EndpointIsAt(const Endpoint& endpoint, const RoadStep& step, const std::vector<RoadStep>& road,
                  size_t at)
{
    if (step.kind == ROAD_NOT_RESOLVED || step.kind == ROAD_RESOLVED)
        return endpoint.name == step.name;
    return endpoint.port == step.port && NameIsAt(endpoint.name, step.address, road, at);
}

/* The proxies of a PAC answer "PROXY h:p; DIRECT". */
std::vector<Endpoint> PacProxies(const std::string& answer)
{
    std::vector<Endpoint> proxies;
    const std::string keyword = "PROXY ";
    for (size_t at = answer.find(keyword); at != std::string::npos;
         at = answer.find(keyword, at + 1)) {
        size_t end = answer.find(';', at);
        std::string field =
            answer.substr(at + keyword.size(),
                          end == std::string::npos ? std::string::npos : end - at - keyword.size());
        proxies.push_back(EndpointOf(field, 0));
    }
    return proxies;
}

/* The index of the PAC answer's step, or road.size() when there is none. */
size_t PacAnswerAt(const std::vector<RoadStep>& road)
{
    for (size_t i = 0; i < road.size(); i++)
        if (road[i].kind == ROAD_PAC_ANSWER)
            return i;
    return road.size();
}

RoadPeer Peer(RoadRole role, const Endpoint& endpoint, const RoadStep& step)
{
    RoadPeer peer;
    peer.role = role;
    peer.endpoint = endpoint;
    peer.address = step.address;
    if (peer.endpoint.name.empty()) {
        peer.endpoint.name = step.kind == ROAD_NOT_RESOLVED ? step.name : step.address;
        peer.endpoint.port = step.port;
    }
    return peer;
}

} // namespace

Endpoint EndpointOf(const std::string& hostField, unsigned defaultPort)
{
    Endpoint endpoint;
    HostField field;
    if (SplitHostField(hostField.c_str(), HOST_FIELD_WITH_PORT, &field) != HOST_FIELD_OK) {
        endpoint.name = hostField; /* the library refuses it before any traffic */
        endpoint.port = defaultPort;
        return endpoint;
    }
    endpoint.name = field.host;
    endpoint.port = field.hasPort ? static_cast<unsigned>(field.port) : defaultPort;
    return endpoint;
}

RoadPeer PeerOfStep(const RoadPlan& plan, const std::vector<RoadStep>& road, size_t at)
{
    const RoadStep& step = road[at];
    const size_t pacAnswer = PacAnswerAt(road);
    if (!plan.pacUrl.empty() && (at < pacAnswer || step.pacDownload))
        return Peer(ROLE_PAC_SERVER, plan.pacServer, step);
    if (!plan.proxy.name.empty())
        return Peer(ROLE_PROXY, plan.proxy, step);
    if (pacAnswer < road.size())
        for (const Endpoint& proxy : PacProxies(road[pacAnswer].answer))
            if (EndpointIsAt(proxy, step, road, at))
                return Peer(ROLE_PROXY, proxy, step);
    for (const Endpoint& server : plan.servers)
        if (EndpointIsAt(server, step, road, at))
            return Peer(ROLE_SERVER, server, step);
    /* A service request's entry by its port alone, or the first entry. */
    for (const Endpoint& server : plan.servers)
        if (server.port == step.port && step.kind != ROAD_NOT_RESOLVED)
            return Peer(ROLE_SERVER, server, step);
    return Peer(ROLE_SERVER, Endpoint(), step);
}

RoadSummary SummarizeRoad(const RoadPlan& plan, const std::vector<RoadStep>& road)
{
    RoadSummary summary;
    if (!plan.servers.empty())
        summary.server.endpoint = plan.servers[0];
    const size_t pacAnswer = PacAnswerAt(road);
    summary.chosen =
        plan.pacUrl.empty() || (pacAnswer < road.size() && !road[pacAnswer].answer.empty());
    for (size_t i = 0; i < road.size(); i++) {
        const RoadStep& step = road[i];
        if (step.kind == ROAD_RESOLVED || step.kind == ROAD_PAC_ANSWER || step.pacDownload)
            continue;
        const RoadPeer peer = PeerOfStep(plan, road, i);
        if (peer.role == ROLE_PAC_SERVER)
            continue;
        if (peer.role == ROLE_PROXY)
            summary.proxy = EndpointText(peer.endpoint);
        else
            summary.server = peer;
        if (peer.role == ROLE_SERVER && !summary.proxy.empty() && step.kind != ROAD_NOT_RESOLVED)
            summary.proxy.clear(); /* a DIRECT entry after a proxy that failed */
        if (step.kind != ROAD_ANSWERED)
            continue;
        summary.httpCode = step.status;
        summary.httpReason = step.reason;
        if (peer.role == ROLE_PROXY && !step.target.empty()) /* the request names its server */
            summary.server = RoadPeer{
                ROLE_SERVER, EndpointOf(UrlHostField(step.target, nullptr), HTTP_PORT), ""};
    }
    return summary;
}

std::string HostText(const std::string& host)
{
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

std::string EndpointText(const Endpoint& endpoint)
{
    return HostText(endpoint.name) + ":" + std::to_string(endpoint.port);
}

void NoteRoadStep(const RoadStep& step)
{
    steps.push_back(step);
}

void ClearRoad()
{
    steps.clear();
}

const std::vector<RoadStep>& RoadSteps()
{
    return steps;
}
