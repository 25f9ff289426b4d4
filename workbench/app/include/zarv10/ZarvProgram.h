// The whole workbench program: the Qt application, the main frame with its views, the application
// object and the real tools.
#pragma once

int ZarvMain(int argc, char** argv);
