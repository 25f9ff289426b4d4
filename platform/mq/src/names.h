// Queue addresses taken apart.
#pragma once

#include <string>

namespace plat::mqdetail {

struct QueueName {
  std::string computer;  // as written
  std::string queue;     // as written, without "private$\"
  bool local = false;    // the computer is this machine
  // What identifies the queue in the store: the queue name with ASCII letters folded to lower case.
  std::string key() const;
};

// "computer\queue" or "computer\private$\queue"; throws MqError(IllegalQueuePathName).
QueueName parsePathName(const std::string& pathName);
// "DIRECT=OS:" + a path name; throws MqError(IllegalFormatName).
QueueName parseFormatName(const std::string& formatName);

// Empty, ".", "localhost" and this host's name (full, or up to its first dot), ignoring case.
bool isLocalComputer(const std::string& computer);

}  // namespace plat::mqdetail
