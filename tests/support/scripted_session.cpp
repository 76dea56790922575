// One client's conversation: the commands that it sends, and the replies that the script makes.
#include "support/scripted_session.h"

#include "support/scripted_interrupt.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <thread>
#include <utility>

namespace zn8::test::scripted {
namespace {

using namespace drda;

// Plays the server for one connection: serve sets up TLS if the script has it, then has a Session
// exchange chains of commands for replies until Closed is thrown. Each command is recorded,
// matched with a scripted fault or failure, and answered by a handler that queues objects in out_;
// the whole chain's replies are then framed and sent together. The script is shared with the other
// connections and is used under its mutex, which is released for sending and for scripted waits.
// Prepared statements, cursors, locators and kept values belong to the session and end with it.
enum Severity : uint16_t { Information = 0, Warning = 4, Error = 8 };
enum Mechanism : uint16_t {
  UserAndPassword = 3,
  EncryptedUserAndPassword = 9,
  EncryptedNewPassword = 10,
  Kerberos = 11,
  EncryptedData = 13,
  EncryptedDataNewPassword = 14,
  Plugin = 15,
  Certificate = 18,
};
enum EncryptionAlgorithm : uint16_t { Des = 1, Aes = 2 };
enum SecurityCheck : uint8_t {
  Passed = 0,
  MechanismRefused = 1,
  SecurityViolation = 0x0A,
  WrongPassword = 0x0F,
};
enum Disposition : uint8_t { Committed = 1, RolledBack = 2 };

constexpr size_t nameWidth = 18, tokenWidth = 8;
// One null indicator, standing for a group that isn't there. A row is sent as an absent SQLCA and
// then its data, and the end of the rows as an SQLCA and then absent data.
const std::string absent(1, static_cast<char>(nullIndicator));

Object numberObject(CodePoint codePoint, uint64_t value, size_t size) {
  return {codePoint, bigEndian(value, size)};
}

std::string unpadded(const std::string& name) {
  // A name of blanks alone gives npos, which wraps to 0 when 1 is added, and so an empty name.
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

Object message(CodePoint codePoint, Severity severity, Objects members = {}) {
  members.insert(members.begin(), numberObject(SVRCOD, severity, 2));
  return collection(codePoint, members);
}

template <class Item>
std::optional<Item> takeFirst(std::multimap<CodePoint, Item>& items, CodePoint command) {
  // Equal keys keep the order in which they were inserted, so the oldest entry is the one taken
  // out.
  const auto [first, last] = items.equal_range(command);
  if (first == last) return std::nullopt;
  return items.extract(first).mapped();
}

// The three names have a fixed width, or each a length when one of them is longer.
void readSection(std::string_view name, uint16_t codePage, ReceivedRequest& request) {
  // Three names of 18 bytes, a token of 8 and a section number of 2 make 64 bytes. At any other
  // size, each name is read with a two-byte length before it.
  const bool fixed = name.size() == 3 * nameWidth + tokenWidth + 2;
  Reader reader(name);
  const auto next = [&] {
    return unpadded(recode(reader.take(fixed ? nameWidth : reader.number(2)), codePage, utf8));
  };
  request.database = next();
  request.collection = next();
  request.package = next();
  const auto token = reader.take(tokenWidth);
  request.token.assign(token.begin(), token.end());
  request.section = static_cast<uint16_t>(reader.number(2));
}

class Session {
 public:
  // Takes the replay out of the script, so that this connection alone is answered from it and the
  // next one follows the rules again.
  Session(Script& script, int socket, size_t connection, SSL* tls)
      : script_(script), channel_(socket, tls), connection_(connection) {
    const std::lock_guard lock(script_.mutex);
    replay_ = std::exchange(script_.replay, std::nullopt);
    recording_ = script_.recording;
  }

  // Reads a whole chain, answers it under the script's lock and sends the replies after the lock
  // is released, so that a slow client holds up neither the other connections nor the test.
  void exchange() {
    if (replay_) return replayNext();
    const std::vector<Command> commands = channel_.receiveChain();
    std::vector<Reply> replies;
    std::optional<Fault> fault;
    {
      std::unique_lock lock(script_.mutex);
      // Lets the handlers of long-running statements release the lock while they wait.
      lock_ = &lock;
      for (const Command& command : commands) {
        record(command);
        // Both are taken for each command, so a scripted fault or failure is used up by the first
        // command of its kind, whichever connection sends it.
        fault = takeFirst(script_.faults, command.codePoint);
        failure_ = takeFirst(script_.failures, command.codePoint);
        if (fault == Fault::Unsupported) {
          // This fault only changes the reply; clearing it keeps the connection open and lets the
          // rest of the chain be answered.
          fault.reset();
          reply(message(CMDNSPRM, Error));
        } else {
          answer(command);
        }
        // Objects are queued without a correlator and get that of their command here, which is how
        // the client tells the replies in a chain apart.
        for (Object& object : std::exchange(out_, {}))
          replies.push_back({command.correlator, std::move(object)});
        // After a fault or a refused login the commands left in the chain are neither recorded nor
        // answered.
        if (fault || refused_) break;
      }
      refused_ = false;
      // Counted over all connections of the script, so the numbers order the exchanges of
      // different connections among themselves.
      ++script_.exchanges;
      lock_ = nullptr;
    }
    // Doesn't return: it ends in Closed, so a broken exchange is neither kept as a recording nor
    // sent in the ordinary way.
    if (fault) misbehave(*fault, replies);
    if (recording_) keep(replies);
    // The cipher is looked up after the chain has been answered, so it already applies to the
    // replies of the chain whose security check set it up.
    channel_.send(frame(replies, objectCipher_ ? &*objectCipher_ : nullptr));
    countEnciphered(replies);
  }

 private:
  void keep(const std::vector<Reply>& replies) {
    const std::lock_guard lock(script_.mutex);
    // An entry is added even for an exchange without replies, so that a replay stays in step with
    // the client's chains. The objects are kept as they were before encipherment.
    SentExchange& sent = script_.recordings[connection_].emplace_back();
    for (const auto& [correlator, object] : replies)
      sent.push_back({correlator, object.codePoint, object.data});
  }

  void replayNext() {
    const std::vector<Command> commands = channel_.receiveChain();
    std::vector<Reply> replies;
    {
      const std::lock_guard lock(script_.mutex);
      // The commands are recorded without being answered: they prepare no statements, open no
      // cursors and use up no faults or failures.
      for (const Command& command : commands) record(command);
      ++script_.exchanges;
    }
    // With all exchanges used up, the connection is closed after the client's next chain has been
    // read and recorded.
    if (replayed_ == replay_->size()) throw Closed();
    // The correlators are those of the recording, so they match if the client numbers its commands
    // as it did then.
    for (const SentObject& sent : (*replay_)[replayed_++])
      replies.push_back({sent.correlator, {sent.codePoint, sent.data}});
    channel_.send(frame(replies));
  }

  // The state of an open cursor. A forward-only one sends `unsent` block by block; a scrollable
  // one keeps its rows apart in `rows` and sends those that a fetch asks for. The first five
  // fields are filled by position in open, so their order matters.
  struct Cursor {
    std::string unsent;
    Status end;
    size_t blockSize;
    bool held;
    bool closedAtEnd;
    std::vector<size_t> rowStarts = {};  // in the whole of the data
    std::vector<RowCondition> conditions = {};
    // Bytes already sent, which is also where `unsent` begins in the whole of the data;
    // conditionsOfBlock compares it with rowStarts.
    size_t sent = 0;
    std::chrono::seconds continuesFor{0};
    // Of a scrollable cursor: each row's bytes, and the row it stands on (0 before the first,
    // one more than there are rows after the last).
    std::vector<std::string> rows = {};
    int64_t position = 0;
    bool onRowset = false;  // stands on the first row of a rowset it sent, not on the last
    // Held back, unsent, until the first continuation, which may ask for the LOB columns in other
    // types; with the size from which a value stays at the server, 0: none does.
    std::optional<ResultSet> overridable = {};
    size_t referencesFrom = 0;
  };

  // A LOB value that a locator stands for, until the connection ends.
  struct LocatedValue {
    WireType type;
    std::string bytes;  // in the column's code page
  };

  [[noreturn]] void misbehave(Fault fault, const std::vector<Reply>& replies) {
    if (fault == Fault::Silence) channel_.waitForClose();
    if (fault == Fault::Garbage) channel_.send("HTTP/1.1 400 Bad Request\r\n\r\n");
    if (fault == Fault::Truncated) {
      const std::string whole = frame(replies);
      // Cuts the framed bytes in the middle: of 100 bytes, the client gets 50 and then the end of
      // the connection.
      channel_.send(whole.substr(0, whole.size() / 2));
    }
    if (fault == Fault::HugeLength) {
      constexpr size_t lengthAt = 6;
      // An object's two length bytes follow the six bytes of the frame's header. The high bit says
      // that the length comes in further bytes, and 8 counts the four usual ones and four more.
      // The client then reads INT32_MAX, written as the object's data, as a length of about 2 GB.
      constexpr uint16_t fourMoreLengthBytes = 0x8008;
      channel_.send(frame({{replies.front().correlator, numberObject(SQLCARD, INT32_MAX, 4)}})
                        .replace(lengthAt, 2, bigEndian(fourMoreLengthBytes, 2)));
    }
    throw Closed();
  }

  void record(const Command& command) {
    // Starts from an empty request, so that nothing of the previous command in the chain remains.
    request_ = {.command = command.codePoint,
                .connection = connection_,
                .exchange = script_.exchanges,
                .attributes = statementText(find(command.objects, SQLATTR)),
                .procedure = text(command, PRCNAM)};
    // The name's bytes as received are the key of prepared_ and askedScrolling_; the readable
    // parts in request_ are for the test to look at.
    section_ = command.parameter(PKGNAMCSN);
    if (!section_.empty()) readSection(section_, nameCodePage_, request_);
    // Set before the parameters are decoded, because parameterValues needs the number of rows.
    if (!command.parameter(NBRROW).empty()) request_.rows = command.number(NBRROW);
    request_.dynamicFormat = command.number(DYNDTAFMT) == wireTrue;
    request_.reference = command.number(GETNXTREF);
    request_.chunkLength = command.number(GETNXTLEN);
    request_.rowset = command.number(QRYROWSET);
    if (const std::string data = find(command.objects, SQLDTA); !data.empty())
      request_.parameters = parameterValues(data, request_.rows);
    for (const Object& object : command.objects)
      if (object.codePoint == EXTDTA) request_.lobValues.push_back(object.data);
    // An execute or open carries no text, so it is recorded with the one prepared in its section.
    // A text in the command itself replaces this below.
    if (const auto prepared = prepared_.find(section_); prepared != prepared_.end())
      request_.sql = prepared->second;

    // A SET request may carry several statements; each is recorded.
    bool recorded = false;
    for (const Object& object : command.objects) {
      if (object.codePoint != SQLSTT) continue;
      request_.sql = statementText(object.data);
      script_.requests.push_back(request_);
      recorded = true;
    }
    if (!recorded) script_.requests.push_back(request_);
  }

  // The length or a piece of a value that a locator of this connection stands for, asked as the
  // driver's own statements ask: a section whose answer comes in an output parameter, or a query
  // of one row. Before its parameters are known, a query is described by its text alone.
  std::optional<Answer> locatorAnswer() const {
    const std::string& text = request_.sql;
    const bool length = text.find("LENGTH(CAST(? AS ") != std::string::npos;
    const bool piece = text.find("SUBSTR(CAST(? AS ") != std::string::npos;
    if (!length && !piece) return std::nullopt;
    // A text that assigns its result to a parameter is executed; without " INTO ?" it is opened as
    // a query.
    const bool query = text.find(" INTO ?") == std::string::npos;
    const auto answer = [&](Column column, std::optional<Value> value) {
      if (query) {
        // Without a value the answer has its column but no row, which is enough for a description.
        Answer found{.query = {.columns = {column}}};
        if (value) found.query.rows = {{*value}};
        return found;
      }
      constexpr int16_t output = 4;  // as ODBC numbers an output parameter
      column.parameterMode = output;
      return Answer{.parameters = {column}, .outputValues = {value.value_or(null)}};
    };
    const std::vector<ReceivedValue>& given = request_.parameters;
    if (given.empty()) {
      // The addresses tell whether a rule matched: only a text that no rule covers gets the
      // description made up here, so a test can still script such a statement itself.
      if (!query || &scriptedAnswer() != &plainAnswer()) return std::nullopt;
      const WireType piece = text.find("AS DBCLOB") != std::string::npos ? WireType::Vargraphic
                             : text.find("AS CLOB") != std::string::npos ? WireType::Varchar
                                                                         : WireType::Varbinary;
      return answer({"1", length ? WireType::Integer : piece}, std::nullopt);
    }
    if (!given[0].bytes) return std::nullopt;
    const auto found = locators_.find(static_cast<uint32_t>(given[0].integer()));
    if (found == locators_.end()) return std::nullopt;
    const auto& [type, bytes] = found->second;
    // Lengths and positions count characters, and a DBCLOB character has two bytes here: a value
    // of 10 bytes has length 5.
    const size_t unit = type == WireType::Dbclob ? 2 : 1;
    if (length) return answer({"1", WireType::Integer}, int64_t(bytes.size() / unit));
    if (given.size() < 3) return std::nullopt;
    // SQL counts from 1. A start of 2 and a count of 3 in a DBCLOB give a byte offset of 2 and a
    // length of 6. A start below 1 is taken as 1 and a negative count as 0.
    const auto from = static_cast<size_t>(std::max<int64_t>(given[1].integer(), 1) - 1);
    const auto count = static_cast<size_t>(std::max<int64_t>(given[2].integer(), 0));
    // The offset is held to the value's size because substr throws beyond it; a start past the end
    // gives an empty piece.
    const std::string part = bytes.substr(std::min(from * unit, bytes.size()), count * unit);
    constexpr size_t longestShortPiece = 32700;
    // A short piece travels in the varying type that matches its LOB type; a longer one has to
    // stay a LOB.
    const bool inShortType = part.size() <= longestShortPiece;
    // At least 1, so that an empty piece still gets a column with a length.
    const auto units = static_cast<uint16_t>(std::max<size_t>(part.size() / unit, 1));
    Column column{"1", type};
    if (inShortType && type == WireType::Blob) column = {"1", WireType::Varbinary, units};
    if (inShortType && type == WireType::Clob) column = {"1", WireType::Varchar, units};
    if (inShortType && type == WireType::SingleByteClob)
      column = {"1", WireType::SingleByteVarchar, units};
    if (inShortType && type == WireType::Dbclob) column = {"1", WireType::Vargraphic, units};
    if (!inShortType && type != WireType::Blob) column.type = WireType::Clob;  // 9-byte headers
    // The piece is cut from bytes that takeOverrides has already encoded.
    column.asGiven = true;
    return answer(column, part);
  }

  // A single object, whose address stands for "no rule matched" in locatorAnswer.
  static const Answer& plainAnswer() {
    static const Answer plain;
    return plain;
  }

  const Answer& scriptedAnswer() const {
    // A call without a statement text is matched by its procedure's name instead.
    const std::string& text = request_.sql.empty() ? request_.procedure : request_.sql;
    for (auto rule = script_.answers.rbegin(); rule != script_.answers.rend(); ++rule)
      if (text.find(rule->first) != std::string::npos) return rule->second;
    return plainAnswer();
  }

  std::string text(const Command& command, CodePoint parameter) const {
    return recode(command.parameter(parameter), nameCodePage_, utf8);
  }
  Object textObject(CodePoint codePoint, std::string_view text) const {
    return {codePoint, recode(text, utf8, nameCodePage_)};
  }

  Encoder encoder() const { return Encoder(script_.identity); }
  void reply(Object object) { out_.push_back(std::move(object)); }
  void report(const Status& status) { reply({SQLCARD, encoder().sqlca(status)}); }

  // A statement scripted to run long, which an interrupt from another connection may end.
  bool runLong(const Command& command) {
    const CodePoint run = command.codePoint;
    if (run != EXCSQLIMM && run != EXCSQLSTT && run != OPNQRY) return false;
    // Copied, not referenced: the lock is released below, and a test may add rules meanwhile.
    const auto [longest, startsAfter] =
        std::pair(scriptedAnswer().runsFor, scriptedAnswer().startsAfter);
    if (longest.count() == 0) return false;
    if (startsAfter.count() != 0) {
      // Sleeps without the lock, so that other connections, an interrupting one among them, are
      // served during the delay.
      lock_->unlock();
      std::this_thread::sleep_for(startsAfter);
      lock_->lock();
    }
    const Status status = runUntilInterrupted(script_, *lock_, connection_, longest);
    // A status of 0 lets the command go on to its ordinary answer; any other status is the answer.
    if (status.sqlcode == 0) return false;
    // A query that fails to open says so before its SQLCA, in the same order as in openQuery.
    if (run == OPNQRY) reply(message(OPNQFLRM, Error));
    report(status);
    return true;
  }

  // A command that asks for monitoring figures hears them first: an elapsed time of 1.5 ms,
  // whatever it took, and for an execution the identifier that the script gives the statement.
  void reportMonitoring(const Command& command) {
    constexpr uint64_t elapsedTime = 0x80000000, statementIdentifier = 0x40000000;
    constexpr uint64_t microseconds = 1500;
    // A set of bits: each figure is sent only when its own bit was asked for, and the reply is
    // left out when no figure remains.
    const uint64_t asked = command.number(MONITOR);
    const CodePoint run = command.codePoint;
    const bool executes = run == EXCSQLIMM || run == EXCSQLSTT || run == OPNQRY;
    Objects figures;
    if ((asked & elapsedTime) != 0) figures.push_back({ELAPSEDTIME, bigEndian(microseconds, 8)});
    const std::string& identifier = scriptedAnswer().statementId;
    if ((asked & statementIdentifier) != 0 && executes && !identifier.empty())
      figures.push_back({SRVSTTID, identifier});
    if (!figures.empty()) reply(collection(MONITORRD, figures));
  }

  void answer(const Command& command) {
    // Queued first, because the client expects the figures ahead of the command's own reply.
    reportMonitoring(command);
    if (runLong(command)) return;
    switch (command.codePoint) {
      case EXCSAT: return exchangeAttributes(command);
      case ACCSEC: return accessSecurity(command);
      case SECCHK: return checkSecurity(command);
      case ACCRDB: return accessDatabase(command);
      case PRPSQLSTT: return prepare(command);
      case DSCSQLSTT: return describe(command);
      // Goes through finish, which may announce an update before the status; the settings below
      // report their status alone.
      case EXCSQLIMM: return finish(failure_.value_or(scriptedAnswer().status));
      case EXCSQLSET: return report(failure_.value_or(scriptedAnswer().status));
      case EXCSQLSTT: return execute(command);
      case OPNQRY: return openQuery(command);
      case CNTQRY: return continueQuery(command);
      case CLSQRY: return closeQuery(command.number(QRYINSID));
      case GETNXTCHK: return sendChunk(command.number(GETNXTREF), command.number(GETNXTLEN));
      case FREPRVREF: return freeReference(command.number(GETNXTREF));
      case RDBCMM: return endUnitOfWork(Committed);
      case RDBRLLBCK: return endUnitOfWork(RolledBack);
      case BGNATMCHN:
      case ENDATMCHN: return report(failure_.value_or(Status{}));
      case INTRDBRQS:  // passed on; the interrupt's connection ends without a reply
        interrupt(script_, command.parameter(RDBINTTKN));
        throw Closed();
      default: return reply(message(CMDNSPRM, Error));
    }
  }

  // ---- Connecting ----

  void exchangeAttributes(const Command& command) {
    // Each connection's first command clears this, so lastLogin describes the connection that last
    // sent one.
    script_.lastLogin = {};
    script_.lastLogin.programName = text(command, EXTNAM);
    const std::string asked = command.parameter(MGRLVLLS);
    std::string granted;
    bool unicode = false;
    // The list holds pairs of two-byte numbers, a manager and the level asked of it. Each level is
    // granted as asked, except that of the Unicode manager.
    for (Reader levels(asked); !levels.atEnd();) {
      const uint64_t manager = levels.number(2);
      uint64_t level = levels.number(2);
      if (manager == UNICODEMGR) {
        // Names change to UTF-8 only when the client asks for exactly that code page and the
        // identity allows it; otherwise level 0 refuses it.
        unicode = script_.identity.unicodeNames && level == utf8;
        if (!unicode) level = 0;
      }
      granted += bigEndian(manager, 2) + bigEndian(level, 2);
    }
    reply(collection(EXCSATRD, {textObject(EXTNAM, "scripted"),
                                {MGRLVLLS, granted},
                                textObject(SRVCLSNM, script_.identity.className),
                                textObject(SRVNAM, "scripted"),
                                textObject(SRVRLSLV, script_.identity.productId)}));
    // Changed after the reply has been built, so this reply is still in the old code page and the
    // next command is read in the new one.
    if (unicode) nameCodePage_ = utf8;
  }

  static bool encrypting(uint64_t mechanism) {
    return mechanism == EncryptedUserAndPassword || mechanism == EncryptedNewPassword ||
           encryptingData(mechanism);
  }
  static bool encryptingData(uint64_t mechanism) {
    return mechanism == EncryptedData || mechanism == EncryptedDataNewPassword;
  }

  // An offered mechanism is accepted; any other is refused with the list of those offered.
  void accessSecurity(const Command& command) {
    const auto asked = static_cast<uint16_t>(command.number(SECMEC));
    script_.lastLogin.securityMechanism = asked;
    // A mechanism given to refuseAtCheck passes here even if it isn't offered, so that the refusal
    // comes at the security check.
    const bool known =
        std::ranges::find(script_.mechanisms, asked) != script_.mechanisms.end() ||
        std::ranges::find(script_.refusedAtCheck, asked) != script_.refusedAtCheck.end();
    if (!known) {
      Objects offered;
      for (uint16_t mechanism : script_.mechanisms)
        offered.push_back(numberObject(SECMEC, mechanism, 2));
      offered.push_back(numberObject(SECCHKCD, MechanismRefused, 1));
      return reply(collection(ACCSECRD, offered));
    }
    Objects accepted{numberObject(SECMEC, asked, 2)};
    if (encrypting(asked)) {
      // Without an algorithm from the client the agreement is DES.
      const bool aes = command.parameter(ENCALG).empty() ? false : command.number(ENCALG) == Aes;
      script_.lastLogin.encryptionAlgorithm = aes ? Aes : Des;
      // Throws if the client's key is not one of the group; the exception leaves the exchange, and
      // serve reports it as a test failure.
      keys_ = std::make_shared<ServerCipher>(aes, command.parameter(SECTKN));
      accepted.push_back({SECTKN, keys_->publicKey()});
    }
    reply(collection(ACCSECRD, accepted));
  }

  void checkSecurity(const Command& command) {
    ReceivedLogin& login = script_.lastLogin;
    const uint64_t mechanism = command.number(SECMEC);
    if (std::ranges::find(script_.refusedAtCheck, mechanism) != script_.refusedAtCheck.end()) {
      // Stops the chain: the client may have sent its database access along with the login, and a
      // refused login gets no answer to that.
      refused_ = true;
      return reply(message(SECCHKRM, Error, {numberObject(SECCHKCD, MechanismRefused, 1)}));
    }
    // A login may carry several tokens under the same code point; they are collected in order,
    // because their position tells what they are.
    std::vector<std::string> tokens;
    for (const Object& parameter : command.parameters)
      if (parameter.codePoint == SECTKN) tokens.push_back(parameter.data);
    login.tokens = tokens;
    Objects answer;
    if (encrypting(mechanism)) {
      // User, password and new password, in this order; those not sent become empty strings.
      tokens.resize(3);
      login.user = recode(keys_->decrypt(tokens[0]), nameCodePage_, utf8);
      login.password = recode(keys_->decrypt(tokens[1]), nameCodePage_, utf8);
      if (!tokens[2].empty())
        login.newPassword = recode(keys_->decrypt(tokens[2]), nameCodePage_, utf8);
    } else if (mechanism == Kerberos || mechanism == Plugin) {
      return checkTicket(tokens.empty() ? std::string() : tokens.front());
    } else if (mechanism == Certificate) {
      return checkCertificate(text(command, USRID));
    } else {
      login.user = text(command, USRID);
      login.password = text(command, PASSWORD);
      login.newPassword = text(command, NEWPASSWORD);
    }
    // A trusted connection switches to a user of its context without a password.
    const bool switching = trusted_;
    if (switching && login.password.empty())
      refused_ = !script_.trustedUsers.contains(login.user);
    else
      refused_ = script_.login && *script_.login != std::pair(login.user, login.password);
    // Only switches that succeed are listed.
    if (switching && !refused_) script_.switchedTo.push_back(login.user);
    reply(message(SECCHKRM, refused_ ? Error : Information,
                  {numberObject(SECCHKCD, refused_ ? WrongPassword : Passed, 1)}));
    if (!refused_ && encryptingData(mechanism)) encipherData();
  }

  // The user is the one whom the verified certificate names, and the user id, if given, agrees.
  void checkCertificate(const std::string& user) {
    const std::string shown = channel_.clientCertificateName();
    script_.lastLogin.user = shown;
    // No name from the certificate refuses the client, whatever user id it sent.
    refused_ = shown.empty() || (!user.empty() && user != shown);
    reply(message(SECCHKRM, refused_ ? Error : Information,
                  {numberObject(SECCHKCD, refused_ ? SecurityViolation : Passed, 1)}));
  }

  void checkTicket(const std::string& token) {
    // Until acceptTickets is called the default outcome stands, and each ticket is refused as a
    // security violation.
    const TicketAcceptor::Outcome outcome =
        script_.tickets ? script_.tickets->accept(token) : TicketAcceptor::Outcome{};
    script_.lastLogin.user = outcome.client;
    refused_ = !outcome.accepted;
    Objects members{numberObject(SECCHKCD, refused_ ? SecurityViolation : Passed, 1)};
    // Sent whenever the acceptor made a token, even with a refusal.
    if (!outcome.reply.empty()) members.push_back({SECTKN, outcome.reply});
    reply(message(SECCHKRM, refused_ ? Error : Information, members));
  }

  void encipherData() {
    // The functions hold their own reference, so they keep this cipher even if a later ACCSEC puts
    // another in keys_.
    const std::shared_ptr<ServerCipher> keys = keys_;
    objectCipher_ = ObjectCipher{[keys](std::string_view plain) { return keys->encrypt(plain); },
                                 [keys](std::string_view text) { return keys->decrypt(text); }};
    channel_.decipherObjects(*objectCipher_);
  }

  void countEnciphered(const std::vector<Reply>& replies) {
    if (!objectCipher_) return;
    const std::lock_guard lock(script_.mutex);
    // The channel keeps a running total, so only the growth since the last exchange is added: 5
    // and then 8 deciphered objects add 5 and then 3.
    script_.encipheredObjects += channel_.decipheredObjects() - counted_;
    counted_ = channel_.decipheredObjects();
    // Reply messages are left out of the count.
    for (const Reply& sent : replies)
      if (!isReplyMessage(sent.object)) ++script_.encipheredObjects;
  }

  void accessDatabase(const Command& command) {
    ReceivedLogin& login = script_.lastLogin;
    login.database = unpadded(text(command, RDBNAM));
    login.productId = text(command, PRDID);
    login.typeDefinition = text(command, TYPDEFNAM);
    // The overrides are objects nested in one parameter; wrapping them in a Command lets number()
    // look one up by its code point.
    const Command overrides{.parameters = parseObjects(command.parameter(TYPDEFOVR)),
                            .objects = {}};
    login.mixedCodePage = static_cast<uint16_t>(overrides.number(CCSIDMBC));

    // Echoed in the client's own bytes, with its padding and code page as received.
    const Object database{RDBNAM, command.parameter(RDBNAM)};
    if (script_.database && *script_.database != login.database)
      return reply(message(RDBNFNRM, Error, {database}));

    const ServerIdentity& self = script_.identity;
    Objects codePages{numberObject(CCSIDSBC, self.singleByteCodePage, 2)};
    // A code page of 0 means that the identity has none, so nothing is said of it.
    if (self.graphicCodePage != 0)
      codePages.push_back(numberObject(CCSIDDBC, self.graphicCodePage, 2));
    if (self.mixedCodePage != 0) codePages.push_back(numberObject(CCSIDMBC, self.mixedCodePage, 2));
    const Object types = textObject(TYPDEFNAM, self.typeDefinition);
    const Object pages = collection(TYPDEFOVR, codePages);

    // The token names this connection: another one sends it back in INTRDBRQS to interrupt a
    // statement that runs here.
    Objects access{
        textObject(PRDID, self.productId), types, pages, {RDBINTTKN, interruptToken(connection_)}};
    if (!script_.alternates.empty()) access.push_back(serverList());
    // Trust needs both sides: the script must allow it and this connect must ask for it.
    if (script_.trusting && !command.parameter(RDBTRUST).empty()) {
      trusted_ = true;
      access.push_back({RDBTRUST, std::string(1, static_cast<char>(wireTrue))});
    }
    // A negative status replaces the whole answer, with the type definition and code pages beside
    // the refusal instead of inside it. A positive one keeps the access and adds its SQLCA as a
    // warning.
    if (failure_ && failure_->sqlcode < 0)
      out_ = {message(RDBAFLRM, Error, {database}), types, pages};
    else
      reply(message(ACCRDBRM, failure_ ? Warning : Information, access));
    if (failure_) report(*failure_);
  }

  // The count, then for each server its priority, address and port.
  Object serverList() const {
    Objects members{numberObject(SRVLSTCNT, script_.alternates.size(), 2)};
    for (const ScriptedServer::ListedServer& server : script_.alternates) {
      unsigned char address[16] = {};
      // Tried as IPv4 first; the address then has 4 bytes, and an IPv6 one 16.
      const bool four = inet_pton(AF_INET, server.address.c_str(), address) == 1;
      if (!four && inet_pton(AF_INET6, server.address.c_str(), address) != 1)
        ADD_FAILURE() << "not an address: " << server.address;
      members.push_back(numberObject(SRVPRTY, server.priority, 2));
      members.push_back({IPADDR, std::string(reinterpret_cast<char*>(address), four ? 4 : 16)});
      members.push_back(numberObject(TCPPORTHOST, server.port, 2));
    }
    return collection(SRVLST, members);
  }

  // ---- Statements ----

  void sendDescription(const Command& command, const Status& status) {
    // An odd type asks for the parameters, an even one for the columns of the result.
    const bool input = (command.number(TYPSQLDA) & 1) != 0;
    const std::optional<Answer> located = locatorAnswer();
    const Answer& answer = located ? *located : scriptedAnswer();
    // The override has to come before the description whose texts it applies to.
    if (answer.descriptionMixedCodePage != 0) {
      reply(collection(TYPDEFOVR, {numberObject(CCSIDMBC, answer.descriptionMixedCodePage, 2)}));
    }
    reply({SQLDARD, encoder().sqlca(status) +
                        encoder().description(input ? answer.parameters : answer.query.columns)});
  }

  void prepare(const Command& command) {
    const Status status = failure_.value_or(scriptedAnswer().prepareStatus);
    // Cleared before the outcome is known, so a failed prepare leaves no statement in the section
    // and a later execute there gets -518.
    prepared_.erase(section_);
    askedScrolling_.erase(section_);
    if (status.sqlcode < 0) {
      reply(message(SQLERRRM, Error));
      return report(status);
    }
    prepared_[section_] = request_.sql;
    askedScrolling_[section_] = scrollingAsked(request_.attributes);
    // The description carries the status in its own SQLCA, so no separate one is sent.
    if (command.number(RTNSQLDA) == wireTrue) return sendDescription(command, status);
    report(status);
  }

  // A cursor scrolls as the attributes of its prepare ask, when its script doesn't say.
  static Scrolling scrollingAsked(const std::string& attributes) {
    const std::pair<const char*, Scrolling> clauses[] = {
        {"SENSITIVE DYNAMIC SCROLL", Scrolling::SensitiveDynamic},
        {"SENSITIVE STATIC SCROLL", Scrolling::SensitiveStatic},
        {"INSENSITIVE SCROLL", Scrolling::Insensitive},
    };
    for (const auto& [clause, scrolling] : clauses)
      if (attributes.find(clause) != std::string::npos) return scrolling;
    return Scrolling::None;
  }

  // For a request on the statement of a section.
  Status outcome(const Status& scripted) const {
    // A scripted failure goes before all else, even for a section that was never prepared.
    if (failure_) return *failure_;
    const bool bound = std::ranges::any_of(script_.boundPackages, [&](const std::string& name) {
      // The name given is a prefix: "PKG" also covers "PKGA1".
      return request_.package.starts_with(name);
    });
    const bool known = prepared_.contains(section_) || !request_.procedure.empty() || bound;
    return known ? scripted : Status{-518, "07003"};
  }

  void describe(const Command& command) {
    // An empty status, so the status scripted for the run doesn't spoil the description; only
    // failNext or an unknown section makes it fail.
    const Status status = outcome({});
    if (status.sqlcode < 0) return report(status);
    sendDescription(command, status);
  }

  void noteUpdate(const Status& status) {
    // The exchange comes last in the condition, so only a statement that touched rows sets the
    // flag. The update is then announced once in each unit of work, until endUnitOfWork clears the
    // flag.
    if (status.sqlcode >= 0 && status.rowCount > 0 && !std::exchange(updated_, true))
      reply(message(RDBUPDRM, Information));
  }

  void finish(const Status& status) {
    noteUpdate(status);
    report(status);
  }

  void execute(const Command& command) {
    const std::optional<Answer> located = locatorAnswer();
    const Answer& answer = located ? *located : scriptedAnswer();
    const Status status = outcome(answer.status);
    if (status.sqlcode < 0) return report(status);
    noteUpdate(status);
    // The order is fixed: the sections of the result sets, then the status or output values, then
    // the sets themselves.
    if (!answer.resultSets.empty()) announceResultSets(answer.resultSets.size());

    const Encoder data = encoder();
    // Collects the LOB values that leave the data group when the script wants them to follow; each
    // is then sent as an EXTDTA of its own, in the same order.
    std::vector<std::string> following;
    if (answer.outputValues.empty()) {
      report(status);
    } else {
      // Output values and the status share one reply, so the SQLCA goes in front of the data
      // instead of in an SQLCARD.
      const std::string values = data.dataGroup(answer.parameters, answer.outputValues,
                                                answer.lobOutputsFollow ? &following : nullptr);
      reply(collection(SQLDTARD, {{FDODSC, data.rowDescriptor(answer.parameters)},
                                  {FDODTA, data.sqlca(status) + values}}));
    }
    for (const std::string& value : following) reply({EXTDTA, value});
    if (!answer.resultSets.empty()) sendResultSets(command, answer.resultSets);
  }

  // Result sets live in further sections of the caller's package.
  void announceResultSets(size_t count) {
    // The caller's section name is kept except for its last two bytes, the section number: the
    // sets get sections 1000, 1001 and so on.
    constexpr uint16_t firstSection = 1000;
    Objects sections;
    for (size_t i = 0; i < count; ++i)
      sections.push_back(
          {PKGNAMCSN, section_.substr(0, section_.size() - 2) + bigEndian(firstSection + i, 2)});
    reply(message(RSLSETRM, Information, {collection(PKGSNLST, sections)}));
  }

  void sendResultSets(const Command& command, const std::vector<ResultSet>& sets) {
    const Encoder data = encoder();
    // The count in two bytes, then for each set its number from 1, its cursor's name and its
    // number of rows.
    std::string list = data.number(sets.size(), 2);
    for (size_t i = 0; i < sets.size(); ++i)
      list += data.number(i + 1, 4) + data.textPair(sets[i].cursorName) +
              data.number(sets[i].rows.size(), 4);
    reply({SQLRSLRD, list});
    // Opened in the order of the list, each with the description of its columns before its row
    // descriptor.
    for (const ResultSet& set : sets)
      open(command, set, Object{SQLCINRD, data.description(set.columns)});
  }

  // ---- Cursors ----

  void openQuery(const Command& command) {
    const std::optional<Answer> located = locatorAnswer();
    const Answer& answer = located ? *located : scriptedAnswer();
    Status status = outcome(answer.status);
    // Without columns the statement is no query. This is also what an open gets when no rule
    // matches its text.
    if (status.sqlcode >= 0 && answer.query.columns.empty()) status = {-517, "07005"};
    if (status.sqlcode < 0) {
      reply(message(OPNQFLRM, Error));
      return report(status);
    }
    std::optional<Object> warning;
    // A warning doesn't stop the open; its SQLCA goes ahead of the row descriptor.
    if (status.sqlcode > 0) warning = Object{SQLCARD, encoder().sqlca(status)};
    const auto asked = askedScrolling_.find(section_);
    // The script's own choice wins over the attributes of the prepare. A section that was never
    // prepared, such as a bound one, has no attributes to follow.
    if (answer.query.scrolling != Scrolling::None || asked == askedScrolling_.end())
      return open(command, answer.query, warning);
    ResultSet set = answer.query;
    set.scrolling = asked->second;
    open(command, set, warning);
  }

  void open(const Command& command, const ResultSet& set, std::optional<Object> beforeDescriptor) {
    constexpr size_t blockOverhead = 10, smallestBlock = 512;
    const Encoder data = encoder();
    // The overhead is taken from the client's block: 4096 leaves 4086 bytes for rows, and a
    // request below 512 counts as 512 and leaves 502. A block size in the script is used as it is.
    const size_t clientBlock = std::max<size_t>(command.number(QRYBLKSZ), smallestBlock);
    Cursor cursor{{},
                  set.end,
                  set.blockSize != 0 ? set.blockSize : clientBlock - blockOverhead,
                  set.held,
                  set.closedAtEnd};
    cursor.continuesFor = set.continuesFor;
    cursor.onRowset = set.onRowset;
    // Has to be set before encodeRows, which decides by it which values stay here; without the
    // client's consent to the dynamic format none do.
    if (set.referencesFrom != 0 && command.number(DYNDTAFMT) == wireTrue)
      cursor.referencesFrom = set.referencesFrom;
    encodeRows(cursor, set);
    const bool scrolls = set.scrolling != Scrolling::None;
    constexpr uint64_t overrideAtFirstContinuation = 1;
    // Rows are held back only for a forward-only cursor with a LOB column whose client has said it
    // will name the types at its first continuation.
    const bool holdsBack = !scrolls && command.number(OUTOVROPT) == overrideAtFirstContinuation &&
                           std::ranges::any_of(set.columns, isLob, &Column::type);
    if (holdsBack) cursor.overridable = set;

    // Numbered from 1 and never used again on this connection, so a request for a closed cursor
    // can't reach a newer one.
    const uint64_t instance = ++lastInstance_;
    cursors_.emplace(instance, std::move(cursor));
    // A scrollable cursor's rows come a rowset at a time, each as a fetch asks.
    constexpr uint64_t fixedRows = 0x2418;
    // A scrollable cursor uses the fixed-row protocol unless its script says that its rows stay
    // valid; then it uses limited blocks.
    const bool fixed = scrolls && !set.rowsStayValid;
    Objects attributes{numberObject(QRYPRCTYP, fixed ? fixedRows : uint64_t{LMTBLKPRC}, 2),
                       numberObject(SQLCSRHLD, set.held ? wireTrue : wireFalse, 1),
                       numberObject(QRYINSID, instance, 8)};
    if (scrolls) {
      attributes.push_back(numberObject(QRYATTSCR, wireTrue, 1));
      attributes.push_back(numberObject(QRYATTSNS, uint8_t(set.scrolling), 1));
      if (set.onRowset) attributes.push_back(numberObject(QRYATTSET, wireTrue, 1));
    }
    if (set.changes != RowChanges::ReadOnly)
      attributes.push_back(numberObject(QRYATTUPD, uint8_t(set.changes), 1));
    reply(message(OPNQRYRM, Information, attributes));
    if (beforeDescriptor) reply(*beforeDescriptor);
    reply({QRYDSC, data.rowDescriptor(set.columns)});
    // A plain cursor sends its first block with the open, and a short result may end here and
    // close the cursor.
    if (!scrolls && !holdsBack) sendBlock(command, instance);
    // Limited blocks bring the first rows with the open.
    if (scrolls && set.rowsStayValid) {
      // Stands on the first row, as if a fetch had asked for it, because sendRowset starts from
      // the cursor's position.
      cursors_.at(instance).position = 1;
      sendRowset(command, cursors_.at(instance));
    }
  }

  static bool isLob(WireType type) {
    return type == WireType::Blob || type == WireType::Clob || type == WireType::SingleByteClob ||
           type == WireType::Dbclob;
  }

  // Turns the rows into bytes, with the offset at which each begins. It runs at the open, and
  // again when the client has changed column types, so it clears what the first run left.
  void encodeRows(Cursor& cursor, const ResultSet& set) {
    const Encoder data = encoder();
    Encoder::KeepValue keep;
    if (cursor.referencesFrom != 0) {
      keep = [&](const std::string& bytes) -> std::optional<uint64_t> {
        // With a threshold of 1000, a value of 999 bytes stays in its row, and one of 1000 is kept
        // here and gets the next reference.
        if (bytes.size() < cursor.referencesFrom) return std::nullopt;
        references_[++lastReference_] = {bytes, 0};
        return lastReference_;
      };
    }
    cursor.unsent.clear();
    cursor.rowStarts.clear();
    for (const Row& row : set.rows) {
      cursor.rowStarts.push_back(cursor.unsent.size());
      cursor.unsent += absent + data.dataGroup(set.columns, row, nullptr, keep);
    }
    cursor.conditions = set.rowConditions;
    if (set.scrolling != Scrolling::None) {
      // A scrollable cursor needs each row by itself, and sends nothing from `unsent`.
      for (const Row& row : set.rows)
        cursor.rows.push_back(absent + data.dataGroup(set.columns, row));
      cursor.unsent.clear();
    } else if (!set.closedAtEnd) {
      // The end of the rows travels as data in the last block. A cursor that closes at its end
      // leaves this out, since endQuery reports the status.
      cursor.unsent += data.sqlca(set.end) + absent;
    }
  }

  // The first continuation of a cursor that held its rows back may ask for LOB columns as
  // locators: each value then stays here, and the row carries a locator that stands for it.
  void takeOverrides(const Command& command, Cursor& cursor) {
    if (!cursor.overridable) return;
    // Taken out, so overrides count once; a later continuation finds nothing held back.
    ResultSet set = *std::exchange(cursor.overridable, std::nullopt);
    const std::string overrides = find(command.objects, OUTOVR);
    // The rows encoded at the open serve as they are.
    if (overrides.empty()) return;
    const std::vector<WireType> types = describedTypes(overrides);
    const Encoder data = encoder();
    for (size_t i = 0; i < set.columns.size() && i < types.size(); ++i) {
      Column& column = set.columns[i];
      const bool toLocator = types[i] == WireType::BlobLocator ||
                             types[i] == WireType::ClobLocator ||
                             types[i] == WireType::DbclobLocator;
      if (!isLob(column.type) || !toLocator) continue;
      for (Row& row : set.rows) {
        // A null stays null and needs no locator.
        if (std::holds_alternative<std::monostate>(row.at(i))) continue;
        // Encoded while the column still has its LOB type, which is changed after the last row.
        // The first locator of a connection is 0x101.
        locators_[++lastLocator_] = {column.type, data.lobBytes(column, row[i])};
        row[i] = int64_t{lastLocator_};
      }
      column.type = types[i];
    }
    encodeRows(cursor, set);
  }

  static int64_t signedNumber(const Command& command, CodePoint which) {
    const std::string bytes = command.parameter(which);
    const uint64_t value = command.number(which);
    if (bytes.empty() || bytes.size() >= sizeof value) return static_cast<int64_t>(value);
    // Moves the number's sign bit to the top and back, which fills the upper bits with it: the
    // four bytes FF FF FF FF give 4294967295, a shift of 32 and so -1. Eight bytes need no shift,
    // and none at all has no sign.
    const unsigned unused = 64 - 8 * static_cast<unsigned>(bytes.size());
    return static_cast<int64_t>(value << unused) >> unused;
  }

  // A scrollable cursor goes where the fetch says and sends the rows of its rowset from there; it
  // stands on the last of them (on the first, for a cursor that stands on its rowset), or before
  // the first or after the last row when it found none. A
  // fetch after the end asks for the size of the result set, which the second counter of an
  // SQLCA tells. The rows fill whole blocks, as many as the fetch lets the reply carry; a rowset
  // that needs more ends without a word, and the client asks for the rest from where it stands.
  void scrollQuery(const Command& command, Cursor& cursor) {
    enum Orientation : uint8_t { Relative = 1, Absolute = 2, After = 3, Before = 4 };
    const auto size = static_cast<int64_t>(cursor.rows.size());
    const int64_t row = signedNumber(command, QRYROWNBR);
    int64_t& at = cursor.position;
    switch (command.number(QRYSCRORN)) {
      case Relative: at += row; break;
      // A negative row counts from the end: of 10 rows, -1 is row 10 and -10 is row 1.
      case Absolute: at = row < 0 ? size + 1 + row : row; break;
      case After: at = size + 1; break;
      case Before: at = 0; break;
      default: ADD_FAILURE() << "a scroll orientation of " << command.number(QRYSCRORN);
    }
    // However far the fetch jumps, the cursor stops just before the first row or just after the
    // last, and sendRowset then sends no row.
    at = std::clamp<int64_t>(at, 0, size + 1);
    if (command.number(QRYSCRORN) == After) {
      return reply(
          {QRYDTA, encoder().sqlca({.rowsOfCursor = static_cast<int32_t>(size)}) + absent});
    }
    sendRowset(command, cursor);
  }

  // The rows of the rowset from where the cursor stands, which it leaves on the last of them.
  void sendRowset(const Command& command, Cursor& cursor) {
    const auto size = static_cast<int64_t>(cursor.rows.size());
    int64_t& at = cursor.position;
    const Encoder data = encoder();
    // A fetch that names no rowset, or one of 0 rows, gets one row.
    const auto wanted = static_cast<int64_t>(std::max<uint64_t>(command.number(QRYROWSET), 1));
    const int64_t extraBlocks = signedNumber(command, MAXBLKEXT);  // -1: any number
    std::vector<std::string> blocks(1);
    int64_t sent = 0;
    bool full = false;
    for (int64_t next = at; next >= 1 && next <= size && sent < wanted; ++next, ++sent) {
      const std::string& row = cursor.rows[static_cast<size_t>(next - 1)];
      // An empty block takes a row of any size, so a row longer than a block still goes out, in a
      // block of its own.
      if (!blocks.back().empty() && blocks.back().size() + row.size() > cursor.blockSize) {
        // With 0 extra blocks the reply ends when the first is full; with 1 it ends when a third
        // would be needed. A negative number sets no limit.
        full = extraBlocks >= 0 && std::ssize(blocks) > extraBlocks;
        if (full) break;
        blocks.emplace_back();
      }
      blocks.back() += row;
    }
    // Sent when the rows ran out, and not when the blocks did: the client would otherwise take a
    // rowset that was cut short for the end of the result.
    if (sent < wanted && !full) blocks.back() += data.sqlca(cursor.end) + absent;
    for (const std::string& block : blocks) reply({QRYDTA, block});
    // The conditions of the rows sent, numbered among them from 1.
    std::vector<std::pair<size_t, RowCondition>> conditions;
    for (const RowCondition& condition : cursor.conditions) {
      const auto row = static_cast<int64_t>(condition.row);
      // The position still is that of the first row sent: from row 4, a condition on row 5 gets
      // number 2.
      if (row >= at && row < at + sent)
        conditions.emplace_back(static_cast<size_t>(row - at + 1), condition);
    }
    if (command.number(DIAGLVL) >= conditionsAsked && !conditions.empty())
      reply({SQLCARD, data.sqlca({354, "01668"}, conditions)});
    // Comes after the conditions, which count from the old position. Three rows from row 4 leave
    // the cursor on row 6; with no row sent it stays before the first or after the last.
    if (sent > 0 && !cursor.onRowset) at += sent - 1;
  }

  // The conditions of the rows that begin in the block, numbered among them from 1.
  static std::vector<std::pair<size_t, RowCondition>> conditionsOfBlock(const Cursor& cursor,
                                                                        size_t length) {
    std::vector<std::pair<size_t, RowCondition>> found;
    size_t number = 0;
    for (size_t row = 0; row < cursor.rowStarts.size(); ++row) {
      const size_t start = cursor.rowStarts[row];
      // A row cut in two by the end of a block belongs to the block in which it begins, so its
      // condition is told once.
      if (start < cursor.sent || start >= cursor.sent + length) continue;
      ++number;
      for (const RowCondition& condition : cursor.conditions)
        if (condition.row == row + 1) found.emplace_back(number, condition);
    }
    return found;
  }

  static constexpr uint64_t conditionsAsked = 0xF1;  // the client's level of diagnostics

  void sendBlock(const Command& command, uint64_t instance) {
    Cursor& cursor = cursors_.at(instance);
    const bool exhausted = cursor.unsent.empty();
    // Blocks are cut by size, not at rows: 250 bytes in blocks of 100 go out as 100, 100 and 50.
    const size_t length = std::min(cursor.blockSize, cursor.unsent.size());
    if (!exhausted) reply({QRYDTA, cursor.unsent.substr(0, length)});
    // Looked up before `sent` moves on, since the block's range is reckoned from it.
    const auto conditions = conditionsOfBlock(cursor, length);
    if (command.number(DIAGLVL) >= conditionsAsked && !conditions.empty())
      reply({SQLCARD, encoder().sqlca({354, "01668"}, conditions)});
    cursor.unsent.erase(0, length);
    cursor.sent += length;
    // A cursor that closes at its end does so with its last block. Another one stays open until a
    // continuation finds nothing left to send.
    if (exhausted || (cursor.unsent.empty() && cursor.closedAtEnd)) endQuery(instance, cursor.end);
  }

  void endQuery(uint64_t instance, const Status& status) {
    reply(message(ENDQRYRM, status.sqlcode < 0 ? Error : Warning));
    report(status);
    // Erased last, because the status may be the cursor's own `end`, which goes with it.
    cursors_.erase(instance);
  }

  void continueQuery(const Command& command) {
    const uint64_t instance = command.number(QRYINSID);
    if (!cursors_.contains(instance)) return reply(message(QRYNOPRM, Error));
    // A scripted failure closes the cursor too, so a further continuation is told that the query
    // isn't open.
    if (failure_) return endQuery(instance, *failure_);
    if (!command.parameter(QRYSCRORN).empty()) return scrollQuery(command, cursors_.at(instance));
    // Copied, since the wait is given the lock and may let it go. An interrupt ends the query;
    // otherwise the next block follows.
    if (const auto longest = cursors_.at(instance).continuesFor; longest.count() != 0) {
      const Status status = runUntilInterrupted(script_, *lock_, connection_, longest);
      if (status.sqlcode != 0) return endQuery(instance, status);
    }
    // Before the block is cut, because the overrides may encode all rows anew.
    takeOverrides(command, cursors_.at(instance));
    sendBlock(command, instance);
  }

  void closeQuery(uint64_t instance) {
    if (cursors_.erase(instance) == 0) return reply(message(QRYNOPRM, Error));
    report(failure_.value_or(Status{}));
  }

  // A value that stays at the server is let go once its last byte has been sent.
  void sendChunk(uint64_t reference, uint64_t length) {
    if (failure_) return report(*failure_);
    const auto kept = references_.find(reference);
    // A length of 0 would never bring the value to its end, so it is refused like an unknown
    // reference.
    if (kept == references_.end() || length == 0) return report(invalidReference);
    auto& [bytes, sent] = kept->second;
    // A value of 25 bytes asked for in pieces of 10 goes out as 10, 10 and 5, and is then
    // forgotten; a fourth request gets -423.
    const std::string piece = bytes.substr(sent, length);
    sent += piece.size();
    // `bytes` and `sent` refer to the erased entry and end with it; the piece is a copy and can
    // still be sent.
    if (sent == bytes.size()) references_.erase(kept);
    reply({EXTDTA, piece});
  }

  void freeReference(uint64_t reference) {
    report(references_.erase(reference) == 0 ? invalidReference : Status{});
  }

  // A commit that fails rolls the work back.
  void endUnitOfWork(Disposition disposition) {
    const Status status = failure_.value_or(Status{});
    if (status.sqlcode < 0) disposition = RolledBack;
    // A commit leaves held cursors open; a rollback closes all of them.
    std::erase_if(cursors_,
                  [&](const auto& open) { return disposition == RolledBack || !open.second.held; });
    updated_ = false;
    reply(message(ENDUOWRM, Warning, {numberObject(UOWDSP, disposition, 1)}));
    report(status);
  }

  Script& script_;
  Channel channel_;
  // The number that the listener gave on accepting, under which requests and recordings are filed.
  const size_t connection_;

  std::map<std::string, std::string> prepared_;  // statement texts by section
  // Set and cleared together with prepared_, so both know the same sections.
  std::map<std::string, Scrolling> askedScrolling_;
  std::map<uint64_t, Cursor> cursors_;
  uint64_t lastInstance_ = 0;
  // The values that stay at the server, by reference: their bytes, and how many have been sent.
  std::map<uint64_t, std::pair<std::string, size_t>> references_;
  uint64_t lastReference_ = 0;
  std::map<uint32_t, LocatedValue> locators_;
  uint32_t lastLocator_ = 0x100;
  inline static const Status invalidReference{-423, "0F001"};
  // Names are EBCDIC until exchangeAttributes agrees on UTF-8.
  uint16_t nameCodePage_ = ebcdic;
  bool updated_ = false;
  // Empty unless this connection is a replay. A replay without exchanges closes the connection
  // after its first chain.
  std::optional<std::vector<SentExchange>> replay_;
  size_t replayed_ = 0;
  bool recording_ = false;

  // Of the command being answered.
  ReceivedRequest request_;
  std::string section_;
  std::optional<Status> failure_;
  Objects out_;
  // Null outside an exchange; only handlers that run under the lock may use it.
  std::unique_lock<std::mutex>* lock_ = nullptr;  // of the exchange being answered
  bool refused_ = false;                          // the rest of its chain gets no answer
  bool trusted_ = false;                          // the connect asked for trust, and got it

  std::shared_ptr<ServerCipher> keys_;
  std::optional<ObjectCipher> objectCipher_;
  size_t counted_ = 0;  // of the objects deciphered
};

}  // namespace

void serve(Script& script, int socket, size_t connection) {
  std::shared_ptr<SSL_CTX> context;
  {
    const std::lock_guard lock(script.mutex);
    // This reference keeps the context in use even if serveTls replaces it during the connection.
    context = script.tls;
  }
  // Made before the session, so it outlives the channel that writes through it. Null without TLS,
  // and the session then uses the bare socket.
  const std::unique_ptr<SSL, decltype(&SSL_free)> tls(context ? SSL_new(context.get()) : nullptr,
                                                      SSL_free);
  // TLS writes to the socket without MSG_NOSIGNAL: a client that has gone must not kill the test.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Blocks the signal for this connection's thread alone; a write to a closed socket then fails
  // with an error that can be handled.
  if (tls) pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  if (tls && (SSL_set_fd(tls.get(), socket) != 1 || SSL_accept(tls.get()) != 1))
    return;  // the client gave up on the handshake, which is its own affair
  try {
    // Runs until an exception ends it: Closed is the ordinary end, by the client, a fault or a
    // finished replay.
    for (Session session(script, socket, connection, tls.get());;) session.exchange();
  } catch (const Closed&) {
    return;
  } catch (const std::exception& error) {
    // An exception that left the thread would end the whole process; caught here, it fails the
    // test and the listener still closes the socket.
    ADD_FAILURE() << "scripted server: " << error.what();
  }
}

}  // namespace zn8::test::scripted
