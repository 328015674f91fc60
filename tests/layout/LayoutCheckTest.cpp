#include "LayoutCheck.h"

#include <gtest/gtest.h>

TEST(LayoutCheck, EmptyDumpHasNoFindings) {
  EXPECT_TRUE(layoutcheck::check(nlohmann::json::object(), "nothing").empty());
}
