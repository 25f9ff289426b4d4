// Palmsift: the handheld query client as a desktop window of a handheld's size.
#include <filesystem>
#include <string>
#include <vector>

#include "palmsift/Settings.h"
#include "palmsift/Shell.h"
#include "plat/fs/path.h"
#include "plat/gui/app.h"

int main(int argc, char** argv) {
  plat::gui::Application app(argc, argv, pw::palmsift::kAppName);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "/connect" || a == "-connect") {
      arguments.push_back(a);
    } else {
      // A file of this system; the documents name files in Windows form.
      arguments.push_back(plat::fs::toWindows(std::filesystem::absolute(a).lexically_normal().string()));
    }
  }
  pw::palmsift::CPalmsiftApp palmsift;
  if (!palmsift.InitInstance(arguments)) return 1;
  return app.exec();
}
