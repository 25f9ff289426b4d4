// Gathered socket calls (gatherSocketCalls): in a pass of a gathering loop, the receives for the
// sockets its edges told to read are made together before its handlers ask for them, and the sends
// its handlers make go out together when it ends, each in one system call for all the sockets of
// the pass. What the socket layer's calls ask of it; each is called with the socket's lock held.
#pragma once

#include "sock.h"

namespace plat::net::detail {

// What gatherSend answers when the bytes are too many to gather: the caller sends them itself,
// after those gathered before.
inline constexpr int kSendNotGathered = -2;

// Whether a send on the socket is gathered: made on its loop's thread while a pass runs.
bool gathers(const Sock& s);
// A gathered send: the bytes are taken for the end of the pass. Their length, kSocketError with the
// error set, or kSendNotGathered.
int gatherSend(Sock& s, const char* buffer, int length);
// Sends the gathered bytes at once; true when none wait any more.
bool sendGathered(Sock& s);
// Sends what the calling thread gathered for the socket, before the socket is closed.
void sendGatheredBeforeClose(Sock& s);
// The socket's edge told the program to read: on a gathering loop's thread its receive is made with
// those of the other sockets of the pass.
void fetchLater(Sock& s);
// A receive served from what was fetched, for a socket whose fetched() is true.
int receiveFetched(Sock& s, char* buffer, int length, bool peek);

}  // namespace plat::net::detail
