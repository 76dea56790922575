// The entry point of every test program.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // Neither the user's settings nor the locale may change what a test sees.
  setenv("ZN8_CLI_INI_PATH", "/nonexistent", 1);
  setenv("ZN8_CLI_CFG_PATH", "/nonexistent", 1);
  setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  // Unless the run asks for it: ZN8_TEST_LOCALE=en_US.ISO-8859-1 makes the program an application
  // of that locale, as one that takes its user's locale at start; the servers it starts keep
  // theirs.
  if (const char* locale = std::getenv("ZN8_TEST_LOCALE"); locale && *locale) {
    if (!std::setlocale(LC_ALL, locale)) {
      std::fprintf(stderr, "ZN8_TEST_LOCALE: this machine has no locale %s\n", locale);
      return EXIT_FAILURE;
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
