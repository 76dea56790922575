// How the monitor recognises a statement again: the hash of its text, its text itself, or the
// package section that it ran in statically; the monitor chooses at each transaction start.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "blocks/handles.h"
#include "blocks/monitor.h"
#include "blocks/text.h"
#include "monitor/library.h"
#include "platform/drda/cursor.h"
#include "platform/text.h"

namespace zn8 {
namespace {

enum class IdentityMask : int64_t {
  TextHash = 0x1,
  ServerIdentifier = 0x2,
  Static = 0x4,
  Text = 0x8
};
enum class IdentityFlag : int64_t { ServerIdentifierFirst = 0x2 };
constexpr uint64_t knownRoutine = 0x1;  // the monitor knows the routine by the server's identifier
enum class Identity : int32_t { TextHash = 0, ServerIdentifier = 1, Static = 2, Text = 3 };

constexpr int32_t levelWithStaticIdentity = 2;
constexpr int32_t levelWithSecondIdentity = 3;
// Host servers and Velmoran keep statements of their own size, and hash no more of them.
constexpr size_t hashedOnHost = 900'000;
constexpr size_t hashedOnVelmoran = 17'000;

template <class Bit>
bool asks(int64_t word, Bit bit) {
  return (word & static_cast<int64_t>(bit)) != 0;
}

// Each byte as two upper-case hexadecimal digits.
String inHex(std::string_view bytes) {
  String digits;
  for (const char byte : bytes) {
    digits += hexDigit(static_cast<unsigned char>(byte) >> 4U);
    digits += hexDigit(static_cast<unsigned char>(byte));
  }
  return digits;
}

template <size_t size>
void putText(char (&slot)[size], std::string_view text) {
  std::memset(slot, 0, size);
  const std::string_view kept = cutAtCharacter(text, size - 1);
  std::memcpy(slot, kept.data(), kept.size());
}

// The hash of the text, the same on every platform. Each byte is mixed in as a signed char,
// widened, while the arithmetic itself is unsigned.
uint64_t textHash(std::string_view utf8) {
  constexpr uint64_t prime = 1099511628211ULL;
  uint64_t hash = 0;
  for (const char byte : utf8) {
    hash *= prime;
    hash ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(byte)));
  }
  return hash;
}

String trimmedName(std::string_view name) { return String(trimRight(name, " \t\n\r")); }

class IdentityBuilder {
 public:
  IdentityBuilder(const cliStmt& stmt, cliCscStmtInfo& block)
      : stmt_(stmt), dbc_(*stmt.pDbcInfo), block_(block), data_(block.data) {}

  // False when the statement's text can't be converted: the monitor then hears nothing of it.
  bool build(int64_t mask, int64_t flags, int32_t level) {
    if (!text_) return false;
    const bool matched = stmt_.flState.has(cliStmtState::StmtMatched);
    const bool fromServer = hasServerIdentifier();
    const bool routine = isInternalRoutineCall();
    const bool routineText = asks(mask, IdentityMask::Text);
    if (mask == 0 && fromServer) {
      serverIdentifier(routine);
    } else if (mask == 0) {
      matched ? identify(Identity::Static) : hash();
      if (level >= levelWithSecondIdentity) {
        data_.secondStmtType = static_cast<int32_t>(Identity::Text);
        putText(data_.secondStatementId, *text_);
        // A routine is known by its call first, and by the hash of the call second.
        if (routine) swapSlots();
      }
    } else if (routine && routineText && !asks(flags, IdentityFlag::ServerIdentifierFirst)) {
      setRoutineText();
    } else if (fromServer && asks(mask, IdentityMask::ServerIdentifier)) {
      serverIdentifier(routine);
    } else if (routine && routineText) {
      setRoutineText();
    } else if (matched && asks(mask, IdentityMask::Static)) {
      identify(Identity::Static);
    } else if (asks(mask, IdentityMask::TextHash)) {
      hash();
    } else if (routineText) {
      setRoutineText();
    }
    if (level < levelWithStaticIdentity) return true;
    if (matched) setStaticIdentity();
    staticKey();
    return true;
  }

 private:
  // The text that the application gave, else the one that was sent.
  std::optional<String> utf8Text() const {
    const String& text = stmt_.pszOrigSqlStmt.empty() ? stmt_.pszSqlStmt : stmt_.pszOrigSqlStmt;
    if (text.empty()) return String();
    return convertText(text, sqlTextPage(stmt_), cpUtf8);
  }

  void identify(Identity kind) { data_.STMTTYPE = static_cast<int32_t>(kind); }

  // A CALL that the driver runs in its own static package, as the catalog functions do, and not
  // one that the server prepares like any other statement.
  bool isInternalRoutineCall() const {
    return stmt_.sStmtType == StmtType::Call && !stmt_.pszProcName.empty() &&
           stmt_.sectionId.package.starts_with(staticPackageName) && !stmt_.fStaticStmt &&
           !dbc_.can(Capability::DynamicCall);
  }

