/* Scripted stand-ins for the transport (http/Transport.h), what the road
 * calls below it: the exchange (a table of answers), the SSPI packages (a
 * table of steps) and the system half of the exchange record. Natively they
 * are the transport archive that the road links in place of the Windows
 * one; every call they take is written to one log, in order. */
#ifndef ORVISTO_SCRIPTEDEXCHANGE_H
#define ORVISTO_SCRIPTEDEXCHANGE_H

#include <string>
#include <vector>

#include "DLL/OrvistoBase.h"

/* One answer of the scripted proxy. */
struct ScriptedAnswer {
    int result;             /* what the exchange returns: a RESULT_ code */
    std::string challenges; /* the Proxy-Authenticate lines of a 401/407 */
    bool keep = true;       /* an NTLM round's connection stays open */
};

/* One step of a scripted package. */
struct ScriptedStep {
    bool ok;           /* false: the package refuses (a negative status) */
    std::string token; /* the next token when ok */
};

struct ExchangeScript {
    std::vector<ScriptedAnswer> answers;
    std::vector<ScriptedStep> negotiate; /* the Negotiate package's steps */
    std::vector<ScriptedStep> ntlm;      /* the NTLM package's steps */
    bool refuseCredentials = false;      /* every AcquireCredentialsHandle fails */
};

/* Starts a new script; the log is emptied. The request's head and body are
 * what every request the exchange gets must start and end with. */
void StartScript(const ExchangeScript& script, const std::string& head, const std::string& body);

/* What was called since StartScript, one line each:
 *   "send #N: LINES"  or "send #N kept: LINES" (LINES: the authorization
 *                     lines of the request, CR LF kept)
 *   "acquire PACKAGE", "step PACKAGE" (no context yet),
 *   "step PACKAGE <- TOKEN" (continuing), " refused" behind either when the
 *   package refused
 *   "close #N"        a kept connection closed
 *   "delete context", "free credentials"
 * Each call of a kind not scripted adds "unscripted ..." instead. */
std::vector<std::string> TakeScriptLog();

/* Tokens the packages handed out and did not get back. */
int OutstandingTokens();

/* A connector base for the routines that take one and use none of it. */
const OrvistoBase& ScriptConnector();

#endif
