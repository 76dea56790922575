// What a binding tool needs in order to bind the driver's packages.
#include <cstring>

#include "api/frame.h"

namespace zn8 {
namespace {

// Gives a binding tool the blank-separated names of the bind files and a block of bind options.
// The exported function checks its arguments, has bindOptions build the block, keeps that block on
// the connection, and then has listBindFiles fill the caller's buffer. The caller gets only a
// pointer to the block, which the connection owns.
constexpr std::string_view bindFiles[] = {"zn8clipk.bnd", "zn8clist.bnd"};

// The block is a header, the options, one unused slot, and the text that an option points to.
struct BindOptionsHeader {
  uint32_t allocated;
  uint32_t used;
};

struct BindOption {
  uint32_t type;
  uint64_t value;
};

struct Grantee {
  uint16_t length = 6;
  char name[7] = "PUBLIC";
};

constexpr BindOption blockingOption{25, 2};
constexpr uint32_t grantOption = 6;

Bytes bindOptions(uint32_t extraOptions) {
  const BindOptionsHeader header{extraOptions + 2, 2};
  // With no extra options, 2 are allocated and 3 slots laid out, so with 16-byte options the
  // grantee starts at 8 + 3 * 16 = 56.
  const size_t granteeAt = sizeof header + (size_t{header.allocated} + 1) * sizeof(BindOption);
  Bytes block(granteeAt + sizeof(Grantee));
  // The grant option holds an address inside this same block, so the block has to keep its storage
  // on its way to the connection.
  const BindOption options[] = {blockingOption,
                                {grantOption, reinterpret_cast<uintptr_t>(&block[granteeAt])}};
  const Grantee grantee;
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(&block[sizeof header], options, sizeof options);
  std::memcpy(&block[granteeAt], &grantee, sizeof grantee);
  return block;
}

SQLRETURN listBindFiles(std::span<char> list, cliDiagArea& diag) {
  size_t used = 0;
  for (const std::string_view name : bindFiles) {
    if (used + name.size() + 1 > list.size()) {
      if (used < list.size()) list[used] = '\0';
      return warn(diag, Msg::DataTruncated);
    }
    used += name.copy(&list[used], name.size());
    list[used++] = ' ';
    // Only the last name's blank may give way to the terminator.
    if (used == list.size() && name != std::end(bindFiles)[-1]) {
      // A 13-byte buffer takes the first name and its blank but no terminator, so the name is
      // dropped and the list ends up empty. The whole list needs 26 bytes.
      list[used - name.size() - 1] = '\0';
      return warn(diag, Msg::DataTruncated);
    }
  }
  list[used - 1] = '\0';
  return SQL_SUCCESS;
}

}  // namespace
}  // namespace zn8

using namespace zn8;

SQLRETURN SQL_API CLI_utlGetBindFiles(SQLHDBC hDbc, char* list, int32_t listSize, void** options,
                                      int32_t extraOptions) {
  return onConnection(
      {Api::GetBindFiles, {Check::connected}}, hDbc, [&](TraceArgs& t) { t.handle("hDbc", hDbc); },
      [&](cliDbc& dbc) {
        if (list == nullptr || options == nullptr) return fail(dbc.diag, Msg::InvalidArgument);
        // An extraOptions of -1 would otherwise yield a header with 1 option allocated and 2 used.
        if (listSize < 0 || extraOptions < 0) return fail(dbc.diag, Msg::InvalidLength);
        *options = dbc.bindOptionBlocks.emplace_back(bindOptions(extraOptions)).data();
        return listBindFiles({list, static_cast<size_t>(listSize)}, dbc.diag);
      });
}
