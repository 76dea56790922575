// The working state of one connect's keyword processing, which the connect in conn carries from
// the keywords to its end.
#pragma once

#include <optional>
#include <string_view>

#include "blocks/attr.h"
#include "blocks/messages.h"
#include "config/config.h"

namespace zn8 {

enum class KeywordOutcome {
  Recorded,  // the keyword has its value, and later sources leave it alone
  Open,      // a later source may still give it
  Invalid,   // open, and reported as an invalid keyword when the connect ends
  Refused,   // the connect fails because of the value
  Failed,    // the connect fails; the reason has been posted
};

// Values that can be applied only once the server is known.
struct PendingSettings {
  std::optional<int32_t> useOldStpCall;
  std::optional<int32_t> cursorTypes;
  std::optional<int32_t> interrupt;
  std::optional<int32_t> paramwiseArrayInput;
  std::optional<bool> keepDynamic;
  std::optional<bool> graphicEnabled;
  bool spCache = false;
  bool ignoreCliSchema = false;
  bool disableKeysetCursor = false;
  bool useSchemaQueries = false;
  String conversionTableFile;

  StaticMode staticMode = StaticMode::Disabled;
  String staticCaptureFile;
  String staticLogFile;
  String staticPackage;
};

class KeywordProcessing {
 public:
  KeywordProcessing(cliDbc& connection, const ConnectArguments& given, bool isRetry);
  KeywordProcessing(const KeywordProcessing&) = delete;
  ~KeywordProcessing();  // masks the passwords in the connection's keyword list

  cliDbc& dbc;
  const ConnectArguments& arguments;
  const bool fRetry;  // the second attempt, after the server refused the credentials
  SQLUSMALLINT fDriverCompletion;

  String dataSource;     // as it was written; at the connect, the database's name if one was given
  String dataSourceKey;  // as the files know it: in upper case, without quotes (see sources.cpp)
  bool dataSourceGivenEmpty = false;
  String database;
  String userId;
  Secret password;
  Secret newPassword;
  bool trustedConnection = false;
  PromptMode dialogMode = PromptMode::Default;
  bool saveFile = false;

  Secret configurationText;  // empty until the configuration file's turn
  String unknownPushedDown;  // keywords from the monitor that aren't ours, each ended by ";"
  PendingSettings pending;

  bool invalidKeyword = false;
  // Never an unknown keyword, which may be the tail of a password that holds a ";".
  std::string_view invalidKeywordName;
  bool warned = false;  // a warning has been posted

  // Takes the keyword's value unless it has one already. False when the connect must fail.
  bool apply(const KeywordRow& row, std::string_view value);

  // The keyword's entry in the connection's list, made if need be.
  cliKeywordEntry& entry(std::string_view keyword);
  bool isSet(std::string_view keyword) const;

  void reopenKeywords();  // none counts as set any more

  // For effects: these four concern the keyword that is being applied.
  void recordAs(std::string_view canonicalValue);
  void hideIfConfigured(std::string_view pairStart);
  void noteValueChanged();  // posts 01S02
  KeywordOutcome failWith(Msg message);
  // A callee has posted why the keyword's feature can't be had; its records name the keyword.
  KeywordOutcome failNamingKeyword();
  // The keyword is taken, but nothing in the driver acts on it yet: the trace says so.
  void noteWithoutEffect();

  // Posts a message that names a keyword, unless `keyword` is empty. It must be a constant text.
  void post(Msg message, std::string_view keyword);

  cliServerAddress& address();  // made if need be
  // An identifier in upper case, in letters of every language, as the server makes it.
  String upper(std::string_view text) const;

  // Changes a field wherever it is kept: an option both in force and among the saved defaults.
  template <class T, class Change>
  void update(T cliConnectOptions::*field, Change change) {
    for (cliConnectOptions* options : optionSets()) change(options->*field);
  }
  template <class T, class Change>
  void update(T cliStmtOptions::*field, Change change) {
    for (cliConnectOptions* options : optionSets()) change(options->stmtDefaults.*field);
  }
  template <class T, class Change>
  void update(T DbcConfig::*field, Change change) {
    change(config().*field);
  }
  template <class T, class Change>
  void update(T cliServerAddress::*field, Change change) {
    change(address().*field);
  }
  template <class T, class Change>
  void update(T PendingSettings::*field, Change change) {
    change(pending.*field);
  }
  template <class T, class Change>
  void update(T KeywordProcessing::*field, Change change) {
    change(this->*field);
  }

  template <class Field, class Value>
  void store(Field field, const Value& value) {
    update(field, [&]<class T>(T& target) { target = static_cast<T>(value); });
  }

  // Clears the bits of `group` in a flag word, then sets `chosen`.
  template <class Enum, class Owner>
  void choose(Flags<Enum> Owner::*word, std::type_identity_t<Flags<Enum>> group,
              std::type_identity_t<Flags<Enum>> chosen) {
    update(word, [&](Flags<Enum>& bits) {
      bits.clear(group);
      bits.set(chosen);
    });
  }

  template <class Enum, class Owner>
  void assign(Flags<Enum> Owner::*word, std::type_identity_t<Flags<Enum>> bits, bool on) {
    update(word, [&](Flags<Enum>& target) { target.assign(bits, on); });
  }

  std::array<cliConnectOptions*, 2> optionSets();

 private:
  DbcConfig& config();
  cliKeywordEntry& entry(const KeywordRow& row);
  size_t placeOf(const KeywordRow& row);  // of its entry, made if need be

  const KeywordRow* current_ = nullptr;
  size_t currentPlace_ = 0;  // of the current keyword's entry
};

// The stages of a connect that read and write keywords, in their order; the connect in conn runs
// the others between them. Each posts its own errors.
SQLRETURN readKeywords(KeywordProcessing& processing);
SQLRETURN settleAddress(KeywordProcessing& processing);
SQLRETURN checkCertificateKeywords(KeywordProcessing& processing);
SQLRETURN writeOutputString(KeywordProcessing& processing);

}  // namespace zn8
