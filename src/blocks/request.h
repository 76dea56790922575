// What a connection and its statements keep about requests and their replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "blocks/attr.h"
#include "blocks/server_offers.h"
#include "platform/cursor_attr.h"
#include "platform/drda/cursor.h"
#include "platform/flags.h"
#include "platform/os/memory.h"

namespace zn8 {

class CLIENTBUFF;
struct CLIENT_CONV_ENTRY;
struct cliFileRef;
struct cliDiagArea;
struct cliStmt;

enum class cliReplyKind : uint32_t {
  None = 0,
  Prepare = 0x1,
  Describe = 0x2,
  Execute = 0x4,
  Open = 0x8,
  Fetch = 0x10,  // stands for any number of replies, as Release does
  Close = 0x20,
  Commit = 0x40,
  Rollback = 0x80,
  Release = 0x100,
  EndUnitOfWork = 0x200,  // the commit that rides with a statement's request
};

struct cliReplyEntry {
  cliStmt* pStmt = nullptr;  // null: the reply is the connection's
  cliReplyKind ulKind = cliReplyKind::None;
};

// Why requests are being held back.
enum class ChainReason : uint32_t {
  Application = 0x2,  // SQL_ATTR_CHAINING_BEGIN
  Compound = 0x4,
  DeferredPrepare = 0x8,
  ImplicitClose = 0x10,
  SessionSettings = 0x20,
  SetAtConnect = 0x40,
  FreeLocators = 0x80,  // the frees of the last fetch's locators ride with the next request
};

// The replies that are expected, in the order in which they will come, and why requests are held
// back. Whether it waits for any reply or holds requests back for any reason is kept beside them
// as one flag (holdsAny), which a fetch of a row in hand reads alone: every change of either goes
// through the functions below, and each keeps the flag.
class cliReplyQueue {
 public:
  const Vector<cliReplyEntry>& entries() const { return entries_; }
  size_t nextReply() const { return nextReply_; }  // the entry of the next reply to come
  Flags<ChainReason> chainReasons() const { return chainReasons_; }
  bool isWaiting() const { return nextReply_ < entries_.size(); }
  // isWaiting() or a reason to hold requests back.
  bool holdsAny() const { return holdsAny_; }
  cliReplyEntry next() const { return isWaiting() ? entries_[nextReply_] : cliReplyEntry{}; }

  void append(cliStmt* stmt, cliReplyKind kind) {
    entries_.push_back({stmt, kind});
    settle();
  }
  // The entries from `count` on are expected no longer.
  void truncate(size_t count) {
    if (count < entries_.size()) entries_.resize(count);
    settle();
  }
  // The entry at `index` is expected no longer; those behind it move up.
  void erase(size_t index) {
    entries_.erase(entries_.begin() + ptrdiff_t(index));
    if (nextReply_ > index) --nextReply_;
    settle();
  }
  // The next reply has come.
  void advance() {
    ++nextReply_;
    settle();
  }
  // The statement's replies are the connection's from now on, as the statement goes.
  void detach(const cliStmt* stmt) {
    for (cliReplyEntry& entry : entries_) {
      if (entry.pStmt == stmt) entry.pStmt = nullptr;
    }
  }
  void holdFor(Flags<ChainReason> reasons) {
    chainReasons_.set(reasons);
    settle();
  }
  void release(Flags<ChainReason> reasons) {
    chainReasons_.clear(reasons);
    settle();
  }
  void releaseAll() {
    chainReasons_.clear();
    settle();
  }
  void reset() {
    entries_.clear();
    nextReply_ = 0;
    chainReasons_.clear();
    holdsAny_ = false;
  }

 private:
  void settle() { holdsAny_ = isWaiting() || chainReasons_.any(); }