  // The text replaces whatever the slot held, server bytes included.
  void setRoutineText() {
    identify(Identity::Text);
    putText(data_.STATEMENTID, *text_);
    data_.identifierLength = 0;
  }

  void swapSlots() {
    std::swap(data_.STMTTYPE, data_.secondStmtType);
    std::swap(data_.identifierLength, data_.secondIdentifierLength);
    const String first(data_.STATEMENTID, strnlen(data_.STATEMENTID, sizeof data_.STATEMENTID));
    const String second(data_.secondStatementId,
                        strnlen(data_.secondStatementId, sizeof data_.secondStatementId));
    putText(data_.STATEMENTID, second);
    putText(data_.secondStatementId, first);
  }

  // Bytes that are all zero identify nothing.
  bool hasServerIdentifier() {
    const size_t length = std::min(static_cast<size_t>(std::max(data_.identifierLength, 0)),
                                   sizeof data_.STATEMENTID);
    const std::string_view bytes(data_.STATEMENTID, length);
    if (bytes.find_first_not_of('\0') == std::string_view::npos) data_.identifierLength = 0;
    return data_.identifierLength != 0;
  }

  // The server's bytes become upper-case hexadecimal digits in their place, as many as the slot
  // holds; the length is that of the digits kept.
  void serverIdentifier(bool routine) {
    identify(Identity::ServerIdentifier);
    constexpr size_t longestDigits = sizeof data_.STATEMENTID - 1;
    const size_t bytes = std::min(static_cast<size_t>(data_.identifierLength), longestDigits / 2);
    const String digits = inHex(std::string_view(data_.STATEMENTID, bytes));
    putText(data_.STATEMENTID, digits);
    data_.identifierLength = static_cast<int32_t>(digits.size());
    const MonitorLibrary* library = monitorLibrary();
    if (routine && library && library->isRoutineIdPresent &&
        library->isRoutineIdPresent(data_.STATEMENTID, data_.identifierLength)) {
      data_.identityFlags |= knownRoutine;
    }
  }

  void hash() {
    identify(Identity::TextHash);
    std::string_view hashed = *text_;
    if (dbc_.serverIs(ServerType::Host)) hashed = hashed.substr(0, hashedOnHost);
    if (dbc_.serverIs(ServerType::Velmoran)) hashed = hashed.substr(0, hashedOnVelmoran);
    std::memset(data_.STATEMENTID, 0, sizeof data_.STATEMENTID);
    std::snprintf(data_.STATEMENTID, sizeof data_.STATEMENTID, "%" PRId64,
                  static_cast<int64_t>(textHash(hashed)));
  }

  // The package section that the statement ran in, its collection and the package path.
  void setStaticIdentity() {
    const cliSectionId& section = stmt_.sectionId;
    const String token = inHex(std::string_view(section.token).substr(0, 8));
    if (data_.STMTTYPE == static_cast<int32_t>(Identity::Static)) {
      const String key = concat(trimmedName(section.package), ":", token, ":", section.number);
      putText(data_.STATEMENTID, convertText(key, dbc_.cpLocalChar, cpUtf8).value_or(""));
    }
    keep(0, data_.collection, trimmedName(section.collection));
    keep(1, data_.packagePath, dbc_.options.pszCurrentPackagePath);
  }

  // The captured section that client optimization ran the statement in, as package, token and
  // section number; nothing for a statement that ran in none.
  void staticKey() {
    if (data_.sectionNumber <= 0) return;
    const std::string_view package(data_.packageName,
                                   strnlen(data_.packageName, sizeof data_.packageName));
    const std::string_view bytes(reinterpret_cast<const char*>(data_.consistencyToken),
                                 sizeof data_.consistencyToken);
    const bool hasToken = bytes.find_first_not_of('\0') != std::string_view::npos;
    const String token = hasToken ? inHex(bytes) : String();
    constexpr size_t longestKey = 171;
    const String key = concat(package, ":", token, ":", data_.sectionNumber);
    keep(2, data_.staticKey, std::string_view(key).substr(0, longestKey));
  }

  void keep(size_t index, char*& field, std::string_view text) {
    if (text.empty()) return;
    auto utf8 = convertText(text, dbc_.cpLocalChar, cpUtf8);
    if (!utf8) return;
    block_.identityTexts.at(index) = std::move(*utf8);
    field = block_.identityTexts[index].data();
  }

  const cliStmt& stmt_;
  const cliDbc& dbc_;
  cliCscStmtInfo& block_;
  cliCscStmtData& data_;
  const std::optional<String> text_ = utf8Text();
};

}  // namespace

bool CLI_cscBuildStmtIdentity(const cliStmt& stmt, cliCscStmtInfo& block, int64_t mask,
                              int64_t flags, int32_t level) {
  return IdentityBuilder(stmt, block).build(mask, flags, level);
}

void CLI_cscReleaseIdentityTexts(cliCscStmtInfo& block) {
  block.data.collection = block.data.packagePath = block.data.staticKey = nullptr;
  for (String& text : block.identityTexts) text.clear();
}

}  // namespace zn8
