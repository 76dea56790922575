// Connecting takes two exchanges: server attributes with the security mechanism, then the
// credentials with the access to the database; on a transport that the pool kept, often one.
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>

#include "platform/drda/commands.h"
#include "platform/drda/derby.h"
#include "platform/drda/reply.h"
#include "platform/drda/security.h"
#include "platform/drda/traffic.h"
#include "platform/drda/transport_pool.h"
#include "platform/os/os.h"
#include "platform/sqlca.h"

namespace zn8 {
namespace {

using namespace drda;

uint64_t nextAccess() {
  static std::atomic<uint64_t> accesses{0};
  return ++accesses;
}
using enum ServerFeature;

constexpr std::string_view ownProductId = "ZNC00010";
constexpr std::string_view ownClassName = "ZN8CLI";
constexpr uint16_t protocolLevel = 7;
constexpr uint16_t tcpipLevel = 5;
constexpr uint32_t smallestBlockSize = 512;
constexpr uint32_t largestBlockSize = 10 * 1024 * 1024;
constexpr size_t longestName = 255;

constexpr std::pair<CodePoint, uint16_t> managerLevels[] = {
    {AGENT, protocolLevel},  {SQLAM, protocolLevel}, {RDB, protocolLevel},
    {SECMGR, protocolLevel}, {CMNTCPIP, tcpipLevel}, {UNICODEMGR, utf8},
};

// What a product can do from a version and release on.
struct FeatureRule {
  std::string_view product;  // empty: any
  int since;                 // version * 100 + release
  Flags<ServerFeature> features;
};

constexpr FeatureRule featureRules[] = {
    {"", 0, Lobs},
    {"CSS", 0, {Bigint, Savepoints, UnicodeClients, ScrollableCursors}},
    {"SQL", 0, {Bigint, Savepoints, Explain}},
    {"SQL", 800, {UnicodeClients, PackagePath, CloseBehavior, ScrollableCursors}},
    {"SQL", 900, Xml},
    {"SQL", 905, Decfloat},
    {"SQL", 907, {ExtendedTimestamps, AccessResolution, StatementConcentrator, ExtendedIndicators}},
    {"SQL", 1100, BinaryTypes},
    {"DSN", 700, {Savepoints, ScrollableCursors}},
    {"DSN", 800, {UnicodeClients, PackagePath}},
    {"DSN", 900, {Bigint, Xml, Decfloat, BinaryTypes, SkipLockedData}},
    {"DSN", 1000, {ExtendedTimestamps, TimeZones, AccessResolution, StatementConcentrator}},
    {"DSN", 1000, {ExtendedIndicators, Explain}},
    {"QSQ", 0, Bigint},
    {"QSQ", 503, {Savepoints, UnicodeClients, BinaryTypes, ScrollableCursors}},
    {"QSQ", 600, {Decfloat, ExtendedIndicators}},
    {"QSQ", 700, Xml},
};
constexpr Flags<ServerFeature> featuresOfOtherProducts{Bigint, UnicodeClients};
constexpr std::string_view productWithoutBigint = "ARI";
// A server that the rules know by its class name alone: its product identifiers aren't theirs.
constexpr std::string_view scrollingClassName = "Velmoran/";

// The reason number and its text, by the code of the security check.
struct SecurityReason {
  uint8_t code;
  std::string_view number;
  std::string_view text;
};

constexpr SecurityReason unsupportedMechanism{0x01, "17", "UNSUPPORTED FUNCTION"};
constexpr SecurityReason securityReasons[] = {
    unsupportedMechanism,
    {0x0E, "1", "PASSWORD EXPIRED"},
    {0x0F, "24", "USERNAME AND/OR PASSWORD INVALID"},
    {0x10, "3", "PASSWORD MISSING"},
    {0x12, "5", "USERID MISSING"},
    {0x13, "24", "USERNAME AND/OR PASSWORD INVALID"},
    {0x14, "19", "USERID DISABLED or RESTRICTED"},
    {0x15, "16", "NEW PASSWORD INVALID"},
};

Failure securityFailure(uint8_t code) {
  const auto* row = std::ranges::find(securityReasons, code, &SecurityReason::code);
  if (row == std::end(securityReasons)) return {securityRefused, {"15", "PROCESSING FAILURE"}};
  return {securityRefused, {row->number, row->text}};
}

void refuseWhatCannotBeHonoured(const ConnectParameters& parameters) {
  std::string_view setting;
  if (parameters.protocol == ProtocolCode::Ipc) setting = "Protocol=IPC";
  // A certificate is shown only through TLS; without it the keystore would be ignored.
  if (!parameters.clientKeystore.empty() && !parameters.tls) {
    setting = "SSLClientKeystoreDb without Security=SSL";
  }
  if (!setting.empty()) throw Failure(settingRefused, {setting});
}

// A network name, a dot, a connection name, and six bytes that tell connections apart.
String correlationToken(uint16_t codePage) {
  char unique[6] = {};
  static_cast<void>(getrandom(unique, sizeof unique, GRND_NONBLOCK) == 0);
  return recode("NF000001.C000", utf8, codePage).append(unique, sizeof unique);
}

Flags<ServerFeature> featuresOf(std::string_view productId, std::string_view className) {
  constexpr size_t prefixSize = 3;
  const std::string_view product = productId.substr(0, prefixSize);
  const std::string_view digits = productId.substr(product.size(), 4);
  int level = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), level);

