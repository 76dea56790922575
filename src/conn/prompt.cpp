// The connect dialog. Its logic asks for the data source, the user, the password and, when the
// user wants to change it, a new password twice; then the connect mode. Its display is the
// process's controlling terminal, where a password is read without echo.
#include "conn/prompt.h"

#include <mutex>

#include "blocks/handles.h"
#include "diag/diag.h"
#include "platform/os/terminal.h"
#include "platform/text.h"
#include "trace/trace.h"

namespace zn8 {
namespace {

constexpr std::string_view passwordsDiffer =
    "The new password and its confirmation are not the same. Type them again.";
constexpr std::string_view cancelled = "User pressed the CANCEL button or closed the window.";

// One dialog at a time in the process: two would take turns reading the same terminal.
std::mutex dialogLatch;

String givenValue(std::string_view connStr, std::string_view keyword) {
  String value;
  while (const auto pair = CLI_conNextKeywordPair(connStr)) {
    if (pair->keyword == keyword) value = String(trimRight(pair->value()));
  }
  return value;
}

bool isYes(std::string_view answer) { return !answer.empty() && asciiUpper(answer.front()) == 'Y'; }

// The dialog's steps; each gives false when the user cancels.
class Dialog {
 public:
  Dialog(PromptDisplay& display, const PromptRequest& request, PromptAnswer& answer)
      : display_(display), request_(request), answer_(answer) {}

  bool run() {
    return askDataSource() && askText("User ID", "UID", answer_.userId) &&
           askSecret("Password", answer_.password) && askNewPassword() && askMode();
  }

 private:
  // An empty data source is a single blank, which the keyword processing refuses in its turn.
  bool askDataSource() {
    const std::string_view question =
        request_.mode == PromptMode::Address ? "Data source name" : "Data source";
    if (!askText(question, "DSN", answer_.dataSource)) return false;
    if (answer_.dataSource.empty()) answer_.dataSource = " ";
    return true;
  }

  bool askText(std::string_view question, std::string_view keyword, String& into) {
    const String current = givenValue(request_.connStrIn, keyword);
    std::optional<Secret> reply = display_.ask(question, current, false);
    if (!reply) return false;
    into = String(trimRight(trimLeft(reply->view())));
    return true;
  }

  bool askSecret(std::string_view question, Secret& into) {
    std::optional<Secret> reply = display_.ask(question, {}, true);
    if (!reply) return false;
    into = std::move(*reply);
    return true;
  }

  bool askNewPassword() {
    const std::optional<Secret> change = display_.ask("Change the password (y/n)", "n", false);
    if (!change) return false;
    if (!isYes(change->view())) return true;
    for (;;) {
      Secret again;
      if (!askSecret("New password", answer_.newPassword) ||
          !askSecret("New password again", again))
        return false;
      if (answer_.newPassword.view() == again.view()) return true;
      display_.tell(passwordsDiffer);
    }
  }

  bool askMode() {
    const std::optional<Secret> mode = display_.ask("Mode (share/exclusive)", "share", false);
    if (!mode) return false;
    const std::string_view given = trimLeft(mode->view());
    answer_.mode = !given.empty() && asciiUpper(given.front()) == 'E' ? "EXCLUSIVE" : "SHARE";
    return true;
  }

  PromptDisplay& display_;
  const PromptRequest& request_;
  PromptAnswer& answer_;
};

class TerminalDisplay : public PromptDisplay {
 public:
  explicit TerminalDisplay(const Terminal& terminal) : terminal_(terminal) {}

  std::optional<Secret> ask(std::string_view question, std::string_view current,
                            bool secret) override {
    String line(question);
    if (!current.empty()) line += concat(" [", current, ']');
    line += ": ";
    Vector<char> typed;
    const bool read = terminal_.readLine(line, typed, !secret);
    Secret reply(std::string_view(typed.data(), typed.size()));
    std::fill(typed.begin(), typed.end(), '\0');
    if (!read) return std::nullopt;
    if (reply.empty() && !secret) return Secret(current);
    return reply;
  }

  void tell(std::string_view message) override { terminal_.write(concat(message, '\n')); }

 private:
  const Terminal& terminal_;
};

}  // namespace

bool canPrompt() { return Terminal::open().has_value(); }

SQLRETURN CLI_conRunDialog(PromptDisplay& display, const PromptRequest& request,
                           PromptAnswer& answer) {
  answer = {};
  if (Dialog(display, request, answer).run()) return SQL_SUCCESS;
  answer = {};
  traceNote("Connection Dialog Message", cancelled);
  return SQL_NO_DATA;
}

SQLRETURN CLI_conPromptDialog(cliDbc& dbc, const PromptRequest& request, PromptAnswer& answer) {
  // A file data source is saved by an administration dialog that this platform does not have;
  // the connect goes on with what the connection string gives.
  if (request.saveFile) {
    traceNote("Connection Dialog Message",
              "The data source administration dialog is not available");
    return SQL_SUCCESS;
  }
  const std::optional<Terminal> terminal = Terminal::open();
  if (!terminal) return fail(dbc.diag, Msg::UnexpectedFailure);
  const std::lock_guard latch(dialogLatch);
  terminal->write("Connect to a database\n");
  TerminalDisplay display(*terminal);
  return CLI_conRunDialog(display, request, answer);
}

}  // namespace zn8
