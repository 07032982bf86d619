/* How far below the stack line a PAC evaluation reaches, under Wine or on
 * Windows, with the objects Orvisto.dll is linked from (see
 * pac/PacStackDepth.h): the thread is given a stack reservation of its own. */
#include <winsock2.h>

#include "pac/PacStackDepth.h"

namespace {

int result = 1;

DWORD WINAPI Run(void* arguments)
{
    result = pacstack::RunOnThisThread(*static_cast<pacstack::Arguments*>(arguments));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    /* The helpers resolve names through Winsock, as they do after a fetch. */
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
    pacstack::Arguments arguments = {argc, argv};
    HANDLE thread = CreateThread(nullptr, pacstack::STACK_BYTES, Run, &arguments,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return 1;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return result;
}
