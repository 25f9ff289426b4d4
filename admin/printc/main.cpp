/*
 * Runs the spool folder's configuration form as a program of its own.
 */
#include "PrintC.h"
#include "cfg/CfgWindow.h"

int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigPrinterForm>(argc, argv); }
