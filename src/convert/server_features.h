// What the server offers, as the type tables ask for it. Private to this folder.
#pragma once

#include "blocks/handles.h"
#include "platform/drda/drda.h"

namespace zn8 {

// Without a session nothing is supported.
inline bool serverHas(const cliDbc& dbc, ServerFeature feature) {
  return dbc.pConHandle && dbc.pConHandle->server.has(feature);
}

}  // namespace zn8
