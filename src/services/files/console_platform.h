// What the console (console.cpp) needs of each system beyond the table of os.h
// (console_posix.cpp, console_windows.cpp).
#pragma once

namespace sg {

// Readies the standard handles at the start of the run, so that console text and reports
// go where the user sent them, or nowhere, and never into a file of the run.
void prepareStandardHandles();

}  // namespace sg
