// How a query run shows itself while it runs: the status line of the
// window it reports to, the main window's lamp, and its run and stop
// buttons; and the boxes of a result file that cannot be made or read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/result_file.h"
#include "db/result_set.h"
#include "db/run_report.h"

namespace quarnel {

// The window whose status line a run writes. Only a main-window run has a
// stop button.
enum class RunWindow { Main, Message };

// The report of a run that starts now: input queued before it holds no
// click on its stop button.
RunReport WindowRunReport(RunWindow window);
// WriteResultFile into the program's result file, the lamp busy meanwhile;
// a file that could not be made is told in a box.
WriteResult WriteRunResult(const std::string& sql, RunWindow window, const RunLimit& limit = {});
// ReadResultFile of the program's result file; a file that does not open is
// told in a box.
std::optional<ResultSet> ReadRunResult(RunWindow window);

// Takes every pending window event; true when one was a click on the main
// window's stop button. The others are dropped. The toolkit takes new input
// and paints at most every few milliseconds, however often this is called.
bool PollCancel();
// While a main-window phase runs, the stop button is usable and the
// run-field button is not; afterwards the other way round.
void SwitchRunButtons(bool running);
// "N%" for progress figures: part of whole, rounded to the nearest percent.
std::string PercentText(std::int64_t part, std::int64_t whole);

}  // namespace quarnel
