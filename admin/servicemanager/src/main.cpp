// PWSvcMgr: the service manager of the suite.
#include "PWSvcMgrFm.h"
#include "plat/gui/app.h"

int main(int argc, char** argv) {
  plat::gui::Application app(argc, argv, "Pelliwen Service Manager");
  // The computer list's file is named from the folder the program was started in, once.
  pw::TFormServiceManager form;
  form.show();
  return app.exec();
}
