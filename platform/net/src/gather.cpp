// Gathered socket calls: the receives and the sends of a pass of a thread's message loop made
// together, for a thread whose loop handles many sockets per wake-up (gatherSocketCalls).
//
// Once the edges of a pass have told the program which sockets to read, one system call receives
// for all of them (an io_uring queue of receives, none of which waits, io_batch.h), and their
// receives are served from what it took. Each send of the pass is taken into the socket's own
// buffer, and all of them go out together when the pass ends, again one system call for all
// sockets. The program is told the bytes were taken; what the kernel then refuses waits in that
// buffer, and the socket answers "would block" until it is out (its next writable edge sends it,
// and only then is the program told it may write again), so the socket holds at most one pass's
// worth, bounded, beyond what the kernel holds. A send error found at the pass's end is the answer
// to the next send. Where the kernel offers no ring, or a pass has one socket to serve, the calls
// are made one by one, as without gathering.
#include "gather.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "internal.h"
#include "io_batch.h"
#include "plat/error.h"
#include "plat/msg.h"

namespace plat::net::detail {

namespace {

// Each pass holds at most this much per socket: a program that writes more in one pass (a backlog
// going out) has it sent at once, so that what is gathered stays bounded.
constexpr std::size_t kGatherLimit = 16 * 1024;

// What one receive for many sockets takes per socket at most.
constexpr int kFetchSize = 4096;

struct Gathering {
  plat::MessageLoop* loop = nullptr;  // the loop whose passes gather this thread's calls
  std::vector<SockPtr> pending;       // sockets with bytes gathered in this pass
  std::vector<SockPtr> flushing;
  std::vector<SockPtr> toFetch;       // sockets told to read by this pass's edges
  std::vector<SockPtr> fetching;
  IoBatch batch;
};
thread_local Gathering tGathering;

// Takes what a send of the socket's gathered bytes did (bytes taken, or -errno). The caller holds
// the socket's lock.
void gatheredSent(Sock& s, ssize_t n) {
  if (n >= 0) {
    s.gathered.erase(0, static_cast<std::size_t>(n));
    s.gatherBlocked = !s.gathered.empty();
  } else if (n == -EAGAIN || n == -EWOULDBLOCK) {
    s.gatherBlocked = true;
  } else {
    s.gatherError = errorFromErrno(static_cast<int>(-n));
    s.gathered.clear();
    s.gatherBlocked = false;
  }
  // The next writable edge sends the rest.
  if (s.gatherBlocked) s.writeArmed = true;
}

// Sets the error of a gathered send as the call's own, once; false when there is none.
bool toldGatherError(Sock& s) {
  if (s.gatherError == 0) return false;
  fail(s.gatherError);
  s.gatherError = 0;
  return true;
}

// Makes one call on the ring for each socket of List that Add queues there, a submission of at
// most kMaxCalls at a time. Add gets the socket locked and answers whether it queued a call; Done
// then gets each socket that did, still locked, with what its call returned. Only this thread
// ever holds more than one socket's lock, and it waits for no other lock meanwhile.
template <class Add, class Done>
void callOnRing(const std::vector<SockPtr>& list, Add add, Done done) {
  IoBatch& batch = tGathering.batch;
  for (std::size_t from = 0; from < list.size();) {
    const std::size_t to = std::min(list.size(), from + IoBatch::kMaxCalls);
    std::vector<std::unique_lock<std::mutex>> locks;
    locks.reserve(to - from);
    Sock* socks[IoBatch::kMaxCalls];
    unsigned count = 0;
    for (std::size_t i = from; i < to; ++i) {
      Sock& s = *list[i];
      locks.emplace_back(s.mutex);
      if (add(s, batch)) socks[count++] = &s;
    }
    ssize_t results[IoBatch::kMaxCalls];
    batch.run(results);
    for (unsigned i = 0; i < count; ++i) done(*socks[i], results[i]);
    from = to;
  }
}

}  // namespace

// ---- gathered sends -------------------------------------------------------------------------------

bool gathers(const Sock& s) {
  Gathering& g = tGathering;
  return g.loop && s.loopSeen == g.loop && !s.datagram() && g.loop->inPass();
}

bool sendGathered(Sock& s) {
  if (s.gathered.empty() || s.fd < 0) return true;
  ssize_t n = ::send(s.fd, s.gathered.data(), s.gathered.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  gatheredSent(s, n < 0 ? -errno : n);
  return s.gathered.empty();
}

int gatherSend(Sock& s, const char* buffer, int length) {
  if (toldGatherError(s)) return kSocketError;
  if (length == 0) return 0;
  if (s.gatherBlocked) {
    s.writeArmed = true;
    return fail(kWsaEwouldblock);
  }
  if (s.gathered.size() + static_cast<std::size_t>(length) <= kGatherLimit) {
    if (!s.gatherQueued) {
      tGathering.pending.push_back(s.shared_from_this());
      s.gatherQueued = true;
    }
    s.gathered.append(buffer, static_cast<std::size_t>(length));
    plat::setLastError(0);
    return length;
  }
  const bool out = sendGathered(s);
  if (toldGatherError(s)) return kSocketError;
  return out ? kSendNotGathered : fail(kWsaEwouldblock);
}

// What was gathered goes before the close, as it would have gone before it without gathering
// (the thread that gathered it is the only one that touches it).
void sendGatheredBeforeClose(Sock& s) {
  if (!s.gathered.empty() && s.loopSeen == tGathering.loop) sendGathered(s);
}

namespace {

// The end of a pass: every socket's gathered bytes go out, in one system call where the kernel
// offers a ring for it. Each socket is in the list once, and its lock is held until its send has
// been taken.
void flushGathered() {
  Gathering& g = tGathering;
  if (g.pending.empty()) return;
  g.flushing.swap(g.pending);
  if (g.flushing.size() == 1 || !g.batch.available()) {
    for (const SockPtr& p : g.flushing) {
      std::lock_guard lock(p->mutex);
      p->gatherQueued = false;
      if (!p->closed) sendGathered(*p);
    }
  } else {
    callOnRing(
        g.flushing,
        [](Sock& s, IoBatch& batch) {
          s.gatherQueued = false;
          if (s.closed || s.gathered.empty() || s.fd < 0) return false;
          batch.addSend(s.fd, s.gathered.data(), s.gathered.size());
          return true;
        },
        [](Sock& s, ssize_t result) {
          // A send that never reached the kernel goes now, as it would have without the ring.
          if (result == -ECANCELED) sendGathered(s);
          else gatheredSent(s, result);
        });
  }
  g.flushing.clear();
}

// ---- gathered receives -----------------------------------------------------------------------------

// Takes what a receive into the socket's fetch buffer returned. The caller holds the lock.
void fetchedInto(Sock& s, ssize_t n) {
  s.fetchFrom = 0;
  s.fetchTo = n > 0 ? static_cast<int>(n) : 0;
  s.fetchFilled = n == kFetchSize;
  s.fetchOutdone = false;
  if (n == 0) s.fetchEnd = true;
  // Nothing there after all (or never asked): the program's own receive finds out.
  else if (n < 0 && n != -EAGAIN && n != -EWOULDBLOCK && n != -ECANCELED) s.fetchError = errorFromErrno(static_cast<int>(-n));
}

// Forgets the receives the sockets of List were queued for, and empties it.
void dropFetches(std::vector<SockPtr>& list) {
  for (const SockPtr& p : list) {
    std::lock_guard lock(p->mutex);
    p->fetchQueued = false;
  }
  list.clear();
}

// The edges of a pass are handled: one receive for every socket they told to read (when there is
// more than one), before the handlers ask for them one by one.
void fetchReceives() {
  Gathering& g = tGathering;
  if (g.toFetch.empty()) return;
  g.fetching.swap(g.toFetch);
  if (g.fetching.size() == 1 || !g.batch.available()) {
    dropFetches(g.fetching);
    return;
  }
  callOnRing(
      g.fetching,
      [](Sock& s, IoBatch& batch) {
        s.fetchQueued = false;
        if (s.closed || s.fd < 0 || !s.connected || s.fetched()) return false;
        if (!s.fetchBuf) s.fetchBuf = std::make_unique<char[]>(kFetchSize);
        batch.addRecv(s.fd, s.fetchBuf.get(), kFetchSize);
        return true;
      },
      fetchedInto);
  g.fetching.clear();
}

}  // namespace

void fetchLater(Sock& s) {
  Gathering& g = tGathering;
  if (!g.loop || s.loopSeen != g.loop || s.datagram() || !s.connected || s.fetchQueued || s.fetched()) return;
  g.toFetch.push_back(s.shared_from_this());
  s.fetchQueued = true;
}

int receiveFetched(Sock& s, char* buffer, int length, bool peek) {
  s.readArmed = true;
  if (s.fetchTo == s.fetchFrom && s.fetchError != 0) {
    int err = s.fetchError;
    s.fetchError = 0;
    return fail(err);
  }
  const int n = std::min(length, s.fetchTo - s.fetchFrom);
  if (n > 0) std::memcpy(buffer, s.fetchBuf.get() + s.fetchFrom, static_cast<std::size_t>(n));
  if (!peek) s.fetchFrom += n;
  const bool left = s.fetchTo > s.fetchFrom;
  if (!left) s.fetchFrom = s.fetchTo = 0;
  // As for a receive of the kernel's: more waiting brings the next notification at once. Whether
  // the kernel holds more is known without asking it unless the fetch filled its buffer.
  const bool more = left || (s.fetchFilled ? available(s) > 0 : s.fetchOutdone);
  if (!left) s.fetchFilled = s.fetchOutdone = false;
  if (s.window != 0 && (s.events & kFdRead) && n > 0 && more) {
    s.readArmed = false;
    notify(s, kFdRead, 0);
  }
  plat::setLastError(0);
  return n;
}

}  // namespace plat::net::detail

namespace plat::net {

using namespace detail;

bool gatherSocketCalls(bool on) {
  Gathering& g = tGathering;
  plat::MessageLoop& loop = plat::MessageLoop::current();
  if (!on) {
    if (g.loop) loop.setPassHook(nullptr);
    flushGathered();
    g.loop = nullptr;
    return true;
  }
  auto hook = [](plat::MessageLoop::PassStage stage) {
    if (stage == plat::MessageLoop::PassStage::EdgesHandled) {
      fetchReceives();
      return;
    }
    // A pass that stopped before its edges were all handed on fetches nothing.
    dropFetches(tGathering.toFetch);
    flushGathered();
  };
  if (!loop.setPassHook(hook)) return false;
  g.loop = &loop;
  return true;
}

}  // namespace plat::net
