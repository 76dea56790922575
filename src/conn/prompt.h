// The connect dialog, which asks the user for what the keywords left open.
#pragma once

#include <zn8cli.h>

#include <optional>
#include <string_view>

#include "blocks/secret.h"
#include "config/config.h"

namespace zn8 {

struct cliDbc;

// Without a dialog the prompting modes behave like SQL_DRIVER_NOPROMPT. The dialog is shown on
// the process's controlling terminal, when it has one.
bool canPrompt();

// SQL_NO_DATA when the user cancels.
SQLRETURN CLI_conPromptDialog(cliDbc& dbc, const PromptRequest& request, PromptAnswer& answer);

// What shows the dialog: it asks for one value at a time.
class PromptDisplay {
 public:
  virtual ~PromptDisplay() = default;
  // The answer, or nothing when the user cancels. `current` is shown, and taken for an empty
  // answer; a secret is read without being shown.
  virtual std::optional<Secret> ask(std::string_view question, std::string_view current,
                                    bool secret) = 0;
  virtual void tell(std::string_view message) = 0;
};

// The dialog itself: what it asks, which answers it takes, and what it fills in. The data source
// and user offered are those of the connection string. SQL_NO_DATA when the user cancels.
SQLRETURN CLI_conRunDialog(PromptDisplay& display, const PromptRequest& request,
                           PromptAnswer& answer);

}  // namespace zn8