  Flags<ServerFeature> features;
  for (const FeatureRule& rule : featureRules) {
    const bool applies = rule.product.empty() || rule.product == product;
    if (applies && level >= rule.since) features.set(rule.features);
  }
  if (className.starts_with(scrollingClassName)) features.set(ScrollableCursors);
  const bool known = std::ranges::count(featureRules, product, &FeatureRule::product) != 0;
  return known || product == productWithoutBigint ? features : features | featuresOfOtherProducts;
}

class Connector {
 public:
  Connector(zn8UCinterface& uci, const ConnectParameters& parameters)
      : uci_(uci), session_(*uci.session), parameters_(parameters) {}

  ~Connector() {
    writer_.wipe();
    session_.waiter.deadline.reset();
  }

  // The SQLCA of the connect, which is the server's own when it refuses with one.
  sqlca run() {
    uci_.server = {.databaseName = String(parameters_.database)};
    uci_.server.authId = parameters_.user.empty() ? userName() : String(parameters_.user);
    uci_.codePages = {parameters_.codePage, parameters_.codePage, utf16, utf8};
    session_.nameCodePage = ebcdic;
    session_.representation = {.codePages = {.singleByte = utf8, .xml = utf8}};
    session_.trustedLogin = {parameters_.codePage, parameters_.readOnly,
                             String(parameters_.database)};
    refuseWhatCannotBeHonoured(parameters_);
    security_ = securityMechanismFor(parameters_);
    if (parameters_.connectTimeout.count() > 0) {
      session_.waiter.deadline = Waiter::Clock::now() + parameters_.connectTimeout;
    }
    session_.spillDirectory = parameters_.spillDirectory.empty()
                                  ? String(lobSpillDirectory())
                                  : String(parameters_.spillDirectory);
    attachAndAskAttributes();
    if (!reused_) {
      const ByteView attributes = expect(EXCSATRD);
      session_.poolAttributes.assign(attributes.begin(), attributes.end());
      takeServerAttributes(attributes);
    }
    checkMechanism(securityAnswer());
    if (!signedOnInChain_) {
      session_.attach(security_->protect(std::move(session_.transport)));
      writeSignOn();
      send();
    }
    return takeAccess();
  }

  bool reused() const { return reused_; }

 private:
  // The sign-on's first exchange. A transport that the pool kept signs on afresh without the
  // exchange of attributes, which the server takes only once on a connection: what it answered
  // then holds, the code page of names among it, so a mechanism whose check needs nothing of the
  // server's answer sends the credentials and the access in the same chain, and the sign-on is
  // one exchange. One that has lost its server since it was last checked is closed, and the
  // connect takes another.
  void attachAndAskAttributes() {
    for (;;) {
      session_.attach(takeTransport(uci_, parameters_, session_.waiter, session_.poolAttributes));
      reused_ = !session_.poolAttributes.empty();
      if (reused_) {
        takeServerAttributes(session_.poolAttributes);
      } else {
        writeServerAttributes();
      }
      writeMechanism();
      signedOnInChain_ = reused_ && security_->checksWithoutAccessAnswer();
      if (signedOnInChain_) writeSignOn();
      try {
        send();
        return;
      } catch (const Failure& failure) {
        if (!reused_ || failure.condition.sqlcode != communicationError.sqlcode) throw;
        writer_.clear();
        session_.close();
        // The next transport may be a new one, whose exchange of attributes is written in the
        // code page that a fresh connect writes it in, not the one that the kept answer chose.
        session_.nameCodePage = ebcdic;
      }
    }
  }

