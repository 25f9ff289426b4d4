// The relay's pieces without state: connection and transaction IDs, the debug console's view of a
// request, the time text and peer addresses; and the server's default timings.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ComInternal.h"
#include "pw/ComThread.h"
#include "pw/LineProtocol.h"
#include "pw/Strings.h"

namespace pw {

using namespace relay;

namespace {

std::size_t SkipBlanks(std::string_view S, std::size_t Pos) {
  while (Pos < S.size() && IsBlank(S[Pos])) ++Pos;
  return Pos;
}

// A relayed command ("alias.command words") as the console shows it: the alias stands where an
// agent's request has its transaction ID, so the agents' own mask applies.
std::string MaskRelayed(std::string_view Text) { return DebugRequestText(Text); }

TComTimings& DefaultTimings() {
  static TComTimings t;
  return t;
}

}  // namespace

// ---- pieces without state ----------------------------------------------------------------------

std::string NextConnectionId(int& Last, const std::function<bool(int)>& Taken) {
  int id = Last;
  for (int tries = 0; tries < 9000; ++tries) {
    id = id >= 9999 || id < 1000 ? 1000 : id + 1;
    if (!Taken(id)) {
      Last = id;
      return std::to_string(id);
    }
  }
  return {};
}

bool ValidTransactionId(std::string_view Id) {
  return Id.size() == 2 && Id[0] >= '0' && Id[0] <= '9' && Id[1] >= '0' && Id[1] <= '9' &&
         Id != kServerTransactionId;
}

std::string ComDebugRequestText(std::string_view Line, std::string_view Pending) {
  std::size_t dot = Line.find('.');
  if (dot == std::string_view::npos) return std::string(Line);
  std::size_t start = SkipBlanks(Line, dot + 1);
  std::string_view command = Line.substr(start);
  if (std::string_view text; TakeWord(command, kCmdAppend, text)) {
    std::string shown(Line.substr(0, start + kCmdAppend.size()));
    return IsBlankLine(text) ? shown : shown + " ...";
  }
  if (plat::equalsIgnoreCase(Trim(command), kCmdSubmit)) {
    std::string shown(Line);
    return Pending.empty() ? shown : shown + " " + MaskRelayed(Pending);
  }
  return std::string(Line.substr(0, start)) + MaskRelayed(command);
}

std::string FormatComTime(std::chrono::system_clock::time_point Time) {
  std::time_t t = std::chrono::system_clock::to_time_t(Time);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[80];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string PeerAddressText(const plat::net::SockAddr& Address) {
  char text[64];
  switch (Address.family) {
    case plat::net::kAfInet: {
      plat::net::SockAddrIn in;
      std::memcpy(&in, &Address, sizeof in);
      unsigned char b[4];
      std::memcpy(b, &in.address, 4);  // network order: the first byte is the first number
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
      return text;
    }
    case plat::net::kAfIpx: {
      plat::net::SockAddrIpx ipx;
      std::memcpy(&ipx, &Address, sizeof ipx);
      std::string r;
      for (std::uint8_t b : ipx.network) r += (std::snprintf(text, sizeof text, "%02X", b), text);
      r += ".";
      for (std::uint8_t b : ipx.node) r += (std::snprintf(text, sizeof text, "%02X", b), text);
      return r;
    }
    case plat::net::kAfNetbios: {
      plat::net::SockAddrNb nb;
      std::memcpy(&nb, &Address, sizeof nb);
      return Trim(std::string_view(nb.name, sizeof nb.name));
    }
    default:
      return "family " + std::to_string(Address.family);
  }
}

TComTimings DefaultComTimings() { return DefaultTimings(); }

void SetDefaultComTimings(const TComTimings& Timings) { DefaultTimings() = Timings; }

}  // namespace pw
