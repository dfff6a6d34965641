// Runs a command's handler through the command table, as the driver does once
// the INI file is loaded, so a test calls what the program calls for a name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/commandtable.h"
#include "support/strings.h"

namespace testfix {

// A name the table does not know fails the test instead of running nothing.
inline void RunCommand(const std::string& name) {
  const engine::CommandEntry* entry = engine::FindCommand(xConvert::UpperCase(name));
  if (entry == nullptr) {
    ADD_FAILURE() << "no command " << name << " in the command table";
    return;
  }
  entry->handler();
}

}  // namespace testfix
