// The message-queue agent's program: its two words and its socket thread.
#include "pw/MainThrd.h"
#include "pw/MqAgent.h"

int main(int argc, char** argv) {
  return pw::RunServiceProgram("MqAgent", "MqAgent", [] { return std::make_shared<pw::TMsgQueSocketThread>(); },
                               argc, argv);
}
