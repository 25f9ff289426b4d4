// The workbench program.
#include "zarv10/ZarvProgram.h"

int main(int argc, char** argv) { return ZarvMain(argc, argv); }