 public:
  // On a trusted connection the security check and the access are made again, for another user.
  sqlca switchUser() {
    const String user = parameters_.user.empty() ? userName() : String(parameters_.user);
    security_ = securityMechanismFor(parameters_);
    writeMechanism();
    writeCredentials(user);
    writeAccess();
    send();
    checkMechanism(securityAnswer());
    if (find(RDBAFLRM)) {
      if (const sqlca refusal = serverSqlca(); refusal.sqlcode < 0) return refusal;
    }
    const ByteView check = expect(SECCHKRM);
    if (const auto code = parameterOr<uint8_t>(check, SECCHKCD, 0)) throw checkFailure(code);
    security_->takeCheck(check);
    uci_.server.trusted = isTrusted(expect(ACCRDBRM));
    uci_.server.authId = user;
    uci_.server.access = nextAccess();
    return emptySqlca();
  }

 private:
  uint16_t mechanism() const { return static_cast<uint16_t>(security_->mechanism()); }

  bool isTrusted(ByteView access) const {
    return parameters_.trustedContext && parameterOr<uint8_t>(access, RDBTRUST, 0) == wireTrue;
  }

  String encode(std::string_view keyword, std::string_view text) const {
    auto encoded = recodeExactly(text, parameters_.codePage, session_.nameCodePage);
    if (!encoded || encoded->size() > longestName) throw Failure(settingRefused, {keyword});
    return std::move(*encoded);
  }

  String decode(ByteView collection, CodePoint parameter) const {
    const ByteView name = findParameter(collection, parameter).value_or(ByteView());
    const String text = recode(asText(name), session_.nameCodePage, parameters_.codePage);
    return String(trimRight(text));
  }

  void putName(CodePoint parameter, std::string_view name) {
    writer_.bytesParameter(parameter, asBytes(recode(name, utf8, session_.nameCodePage)));
  }

  // Empty when there is no password; the caller wipes it.
  String encodePassword(std::string_view keyword, std::string_view password) const {
    return password.empty() ? String() : encode(keyword, password);
  }

  void send() {
    replies_ = exchange(uci_, writer_, 0, writer_.commandCount());
    writer_.clear();
  }

  const ReplyObject* find(CodePoint codePoint) const {
    const auto found = std::ranges::find(replies_, codePoint, &ReplyObject::codePoint);
    return found == replies_.end() ? nullptr : &*found;
  }

  // The data of a reply that must be there; without it, the best account of why it is not.
  ByteView expect(CodePoint codePoint) const {
    if (const ReplyObject* reply = find(codePoint)) return reply->data;
    if (find(RDBNFNRM)) throw Failure(unknownDatabase, {parameters_.database});
    if (find(RDBATHRM)) throw Failure(notAuthorized, {uci_.server.authId});
    for (const ReplyObject& reply : replies_) {
      if (auto refusal = refusalOf(reply)) throw Failure(std::move(*refusal));
    }
    damaged("the server did not answer the connect");
  }

  void writeServerAttributes() {
    const std::string_view program = parameters_.programName.substr(0, longestName);
    writer_.beginCommand(EXCSAT);
    putName(EXTNAM, program.empty() ? "zn8cli" : recode(program, parameters_.codePage, utf8));
    writer_.begin(MGRLVLLS);
    for (const auto& [manager, level] : managerLevels) {
      writer_.put<uint16_t>(manager);
      writer_.put(level);
    }
    if (parameters_.xa) {
      writer_.put<uint16_t>(XAMGR);
      writer_.put(protocolLevel);
    }
    writer_.end();
    putName(SRVCLSNM, ownClassName);
    putName(SRVNAM, ownClassName);
    putName(SRVRLSLV, ownProductId);
    writer_.end();
  }

  void writeMechanism() {
    writer_.beginCommand(ACCSEC);
    writer_.parameter(SECMEC, mechanism());
    security_->writeAccess(writer_);
    writer_.end();
  }

