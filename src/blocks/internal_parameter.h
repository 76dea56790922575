// A parameter that the driver binds on its own account, in the form of SQLBindParameter's
// arguments. It sits below the workers, so that the folders under them can ask for internal calls.
#pragma once

#include <zn8cli.h>

namespace zn8 {

// As the arguments of SQLBindParameter.
struct InternalParameter {
  SQLSMALLINT direction;
  SQLSMALLINT cType;
  SQLSMALLINT sqlType;
  SQLULEN size;
  SQLSMALLINT scale;
  void* value;
  SQLLEN capacity;
  SQLLEN* indicator;
};

}  // namespace zn8
