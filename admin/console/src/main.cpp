// PwConsole: sends request lines of a command file to the communications server by hand and shows
// every line that comes back.
#include "CommandUtilityForm.h"
#include "plat/gui/app.h"

int main(int argc, char** argv) {
  plat::gui::Application app(argc, argv, "PwConsole");
  pw::TCommandUtilityForm form;
  form.show();
  return app.exec();
}