  Vector<cliReplyEntry> entries_;
  size_t nextReply_ = 0;
  Flags<ChainReason> chainReasons_;
  bool holdsAny_ = false;
};

enum class ReplyStatus : uint32_t {
  Error = 0x1,
  Warning = 0x2,
  NoData = 0x4,
  StillExecuting = 0x8,
};

enum class RerouteState : uint32_t {
  InUnitOfWork = 0x1,
  TransportReuse = 0x2,
  XAFirstSQL = 0x4,
  ReadOnlyTxn = 0x10,
  InterruptSeamless = 0x20,  // an interrupt ended the request, so it is not to run again
};

enum class ChainOutcome : int16_t { Failed = -1, Succeeded = 0, Mixed = 1 };

struct cliCompoundBlock {
  uint64_t rowsAffected = 0;
  int32_t replies = 0;
  const cliStmt* pOwner = nullptr;  // the statement that began it
  bool fMembersPrepared = false;    // its members are being prepared
  int32_t statementLimit = 0;       // members that it may hold; 0: no limit
  int32_t statementsIssued = 0;
  bool fAtomic = false;            // its members succeed or fail together
  bool fReleaseSavepoint = false;  // a savepoint of the driver's protects it
};

// One LOB value among the parameters of an execution, whose data follow the row that holds its
// length. The bind-in fills it and the LOB input callback streams it.
struct cliLobInputSlot {
  uint16_t parameter = 0;  // from 1
  int64_t row = 0;         // the parameter set, from 0
  size_t ddIndex = 0;      // of the value's entry in the request's data descriptor
  const uint8_t* source = nullptr;
  int64_t valueLength = 0;                  // as bound, measured when it was SQL_NTS
  CLIENTBUFF* buffer = nullptr;             // instead of `source`: the value given at execution
  const cliFileRef* file = nullptr;         // or the file that SQLBindFileToParam names
  const CLIENT_CONV_ENTRY* cell = nullptr;  // the conversion of the application's C type
  int64_t length = 0;                       // bytes of the value, which the row announces
  bool unannounced = false;  // the row gives no length: the value runs to the end of its object
  // The value that the application is giving at execution, which goes out as it comes.
  struct cliDataAtExecEntry* given = nullptr;
};

// The slots of the LOB values of one execution, reused by the next.
struct cliLobInputSlots {
  Vector<cliLobInputSlot> slots;
  size_t used = 0;
  size_t streamed = 0;
};

struct DbcRequests {
  cliReplyQueue replyQueue;
  Flags<ReplyStatus> flReplyStatus;
  cliStmt* pCurrentStmt = nullptr;
  cliDiagArea* pRequestDiag = nullptr;  // where the replies report; null: the connection's area
  Vector<cliStmt*> pPendingFreeStmts;   // internal statements to drop once their replies are in
  cliLobInputSlots pLobInputSlots;

  // The unit of work
  Flags<RerouteState> flRerouteState;
  bool fAtUowBoundary = true;
  bool fUowHasWork = false;      // it ran a statement of the application that is not read-only
  bool fTxnEnded = false;        // since the last prepare
  bool fCompletionSeen = false;  // a request completed since the last prepare
  bool fCloseAtTxnEnd = true;
  bool fRestartSavepoint = false;  // a rollback took the internal savepoint with it

  // An open chain of executions, and an open compound statement
  int64_t iChainRowCount = 0;
  int32_t iChainSuccessCount = 0;
  ChainOutcome iChainOutcome = ChainOutcome::Succeeded;
  int32_t iChainRows = 0;           // executions queued into the open chain
  int32_t iChainSize = 0;           // executions that one send of an array-input chain carries
  bool fChainSetupPending = false;  // the next chained execute sizes the chain
  bool fCompoundOpen = false;
  cliCompoundBlock compoundBlock;
};

// The cursor that a reply granted the statement's last open, with what it was worked out from: an
// open that asks the same of a reply that grants the same is granted the same.
struct cliGrantedCursor {
  struct Ask {
    Flags<CursorAttr> requested;  // the cursor kind's attributes and the statement's defaults
    Flags<CursorAttr> reply;      // what the reply says of the cursor
    CursorKind kind = CursorKind::ForwardOnly;
    CursorKinds table = CursorKinds::Standard;
    bool keysetsMayLock = false;
    bool keysetsForUpdate = false;
    friend bool operator==(const Ask&, const Ask&) = default;
  };
  std::optional<Ask> ask;
  Flags<CursorAttr> opened;
  bool another = false;  // a cursor other than the kind asked for
};

struct StmtRequests {
  cliSectionId sectionId;
  cliGrantedCursor grantedCursor;
  bool fAppStmt = true;      // its requests are the application's: autocommit applies to them
  bool fStaticStmt = false;  // SQLJPrepare made it a statement of a package bound beforehand
  bool fCloseAtTxnEnd = true;
  bool fCommitWithReply = false;  // the server committed when it sent the last rows
  bool fCommitOnEofHandled = false;
  bool fRowNumberDiag = false;  // its records carry the number of the parameter set
  bool fCallArrayLoop = false;  // a CALL is run once for each parameter set
  // The server refused its last prepare, whatever WarningList made of the error: the statement is
  // not prepared, and what ran with the prepare only echoes the refusal.
  bool fPrepareRefused = false;
  int64_t iCurrentParamRow = 0;
  int64_t iParamSetCounter = 0;  // sets that go one by one: 1 more than have been sent
  int64_t iLocatorsToFree = 0;
  Vector<Flags<ReplyStatus>> pRowInputStatus;  // by parameter set; empty: none had a warning
  Vector<int32_t> rowSqlcodes;                 // of the parameter sets that failed
  Vector<uint32_t> pRowCounts;  // by parameter set, where SQL_ATTR_PARC_BATCH asks for them
};

}  // namespace zn8
