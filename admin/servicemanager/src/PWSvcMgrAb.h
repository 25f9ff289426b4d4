// TAboutBox: the program's name, version and what it is for.
#pragma once

#include <QDialog>

namespace pw {

class TAboutBox : public QDialog {
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace pw
