// The file agent's program: its two words and its socket thread.
#include "pw/FileAgent.h"
#include "pw/MainThrd.h"

int main(int argc, char** argv) {
  return pw::RunServiceProgram("FileAgent", "FileAgent", [] { return std::make_shared<pw::TFileSocketThread>(); },
                               argc, argv);
}
