// The loader's byte-order wrappers beside the byte-order macros that <netinet/in.h> defines in
// optimised builds. This file makes those macros in every build, before the suite's headers, so that
// a header that would be taken apart by them fails to compile here.
#include <netinet/in.h>
#ifndef __OPTIMIZE__
#undef htons
#undef ntohs
#define htons(x) __bswap_16(x)
#define ntohs(x) __bswap_16(x)
#endif

#include <gtest/gtest.h>

#include "pw/Wsapi.h"
#include "pw/buffsock.h"
#include "pw/dWinsock.h"

TEST(WinsockLoader, ByteOrderWrappersLiveBesideTheSystemMacros) {
  pw::tWinsockAPI api;
  EXPECT_EQ((api.htons)(0x1234), htons(0x1234));
  EXPECT_EQ((api.ntohs)(0x3412), ntohs(0x3412));
}
