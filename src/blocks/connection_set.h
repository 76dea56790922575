// Under MultiConnect, logical connections of one environment that connect to one data source with
// one login share a set of connections to the server: a query connection, and an update connection
// that one logical connection at a time holds.
#pragma once

#include <zn8cli.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/os/memory.h"

namespace zn8 {

// The login that the server accepted for a set, and the settings that its sessions were opened
// with. The password and the settings are kept only as salted digests, so that a later login is
// compared with them and never with a password, or a setting that holds one, kept in clear.
class AcceptedLogin {
 public:
  AcceptedLogin(std::string_view dataSource, std::string_view userId, std::string_view password,
                std::string_view settings = {});

  bool isFor(std::string_view dataSource) const { return dataSource == dataSource_; }
  bool admits(std::string_view userId, std::string_view password,
              std::string_view settings = {}) const;

 private:
  using Digest = std::array<unsigned char, 32>;
  Digest digestOf(std::string_view text) const;
  bool matches(std::string_view text, const Digest& kept) const;

  String dataSource_;
  String userId_;
  std::array<unsigned char, 16> salt_{};
  Digest digest_{};
  Digest settingsDigest_{};
};

// Whether a logical connection runs its other statements on the update connection, or must leave
// the set because another one holds it.
enum class UpdateClaim : uint8_t { Held, Leave };

// `Physical` is the connection block of a connection to the server; a set owns its blocks through
// shared pointers whose deleter disconnects and frees them.
template <class Physical>
class ConnectionSet {
 public:
  using Connection = std::shared_ptr<Physical>;
  using Handle = uint32_t;

  ConnectionSet(AcceptedLogin login, Connection query, Connection update)
      : login_(std::move(login)), query_(std::move(query)), update_(std::move(update)) {}

  const AcceptedLogin& login() const { return login_; }
  Physical& query() const { return *query_; }

  // The slot is tested and taken, and the update connection opened when the set has none yet, under
  // the set's own lock: of two logical connections racing for it, one holds it and the other
  // leaves, never both. `open` returns the return code and the connection; a failed open leaves the
  // slot free and the set without an update connection, so that the next claim opens it again.
  template <class Open>
  SQLRETURN claimUpdate(Handle logical, Open&& open, UpdateClaim& claim) {
    const std::lock_guard latch(latch_);
    claim = UpdateClaim::Leave;
    if (holder_ != 0 && holder_ != logical) return SQL_SUCCESS;
    SQLRETURN rc = SQL_SUCCESS;
    if (!update_) {
      Connection opened;
      rc = open(opened);
      if (!SQL_SUCCEEDED(rc) || !opened) return SQL_SUCCEEDED(rc) ? SQL_ERROR : rc;
      update_ = std::move(opened);
    }
    holder_ = logical;
    claim = UpdateClaim::Held;
    return rc;
  }

  // The update connection of the holder, null for any other logical connection.
  Physical* updateFor(Handle logical) const {
    const std::lock_guard latch(latch_);
    return holder_ == logical ? update_.get() : nullptr;
  }

  // A holder that disconnects frees the slot for the next logical connection.
  void release(Handle logical) {
    const std::lock_guard latch(latch_);
    if (holder_ == logical) holder_ = 0;
  }

 private:
  const AcceptedLogin login_;
  const Connection query_;
  mutable std::mutex latch_;
  Connection update_;  // these two: under `latch_`
  Handle holder_ = 0;
};

// The sets of one environment. Only a set whose connections are connected enters the list: a
// failed connect leaves nothing behind to ride on.
template <class Physical>
class ConnectionSets {
 public:
  using Set = ConnectionSet<Physical>;
  using Connection = typename Set::Connection;

  // Hands out the data source's set when the login is one that the server accepted for it, with
  // the settings that the set's sessions were opened with; opens a set when the data source has
  // none (with the update connection as well when `withUpdate`). Leaves `found` null when the data
  // source's set belongs to another login, or to other settings: the connection then connects on
  // its own. The list's lock is held over the connect, so that two connections to a new data
  // source open one set.
  template <class Open>
  SQLRETURN join(std::string_view dataSource, std::string_view userId, std::string_view password,
                 std::string_view settings, bool withUpdate, Open&& open,
                 std::shared_ptr<Set>& found) {
    const std::lock_guard latch(latch_);
    found.reset();
    for (const auto& set : sets_) {
      if (!set->login().isFor(dataSource)) continue;
      if (set->login().admits(userId, password, settings)) found = set;
      return SQL_SUCCESS;
    }
    Connection query;
    Connection update;
    SQLRETURN rc = openOne(open, query);
    if (SQL_SUCCEEDED(rc) && withUpdate) {
      const SQLRETURN second = openOne(open, update);
      if (second != SQL_SUCCESS) rc = second;
    }
    if (!SQL_SUCCEEDED(rc)) return rc;  // what was opened is closed by its deleter
    found = makeShared<Set>(AcceptedLogin(dataSource, userId, password, settings), std::move(query),
                            std::move(update));
    sets_.push_back(found);
    return rc;
  }

  size_t size() const {
    const std::lock_guard latch(latch_);
    return sets_.size();
  }

  // The sets go, and with them the connections that they own, outside the list's lock.
  void clear() {
    Vector<std::shared_ptr<Set>> gone;
    {
      const std::lock_guard latch(latch_);
      gone = std::move(sets_);
    }
  }

 private:
  template <class Open>
  static SQLRETURN openOne(Open& open, Connection& into) {
    const SQLRETURN rc = open(into);
    if (SQL_SUCCEEDED(rc) && !into) return SQL_ERROR;
    if (!SQL_SUCCEEDED(rc)) into.reset();
    return rc;
  }

  mutable std::mutex latch_;
  Vector<std::shared_ptr<Set>> sets_;
};

struct cliDbc;

// The connections to the server are connection blocks of the environment.
using cliConnSet = ConnectionSet<cliDbc>;
using cliConnSets = ConnectionSets<cliDbc>;

}  // namespace zn8
