// The file agent's program: its two words, its socket thread, and the script host.
#include "pw/FileAgent.h"
#include "pw/MainThrd.h"
#include "pw/ScriptHost.h"

int main(int argc, char** argv) {
  pw::EnableScriptHost();
  return pw::RunServiceProgram("FileAgent", "FileAgent", [] { return std::make_shared<pw::TFileSocketThread>(); },
                               argc, argv);
}
