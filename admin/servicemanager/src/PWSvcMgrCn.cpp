/*
 * Asks for a computer name in one edit box and hands the text to a callback: each showing refills
 * the box through InitialText, OK calls Chosen, and Cancel calls nothing.
 */
#include "PWSvcMgrCn.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace pw {

TComputerNameDlg::TComputerNameDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TComputerNameDlg"));
  setWindowTitle(QStringLiteral("Computer Name"));
  auto* layout = new QGridLayout(this);
  auto* label = new QLabel(QStringLiteral("Computer:"), this);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("EditMachineNameDlg"));
  FEdit->setMinimumWidth(220);
  label->setBuddy(FEdit);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OKBtn"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  layout->addWidget(label, 0, 0);
  layout->addWidget(FEdit, 0, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  layout->addLayout(buttons, 0, 2, 2, 1);
  layout->setRowStretch(1, 1);
  connect(ok, &QPushButton::clicked, this, [this] {
    // The text is copied and the dialog hidden before Chosen runs, so a slow callback, or one that
    // shows a message, does not work behind an open dialog. Chosen still runs inside the click,
    // before a modal call returns.
    const QString text = FEdit->text();
    hide();
    accept();
    if (Chosen) Chosen(text);
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TComputerNameDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Overwrites what a cancelled visit left in the box; without InitialText the old text stays.
  if (InitialText) FEdit->setText(InitialText());
  FEdit->selectAll();
  FEdit->setFocus();
}

}  // namespace pw
