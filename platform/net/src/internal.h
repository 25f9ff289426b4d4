// Shared by the units of the socket layer.
#pragma once

#include <cstdint>
#include <string>

#include "plat/net.h"

namespace plat::net::detail {

// Sets the calling thread's last error to a WinSock number and returns kSocketError.
int fail(int wsaError);
// fail(errorFromErrno(err)).
int failErrno(int err);

// True once wsStartup succeeded and wsCleanup has not undone it.
bool started();

// Posts through the installed poster.
bool post(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Registers the texts of the WinSock numbers with the platform's error texts (once).
void registerTexts();

// The socket path and lock file of an emulated transport's address, below the runtime folder;
// false with the WinSock error set when the folder cannot be used or the address names another
// machine.
struct LocalName {
  std::string socketPath;
  std::string lockPath;
};
bool spxName(const SockAddrIpx& address, bool forBind, LocalName& name);
bool netbiosName(int lana, const SockAddrNb& address, LocalName& name);
// Creates the folders of a socket path (mode 0700).
bool makeParents(const std::string& socketPath);

}  // namespace plat::net::detail
