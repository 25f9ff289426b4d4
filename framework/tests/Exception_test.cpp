/*
 * Checks how an exception becomes text and how one that escapes a handler is reported. The text of
 * the exception in flight is read inside a catch block, and the report goes through one
 * replaceable handler whose default writes to the console. That handler is shared by the program,
 * so the tests that replace it put the old one back.
 */
#include "pw/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "plat/console.h"
#include "pwtest/stdout.h"

namespace {

using namespace pw;

TEST(Exception, CarriesItsMessage) {
  Exception e("something failed");
  EXPECT_EQ(e.Message(), "something failed");
  EXPECT_STREQ(e.what(), "something failed");
  try {
    throw 42;
  } catch (...) {
    EXPECT_EQ(CurrentExceptionMessage(), "Unknown exception");
  }
  try {
    throw std::runtime_error("from the library");
  } catch (...) {
    EXPECT_EQ(CurrentExceptionMessage(), "from the library");
  }
}

TEST(ApplicationExceptionHandler, DefaultWritesTheMessageToTheConsole) {
  pwtest::StdoutCapture capture;
  HandleApplicationException(Exception("lost in a handler"));
  EXPECT_EQ(capture.finish(), "lost in a handler\n");
}

TEST(ApplicationExceptionHandler, CanBeReplacedAndRestored) {
  std::vector<std::string> seen;
  // The lambda holds a reference to seen, so the old handler has to be back before seen goes out
  // of scope.
  ApplicationExceptionHandler old = SetApplicationExceptionHandler([&](const std::exception& e) { seen.push_back(e.what()); });
  try {
    throw Exception("first");
  } catch (...) {
    HandleCurrentException();
  }
  try {
    // A thrown string literal is no std::exception, yet the handler still receives one, with a
    // fixed text.
    throw "not an exception object";
  } catch (...) {
    HandleCurrentException();
  }
  SetApplicationExceptionHandler(old);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "Unknown exception"}));

  pwtest::StdoutCapture capture;
  HandleApplicationException(Exception("default again"));
  EXPECT_EQ(capture.finish(), "default again\n");
}

TEST(ApplicationExceptionHandler, NeverRaises) {
  // Without a console the default handler's write fails; the failure goes no further.
  plat::setConsoleAvailable(false);
  EXPECT_NO_THROW(HandleApplicationException(Exception("nobody hears this")));
  plat::setConsoleAvailable(true);
  ApplicationExceptionHandler old = SetApplicationExceptionHandler([](const std::exception&) { throw 1; });
  EXPECT_NO_THROW(HandleApplicationException(Exception("x")));
  SetApplicationExceptionHandler(old);
}

}  // namespace
