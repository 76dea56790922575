// What the repository's client asks of the driver above it: the exports that make and free
// handles, which are the driver's own.
#pragma once

#include <zn8cli.h>

#include "api/upcall.h"

namespace zn8 {

// driver/upcalls.cpp fills it in before the first environment is made.
struct RepositoryUpcalls {
  // SQLAllocHandle and SQLFreeHandle.
  Upcall<SQLRETURN(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)> allocHandle{
      "repository.allocHandle"};
  Upcall<SQLRETURN(SQLSMALLINT type, SQLHANDLE handle)> freeHandle{"repository.freeHandle"};
};
extern RepositoryUpcalls repositoryUpcalls;

}  // namespace zn8
