// The print agent's program: its two words, its socket thread, and the script host.
#include "pw/MainThrd.h"
#include "pw/PrintAgent.h"
#include "pw/ScriptHost.h"

int main(int argc, char** argv) {
  pw::EnableScriptHost();
  return pw::RunServiceProgram("PrinterAgent", "PrintAgent",
                               [] { return std::make_shared<pw::TPrinterSocketThread>(); }, argc, argv);
}
