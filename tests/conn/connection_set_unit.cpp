// Sets of shared connections: who may ride on a set, and who holds its update connection.
#include "blocks/connection_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace zn8 {
namespace {

// A connection to the server as the set sees it: counted while open.
struct FakeConnection {
  explicit FakeConnection(std::atomic<int>& open) : open_(open) { ++open_; }
  ~FakeConnection() { --open_; }
  std::atomic<int>& open_;
};

using Sets = ConnectionSets<FakeConnection>;
using Set = Sets::Set;

// Opens connections, failing those whose number is in `failing` (counted from 1).
struct Server {
  std::atomic<int> open = 0;
  std::atomic<int> attempts = 0;
  std::vector<int> failing;

  auto opener() {
    return [this](std::shared_ptr<FakeConnection>& into) -> SQLRETURN {
      const int attempt = ++attempts;
      if (std::ranges::find(failing, attempt) != failing.end()) return SQL_ERROR;
      into = std::make_shared<FakeConnection>(open);
      return SQL_SUCCESS;
    };
  }
};

SQLRETURN join(Sets& sets, Server& server, std::string_view user, std::string_view password,
               std::shared_ptr<Set>& found, bool withUpdate = false) {
  return sets.join("SAMPLE", user, password, {}, withUpdate, server.opener(), found);
}

TEST(ConnectionSets, ARejectedLoginLeavesNothingToRideOn) {
  Server server{.failing = {1}};
  Sets sets;
  std::shared_ptr<Set> found;
  EXPECT_EQ(join(sets, server, "ALICE", "wrong", found), SQL_ERROR);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(sets.size(), 0u);
  // The same rejected login again goes to the server, and is refused again.
  server.failing = {2};
  EXPECT_EQ(join(sets, server, "ALICE", "wrong", found), SQL_ERROR);
  EXPECT_EQ(server.attempts, 2);
  EXPECT_EQ(found, nullptr);
}

TEST(ConnectionSets, OnlyTheAcceptedLoginRidesOnTheSet) {
  Server server;
  Sets sets;
  std::shared_ptr<Set> first;
  ASSERT_EQ(join(sets, server, "ALICE", "secret", first), SQL_SUCCESS);
  const struct {
    std::string_view user, password, settings;
    bool rides;
  } cases[] = {
      {"ALICE", "secret", "", true},
      {"ALICE", "Secret", "", false},
      {"ALICE", "secret ", "", false},
      {"ALICE", "", "", false},
      {"BOB", "secret", "", false},
      {"alice", "secret", "", false},
      // The set's sessions were opened with other settings.
      {"ALICE", "secret", "CURRENTSCHEMA=OTHER;", false},
  };
  for (const auto& login : cases) {
    std::shared_ptr<Set> found;
    EXPECT_EQ(sets.join("SAMPLE", login.user, login.password, login.settings, false,
                        server.opener(), found),
              SQL_SUCCESS);
    EXPECT_EQ(found == first, login.rides) << login.user << "/" << login.password;
    if (!login.rides) {
      EXPECT_EQ(found, nullptr);
    }
  }
  EXPECT_EQ(server.attempts, 1);
  // Another data source has a set of its own.
  std::shared_ptr<Set> other;
  ASSERT_EQ(sets.join("OTHER", "ALICE", "secret", {}, false, server.opener(), other), SQL_SUCCESS);
  EXPECT_NE(other, first);
  EXPECT_EQ(sets.size(), 2u);
}

TEST(ConnectionSets, AFailedUpdateConnectionClosesTheQueryConnection) {
  Server server{.failing = {2}};
  Sets sets;
  std::shared_ptr<Set> found;
  EXPECT_EQ(join(sets, server, "ALICE", "secret", found, true), SQL_ERROR);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(server.open, 0);
  EXPECT_EQ(sets.size(), 0u);

  ASSERT_EQ(join(sets, server, "ALICE", "secret", found, true), SQL_SUCCESS);
  EXPECT_EQ(server.open, 2);
  UpdateClaim claim{};
  EXPECT_EQ(found->claimUpdate(7, server.opener(), claim), SQL_SUCCESS);
  EXPECT_EQ(claim, UpdateClaim::Held);
  EXPECT_EQ(server.attempts, 4);  // the update connection was opened with the set
}

TEST(ConnectionSet, AFailedOpenLeavesTheSlotFree) {
  Server server{.failing = {2}};
  Sets sets;
  std::shared_ptr<Set> set;
  ASSERT_EQ(join(sets, server, "ALICE", "secret", set), SQL_SUCCESS);
  UpdateClaim claim{};
  EXPECT_EQ(set->claimUpdate(7, server.opener(), claim), SQL_ERROR);
  EXPECT_EQ(claim, UpdateClaim::Leave);
  EXPECT_EQ(set->updateFor(7), nullptr);
  // Another logical connection may then take it, and the first one must leave.
  EXPECT_EQ(set->claimUpdate(8, server.opener(), claim), SQL_SUCCESS);
  EXPECT_EQ(claim, UpdateClaim::Held);
  EXPECT_NE(set->updateFor(8), nullptr);
  EXPECT_EQ(set->claimUpdate(7, server.opener(), claim), SQL_SUCCESS);
  EXPECT_EQ(claim, UpdateClaim::Leave);
  EXPECT_EQ(set->updateFor(7), nullptr);
  // The holder keeps it on every claim; once it lets go, the next one takes it without a connect.
  EXPECT_EQ(set->claimUpdate(8, server.opener(), claim), SQL_SUCCESS);
  EXPECT_EQ(claim, UpdateClaim::Held);
  set->release(8);
  EXPECT_EQ(set->claimUpdate(7, server.opener(), claim), SQL_SUCCESS);
  EXPECT_EQ(claim, UpdateClaim::Held);
  EXPECT_EQ(server.attempts, 3);
}

// Of many logical connections that want the update connection at once, one opens and holds it.
TEST(ConnectionSet, RacingClaimsOpenOneUpdateConnectionForOneHolder) {
  Server server;
  Sets sets;
  std::shared_ptr<Set> set;
  ASSERT_EQ(join(sets, server, "ALICE", "secret", set), SQL_SUCCESS);
  auto slowOpen = [&](std::shared_ptr<FakeConnection>& into) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return server.opener()(into);
  };
  constexpr int logicals = 16;
  std::atomic<int> held = 0;
  std::atomic<int> left = 0;
  std::vector<std::thread> threads;
  for (uint32_t handle = 1; handle <= logicals; ++handle) {
    threads.emplace_back([&, handle] {
      UpdateClaim claim{};
      EXPECT_EQ(set->claimUpdate(handle, slowOpen, claim), SQL_SUCCESS);
      ++(claim == UpdateClaim::Held ? held : left);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(held, 1);
  EXPECT_EQ(left, logicals - 1);
  EXPECT_EQ(server.attempts, 2);  // the query connection and one update connection
  EXPECT_EQ(server.open, 2);
}

// Two connections to a new data source at once open one set, and both ride on it.
TEST(ConnectionSets, RacingJoinsOpenOneSet) {
  Server server;
  Sets sets;
  std::shared_ptr<Set> first;
  std::shared_ptr<Set> second;
  std::thread a(
      [&] { EXPECT_EQ(join(sets, server, "ALICE", "secret", first, true), SQL_SUCCESS); });
  std::thread b(
      [&] { EXPECT_EQ(join(sets, server, "ALICE", "secret", second, true), SQL_SUCCESS); });
  a.join();
  b.join();
  EXPECT_EQ(first, second);
  EXPECT_EQ(server.attempts, 2);
}

}  // namespace
}  // namespace zn8
