/*
 * Starts the communications server's configuration form as a program of its own.
 */
#include "ComC.h"
#include "cfg/CfgWindow.h"

int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigComForm>(argc, argv); }
