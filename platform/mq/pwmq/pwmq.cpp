// pwmq: the operator's command for the machine's message queues.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "plat/mq.h"
#include "plat/text.h"

namespace {

using namespace plat;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNoMessage = 3;

std::string usageText() {
  return "Usage: pwmq COMMAND [OPTIONS] ARGUMENTS\n"
         "\n"
         "  create [--transactional] [--world-readable] [--label TEXT] QUEUE\n"
         "                     create a queue; whether it is transactional is fixed for its life; only its\n"
         "                     owner (the creating user) and root may receive from it unless world-readable\n"
         "  delete QUEUE       remove a queue and its messages\n"
         "  list               list the queues with their message counts\n"
         "  send [--binary] [--stdin] [--express] QUEUE LABEL [BODY]\n"
         "                     send one message (body from the argument or, with --stdin, standard input)\n"
         "  receive [--timeout SECONDS] QUEUE\n"
         "                     take the first message, waiting up to SECONDS (default 0) for one\n"
         "  peek QUEUE         list the messages of a queue without taking them\n"
         "  purge QUEUE        remove every message of a queue\n"
         "\n"
         "QUEUE is a path name \"computer\\queue\", a format name \"DIRECT=OS:computer\\queue\" or a queue name\n"
         "of this computer. The queues are kept in the folder named by PW_MQ_STORE, or else in " +
         std::string(MqStore::kDefaultFolder) +
         ".\n"
         "Exit status: 0 done, 1 failed, 2 wrong usage, 3 no message arrived.\n";
}

// Thrown for a wrong command line. It does not derive from std::exception, so main tells it from a
// failed operation and answers with the usage text and status 2.
struct Usage {
  std::string text;
};

// Turns the QUEUE argument into an address: "orders" becomes ".\orders", while "pc\orders" is kept
// as a path name. The DIRECT= test must come first because a format name contains a backslash too.
// Nothing is looked up here; a bad name fails when the info is used.
MqQueueInfo queueInfo(const std::string& arg) {
  MqQueueInfo info;
  if (plat::startsWithIgnoreCase(arg, "DIRECT="))
    info.setFormatName(arg);
  else if (arg.find('\\') != std::string::npos)
    info.setPathName(arg);
  else
    info.setPathName(".\\" + arg);
  return info;
}

// Options (--name or --name VALUE) and positional arguments of one command.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;

  bool flag(const std::string& name) const {
    for (auto& [k, v] : options)
      if (k == name) return true;
    return false;
  }
  // The first occurrence wins: "--label a --label b" gives "a".
  std::optional<std::string> value(const std::string& name) const {
    for (auto& [k, v] : options)
      if (k == name) return v;
    return std::nullopt;
  }
};

// Splits argv from index first into options and positional arguments, which may be mixed in any
// order. Names in flags stand alone, names in valued consume the next argument. Unknown options, a
// missing value or a positional count outside the two bounds throw Usage, so the commands may
// index positional up to their minimum without checking.
Args parseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags,
               const std::vector<std::string>& valued, size_t minPositional, size_t maxPositional) {
  Args a;
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    std::string s = argv[i];
    if (!optionsEnded && s == "--") {
      // The first "--" is dropped and everything after it is positional, which lets a label or
      // body begin with two dashes.
      optionsEnded = true;
    } else if (!optionsEnded && s.size() > 2 && s.compare(0, 2, "--") == 0) {
      if (std::find(flags.begin(), flags.end(), s) != flags.end()) {
        a.options.emplace_back(s, "");
      } else if (std::find(valued.begin(), valued.end(), s) != valued.end()) {
        if (i + 1 >= argc) throw Usage{"the option " + s + " needs a value"};
        // The next argument is taken as it is, even when it looks like an option: "--label
        // --stdin" sets the label to "--stdin".
        a.options.emplace_back(s, argv[++i]);
      } else {
        throw Usage{"unknown option " + s};
      }
    } else {
      // Arguments with a single dash, such as "-5", land here as well, since only a double dash
      // marks an option.
      a.positional.push_back(s);
    }
  }
  if (a.positional.size() < minPositional) throw Usage{"missing argument"};
  if (a.positional.size() > maxPositional) throw Usage{"too many arguments"};
  return a;
}

const char* bodyTypeName(MqBodyType t) {
  switch (t) {
    case MqBodyType::Text:
      return "text";
    case MqBodyType::Binary:
      return "binary";
    case MqBodyType::Empty:
      break;
  }
  return "empty";
}

// Writes by length rather than up to a terminator, so binary bodies with zero bytes come out
// whole.
void write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

int create(const Args& a) {
  MqQueueInfo info = queueInfo(a.positional[0]);
  info.setLabel(a.value("--label").value_or(""));
  info.create(a.flag("--transactional"), a.flag("--world-readable"));
  return kOk;
}

int remove(const Args& a) {
  queueInfo(a.positional[0]).remove();
  return kOk;
}

int list() {
  write("QUEUE\tKIND\tREADERS\tOWNER\tMESSAGES\tIN-TRANSACTION\tLABEL\n");
  for (auto& q : MqStore::local()->queues()) {
    // The system flag is tested first, so a queue made by the store is listed as "system" whatever
    // its transactional flag says.
    const char* kind = q.system ? "system" : q.transactional ? "transactional" : "plain";
    write(q.name + "\t" + kind + "\t" + (q.worldReadable ? "world" : "owner") + "\t" + std::to_string(q.owner) + "\t" +
          std::to_string(q.messages) + "\t" + std::to_string(q.inTransaction) + "\t" + q.label + "\n");
  }
  return kOk;
}

