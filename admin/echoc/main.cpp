/*
 * Runs the echo agent's form in the shared configuration program.
 */
#include "EchoC.h"
#include "cfg/CfgWindow.h"

int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigEchoForm>(argc, argv); }
