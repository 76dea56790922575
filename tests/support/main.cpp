// The entry point of every test program.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Neither the user's settings nor the locale may change what a test sees.
  setenv("ZN8_CLI_INI_PATH", "/nonexistent", 1);
  setenv("ZN8_CLI_CFG_PATH", "/nonexistent", 1);
  setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
