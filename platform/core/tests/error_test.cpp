/*
 * Pins down the last-error value, the texts looked up by number and the translation from errno.
 * The tables hold literal numbers rather than the library's constants, so a constant changed by
 * accident shows up here.
 */
#include "plat/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, IsKeptPerThread) {
  plat::setLastError(5);
  std::uint32_t seenByOther = 99;
  // Joined at once, so seenByOther is read without a race and the other thread's 87 is already
  // stored when this thread checks that its own 5 is still there.
  std::thread([&] {
    seenByOther = plat::lastError();
    plat::setLastError(87);
  }).join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(plat::lastError(), 5u);
}

// The texts reach users through LastErrorText: in the logs of the services and in the answers of
// the service-control command.
TEST(ErrorText, EveryNumberOfTheSuiteHasItsSentence) {
  const struct {
    std::uint32_t code;
    const char* text;
  } cases[] = {
      {0, "The operation succeeded."},
      {2, "The file was not found."},
      {3, "The path was not found."},
      {5, "Access was denied."},
      {6, "The handle is not valid."},
      {87, "A parameter is not valid."},
      {1056, "The service is already running."},
      {1060, "No service of that name is installed."},
      {1061, "The service cannot take control requests at this time."},
      {1062, "The service is not running."},
      {1073, "A service of that name is already installed."},
      {1400, "The window handle is not valid."},
      {1722, "The remote computer cannot be reached."},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::findErrorText(c.code), c.text) << c.code;
}

TEST(ErrorText, UnknownNumbersHaveNone) {
  EXPECT_FALSE(plat::findErrorText(4242424).has_value());
}

TEST(ErrorText, LayersRegisterTheirOwnNumbers) {
  // The number must have no text beforehand, or the lookup after registering would prove nothing.
  ASSERT_FALSE(plat::findErrorText(10061).has_value());
  plat::registerErrorText(10061, "The peer refused the connection.");
  EXPECT_EQ(plat::findErrorText(10061), "The peer refused the connection.");
  // Registering a number again replaces its text rather than being ignored.
  plat::registerErrorText(10061, "Replaced.");
  EXPECT_EQ(plat::findErrorText(10061), "Replaced.");
}

// EACCES and EPERM both become 5, so the translation cannot be turned back into an errno.
TEST(ErrorFromErrno, MapsToTheWindowsNumbers) {
  struct Case {
    int err;
    std::uint32_t code;
  } cases[] = {
      {0, 0},        {ENOENT, 2},  {ENOTDIR, 3}, {EACCES, 5},  {EPERM, 5},
      {EBADF, 6},    {EINVAL, 87}, {EPIPE, 109}, {ENOSPC, 112}, {EXDEV, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::errorFromErrno(c.err), c.code) << c.err;
  // The call both returns the translated number and stores it, so each effect is checked.
  EXPECT_EQ(plat::setLastErrorFromErrno(ENOENT), 2u);
  EXPECT_EQ(plat::lastError(), 2u);
}

}  // namespace
