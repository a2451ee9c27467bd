// Starts the whole program in a workspace, as a user's start would.
#pragma once

#include <string>
#include <vector>

#include "app/startup.h"
#include "support/workspace.h"

namespace quarnel::testing {

// A settings file for the data source `dsn` with the given query slots
// active ("Selection<slot>" groups with a description "Abfrage <slot>").
std::string SettingsText(const std::string& dsn, const std::vector<int>& active_slots,
                         const std::string& extra_program_settings = "");

class ProgramTest : public Workspace {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs start-up with the arguments (without the program name).
    StartOutcome Start(const std::vector<std::string>& args = {});
    void Stop();
    // Posts an event into the toolkit's queue and runs one pass of the loop.
    bool Pass(const platform::Event& event);
    bool MenuCommand(int id);

    bool running_ = false;
    StartOutcome outcome_ = StartOutcome::EndAtOnce;
};

}  // namespace quarnel::testing
