// The ODBC agent's program: its two words, its socket thread, and the script host.
#include "pw/MainThrd.h"
#include "pw/OdbcAgent.h"
#include "pw/ScriptHost.h"

int main(int argc, char** argv) {
  pw::EnableScriptHost();
  return pw::RunServiceProgram("ODBCAgent", "OdbcAgent", [] { return std::make_shared<pw::TOdbcSocketThread>(); },
                               argc, argv);
}
