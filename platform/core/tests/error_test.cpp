#include "plat/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(LastError, IsKeptPerThread) {
  plat::setLastError(5);
  std::uint32_t seenByOther = 99;
  std::thread([&] {
    seenByOther = plat::lastError();
    plat::setLastError(87);
  }).join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(plat::lastError(), 5u);
}

TEST(ErrorText, EveryNumberOfTheSuiteHasASentence) {
  for (std::uint32_t code : {0u, 2u, 3u, 5u, 6u, 87u, 1056u, 1060u, 1061u, 1062u, 1073u, 1400u, 1722u}) {
    auto text = plat::findErrorText(code);
    ASSERT_TRUE(text.has_value()) << code;
    EXPECT_GT(text->size(), 3u) << code;
    EXPECT_EQ(text->back(), '.') << code;
  }
}

TEST(ErrorText, UnknownNumbersHaveNone) {
  EXPECT_FALSE(plat::findErrorText(4242424).has_value());
}

TEST(ErrorText, LayersRegisterTheirOwnNumbers) {
  ASSERT_FALSE(plat::findErrorText(10061).has_value());
  plat::registerErrorText(10061, "The peer refused the connection.");
  EXPECT_EQ(plat::findErrorText(10061), "The peer refused the connection.");
  plat::registerErrorText(10061, "Replaced.");
  EXPECT_EQ(plat::findErrorText(10061), "Replaced.");
}

TEST(ErrorFromErrno, MapsToTheWindowsNumbers) {
  struct Case {
    int err;
    std::uint32_t code;
  } cases[] = {
      {0, 0},        {ENOENT, 2},  {ENOTDIR, 3}, {EACCES, 5},  {EPERM, 5},
      {EBADF, 6},    {EINVAL, 87}, {EPIPE, 109}, {ENOSPC, 112}, {EXDEV, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::errorFromErrno(c.err), c.code) << c.err;
  EXPECT_EQ(plat::setLastErrorFromErrno(ENOENT), 2u);
  EXPECT_EQ(plat::lastError(), 2u);
}

}  // namespace
