/* What the trace learns about one request's road, in the order it happened:
 * the look-ups, connections, answers and ends the library met on its way.
 * The failure line and --write-out are made from it after the call. */
#ifndef ORVISTO_TOOL_TOOLROAD_H
#define ORVISTO_TOOL_TOOLROAD_H

#include <stdint.h>

#include <string>
#include <vector>

enum RoadStepKind {
    ROAD_RESOLVED,      /* name, address */
    ROAD_NOT_RESOLVED,  /* name, error */
    ROAD_CONNECTED,     /* address, port */
    ROAD_NOT_CONNECTED, /* address, port, error */
    ROAD_SEND_FAILED,   /* address, port, error */
    ROAD_ANSWERED,      /* address, port, the answer's head and the request it answers */
    ROAD_CUT,           /* address, port, error (0: the peer closed), received, expected */
    ROAD_SILENT,        /* address, port (when known), seconds */
    ROAD_PAC_ANSWER     /* raw, answer: what the tool's own evaluation of the script gave */
};

struct RoadStep {
    RoadStepKind kind = ROAD_RESOLVED;
    std::string name;    /* the name looked up */
    std::string address; /* dotted */
    unsigned port = 0;
    int error = 0; /* Winsock's */
    /* An answer: its status and reason phrase, the schemes it offers
     * (Proxy-Authenticate or WWW-Authenticate) in order, and of its request
     * the URL and the scheme of the credentials sent ("" for none). */
    int status = 0;
    std::string reason;
    std::vector<std::string> offered;
    std::string target, scheme;
    bool pacDownload = false; /* the answer of the PAC script's download */
    /* A cut answer: body bytes received, and expected (-1: not announced;
     * with headWhole false the head itself was cut). */
    uint64_t received = 0;
    long long expected = -1;
    bool headWhole = true;
    long seconds = 0;
    /* A PAC answer: what FindProxyForURL returned, and the list read from
     * it ("" when the evaluation failed or nothing could be used). */
    std::string raw, answer;
    bool returned = false; /* FindProxyForURL returned at all */
};

/* A host by the name the tool gave the library, and its port. */
struct Endpoint {
    std::string name;
    unsigned port = 0;
};

/* Who is who on the road: what the tool asked the library for. */
struct RoadPlan {
    std::vector<Endpoint> servers; /* the destination; a service request's whole list */
    Endpoint proxy;                /* the named proxy (name "" for none) */
    std::string pacUrl;            /* the PAC script's address, or "" */
    Endpoint pacServer;            /* the server that serves it */
    bool credentials = false;      /* credentials offered to proxies */
    std::string user;
};

enum RoadRole { ROLE_SERVER, ROLE_PROXY, ROLE_PAC_SERVER };

/* The host a step of the road was with, by its role and the name the tool
 * gave for it (the step's own address when no name of the plan fits). */
struct RoadPeer {
    RoadRole role = ROLE_SERVER;
    Endpoint endpoint;
    std::string address; /* dotted, when known */
};

/* Whom steps[at] was with. */
RoadPeer PeerOfStep(const RoadPlan& plan, const std::vector<RoadStep>& steps, size_t at);

/* What a closing line and --write-out say of the road. */
struct RoadSummary {
    int httpCode = 0; /* of the last answer to the request itself (0: none) */
    std::string httpReason;
    RoadPeer server;    /* the destination last reached or tried */
    std::string proxy;  /* "name:port" of the proxy last reached or tried, "" for none */
    bool chosen = true; /* the road was chosen: false when a PAC script gave no answer */
};

RoadSummary SummarizeRoad(const RoadPlan& plan, const std::vector<RoadStep>& steps);

/* The host and port of a host field ("name", "name:port", "[v6]:port"),
 * the port given when the field has none. */
Endpoint EndpointOf(const std::string& hostField, unsigned defaultPort);

/* An IPv6 address as URLs write it, in brackets; any other host as it is. */
std::string HostText(const std::string& host);

/* "name:port", "[v6]:port". */
std::string EndpointText(const Endpoint& endpoint);

/* Adds a step (the trace calls it, under its own lock). */
void NoteRoadStep(const RoadStep& step);

/* Forgets the road of the call before. */
void ClearRoad();

/* The steps since ClearRoad, in order. */
const std::vector<RoadStep>& RoadSteps();

#endif
