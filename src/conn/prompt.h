// The connect dialog, which asks the user for what the keywords left open.
#pragma once

#include <zn8cli.h>

#include <string_view>

#include "api/secret.h"

namespace zn8 {

struct cliDbc;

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

// Without a dialog the prompting modes behave like SQL_DRIVER_NOPROMPT.
bool canPrompt();

// SQL_NO_DATA when the user cancels.
SQLRETURN CLI_conPromptDialog(cliDbc& dbc, const PromptRequest& request, PromptAnswer& answer);

}  // namespace zn8
