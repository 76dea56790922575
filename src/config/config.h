// Connection keyword processing: from what the application gave to a connected handle.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "config/keyword.h"

namespace zn8 {

struct cliDbc;
class OutText;

// All texts are in the application's 8-bit code page; their lengths have been checked.
struct ConnectArguments {
  std::string_view connStrIn{};  // keyword=value pairs
  // SQLConnect's values, trimmed and without quotes; empty when not given. Never read as pairs.
  std::string_view dataSource{};
  std::string_view userId{};
  std::string_view password{};

  OutText* connStrOut = nullptr;  // receives the completed connection string and its length
  SQLHWND hwnd = nullptr;
  SQLUSMALLINT fDriverCompletion = SQL_DRIVER_NOPROMPT;
  bool fBrowse = false;  // an invalid keyword gives SQL_NEED_DATA
};

// Merges the arguments with the ini file and the configuration file, applies every keyword, and
// connects with CLI_conDoConnect. Checks the state (08002) and the completion mode (HY110) itself,
// posts on the connection's area, and after a failure leaves no half-made connection behind.
SQLRETURN CLI_conProcessKeywords(cliDbc& dbc, const ConnectArguments& arguments);

// Whether a connect failed because the server wants a new password.
bool passwordHasExpired(const sqlca& ca);

}  // namespace zn8
