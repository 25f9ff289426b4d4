#include "pw/EchoAgent.h"

#include "pw/KvProgramIni.h"
#include "pw/LineProtocol.h"
#include "pw/Strings.h"

namespace pw {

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
    FReply = "000 " + StripQuotes(Arguments());
  } else if (word == "bracket") {
    std::string pair = ConnectionAs<TEchoLineSocket>().Pair();
    FReply = "000 " + pair.substr(0, 1) + StripQuotes(Arguments()) + pair.substr(1, 1);
  } else if (word == "setdelimiter") {
    if (Word(3).size() == 2) {
      ConnectionAs<TEchoLineSocket>().SetPair(Word(3));
      FReply = "000";
    } else {
      FReply = std::string(kReplyCommandSyntaxError) + " - Delimiter must be 2 characters";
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
