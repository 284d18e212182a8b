#pragma once

// The viewer program: application set-up, settings, language, splash, main window, event loop.
// Returns the event loop's exit code. The hidden option StartupProbe::kOption makes a start that
// reports its paint times and ends by itself (the start-up benchmark runs the program so).
int tavscopeMain(int argc, char** argv);
