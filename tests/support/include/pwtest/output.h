// Checks of what a program wrote to its console.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace pwtest {

// The output holds every text of shown and none of hidden; a failure prints the whole output.
inline void expectOutput(const std::string& out, std::initializer_list<std::string> shown,
                         std::initializer_list<std::string> hidden = {}) {
  for (const auto& t : shown) EXPECT_NE(out.find(t), std::string::npos) << t << "\n" << out;
  for (const auto& t : hidden) EXPECT_EQ(out.find(t), std::string::npos) << t << "\n" << out;
}

}  // namespace pwtest
