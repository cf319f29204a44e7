#pragma once

namespace kestrune {

// Runs the program: sets up the toolkit, runs the start-up sequence and the event loop
// until the main window is closed. Command-line arguments configure nothing.
int run_program(int argc, char** argv);

}  // namespace kestrune
