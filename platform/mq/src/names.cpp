/*
 * Splits queue addresses into a QueueName and decides whether the computer part means this
 * machine. Both public parsers go through parse(), which cuts at the first backslash and checks
 * the queue part; parseFormatName() takes its prefix off first. A failed parse becomes an MqError
 * that quotes the name through shown().
 */
#include "names.h"

#include <unistd.h>

#include <climits>

#include "plat/mq.h"
#include "plat/text.h"

namespace plat::mqdetail {

namespace {

constexpr size_t kMaxQueueName = 124;
constexpr const char* kPrivatePrefix = "private$\\";
constexpr const char* kSystemPrefix = "system$;";
constexpr const char* kDirectPrefix = "DIRECT=OS:";

bool hasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A name for an error text, with control characters shown as '?' so that the text stays one line.
std::string shown(const std::string& s) {
  std::string r = s.substr(0, 200);
  for (auto& c : r)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return r;
}

bool parse(const std::string& text, QueueName& out) {
  auto slash = text.find('\\');
  if (slash == std::string::npos) return false;
  out.computer = text.substr(0, slash);
  std::string rest = text.substr(slash + 1);
  // One prefix is removed: "srv\private$\jobs" leaves "jobs", while "srv\private$\a\b" leaves
  // "a\b" and fails on the backslash below.
  if (startsWithIgnoreCase(rest, kPrivatePrefix)) rest.erase(0, std::char_traits<char>::length(kPrivatePrefix));
  if (rest.empty() || rest.size() > kMaxQueueName || rest.find('\\') != std::string::npos) return false;
  if (hasControl(rest) || hasControl(out.computer)) return false;
  // "system$;" names the store's own queues; only the dead-letter queue exists.
  if (startsWithIgnoreCase(rest, "system$") && !equalsIgnoreCase(rest, std::string(kSystemPrefix) + "deadletter"))
    return false;
  // Catches "srv\private$", where the prefix was not removed because its closing backslash is
  // missing.
  if (equalsIgnoreCase(rest, "private$")) return false;
  out.queue = rest;
  out.local = isLocalComputer(out.computer);
  return true;
}

}  // namespace

// "Jobs" and "JOBS" give the same key, so they name one queue.
std::string QueueName::key() const { return lowerAscii(queue); }

bool isLocalComputer(const std::string& computer) {
  if (computer.empty() || computer == "." || equalsIgnoreCase(computer, "localhost")) return true;
  // The zeroed last byte is never handed to gethostname, so a truncated name still ends.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  std::string name = host;
  if (equalsIgnoreCase(computer, name)) return true;
  auto dot = name.find('.');
  // On host "node1.lan", "node1" matches and "node1.other" does not.
  return dot != std::string::npos && equalsIgnoreCase(computer, name.substr(0, dot));
}

QueueName parsePathName(const std::string& pathName) {
  QueueName n;
  if (!parse(pathName, n))
    throw MqError(MqErrc::IllegalQueuePathName, "The queue path name \"" + shown(pathName) + "\" is not valid.");
  return n;
}

QueueName parseFormatName(const std::string& formatName) {
  QueueName n;
  if (!startsWithIgnoreCase(formatName, kDirectPrefix) ||
      !parse(formatName.substr(std::char_traits<char>::length(kDirectPrefix)), n))
    throw MqError(MqErrc::IllegalFormatName, "The queue format name \"" + shown(formatName) + "\" is not valid.");
  return n;
}

}  // namespace plat::mqdetail
