// Connection keyword processing: what the application gives a connect, and the keyword text that
// it is read from.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "blocks/secret.h"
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

struct KeywordPair {
  String keyword;                  // trimmed, in upper case
  std::string_view given;          // the value where it stands in the text read
  std::optional<Secret> unbraced;  // a braced value that held a doubled "}", with one in its place
  bool unreadable = false;  // a brace left open, or more than white space after the closing one

  // The value, without its leading white space, nor the braces of a braced value.
  std::string_view value() const { return unbraced ? unbraced->view() : given; }
};

// Takes the next keyword=value pair off the front of `text`; nothing when there is none left. A
// value that starts with "{" runs to its closing "}", a doubled "}" standing for one, so that it
// may hold semicolons; after an unreadable pair nothing is left.
std::optional<KeywordPair> CLI_conNextKeywordPair(std::string_view& text);

// ---- The connect dialog, which asks the user for what the keywords left open ----

// The Repaint keyword may give any number.
enum class PromptMode : uint8_t { Default = 0, Address = 2 };

struct PromptRequest {
  SQLHWND hwnd;
  PromptMode mode;
  bool saveFile;
  std::string_view connStrIn;
};

// Keyword text; or, when that is empty, the single values.
struct PromptAnswer {
  Secret text;
  String dataSource;
  String userId;
  Secret password;
  Secret newPassword;
  String mode;
};

}  // namespace zn8
