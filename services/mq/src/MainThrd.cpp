// The message-queue agent's program: its two words, its socket thread, and the script host.
#include "pw/MainThrd.h"
#include "pw/MqAgent.h"
#include "pw/ScriptHost.h"

int main(int argc, char** argv) {
  pw::EnableScriptHost();
  return pw::RunServiceProgram("MqAgent", "MqAgent", [] { return std::make_shared<pw::TMsgQueSocketThread>(); },
                               argc, argv);
}
