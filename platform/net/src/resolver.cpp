// Host and service lookups on a small pool of threads, answered as posted messages.
//
// The answer is written into the caller's buffer by the pool thread under the request's lock, just
// before the message is posted. Cancelling takes the same lock, so once a cancel has returned the
// buffer is never written again and the caller may free it.
#include <netdb.h>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "internal.h"

namespace plat::net {

namespace {

constexpr std::size_t kMaxName = 255;
constexpr int kPoolSize = 3;

enum class Lookup { Host, ServiceByName, ServiceByPort };

struct Request {
  AsyncHandle handle = 0;
  Lookup kind = Lookup::Host;
  std::string name;
  std::string protocol;
  int port = 0;  // network order
  WindowHandle window = 0;
  std::uint32_t message = 0;
  char* buffer = nullptr;
  int bufferLength = 0;
  std::mutex mutex;
  bool cancelled = false;
  bool answered = false;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Request>> queue;
  std::map<AsyncHandle, std::shared_ptr<Request>> open;
  AsyncHandle next = 1;
  int threads = 0;
  // The hook and how many pool threads are inside each installed one: a hook that has been
  // replaced may still be running on a pool thread, and setLookupHook waits for it.
  struct Hook {
    LookupHook call;
    int running = 0;
  };
  std::shared_ptr<Hook> hook;
  std::condition_variable hookDone;
};

// Never destroyed: pool threads outlive static destruction.
Pool*& currentPool() {
  static Pool* p = new Pool;
  return p;
}

Pool& pool() {
  // The child of a fork has none of the pool's threads, and its locks may have been held by them
  // at the fork: the child starts a pool of its own (the parent's stays reachable, unused).
  static std::once_flag atFork;
  std::call_once(atFork, [] {
    ::pthread_atfork(nullptr, nullptr, [] {
      static std::vector<Pool*> abandoned;
      abandoned.push_back(currentPool());
      currentPool() = new Pool;
    });
  });
  return *currentPool();
}

// Lays an entry and its texts out in the buffer; false when it does not fit (need tells how much).
class Writer {
 public:
  Writer(char* buffer, int length) : buf_(buffer), len_(static_cast<std::size_t>(length)) {}
  void* take(std::size_t size, std::size_t align = alignof(void*)) {
    pos_ = (pos_ + align - 1) / align * align;
    std::size_t at = pos_;
    pos_ += size;
    return pos_ <= len_ ? buf_ + at : nullptr;
  }
  char* text(const std::string& s) {
    char* p = static_cast<char*>(take(s.size() + 1, 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
  }
  bool fits() const { return pos_ <= len_; }
  std::size_t used() const { return pos_; }

 private:
  char* buf_;
  std::size_t len_;
  std::size_t pos_ = 0;
};

struct Answer {
  int error = 0;
  std::string name;
  std::vector<std::uint32_t> addresses;  // network order
  std::string protocol;
  int port = 0;  // network order
};

Answer lookUp(const Request& r) {
  Answer a;
  if (r.kind == Lookup::Host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(r.name.c_str(), nullptr, &hints, &res);
    if (rc != 0) {
      a.error = rc == EAI_AGAIN ? kWsaTryAgain : rc == EAI_FAIL ? kWsaNoRecovery
                : (rc == EAI_NODATA || rc == EAI_ADDRFAMILY) ? kWsaNoData : kWsaHostNotFound;
      return a;
    }
    a.name = res->ai_canonname ? res->ai_canonname : r.name;
    for (addrinfo* i = res; i; i = i->ai_next) {
      auto addr = reinterpret_cast<sockaddr_in*>(i->ai_addr)->sin_addr.s_addr;
      bool seen = false;
      for (auto x : a.addresses) seen = seen || x == addr;
      if (!seen) a.addresses.push_back(addr);
    }
    ::freeaddrinfo(res);
    if (a.addresses.empty()) a.error = kWsaNoData;
    return a;
  }
  servent entry{};
  servent* result = nullptr;
  char scratch[4096];
  const char* proto = r.protocol.empty() ? nullptr : r.protocol.c_str();
  if (r.kind == Lookup::ServiceByName) ::getservbyname_r(r.name.c_str(), proto, &entry, scratch, sizeof scratch, &result);
  else ::getservbyport_r(r.port, proto, &entry, scratch, sizeof scratch, &result);
  if (!result) {
    a.error = kWsaNoData;
    return a;
  }
  a.name = result->s_name;
  a.port = result->s_port;
  a.protocol = result->s_proto ? result->s_proto : "";
  return a;
}

// Writes the answer into the request's buffer; the error to report (kWsaEnobufs when it does not fit).
int write(const Request& r, const Answer& a, std::size_t& used) {
  Writer w(r.buffer, r.bufferLength);
  if (r.kind == Lookup::Host) {
    auto* h = static_cast<HostEnt*>(w.take(sizeof(HostEnt)));
    auto** aliases = static_cast<char**>(w.take(sizeof(char*)));
    auto** list = static_cast<char**>(w.take(sizeof(char*) * (a.addresses.size() + 1)));
    std::vector<char*> addrs;
    for (auto addr : a.addresses) {
      auto* p = static_cast<char*>(w.take(4, 4));
      if (p) std::memcpy(p, &addr, 4);
      addrs.push_back(p);
    }
    char* name = w.text(a.name);
    used = w.used();
    if (!w.fits()) return kWsaEnobufs;
    aliases[0] = nullptr;
    for (std::size_t i = 0; i < addrs.size(); ++i) list[i] = addrs[i];
    list[addrs.size()] = nullptr;
    *h = HostEnt{name, aliases, kAfInet, 4, list};
    return 0;
  }
  auto* s = static_cast<ServEnt*>(w.take(sizeof(ServEnt)));
  auto** aliases = static_cast<char**>(w.take(sizeof(char*)));
  char* name = w.text(a.name);
  char* proto = w.text(a.protocol);
  used = w.used();
  if (!w.fits()) return kWsaEnobufs;
  aliases[0] = nullptr;
  *s = ServEnt{name, aliases, static_cast<std::int16_t>(a.port), proto};
  return 0;
}

bool cancelled(Request& r) {
  std::lock_guard lock(r.mutex);
  return r.cancelled;
}

// Runs the installed hook, counted as running in it until it returns.
void runHook(Pool& p, const std::string& name) {
  std::shared_ptr<Pool::Hook> hook;
  {
    std::lock_guard lock(p.mutex);
    hook = p.hook;
    if (!hook) return;
    ++hook->running;
  }
  try {
    hook->call(name);
  } catch (...) {
    // A test's hook that fails leaves the lookup as it is.
  }
  std::lock_guard lock(p.mutex);
  if (--hook->running == 0) p.hookDone.notify_all();
}

// Writes the answer into the caller's buffer and posts it, unless the request was cancelled.
void answer(Request& r, const Answer& a) {
  std::lock_guard lock(r.mutex);
  if (r.cancelled) return;
  std::size_t used = 0;
  int error = a.error;
  if (error == 0) error = write(r, a, used);
  r.answered = true;
  std::size_t length = error == 0 || error == kWsaEnobufs ? used : 0;
  detail::post(r.window, r.message, r.handle,
               static_cast<std::intptr_t>((static_cast<std::uint32_t>(error) << 16) | (length & 0xFFFF)));
}

void worker() {
  Pool& p = pool();
  for (;;) {
    std::shared_ptr<Request> r;
    {
      std::unique_lock lock(p.mutex);
      p.cv.wait(lock, [&] { return !p.queue.empty(); });
      r = p.queue.front();
      p.queue.pop_front();
    }
    if (!cancelled(*r)) runHook(p, r->name);
    // A request cancelled meanwhile is not looked up at all: nobody waits for its answer.
    if (!cancelled(*r)) answer(*r, lookUp(*r));
    std::lock_guard lock(p.mutex);
    p.open.erase(r->handle);
  }
}

AsyncHandle submit(std::shared_ptr<Request> r) {
  if (!detail::started()) return detail::fail(kWsaNotInitialised), 0;
  if (r->window == 0 || !r->buffer || r->bufferLength <= 0) return detail::fail(kWsaEfault), 0;
  // A name that does not fit is refused, never cut to another name.
  if (r->name.size() > kMaxName || r->protocol.size() > kMaxName) return detail::fail(kWsaEinval), 0;
  if (r->kind != Lookup::ServiceByPort && r->name.empty()) return detail::fail(kWsaEinval), 0;
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  r->handle = p.next++;
  p.open[r->handle] = r;
  p.queue.push_back(r);
  if (p.threads < kPoolSize && p.queue.size() > static_cast<std::size_t>(0)) {
    ++p.threads;
    std::thread(worker).detach();
  }
  p.cv.notify_one();
  return r->handle;
}

}  // namespace

LookupHook setLookupHook(LookupHook hook) {
  Pool& p = pool();
  std::unique_lock lock(p.mutex);
  std::shared_ptr<Pool::Hook> old = std::move(p.hook);
  if (hook) p.hook = std::make_shared<Pool::Hook>(Pool::Hook{std::move(hook), 0});
  // The caller may free what the old hook uses as soon as this returns.
  if (old) p.hookDone.wait(lock, [&] { return old->running == 0; });
  return old ? std::move(old->call) : LookupHook();
}

namespace {
std::shared_ptr<Request> request(Lookup kind, WindowHandle window, std::uint32_t message, char* buffer,
                                 int bufferLength) {
  auto r = std::make_shared<Request>();
  r->kind = kind;
  r->window = window;
  r->message = message;
  r->buffer = buffer;
  r->bufferLength = bufferLength;
  return r;
}
}  // namespace

AsyncHandle wsAsyncGetHostByName(WindowHandle window, std::uint32_t message, const char* name, char* buffer,
                                 int bufferLength) {
  auto r = request(Lookup::Host, window, message, buffer, bufferLength);
  r->name = name ? name : "";
  return submit(r);
}

AsyncHandle wsAsyncGetServByName(WindowHandle window, std::uint32_t message, const char* name, const char* protocol,
                                 char* buffer, int bufferLength) {
  auto r = request(Lookup::ServiceByName, window, message, buffer, bufferLength);
  r->name = name ? name : "";
  r->protocol = protocol ? protocol : "";
  return submit(r);
}

AsyncHandle wsAsyncGetServByPort(WindowHandle window, std::uint32_t message, int port, const char* protocol,
                                 char* buffer, int bufferLength) {
  auto r = request(Lookup::ServiceByPort, window, message, buffer, bufferLength);
  r->port = port;
  r->protocol = protocol ? protocol : "";
  return submit(r);
}

int wsCancelAsyncRequest(AsyncHandle request) {
  if (!detail::started()) return detail::fail(kWsaNotInitialised);
  std::shared_ptr<Request> r;
  {
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    auto it = p.open.find(request);
    if (it != p.open.end()) r = it->second;
  }
  if (!r) return detail::fail(kWsaEinval);
  std::lock_guard lock(r->mutex);
  if (r->answered) return detail::fail(kWsaEalready);
  if (r->cancelled) return detail::fail(kWsaEinval);
  r->cancelled = true;
  return 0;
}

}  // namespace plat::net
