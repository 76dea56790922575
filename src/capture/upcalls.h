// What client optimization asks of the consumer above it: a connection of the driver's own to the
// repository database that keeps its documents, which the consumer opens through the exports.
#pragma once

#include <optional>
#include <string_view>

#include "api/upcall.h"
#include "platform/os/memory.h"

namespace zn8 {

// An open connection to a repository; its handles go with it.
class RepositoryConnection {
 public:
  virtual ~RepositoryConnection() = default;
  // What the connection reached: the database's name, and the address of the server's member
  // (host and port); empty when the server doesn't say.
  virtual String databaseName() const = 0;
  virtual String address() const = 0;
  // The archive that the repository holds for the group, read whole; none, with the reason in
  // `fault`, when there is no row or it is empty, damaged or too large.
  virtual std::optional<String> archiveOf(std::string_view group, String& fault) = 0;
};

// driver/upcalls.cpp fills it in before the first environment is made.
struct CaptureUpcalls {
  // Connects to the repository that the connection string names; null when the connect fails
  // (openRepository).
  Upcall<Owned<RepositoryConnection>(std::string_view connectionString)> openRepository{
      "capture.openRepository"};
};
extern CaptureUpcalls captureUpcalls;

}  // namespace zn8
