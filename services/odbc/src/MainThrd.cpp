// The ODBC agent's program: its two words and its socket thread.
#include "pw/MainThrd.h"
#include "pw/OdbcAgent.h"

int main(int argc, char** argv) {
  return pw::RunServiceProgram("ODBCAgent", "OdbcAgent", [] { return std::make_shared<pw::TOdbcSocketThread>(); },
                               argc, argv);
}
