// Every attribute that reads back a value takes that value again: a set to what is in force
// changes nothing, so nothing refuses it.
#pragma once

#include <gtest/gtest.h>
#include <zn8cli.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "support/odbc.h"

namespace zn8::test {

// The ranges that ODBC's attributes and the driver's own lie in.
inline constexpr std::pair<SQLINTEGER, SQLINTEGER> attributeRanges[] = {
    {-2, 200}, {1200, 1300}, {2400, 2700}, {3000, 3100}, {10000, 10020}, {20000, 20020}};

struct AttributeAccess {
  std::function<SQLRETURN(SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)> get;
  std::function<SQLRETURN(SQLINTEGER, SQLPOINTER, SQLINTEGER)> set;
  std::function<std::string()> sqlstate;  // of the last call's first record
};

// An integer as wide as its reported length.
inline SQLLEN integerIn(const unsigned char* bytes, SQLINTEGER length) {
  if (length == sizeof(SQLINTEGER)) {
    SQLINTEGER narrow = 0;
    std::memcpy(&narrow, bytes, sizeof narrow);
    return narrow;
  }
  SQLLEN wide = 0;
  std::memcpy(&wide, bytes, std::min(sizeof wide, size_t(length)));
  return wide;
}

// `refused` holds the attributes that ODBC or the driver keep from being set at all, each with
// the SQLSTATE of its refusal; an empty one is taken, but doesn't read back as it was given.
inline void expectEachTakesWhatItReads(const AttributeAccess& access,
                                       const std::map<SQLINTEGER, std::string>& refused) {
  for (const auto& [first, last] : attributeRanges) {
    for (SQLINTEGER id = first; id < last; ++id) {
      // An integer's width doesn't depend on the buffer's length, and a text longer than none
      // is cut with a warning; a text that isn't set reads as null.
      unsigned char probe[16] = {};
      SQLINTEGER length = 0;
      const SQLRETURN probed = access.get(id, probe, 1, &length);
      if (!SQL_SUCCEEDED(probed) || length == SQL_NULL_DATA) continue;
      SCOPED_TRACE(testing::Message() << "attribute " << id);
      if (length == 0) continue;
      const bool isText = probed == SQL_SUCCESS_WITH_INFO;
      char text[1024] = {};
      SQLLEN number = 0;
      SQLRETURN rc = SQL_ERROR;
      if (isText) {
        ASSERT_EQ(access.get(id, text, sizeof text, &length), SQL_SUCCESS);
        rc = access.set(id, text, SQL_NTS);
      } else {
        number = integerIn(probe, length);
        rc = access.set(id, reinterpret_cast<SQLPOINTER>(number), 0);
      }
      if (const auto known = refused.find(id); known != refused.end()) {
        EXPECT_EQ(rc, known->second.empty() ? SQL_SUCCESS : SQL_ERROR);
        EXPECT_EQ(access.sqlstate(), known->second);
        continue;
      }
      EXPECT_EQ(rc, SQL_SUCCESS) << access.sqlstate();
      unsigned char again[1024] = {};
      SQLINTEGER againLength = 0;
      ASSERT_TRUE(SQL_SUCCEEDED(access.get(id, again, sizeof again, &againLength)));
      if (isText) {
        EXPECT_EQ(std::string(reinterpret_cast<char*>(again)), std::string(text));
      } else {
        EXPECT_EQ(integerIn(again, againLength), number);
      }
    }
  }
}

}  // namespace zn8::test
