/*
 * Runs the ODBC configuration form and returns its exit code.
 */
#include "OdbcC.h"
#include "cfg/CfgWindow.h"

int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigOdbcForm>(argc, argv); }
