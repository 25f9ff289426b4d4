// The echo agent's program: its two words and its socket thread.
#include "pw/EchoAgent.h"
#include "pw/MainThrd.h"

int main(int argc, char** argv) {
  return pw::RunServiceProgram("EchoAgent", "EchoAgent", [] { return std::make_shared<pw::TEchoSocketThread>(); },
                               argc, argv);
}
