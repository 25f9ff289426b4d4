// The library without its widget helpers (this program links no GUI): whatever asks the user
// reaches nobody, says so on standard error and takes no answer for one.
#include <gtest/gtest.h>

#include "quvutil/QuvUserInterface.h"

TEST(QuvUserInterfaceWithoutWidgets, MessagesGoToStandardErrorAndNothingIsAnswered) {
  testing::internal::CaptureStderr();
  // The flags ask for OK or Cancel, but with nobody to answer the result is QUV_NO_MESSAGE_BOX,
  // which a caller cannot mistake for either button. File and line follow the text on lines of
  // their own.
  const CQuvError answer = QuvShowAppError("Disk full", MB_OKCANCEL | MB_ICONSTOP, "a.cpp", 12);
  QuvGetUserInterface().MessageBox("Tree changed", "Zarv", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Disk full\nFILE: a.cpp\nLINE:12\nZarv: Tree changed\n");
  EXPECT_EQ(answer.GetErrorCode(), QUV_NO_MESSAGE_BOX);
  EXPECT_STREQ(answer.GetErrorMsg(), "Not enough system memory left to display a message box.");

  CString user = "kept", password = "kept";
  EXPECT_FALSE(QuvGetUserInterface().Login(user, password));
  EXPECT_EQ(user, "kept");
  // A question that cannot be put fails instead of counting as yes or no.
  EXPECT_EQ(QuvGetUserInterface().QuestionYesNoAll("Save?", "Zarv").GetErrorCode(), QUV_FAILURE);
}

TEST(QuvUserInterfaceWithoutWidgets, AnInstalledInterfaceComesFirstAndLeavesTheDefaultBehind) {
  // The two interfaces give opposite answers, so each result tells which one was asked.
  CQuvNoUserInterface installed(false, IDYES), fallback(false, IDNO);
  QuvSetDefaultUserInterface(&fallback);
  EXPECT_EQ(QuvShowAppError("A", MB_YESNO, nullptr, 0).GetErrorCode(), QUV_ANSWER_NO);
  QuvSetUserInterface(&installed);
  EXPECT_EQ(QuvShowAppError("B", MB_YESNO, nullptr, 0).GetErrorCode(), QUV_ANSWER_YES);
  QuvSetUserInterface(nullptr);
  EXPECT_EQ(QuvShowAppError("C", MB_YESNO, nullptr, 0).GetErrorCode(), QUV_ANSWER_NO);
  // Both registrations are undone before the local objects they point to go out of scope.
  QuvSetDefaultUserInterface(nullptr);
  ASSERT_EQ(installed.Messages().size(), 1u);
  EXPECT_EQ(installed.Messages()[0].text, "B");
  // "A" and "C" came here and "B" went to the installed interface, so no message was shown twice.
  ASSERT_EQ(fallback.Messages().size(), 2u);
  EXPECT_EQ(fallback.Messages()[1].text, "C");
}