  void takeServerAttributes(ByteView reply) {
    uint16_t xaLevel = 0;
    uci_.server.className = decode(reply, SRVCLSNM);
    session_.derby = uci_.server.className == derby::className;
    if (session_.derby) derby::refuseWhatItIgnores(parameters_);
    for (FieldReader levels(findParameter(reply, MGRLVLLS).value_or(ByteView()));
         !levels.atEnd();) {
      const auto manager = levels.bigEndian<uint16_t>();
      const auto level = levels.bigEndian<uint16_t>();
      if (manager == SQLAM) uci_.server.level = level;
      if (manager == UNICODEMGR && level == utf8) session_.nameCodePage = utf8;
      if (manager == XAMGR) xaLevel = level;
    }
    if (uci_.server.level < protocolLevel) damaged("the server's protocol level is below 7");
    if (parameters_.xa && xaLevel < protocolLevel) {
      throw Failure(settingRefused, {"the server does not take XA"});
    }
  }

  // A server that lacks a part of the mechanism, such as its cipher, may refuse the request that
  // asks for it rather than answer with the mechanisms that it offers.
  ByteView securityAnswer() const {
    if (const ReplyObject* answer = find(ACCSECRD)) return answer->data;
    for (const ReplyObject& reply : replies_) {
      if (const std::optional<Failure> refusal = refusalOf(reply)) {
        throw Failure(securityRefused,
                      {unsupportedMechanism.number,
                       refusedMechanism(parameters_, security_->mechanism(), {}, refusal->tokens)});
      }
    }
    return expect(ACCSECRD);
  }

  // A server may take the mechanism at the access and refuse it only when the credentials come.
  Failure checkFailure(uint8_t code) const {
    if (code != unsupportedMechanism.code) return securityFailure(code);
    return Failure(securityRefused,
                   {unsupportedMechanism.number,
                    refusedMechanism(parameters_, security_->mechanism(), {}, "SECCHKRM")});
  }

  // A server that refuses the mechanism lists those it offers; it is never replaced by another.
  void checkMechanism(ByteView reply) const {
    Vector<uint16_t> offered;
    for (FieldReader members(reply); !members.atEnd();) {
      const Parameter member = nextParameter(members);
      if (member.codePoint != SECMEC) continue;
      for (FieldReader numbers(member.data); !numbers.atEnd();) {
        offered.push_back(numbers.bigEndian<uint16_t>());
      }
    }
    const auto code = parameterOr<uint8_t>(reply, SECCHKCD, 0);
    const bool accepted = offered.size() == 1 && offered.front() == mechanism();
    if (!accepted || code == unsupportedMechanism.code) {
      throw Failure(securityRefused,
                    {unsupportedMechanism.number,
                     refusedMechanism(parameters_, security_->mechanism(), offered)});
    }
    if (code != 0) throw securityFailure(code);
    security_->takeAccess(reply);
  }

  // The credentials and the access to the database, in the code page of names that the server
  // chose.
  void writeSignOn() {
    encode("Database", parameters_.database);  // only to refuse a name that cannot be sent
    session_.databaseName =
        paddedName(session_, recode(parameters_.database, parameters_.codePage, utf8));
    writeCredentials(uci_.server.authId);
    writeAccess();
  }

  void writeCredentials(std::string_view authId) {
    writer_.beginCommand(SECCHK);
    writer_.parameter(SECMEC, mechanism());
    writer_.bytesParameter(RDBNAM, asBytes(session_.databaseName));
    const String user = encode("UID", authId);
    String password = encodePassword("PWD", parameters_.password);
    String newPassword = encodePassword("NewPWD", parameters_.newPassword);
    security_->writeCheck(writer_, {asBytes(user), asBytes(password), asBytes(newPassword)});
    explicit_bzero(password.data(), password.size());
    explicit_bzero(newPassword.data(), newPassword.size());
    writer_.end();
  }

  void writeAccess() {
    writer_.beginCommand(ACCRDB);
    writer_.bytesParameter(RDBNAM, asBytes(session_.databaseName));
    writer_.parameter<uint16_t>(RDBACCCL, SQLAM);
    putName(PRDID, session_.derby ? derby::clientProductId : ownProductId);
    putName(TYPDEFNAM, "QTDSQLX86");
    writer_.bytesParameter(CRRTKN, asBytes(correlationToken(session_.nameCodePage)));
    if (parameters_.readOnly) writer_.parameter(RDBALWUPD, wireFalse);
    // Derby has no trusted contexts, and would refuse the parameter.
    if (parameters_.trustedContext && !session_.derby) writer_.parameter(RDBTRUST, wireTrue);
    writer_.begin(TYPDEFOVR);
    writer_.parameter(CCSIDSBC, utf8);
    writer_.parameter(CCSIDDBC, utf16);
    writer_.parameter(CCSIDMBC, utf8);
    writer_.end();
    writer_.end();
  }

