/*
 * Decides which transports are switched on, enumerates them as protocols, and turns SPX and
 * NetBIOS addresses into socket paths under a private runtime folder. The setting comes from the
 * environment or a configuration file and is read afresh by each enumeration, as is the folder by
 * each name lookup, so a changed variable takes effect at the next call. A name function yields a
 * socket path and a lock path but creates no folders below the runtime folder; makeParents does
 * that for a finished path.
 */
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "internal.h"
#include "plat/text.h"

namespace plat::net {

namespace {

// Runs of separators give no empty words, so an empty or blank text yields an empty list.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// The constant false lets callers report and return in one expression, with the comma operator
// putting std::nullopt in its place.
bool setProblem(std::string* problem, const std::string& text) {
  if (problem) *problem = text;
  return false;
}

}  // namespace

// The first bad word discards the whole setting. TCP/IP words are accepted but change nothing,
// because TCP/IP is listed regardless.
std::optional<TransportSetting> parseTransportSetting(const std::string& text, std::string* problem) {
  TransportSetting s;
  for (const std::string& w : words(text)) {
    std::string word = plat::lowerAscii(w);
    std::string lanas;
    // After the word is cut, sep still tells whether a separator was given: "netbios" means LANA
    // 0, while "netbios:" has an empty list and is refused.
    std::size_t sep = word.find_first_of(":=");
    if (sep != std::string::npos) {
      lanas = word.substr(sep + 1);
      word = word.substr(0, sep);
    }
    if (word == "tcpip" || word == "tcp/ip" || word == "tcp") {
      if (sep != std::string::npos) return setProblem(problem, "TCP/IP takes no LANA: " + w), std::nullopt;
    } else if (word == "spx" || word == "spx/ipx" || word == "ipx") {
      if (sep != std::string::npos) return setProblem(problem, "SPX/IPX takes no LANA: " + w), std::nullopt;
      s.spx = true;
    } else if (word == "netbios") {
      if (sep == std::string::npos) lanas = "0";
      std::size_t pos = 0;
      while (true) {
        std::size_t plus = lanas.find('+', pos);
        std::string item = lanas.substr(pos, plus == std::string::npos ? std::string::npos : plus - pos);
        // At most three characters are parsed, so the number stays small; a minus sign is refused
        // next, which leaves only the upper bound to check.
        std::optional<int> number = item.size() <= 3 ? parseDecimal<int>(item) : std::nullopt;
        if (!number || item[0] == '+' || item[0] == '-')
          return setProblem(problem, "Bad NetBIOS LANA in \"" + w + "\""), std::nullopt;
        int lana = *number;
        if (lana > 254) return setProblem(problem, "NetBIOS LANA out of range (0-254) in \"" + w + "\""), std::nullopt;
        // Duplicates are dropped and the order of first mention is kept: "netbios=3+3+1" gives 3,
        // 1.
        if (std::find(s.netbiosLanas.begin(), s.netbiosLanas.end(), lana) == s.netbiosLanas.end())
          s.netbiosLanas.push_back(lana);
        if (plus == std::string::npos) break;
        pos = plus + 1;
      }
    } else {
      return setProblem(problem, "Unknown transport \"" + w + "\""), std::nullopt;
    }
  }
  return s;
}

std::optional<TransportSetting> transports(std::string* problem) {
  // A variable that is set but empty still wins over the file and means TCP/IP alone.
  if (const char* env = std::getenv("PW_NET_TRANSPORTS")) return parseTransportSetting(env, problem);
  const char* cfg = std::getenv("PW_NET_CONFIG");
  std::ifstream in(cfg ? cfg : "/etc/pelliwen/net.conf");
  std::string line;
  while (in && std::getline(in, line)) {
    std::string key = "transports=";
    std::string l = line;
    // On a blank line the search gives npos, which erases the whole line.
    l.erase(0, l.find_first_not_of(" \t"));
    // The first matching line decides. No space may stand before the equals sign; a trailing
    // carriage return is harmless because words() splits on it.
    if (plat::lowerAscii(l.substr(0, key.size())) == key) return parseTransportSetting(l.substr(key.size()), problem);
  }
  return TransportSetting{};
}

std::optional<std::string> runtimeFolder(std::string* problem) {
  std::string dir;
  // Unlike the transports variable, an empty value here counts as not set.
  if (const char* env = std::getenv("PW_NET_RUNTIME_DIR"); env && *env) {
    dir = env;
  } else if (geteuid() == 0) {
    dir = "/run/pelliwen-net";
  } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    dir = std::string(xdg) + "/pelliwen-net";
  } else {
    dir = "/tmp/pelliwen-net-" + std::to_string(geteuid());
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // Only the last folder of the path is created. One that already exists is accepted here because
  // the checks below judge it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    setProblem(problem, "Cannot create the runtime folder " + dir + ": " + std::strerror(errno));
    return std::nullopt;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder is refused too.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    setProblem(problem, "The runtime folder " + dir + " is not a folder");
    return std::nullopt;
  }
  // Mode 0707 fails, since 0707 & 0007 is 7; mode 0700 passes.
  if (st.st_uid != geteuid() || (st.st_mode & 0007) != 0) {
    setProblem(problem, "The runtime folder " + dir + " must belong to this account and be closed to others");
    return std::nullopt;
  }
  return dir;
}

