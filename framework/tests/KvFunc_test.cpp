/*
 * Checks the validators of settings typed in by a user and the function that derives a file name
 * from the program's path. A validator returns whether it accepts the text and, on refusal, passes
 * one message to the warning box, which the fixture redirects into a vector. Most validator cases
 * sit in one table that a single test walks through, while the comparison with other aliases needs
 * a second argument and has its own test.
 */
#include "pw/KvFunc.h"

#include <gtest/gtest.h>

#include "pw/Exception.h"

namespace {

using namespace pw;

// Collects what the validators would show in their warning box.
class Warnings : public ::testing::Test {
 protected:
  std::vector<std::string> shown;
  void SetUp() override {
    // The box is global and the lambda holds the fixture's address, so TearDown has to clear it
    // before the fixture goes.
    SetWarningBox([this](const std::string& text) { shown.push_back(text); });
  }
  void TearDown() override { SetWarningBox(nullptr); }
};

struct ValidatorCase {
  // Serves only as a label in failure output; the function that runs is check.
  const char* validator;
  bool (*check)(const std::string&);
  std::string text;
  std::string message;  // empty: accepted
};

// ValidateAliasName also takes a list of other aliases, so its address does not fit the
// one-argument pointer in the table. This wrapper calls it without that list.
bool AliasName(const std::string& s) { return ValidateAliasName(s); }

// The messages are compared character by character, double spaces and grammar included, so a
// change of wording in a validator has to be repeated here.
const char kAddress[] = "Invalid TCP/IP address format.  Example: 22.255.73.0";
const char kPort[] = "TCP/IP Port must be a number between 1 and 65535.";
const char kNetwork[] = "SPX/IPX network address must be an 8 digit hexadecimal number.";
const char kNode[] = "SPX/IPX node address must be an 12 digit hexadecimal number.";
const char kSocket[] = "SPX/IPX Socket must be a number between 1 and 32767.";
const char kAliasChars[] = "No =, [, ], leading ; or control characters allowed in alias name.";
const char kReserved[] = "Alias name is the name of a settings section.";

// Rows come in pairs around each limit. A NetBIOS name of 16 characters passes and one of 17
// fails; ports 65535 and 65536, and sockets 32767 and 32768, do the same. Outer blanks are ignored
// in alias names, addresses and user IDs, while inner ones are refused. A semicolon is refused
// only at the start of an alias, and section names are reserved in any case, but only as a whole:
// "Listener" passes. Bytes from 128 up are allowed in an alias but not in a user ID or password.
const ValidatorCase kValidatorCases[] = {
    {"alias", AliasName, "   ", "Alias name is required."},
    {"alias", AliasName, "my alias", "No spaces or periods allowed in alias name."},
    {"alias", AliasName, "my.alias", "No spaces or periods allowed in alias name."},
    {"alias", AliasName, "ODBC1", ""},
    {"alias", AliasName, "  ODBC1\t", ""},
    {"alias", AliasName, "\xC4rger", ""},
    {"alias", AliasName, "a=b", kAliasChars},
    {"alias", AliasName, "[x", kAliasChars},
    {"alias", AliasName, "x]", kAliasChars},
    {"alias", AliasName, ";x", kAliasChars},
    {"alias", AliasName, "x;", ""},
    {"alias", AliasName, "a\tb", kAliasChars},
    {"alias", AliasName, "a\x7F", kAliasChars},
    {"alias", AliasName, "Listen", kReserved},
    {"alias", AliasName, "BUFFERS", kReserved},
    {"alias", AliasName, "rs232", kReserved},
    {"alias", AliasName, "General", kReserved},
    {"alias", AliasName, "Reconnect", kReserved},
    {"alias", AliasName, "aliases", kReserved},
    {"alias", AliasName, "Listener", ""},
    {"netbios", ValidateNetbiosName, "", "A one to sixteen character NetBIOS name is required."},
    {"netbios", ValidateNetbiosName, "A234567890123456", ""},
    {"netbios", ValidateNetbiosName, "A2345678901234567", "A one to sixteen character NetBIOS name is required."},
    {"address", ValidateTcpAddress, "10.0.0.1", ""},
    {"address", ValidateTcpAddress, " 255.255.255.255 ", ""},
    {"address", ValidateTcpAddress, "10.0.0.1.", ""},
    {"address", ValidateTcpAddress, "10.0.0", kAddress},
    {"address", ValidateTcpAddress, "10.0.0.1.5", kAddress},
    {"address", ValidateTcpAddress, "10..0.1", kAddress},
    {"address", ValidateTcpAddress, "10.0.0.256", kAddress},
    {"address", ValidateTcpAddress, "10.0.x.1", kAddress},
    {"address", ValidateTcpAddress, "+10.0.0.1", kAddress},
    {"address", ValidateTcpAddress, "10.-0.0.1", kAddress},
    {"address", ValidateTcpAddress, "10.0.0.99999999999", kAddress},
    {"address", ValidateTcpAddress, "", kAddress},
    {"address", ValidateTcpAddress, "10. 0.0.1", "No spaces allowed in TCP/IP address."},
    {"port", ValidateTcpPort, "80", ""},
    {"port", ValidateTcpPort, "+80", ""},
    {"port", ValidateTcpPort, "65535", ""},
    {"port", ValidateTcpPort, "0", kPort},
    {"port", ValidateTcpPort, "65536", kPort},
    {"port", ValidateTcpPort, "80x", kPort},
    {"port", ValidateTcpPort, "-80", kPort},
    {"port", ValidateTcpPort, "+-80", kPort},
    {"port", ValidateTcpPort, "", kPort},
    {"network", ValidateSpxNetwork, "0000ABcd", ""},
    {"network", ValidateSpxNetwork, "0000ABC", kNetwork},
    {"network", ValidateSpxNetwork, "0000ABCG", kNetwork},
    {"node", ValidateSpxNode, "00a0c9123456", ""},
    {"node", ValidateSpxNode, "00a0c912345", kNode},
    {"node", ValidateSpxNode, "00a0c912345z", kNode},
    {"socket", ValidateSpxSocket, "32767", ""},
    {"socket", ValidateSpxSocket, "1", ""},
    {"socket", ValidateSpxSocket, "32768", kSocket},
    {"socket", ValidateSpxSocket, "0", kSocket},
    {"user id", ValidateUserId, "", ""},
    {"user id", ValidateUserId, " sa ", ""},
    {"user id", ValidateUserId, "s a", "No spaces or periods allowed in user ID."},
    {"user id", ValidateUserId, "s.a", "No spaces or periods allowed in user ID."},
    {"user id", ValidateUserId, "J\xFCrgen", "Only characters below 128 allowed in user ID."},
    {"password", ValidatePassword, "", ""},
    {"password", ValidatePassword, "s3cr=t!", ""},
    {"password", ValidatePassword, "pass word", "No spaces or periods allowed in password."},
    {"password", ValidatePassword, "p\x80", "Only characters below 128 allowed in password."},
};

TEST_F(Warnings, EveryValidatorAcceptsOrShowsItsMessage) {
  for (const ValidatorCase& c : kValidatorCases) {
    // Warnings of the previous row would otherwise be counted against this one.
    shown.clear();
    bool accepted = c.check(c.text);
    if (c.message.empty()) {
      EXPECT_TRUE(accepted) << c.validator << " '" << c.text << "'";
      // An accepted text must also stay silent: returning true after showing a warning is a
      // failure.
      EXPECT_TRUE(shown.empty()) << c.validator << " '" << c.text << "'";
    } else {
      EXPECT_FALSE(accepted) << c.validator << " '" << c.text << "'";
      // Comparing the whole vector also proves that a refused text brings up a single box, even
      // where it breaks several rules at once.
      EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.validator << " '" << c.text << "'";
    }
  }
}

// " ODBC " is refused because the blanks are dropped before the comparison, and "pubs" because
// case does not count. Each refusal shows its own message, so two are expected, while "Northwind"
// adds none.
TEST_F(Warnings, AliasNameMustDifferFromTheOtherAliasesInMoreThanCase) {
  const std::vector<std::string> others = {"ODBC", "Pubs"};
  EXPECT_TRUE(ValidateAliasName("Northwind", others));
  EXPECT_FALSE(ValidateAliasName("pubs", others));
  EXPECT_FALSE(ValidateAliasName(" ODBC ", others));
  EXPECT_EQ(shown, (std::vector<std::string>{"Alias name is already used by another alias.",
                                             "Alias name is already used by another alias."}));
}

// An .exe ending in either case is replaced, but only at the very end of the last path part.
// "Pw.exe.old" keeps its whole name and becomes "Pw.exe.old.INI", and the folder "TOOLS.EXE.D" is
// left alone. The case of the new extension is taken as given.
TEST(FileNameWithExt, ReplacesTheProgramsExtensionInItsFileNameOnly) {
  struct Case {
    std::string program, ext, expected;
  };
  const Case cases[] = {
      {"/opt/apps/PwEcho", "INI", "/opt/apps/PwEcho.INI"},
      {"/opt/apps/PwEcho.exe", "INI", "/opt/apps/PwEcho.INI"},
      {"/opt/apps/PwEcho.EXE", "ini", "/opt/apps/PwEcho.ini"},
      {"/opt/TOOLS.EXE.D/PwEcho", "INI", "/opt/TOOLS.EXE.D/PwEcho.INI"},
      {"/opt/apps/Pw.exe.old", "INI", "/opt/apps/Pw.exe.old.INI"},
      {"PwEcho", "TXT", "PwEcho.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameWithExt(c.program, c.ext), c.expected) << c.program;
}

// The extension is passed without its dot and has one to three characters. ".INI" breaks both
// rules, with its dot and its four characters, and must get the message about dots, so that check
// comes first.
TEST(FileNameWithExt, RefusesBadExtensions) {
  struct Case {
    std::string ext, message;
  };
  const Case cases[] = {
      {".INI", "Invalid file extension - no dots allowed"},
      {"I.I", "Invalid file extension - no dots allowed"},
      {"", "Invalid file extension - 1 to 3 characters needed"},
      {"INIX", "Invalid file extension - 1 to 3 characters needed"},
  };
  for (const Case& c : cases) {
    try {
      FileNameWithExt("/opt/PwEcho", c.ext);
      // Reached only if the call returns, which would otherwise let the row pass without a check.
      ADD_FAILURE() << "accepted " << c.ext;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
