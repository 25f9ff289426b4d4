// The communications server's program: its two words and its relay thread.
#include "pw/ComThread.h"
#include "pw/MainThrd.h"

int main(int argc, char** argv) {
  return pw::RunServiceProgram("ComServer", "CommunicationsServer", [] { return std::make_shared<pw::TComThread>(); },
                               argc, argv);
}