  // The server's SQLCA, when it sent one.
  sqlca serverSqlca() {
    for (const ReplyObject& reply : replies_) {
      applyTypeDefinition(session_, {reply.codePoint, reply.data}, session_.representation);
      if (reply.codePoint != SQLCARD) continue;
      FieldReader reader(reply.data, session_.representation);
      if (reader.present()) return readSqlca(uci_, reader);
    }
    return emptySqlca();
  }

  sqlca takeAccess() {
    if (find(RDBAFLRM)) {
      if (const sqlca refusal = serverSqlca(); refusal.sqlcode < 0) return refusal;
    }
    if (find(RDBNFNRM)) throw Failure(unknownDatabase, {parameters_.database});
    const ByteView check = expect(SECCHKRM);
    if (const auto code = parameterOr<uint8_t>(check, SECCHKCD, 0)) throw checkFailure(code);
    security_->takeCheck(check);

    const ByteView access = expect(ACCRDBRM);
    uci_.server.access = nextAccess();
    rememberInterruptTarget(session_.interruptTarget, parameters_, session_.nameCodePage,
                            session_.databaseName, access);
    session_.serverList = readServerList(access);
    Representation& representation = session_.representation;
    representation.userTypesByName = session_.derby;
    for (FieldReader members(access); !members.atEnd();) {
      applyTypeDefinition(session_, nextParameter(members), representation);
    }
    CodePageSet& pages = representation.codePages;
    if (pages.mixed == 0) pages.mixed = pages.singleByte;

    ServerAttributes& server = uci_.server;
    server.trusted = isTrusted(access);
    server.productId = decode(access, PRDID);
    session_.serverKey = concat(parameters_.host, ':', parameters_.service, '/',
                                parameters_.database, ' ', server.productId);
    server.features = featuresOf(server.productId, server.className);
    if (session_.derby) server.features.set(derby::ownFeatures);
    server.codePages = pages;
    server.byteOrder = representation.byteOrder;
    const uint32_t wanted = parameters_.queryBlockSize;
    server.queryBlockSize = wanted == 0 ? defaultQueryBlockSize
                                        : std::clamp(wanted, smallestBlockSize, largestBlockSize);
    return identified(serverSqlca());
  }

  // The class name must survive in the 70 bytes, so the names before it give way.
  sqlca identified(sqlca ca) const {
    if (ca.sqlcode < 0) return ca;
    constexpr size_t longestUser = 8;
    constexpr size_t longestDatabase = 18;
    const ServerAttributes& server = uci_.server;
    setField(ca.sqlerrp, server.productId);
    setTokens(ca,
              joinTokens({"1", concat(server.codePages.mixed), server.authId.substr(0, longestUser),
                          server.databaseName.substr(0, longestDatabase), server.className}));
    return ca;
  }

  zn8UCinterface& uci_;
  Session& session_;
  const ConnectParameters& parameters_;
  Owned<SecurityMechanism> security_;
  RequestWriter writer_;
  Vector<ReplyObject> replies_;
  bool reused_ = false;
  bool signedOnInChain_ = false;  // the credentials and the access went with the mechanism
};

void forgetConnection(zn8UCinterface& uci) {
  Session& session = *uci.session;
  session.close();
  session.loss.reset();
  session.queue().clear();
  session.suspended.reset();
  session.atomicChainOpen = false;
  session.procedureSchema.reset();
  session.serverKey.clear();
  session.programId.clear();  // a new connection starts without one
  session.serverList.clear();
  session.userSwitch.reset();
  session.poolTarget.clear();
  session.poolUser.clear();
  session.poolAttributes.clear();
  // What was written for a section on the connection before, in its code pages and to its
  // database, is not written again.
  session.lastSection = {};
  session.lastClose = {};
  session.lastOpen.reset();
  uci.unitOfWork = UnitOfWork::None;
}

}  // namespace

