#include "tools/hooks/WineSspiWin.h"

namespace {

/* Far more than a Kerberos AP-REQ or an NTLM message needs. */
const unsigned long TOKEN_ROOM_BYTES = 64 * 1024;

} // namespace

unsigned long WineCredentialUse(unsigned long use)
{
    return use == SECPKG_CRED_BOTH ? SECPKG_CRED_OUTBOUND : use;
}

WineTokenRoom GiveTokenRoom(unsigned long requirements, PSecBufferDesc output)
{
    WineTokenRoom room = {requirements, nullptr, nullptr};
    SecBuffer* out = output && output->cBuffers == 1 ? output->pBuffers : nullptr;
    if (!(requirements & ISC_REQ_ALLOCATE_MEMORY) || !out || out->cbBuffer != 0 || out->pvBuffer)
        return room;
    room.block = HeapAlloc(GetProcessHeap(), 0, TOKEN_ROOM_BYTES);
    if (!room.block)
        return room;
    room.buffer = out;
    out->pvBuffer = room.block;
    out->cbBuffer = TOKEN_ROOM_BYTES;
    room.requirements &= ~static_cast<unsigned long>(ISC_REQ_ALLOCATE_MEMORY);
    return room;
}

void* SettleTokenRoom(const WineTokenRoom& room, SECURITY_STATUS status)
{
    if (!room.block)
        return nullptr;
    if (status >= 0 && room.buffer->cbBuffer != 0)
        return room.block;
    HeapFree(GetProcessHeap(), 0, room.block);
    room.buffer->pvBuffer = nullptr;
    room.buffer->cbBuffer = 0;
    return nullptr;
}
