// How the scripted server lets a statement run until the client interrupts it.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "support/scripted_session.h"

namespace zn8::test::scripted {

// The token that the server gives connection `connection` for its interrupts.
std::string interruptToken(size_t connection);

// Runs a statement of `connection` until an interrupt names it, or for `longest`; `lock` holds the
// script's mutex, which is free meanwhile. The statement's outcome: -952 when it was interrupted.
Status runUntilInterrupted(Script& script, std::unique_lock<std::mutex>& lock, size_t connection,
                           std::chrono::seconds longest);

// An interrupt with `token`; one that names no connection is ignored.
void interrupt(Script& script, const std::string& token);

}  // namespace zn8::test::scripted
