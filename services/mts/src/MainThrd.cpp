// The transaction-server agent's program: its two words, its socket thread, and the script host.
#include "pw/MainThrd.h"
#include "pw/MtsAgent.h"
#include "pw/ScriptHost.h"

int main(int argc, char** argv) {
  pw::EnableScriptHost();
  return pw::RunServiceProgram("MtsAgent", "MtsAgent", [] { return std::make_shared<pw::TMtsSocketThread>(); }, argc,
                               argv);
}
