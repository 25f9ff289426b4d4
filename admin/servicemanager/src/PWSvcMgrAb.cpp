/*
 * Builds a fixed dialog in its constructor, with icon, product name, version and purpose above an
 * OK button that closes it; the widgets are children of the dialog, so Qt deletes them with it.
 */
#include "PWSvcMgrAb.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace pw {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TAboutBox"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QGridLayout(this);
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("ProgramIcon"));
  icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  auto* product = new QLabel(QStringLiteral("Pelliwen Service Manager"), this);
  product->setObjectName(QStringLiteral("ProductName"));
  // A copy of the label's own font, so only the weight changes and family and size stay as the
  // style set them.
  QFont bold = product->font();
  bold.setBold(true);
  product->setFont(bold);
  auto* version = new QLabel(QStringLiteral("Version 1.0"), this);
  version->setObjectName(QStringLiteral("Version"));
  auto* notice = new QLabel(QStringLiteral("Lists, starts and stops the services of the Pelliwen suite."), this);
  notice->setObjectName(QStringLiteral("Comments"));
  notice->setWordWrap(true);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // The icon spans rows 0 and 1, beside name and version.
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(product, 0, 1);
  layout->addWidget(version, 1, 1);
  layout->addWidget(notice, 2, 0, 1, 2);
  layout->addWidget(ok, 3, 0, 1, 2, Qt::AlignHCenter);
  // Spare width goes to column 1, which keeps the texts next to the icon.
  layout->setColumnStretch(1, 1);
  setMinimumWidth(300);
}

}  // namespace pw
