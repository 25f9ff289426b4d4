/*
 * Turns failures of BSD socket calls into WinSock's form: a WinSock number in the last error and
 * kSocketError as the result. An errno value passes through the switch to its WinSock number,
 * which is then stored as the last error; a failure that has no errno behind it enters at the
 * storing step with its WinSock number ready. Apart from that path, a table of English texts for
 * the same numbers is handed to the platform's error registry, once per process. A number added to
 * the header's enumeration needs an entry in that table, and a case in the switch if an errno
 * value stands for it.
 */
#include <cerrno>
#include <mutex>

#include "internal.h"
#include "plat/error.h"

namespace plat::net {

// A pure mapping that neither reads errno nor touches the last error. Several errno values may
// share one WinSock number, so the result cannot be turned back into the original errno.
int errorFromErrno(int err) {
  switch (err) {
    case EINTR: return kWsaEintr;
    case EBADF: return kWsaEbadf;
    case EACCES:
    case EPERM: return kWsaEacces;
    case EFAULT: return kWsaEfault;
    case EINVAL: return kWsaEinval;
    // The process limit (EMFILE) and the system-wide limit (ENFILE) both become 10024, so a caller
    // cannot tell which one was reached.
    case EMFILE:
    case ENFILE: return kWsaEmfile;
    // EWOULDBLOCK has the same value as EAGAIN on Linux; a case of its own would be a duplicate
    // label and not compile.
    case EAGAIN: return kWsaEwouldblock;
    // A non-blocking connect that has just started gives EINPROGRESS, which becomes 10036 here and
    // not 10035; a caller that wants the would-block answer has to choose it before coming here.
    case EINPROGRESS: return kWsaEinprogress;
    case EALREADY: return kWsaEalready;
    case ENOTSOCK: return kWsaEnotsock;
    case EDESTADDRREQ: return kWsaEdestaddrreq;
    case EMSGSIZE: return kWsaEmsgsize;
    case EPROTOTYPE: return kWsaEprototype;
    case ENOPROTOOPT: return kWsaEnoprotoopt;
    case EPROTONOSUPPORT: return kWsaEprotonosupport;
    case ESOCKTNOSUPPORT: return kWsaEsocktnosupport;
    case EOPNOTSUPP: return kWsaEopnotsupp;
    case EPFNOSUPPORT: return kWsaEpfnosupport;
    case EAFNOSUPPORT: return kWsaEafnosupport;
    case EADDRINUSE: return kWsaEaddrinuse;
    case EADDRNOTAVAIL: return kWsaEaddrnotavail;
    case ENETDOWN: return kWsaEnetdown;
    case ENETUNREACH: return kWsaEnetunreach;
    case ENETRESET: return kWsaEnetreset;
    case ECONNABORTED: return kWsaEconnaborted;
    case ECONNRESET: return kWsaEconnreset;
    case ENOBUFS:
    case ENOMEM: return kWsaEnobufs;
    case EISCONN: return kWsaEisconn;
    case ENOTCONN: return kWsaEnotconn;
    // EPIPE is what a send gets on a stream whose sending side is closed, so it shares 10058 with
    // ESHUTDOWN.
    case ESHUTDOWN:
    case EPIPE: return kWsaEshutdown;
    case ETOOMANYREFS: return kWsaEtoomanyrefs;
    case ETIMEDOUT: return kWsaEtimedout;
    case ECONNREFUSED: return kWsaEconnrefused;
    case ELOOP: return kWsaEloop;
    case ENAMETOOLONG: return kWsaEnametoolong;
    case EHOSTDOWN: return kWsaEhostdown;
    case EHOSTUNREACH: return kWsaEhostunreach;
    case ENOTEMPTY: return kWsaEnotempty;
    case EUSERS: return kWsaEusers;
    case EDQUOT: return kWsaEdquot;
    case ESTALE: return kWsaEstale;
    case EREMOTE: return kWsaEremote;
    // Zero lands here too and gives 10107, so call this only after a real failure.
    default: return kWsaSysCallFailure;
  }
}

namespace detail {

// Returns kSocketError so that a call can set the reason and leave in one statement. In a function
// that returns a SocketHandle, the -1 converts to all bits set, which equals kInvalidSocket.
int fail(int wsaError) {
  plat::setLastError(static_cast<std::uint32_t>(wsaError));
  return kSocketError;
}

// Takes the errno value as an argument, so a caller can save it before cleanup such as close()
// overwrites errno. For example, ECONNREFUSED stores 10061 and returns -1.
int failErrno(int err) { return fail(errorFromErrno(err)); }

void registerTexts() {
  static std::once_flag once;
  // Threads that arrive during the first run wait until it ends, so the whole table is registered
  // when any call returns. If the run throws, the flag stays unset and the next call tries again.
  std::call_once(once, [] {
    static const struct {
      int code;
      const char* text;
    } kTexts[] = {
        {kWsaEintr, "A blocking call was interrupted."},
        {kWsaEbadf, "The file handle is not valid."},
        {kWsaEacces, "Access to the socket was denied."},
        {kWsaEfault, "An address given to a socket call is not valid."},
        {kWsaEinval, "An argument given to a socket call is not valid."},
        {kWsaEmfile, "Too many sockets or files are open."},
        {kWsaEwouldblock, "The socket operation cannot complete at once."},
        {kWsaEinprogress, "A socket operation is in progress."},
        {kWsaEalready, "The socket operation is already in progress or done."},
        {kWsaEnotsock, "The handle is not a socket."},
        {kWsaEdestaddrreq, "A destination address is required."},
        {kWsaEmsgsize, "The message is too long."},
        {kWsaEprototype, "The protocol does not fit the socket type."},
        {kWsaEnoprotoopt, "The socket option is not known."},
        {kWsaEprotonosupport, "The protocol is not installed."},
        {kWsaEsocktnosupport, "The socket type is not supported by the address family."},
        {kWsaEopnotsupp, "The operation is not supported on this socket."},
        {kWsaEpfnosupport, "The protocol family is not installed."},
        {kWsaEafnosupport, "The address family is not supported by the protocol family."},
        {kWsaEaddrinuse, "The address is already in use."},
        {kWsaEaddrnotavail, "The address cannot be used on this machine."},
        {kWsaEnetdown, "The network is down."},
        {kWsaEnetunreach, "The network cannot be reached."},
        {kWsaEnetreset, "The network dropped the connection."},
        {kWsaEconnaborted, "The connection was aborted on this machine."},
        {kWsaEconnreset, "The connection was reset by the peer."},
        {kWsaEnobufs, "No buffer space is available."},
        {kWsaEisconn, "The socket is already connected."},
        {kWsaEnotconn, "The socket is not connected."},
        {kWsaEshutdown, "The socket cannot send after it was shut down."},
        {kWsaEtoomanyrefs, "There are too many references."},
        {kWsaEtimedout, "The connection timed out."},
        {kWsaEconnrefused, "The connection was refused."},
        {kWsaEloop, "A name cannot be translated."},
        {kWsaEnametoolong, "A name is too long."},
        {kWsaEhostdown, "The host is down."},
        {kWsaEhostunreach, "There is no route to the host."},
        {kWsaEnotempty, "The folder is not empty."},
        {kWsaEproclim, "There are too many processes."},
        {kWsaEusers, "There are too many users."},
        {kWsaEdquot, "The disc quota is exceeded."},
        {kWsaEstale, "The file handle is stale."},
        {kWsaEremote, "The item is not available locally."},
        {kWsaSysNotReady, "The network subsystem is not ready."},
        {kWsaVerNotSupported, "The requested socket library version is not supported."},
        {kWsaNotInitialised, "The socket library has not been started."},
        {kWsaEdiscon, "The peer is closing the connection."},
        {kWsaSysCallFailure, "A system call of the socket library failed."},
        {kWsaHostNotFound, "The host is not known."},
        {kWsaTryAgain, "The host is not known, or the name server did not answer."},
        {kWsaNoRecovery, "The name server failed."},
        {kWsaNoData, "The name is valid, but has no record of the requested type."},
    };
    // The texts are string literals, so the pointers passed here stay valid for the life of the
    // process.
    for (const auto& t : kTexts) plat::registerErrorText(static_cast<std::uint32_t>(t.code), t.text);
  });
}

}  // namespace detail
}  // namespace plat::net
