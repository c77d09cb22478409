#include "config/Config.h"

#include <gtest/gtest.h>

using namespace zorvane;

TEST(Config, EmptyObjectLoadsAsTheBuiltInConfiguration) {
  EXPECT_EQ(Config::parse("{}"), Config::defaults());
  EXPECT_EQ(Config::parse(Config::defaults().serialized()), Config::defaults());
}
