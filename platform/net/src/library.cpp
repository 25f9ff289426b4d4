// The socket library as a loadable module: its file name and its entry points by name.
#include <atomic>
#include <map>
#include <mutex>

#include "internal.h"
#include "plat/text.h"

namespace plat::net {

namespace {

constexpr std::uintptr_t kLibraryHandle = 0x57534F43;  // any value of 32 and above
// Below 32, so loadSocketLibrary can return it in place of a handle without the two being
// confused.
constexpr std::uintptr_t kErrorFileNotFound = 2;

// Counts the socketLibraryProc calls made with the right handle, whether or not the name was
// found.
std::atomic<int> gLookups{0};
std::atomic<int> gLoads{0};

// Erases the signature so that functions of different types fit one map; the caller must cast the
// pointer back to the exact type before calling through it.
template <class F>
void* entry(F* f) {
  return reinterpret_cast<void*>(f);
}

// Built by the first lookup while other threads wait for it, and constant from then on, so lookups
// take no lock. Names match exactly, case included.
const std::map<std::string, void*>& table() {
  static const std::map<std::string, void*> t = {
      {"accept", entry(&wsAccept)},
      {"bind", entry(&wsBind)},
      {"closesocket", entry(&wsCloseSocket)},
      {"connect", entry(&wsConnect)},
      {"ioctlsocket", entry(&wsIoctlSocket)},
      {"htons", entry(&wsHtons)},
      {"inet_addr", entry(&wsInetAddr)},
      {"inet_ntoa", entry(&wsInetNtoa)},
      {"listen", entry(&wsListen)},
      {"ntohs", entry(&wsNtohs)},
      {"recv", entry(&wsRecv)},
      {"recvfrom", entry(&wsRecvFrom)},
      {"send", entry(&wsSend)},
      {"sendto", entry(&wsSendTo)},
      {"setsockopt", entry(&wsSetSockOpt)},
      {"socket", entry(&wsSocket)},
      {"gethostname", entry(&wsGetHostName)},
      {"WSAStartup", entry(&wsStartup)},
      {"WSACleanup", entry(&wsCleanup)},
      {"WSAGetLastError", entry(&wsGetLastError)},
      {"WSAIsBlocking", entry(&wsIsBlocking)},
      {"WSACancelBlockingCall", entry(&wsCancelBlockingCall)},
      {"WSAAsyncGetServByName", entry(&wsAsyncGetServByName)},
      {"WSAAsyncGetServByPort", entry(&wsAsyncGetServByPort)},
      {"WSAAsyncGetHostByName", entry(&wsAsyncGetHostByName)},
      {"WSACancelAsyncRequest", entry(&wsCancelAsyncRequest)},
      {"WSAAsyncSelect", entry(&wsAsyncSelect)},
      {"EnumProtocolsA", entry(&wsEnumProtocols)},
  };
  return t;
}

}  // namespace

// Opens no file: just the part after the last slash or backslash is compared, ignoring case, so
// "dir/wsock32.dll" is accepted. A failure both sets the last error and returns its number.
std::uintptr_t loadSocketLibrary(const std::string& fileName) {
  std::size_t slash = fileName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (!equalsIgnoreCase(base, "WSOCK32.DLL")) {
    detail::fail(static_cast<int>(kErrorFileNotFound));
    return kErrorFileNotFound;
  }
  ++gLoads;
  return kLibraryHandle;
}

void freeSocketLibrary(std::uintptr_t library) {
  // Any other value, such as the 2 of a failed load, is ignored.
  if (library == kLibraryHandle) --gLoads;
}

void* socketLibraryProc(std::uintptr_t library, const std::string& name) {
  if (library != kLibraryHandle) return nullptr;
  ++gLookups;
  auto it = table().find(name);
  return it == table().end() ? nullptr : it->second;
}

int socketLibraryLookups() { return gLookups.load(); }

}  // namespace plat::net
