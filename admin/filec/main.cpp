/*
 * Runs the file agent's configuration form and returns the runner's result.
 */
#include "FileC.h"
#include "cfg/CfgWindow.h"

int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigFileForm>(argc, argv); }
