// A real server's replies, as the relay kept them, in the form that the scripted server replays:
// the objects of each exchange with the correlators of the requests they answer.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/scripted_data.h"
#include "support/scripted_wire.h"

namespace zn8::test {

// The structures of one exchange, their continued segments joined.
inline SentExchange objectsOfExchange(std::string_view bytes) {
  constexpr size_t headerSize = 6;
  constexpr uint16_t continued = 0x8000;
  SentExchange objects;
  for (scripted::Reader reader(bytes); !reader.atEnd();) {
    auto length = static_cast<uint16_t>(reader.number(2));
    if (reader.number(1) != 0xD0) throw std::runtime_error("a reply without its D0 mark");
    reader.number(1);  // format
    const auto correlator = static_cast<uint16_t>(reader.number(2));
    std::string body(reader.take((length & ~continued) - headerSize));
    while ((length & continued) != 0) {
      length = static_cast<uint16_t>(reader.number(2));
      body += reader.take((length & ~continued) - 2);
    }
    for (scripted::Object& object : scripted::parseObjects(body))
      objects.push_back({correlator, object.codePoint, std::move(object.data)});
  }
  return objects;
}

// A request that got no answer (the last, a disconnect) has no exchange to replay.
inline std::vector<SentExchange> exchangesOf(const std::vector<std::string>& replies) {
  std::vector<SentExchange> exchanges;
  for (const std::string& bytes : replies) {
    if (!bytes.empty()) exchanges.push_back(objectsOfExchange(bytes));
  }
  return exchanges;
}

// The place of the `nth` object of its kind (counted from 0) in a recording.
inline SentObject& nthObject(std::vector<SentExchange>& exchanges, drda::CodePoint codePoint,
                             size_t nth) {
  for (SentExchange& exchange : exchanges) {
    for (SentObject& object : exchange) {
      if (object.codePoint == codePoint && nth-- == 0) return object;
    }
  }
  throw std::logic_error("no such object in the recording");
}

}  // namespace zn8::test
