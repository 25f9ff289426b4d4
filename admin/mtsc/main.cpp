/*
 * Runs the transaction-server configuration form and returns its exit code.
 */
#include "MtsC.h"
#include "cfg/CfgWindow.h"

int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigMtsForm>(argc, argv); }