namespace drda {

Zrc connectSession(zn8UCinterface& uci, const ConnectParameters& parameters, sqlca& ca) {
  forgetConnection(uci);
  Connector connector(uci, parameters);
  try {
    ca = connector.run();
  } catch (const Failure& failure) {
    ca = sqlcaOf(uci, failure);
    if (ca.sqlcode == communicationError.sqlcode) setField(ca.sqlstate, "08001");
  }
  if (ca.sqlcode >= 0) {
    noteSignedOn(uci);
    return Zrc::Ok;
  }
  const bool refused = ca.sqlcode == securityRefused.sqlcode || ca.sqlcode == notAuthorized.sqlcode;
  if (connector.reused() && refused) noteSignOnRefused(uci);
  forgetConnection(uci);
  return Zrc::SqlcaFilled;
}

Session::UserSwitch::~UserSwitch() {
  if (!password.empty()) explicit_bzero(password.data(), password.size());
}

Zrc switchPendingUser(zn8UCinterface& uci) {
  Session& session = *uci.session;
  if (!session.userSwitch) return Zrc::Ok;
  const Owned<Session::UserSwitch> to = std::move(session.userSwitch);
  const Session::TrustedLogin& login = session.trustedLogin;
  const ConnectParameters parameters{
      .database = login.database,
      .user = to->user,
      .password = {to->password.data(), to->password.size()},
      .codePage = login.codePage,
      .trustedContext = true,
      .readOnly = login.readOnly,
  };
  try {
    const sqlca ca = Connector(uci, parameters).switchUser();
    if (ca.sqlcode >= 0) return Zrc::Ok;
    *uci.pSqlca = ca;
    return Zrc::SqlcaFilled;
  } catch (const Failure& failure) {
    *uci.pSqlca = sqlcaOf(uci, failure);
    // The server answered, and refused the user: the connection stays the previous user's.
    const int32_t code = failure.condition.sqlcode;
    if (code == securityRefused.sqlcode || code == notAuthorized.sqlcode) return Zrc::SqlcaFilled;
    session.close();
    session.loss = failure;
    uci.unitOfWork = UnitOfWork::None;
    uci.replyInfo.set(ReplyInfo::ConnectionLost);
    return Zrc::CommunicationError;
  }
}

}  // namespace drda

void drdaSwitchUser(zn8UCinterface& uci, std::string_view user, std::string_view password) {
  auto to = make<Session::UserSwitch>();
  to->user = String(user);
  to->password.assign(password.begin(), password.end());
  uci.session->userSwitch = std::move(to);
}

std::optional<std::string_view> drdaPendingUser(const zn8UCinterface& uci) {
  const auto& to = uci.session->userSwitch;
  if (!to) return std::nullopt;
  return std::string_view(to->user);
}

Zrc sqleUCappConnect(zn8UCinterface& uci, const ConnectParameters& parameters, sqlca& ca) {
  Session& session = *uci.session;
  session.reroute.reset();
  session.movedAtConnect = false;
  session.commitLostInReroute = false;
  session.reroutedAside.reset();
  const Zrc rc = connectSession(uci, parameters, ca);
  if (rc != Zrc::Ok) return connectToAlternate(uci, parameters, ca);
  const RerouteSettings* settings = parameters.reroute;
  const bool anywhere = settings && (settings->withoutAlternates || !settings->alternates.empty() ||
                                     !session.serverList.empty());
  if (rc == Zrc::Ok && anywhere) {
    session.reroute = make<ReroutePlan>(parameters, *settings);
    session.reroute->takeServerList(session.serverList);
  }
  return rc;
}

Zrc sqleUCappConnectReset(zn8UCinterface& uci, sqlca& ca, DisconnectMode mode) {
  ca = emptySqlca();
  if (drdaIsConnected(uci) && uci.unitOfWork != UnitOfWork::None) {
    Queue queue;
    CommandWriter(uci, queue.writer).plain(mode == DisconnectMode::Commit ? RDBCMM : RDBRLLBCK);
    ca = Conversation(uci, queue).next().ca.value_or(ca);
    // The server took the end: the transport holds no unit of work, and may serve another.
    if (ca.sqlcode >= 0 && drdaIsConnected(uci)) uci.unitOfWork = UnitOfWork::None;
  }
  if (ca.sqlcode >= 0) giveTransportBack(uci);
  forgetConnection(uci);
  uci.session->reroute.reset();
  return ca.sqlcode < 0 ? Zrc::SqlcaFilled : Zrc::Ok;
}

}  // namespace zn8