int send(const Args& a) {
  // Checked before standard input is read, so a contradictory command fails at once instead of
  // waiting for input.
  if (a.flag("--stdin") && a.positional.size() > 2) throw Usage{"give the body either as an argument or with --stdin"};
  std::string body;
  if (a.flag("--stdin"))
    body.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  else if (a.positional.size() > 2)
    body = a.positional[2];
  MqQueue q = queueInfo(a.positional[0]).open(MqAccess::Send);
  MqMessage m;
  m.setLabel(a.positional[1]);
  // Without a body argument or --stdin, this still sends a text body of length zero, not one of
  // type Empty.
  if (a.flag("--binary"))
    m.setBinaryBody(body);
  else
    m.setBody(body);
  // Recoverable unless --express is given, the opposite of the default in MqMessage.
  m.setDelivery(a.flag("--express") ? MqDelivery::Express : MqDelivery::Recoverable);
  // A plain message does not suit a transactional queue, nor the reverse, so the mode follows the
  // flag held by the opened queue's info. A single-message transaction needs no commit here.
  m.send(q, q.queueInfo().isTransactional() ? MqTxMode::SingleMessage : MqTxMode::None);
  return kOk;
}

int receive(const Args& a) {
  int32_t timeoutMs = 0;
  if (auto t = a.value("--timeout")) {
    std::optional<long> seconds = plat::parseDecimal<long>(*t);
    // The upper bound is 2147483 seconds, which gives 2147483000 ms and still fits int32_t; one
    // second more would not. Refusing negative values also keeps out -1, which receive() takes as
    // waiting without limit.
    if (!seconds || *seconds < 0 || *seconds > INT32_MAX / 1000)
      throw Usage{"the time-out is a number of seconds from 0 to " + std::to_string(INT32_MAX / 1000)};
    timeoutMs = static_cast<int32_t>(*seconds * 1000);
  }
  MqQueue q = queueInfo(a.positional[0]).open(MqAccess::Receive);
  // Runs outside a transaction, so the message has already left the queue when it is printed
  // below.
  auto m = q.receive(MqTxMode::None, false, true, timeoutMs);
  if (!m) {
    std::cerr << "pwmq: no message arrived\n";
    return kNoMessage;
  }
  // Header lines, an empty line, then the raw body. Body-Length tells a reader where the body
  // ends.
  write("Label: " + m->label() + "\nClass: " + std::to_string(m->messageClass()) + "\nBody-Type: " +
        bodyTypeName(m->bodyType()) + "\nBody-Length: " + std::to_string(m->body().size()) + "\n\n" + m->body());
  // This newline is not counted in Body-Length; binary bodies get none, so their output ends with
  // their last byte.
  if (m->bodyType() == MqBodyType::Text) write("\n");
  return kOk;
}

int peek(const Args& a) {
  MqQueue q = queueInfo(a.positional[0]).open(MqAccess::Receive);
  write("POS\tCLASS\tBODY\tBYTES\tLABEL\n");
  int pos = 0;
  // Bodies are requested although they are not printed, because the BYTES column is taken from
  // their size.
  for (auto& m : q.peekAll(true))
    write(std::to_string(++pos) + "\t" + std::to_string(m.messageClass()) + "\t" + bodyTypeName(m.bodyType()) + "\t" +
          std::to_string(m.body().size()) + "\t" + m.label() + "\n");
  return kOk;
}

int purge(const Args& a) {
  MqQueue q = queueInfo(a.positional[0]).open(MqAccess::Receive);
  write(std::to_string(q.purge()) + " messages removed\n");
  return kOk;
}

int run(int argc, char** argv) {
  if (argc < 2) throw Usage{"no command given"};
  std::string cmd = argv[1];
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    write(usageText());
    return kOk;
  }
  if (cmd == "create")
    return create(parseArgs(argc, argv, 2, {"--transactional", "--world-readable"}, {"--label"}, 1, 1));
  if (cmd == "delete") return remove(parseArgs(argc, argv, 2, {}, {}, 1, 1));
  // The comma operator runs parseArgs only for its check that no arguments follow, discards the
  // result and returns what list() gives.
  if (cmd == "list") return parseArgs(argc, argv, 2, {}, {}, 0, 0), list();
  // Two to three positionals: queue, label and the optional body, which send() reads only after
  // checking the count.
  if (cmd == "send") return send(parseArgs(argc, argv, 2, {"--binary", "--stdin", "--express"}, {}, 2, 3));
  if (cmd == "receive") return receive(parseArgs(argc, argv, 2, {}, {"--timeout"}, 1, 1));
  if (cmd == "peek") return peek(parseArgs(argc, argv, 2, {}, {}, 1, 1));
  if (cmd == "purge") return purge(parseArgs(argc, argv, 2, {}, {}, 1, 1));
  throw Usage{"unknown command " + cmd};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int rc = run(argc, argv);
    // Pushes out the buffered output of write() before the status is returned.
    std::fflush(stdout);
    return rc;
  } catch (const Usage& u) {
    std::cerr << "pwmq: " << u.text << "\n" << usageText();
    // Usage errors print the help to standard error, whereas the help command prints it to
    // standard output and succeeds.
    return kUsage;
  } catch (const std::exception& e) {
    // MqError arrives here through std::runtime_error, so its description becomes the message.
    std::cerr << "pwmq: " << e.what() << "\n";
    return kFailed;
  }
}
