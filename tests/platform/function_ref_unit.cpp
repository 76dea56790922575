// A borrowed callable: a plain function, named or by its address, or an object that is called
// where it stands.
#include "platform/function_ref.h"

#include <gtest/gtest.h>

namespace zn8 {
namespace {

int doubled(int value) { return value * 2; }

int apply(FunctionRef<int(int)> function, int value) { return function(value); }

TEST(FunctionRef, CallsAPlainFunctionAndBorrowsAnObject) {
  EXPECT_EQ(apply(doubled, 21), 42);
  EXPECT_EQ(apply(&doubled, 4), 8);

  int offset = 1;
  const auto add = [&offset](int value) { return value + offset; };
  const FunctionRef<int(int)> borrowed(add);
  offset = 10;
  EXPECT_EQ(borrowed(1), 11);

  // A reference to a reference calls the object itself, not a copy of the first.
  const FunctionRef<int(int)> again(borrowed);
  offset = 100;
  EXPECT_EQ(again(1), 101);
}

}  // namespace
}  // namespace zn8
