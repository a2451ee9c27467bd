// Start-up, command line, single-instance guard and shutdown.
#pragma once

#include <string>
#include <vector>

namespace quarnel {

inline constexpr const char* kSemaphoreName = "Quarnel Semaphore-Checker";
// Works in the user's own data folder instead of the current one: what the
// desktop entry passes, since a menu start has no useful working folder.
inline constexpr const char* kUserDataOption = "--user-data";

enum class StartOutcome { Run, EndAtOnce, SkipLoop, NoDisplay };

// The whole program: "--help" and "--version" answer at once, "--check N"
// runs a check with its own exit status; else start-up, event loop,
// shutdown. Returns 0, or 1 when no display could be opened or the user's
// data folder cannot be used.
int RunProgram(int argc, char** argv);

// Start-up steps 1 to 13. EndAtOnce: a second instance (only the toolkit is
// released); SkipLoop: no ODBC environment (shutdown from step 3);
// NoDisplay: nothing was started (the reason is on standard error).
StartOutcome StartProgram(int argc, char** argv);
void ShutdownProgram(StartOutcome outcome);

void ParseCommandLine(const std::vector<std::string>& args);
// False when another instance holds the lock and the process must end.
bool EnsureSingleInstance(const std::string& name);
bool ConfirmQuit();

}  // namespace quarnel
