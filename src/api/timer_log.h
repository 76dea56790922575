// The timing log that TimerSize and TimerFileName ask for: how long the latest timed calls took.
#pragma once

#include <string_view>

#include "blocks/functions.h"

namespace zn8 {

void openTimerLog(size_t lines, std::string_view fileName);
void startTimer();
void stopTimer(const ApiFunction& api);
// Appends the lines to the file, and ends the log.
void closeTimerLog();

}  // namespace zn8
