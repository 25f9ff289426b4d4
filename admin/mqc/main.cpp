/*
 * Runs the message-queue configuration form and returns its exit code.
 */
#include "MqC.h"
#include "cfg/CfgWindow.h"

int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigMqForm>(argc, argv); }
