#include "pw/EchoAgent.h"

#include "pw/EchoReplies.h"
#include "pw/KvProgramIni.h"
#include "pw/LineProtocol.h"
#include "pw/Strings.h"

namespace pw {

using namespace echoagent;

std::string TEchoLineSocket::Pair() const {
  std::lock_guard lock(FLock);
  return FPair;
}

void TEchoLineSocket::SetPair(const std::string& Pair) {
  std::lock_guard lock(FLock);
  FPair = Pair;
}

void TEchoWorkerThread::ExecuteCommand() {
  std::string word = LowerCaseWord(Word(2));
  if (word == "echo") {
    FReply = kReplyOkWith + StripQuotes(Arguments());
  } else if (word == "bracket") {
    std::string pair = ConnectionAs<TEchoLineSocket>().Pair();
    FReply = kReplyOkWith + pair.substr(0, 1) + StripQuotes(Arguments()) + pair.substr(1, 1);
  } else if (word == "setdelimiter") {
    if (Word(3).size() == 2) {
      ConnectionAs<TEchoLineSocket>().SetPair(Word(3));
      FReply = kReplyOk;
    } else {
      FReply = SyntaxErrorReply(kDelimiterNotTwo);
    }
  } else {
    FReply = kReplyUnknownCommand;
  }
}

void TEchoSocketThread::Initialize() {
  InitializeAgent(std::make_unique<TPelliwenEchoIniFile>(), LineSocketClassOf<TEchoLineSocket>(),
                  WorkerThreadClassOf<TEchoWorkerThread>());
}

}  // namespace pw
