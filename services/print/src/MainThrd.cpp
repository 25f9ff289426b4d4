// The print agent's program: its two words and its socket thread.
#include "pw/MainThrd.h"
#include "pw/PrintAgent.h"

int main(int argc, char** argv) {
  return pw::RunServiceProgram("PrinterAgent", "PrintAgent",
                               [] { return std::make_shared<pw::TPrinterSocketThread>(); }, argc, argv);
}