namespace detail {

namespace {

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

bool finish(const std::string& folder, const std::string& relative, LocalName& name) {
  name.socketPath = folder + "/" + relative;
  name.lockPath = name.socketPath + ".lock";
  // The lock path is the longer of the two, so checking it covers both. Equality is refused to
  // leave room for the terminating zero: with the 108 bytes of Linux, the socket path can have 102
  // characters.
  if (name.lockPath.size() >= sizeof(sockaddr_un{}.sun_path)) return fail(kWsaEnametoolong), false;
  return true;
}

}  // namespace

// The network is checked before the node, so an address with both set reports the network error.
// Socket bytes A3 62 give "spx/a362".
bool spxName(const SockAddrIpx& address, bool forBind, LocalName& name) {
  // Only this machine is reachable: network and node 0 stand for it.
  bool zeroNet = std::all_of(address.network, address.network + 4, [](std::uint8_t b) { return b == 0; });
  bool zeroNode = std::all_of(address.node, address.node + 6, [](std::uint8_t b) { return b == 0; });
  if (!zeroNet) return fail(forBind ? kWsaEaddrnotavail : kWsaEnetunreach), false;
  if (!zeroNode) return fail(forBind ? kWsaEaddrnotavail : kWsaEhostunreach), false;
  auto folder = runtimeFolder();
  if (!folder) return fail(kWsaEnetdown), false;
  return finish(*folder, "spx/" + hex(address.socket, 2), name);
}

bool netbiosName(int lana, const SockAddrNb& address, LocalName& name) {
  auto folder = runtimeFolder();
  if (!folder) return fail(kWsaEnetdown), false;
  // Hex turns any of the 16 name bytes, including padding spaces, slashes and zeros, into a valid
  // file name. The LANA folder keeps equal names on different LANAs apart.
  return finish(*folder, "netbios/" + std::to_string(lana) + "/" +
                             hex(reinterpret_cast<const std::uint8_t*>(address.name), 16), name);
}

bool makeParents(const std::string& socketPath) {
  // Starting at 1 skips the root slash, and the last component is never created: "/r/spx/a362"
  // makes "/r" and "/r/spx".
  for (std::size_t pos = socketPath.find('/', 1); pos != std::string::npos; pos = socketPath.find('/', pos + 1)) {
    std::string part = socketPath.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return failErrno(errno), false;
  }
  return true;
}

}  // namespace detail

// Callers can ask with a null buffer first, which fails with kWsaEnobufs but stores the needed
// length, then call again with that much room. The result is the number of entries.
int wsEnumProtocols(std::int32_t* protocols, void* buffer, std::uint32_t* bufferLength) {
  if (!detail::started()) return detail::fail(kWsaNotInitialised);
  if (!bufferLength) return detail::fail(kWsaEfault);
  auto setting = transports();
  if (!setting) return detail::fail(kWsaEinval);
  struct Entry {
    std::int32_t family, minAddr, maxAddr, type, protocol;
    std::uint32_t flags, messageSize;
    std::string name;
  };
  // Service flags: guaranteed delivery and order (stream), message oriented, graceful close.
  const std::uint32_t kStreamFlags = 0x0002 | 0x0004 | 0x0200;
  const std::uint32_t kSeqFlags = 0x0002 | 0x0004 | 0x0001;
  const std::uint32_t kDgramFlags = 0x0001 | 0x0008;
  std::vector<Entry> all = {
      {kAfInet, 16, 16, kSockStream, kIpProtoTcp, kStreamFlags, 0, "TCP/IP"},
      {kAfInet, 16, 16, kSockDgram, kIpProtoUdp, kDgramFlags, 65467, "UDP/IP"},
  };
  if (setting->spx) {
    all.push_back({kAfIpx, 14, 14, kSockSeqPacket, kNsProtoSpxII, kSeqFlags, 0xFFFFFFFF, "SPX II"});
    all.push_back({kAfIpx, 14, 14, kSockDgram, kNsProtoIpx, kDgramFlags, 576, "IPX"});
  }
  for (int lana : setting->netbiosLanas) {
    std::string suffix = " [lana " + std::to_string(lana) + "]";
    all.push_back({kAfNetbios, 20, 20, kSockSeqPacket, netbiosProtocol(lana), kSeqFlags, 64000, "NetBIOS" + suffix});
    all.push_back({kAfNetbios, 20, 20, kSockDgram, netbiosProtocol(lana), kDgramFlags, 64000, "NetBIOS Datagram" + suffix});
  }
  // The filter is a list ended by 0; an empty list keeps nothing. Both NetBIOS entries of a LANA
  // share one protocol number and are kept together.
  if (protocols) {
    std::vector<Entry> kept;
    for (const Entry& e : all) {
      for (const std::int32_t* p = protocols; *p != 0; ++p) {
        if (*p == e.protocol) {
          kept.push_back(e);
          // Stops a protocol listed twice from adding its entry twice.
          break;
        }
      }
    }
    all = kept;
  }
  // The structures come first, then the names with their zeros: TCP/IP and UDP/IP alone need two
  // structures plus 14 bytes.
  std::size_t need = all.size() * sizeof(ProtocolInfo);
  for (const Entry& e : all) need += e.name.size() + 1;
  if (!buffer || *bufferLength < need) {
    *bufferLength = static_cast<std::uint32_t>(need);
    return detail::fail(kWsaEnobufs);
  }
  auto* infos = static_cast<ProtocolInfo*>(buffer);
  char* names = static_cast<char*>(buffer) + all.size() * sizeof(ProtocolInfo);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Entry& e = all[i];
    // The name pointer leads into the caller's own buffer, so it holds only while that buffer
    // stays in place; a copy of the bytes would still point to the old one.
    infos[i] = ProtocolInfo{e.flags, e.family, e.maxAddr, e.minAddr, e.type, e.protocol, e.messageSize, names};
    std::memcpy(names, e.name.c_str(), e.name.size() + 1);
    names += e.name.size() + 1;
  }
  return static_cast<int>(all.size());
}

}  // namespace plat::net
