#pragma once

#include <functional>

class TShutdown;

// The whole program, as main() runs it: checks for a display, prepares Qt (handing it none of the arguments),
// chooses the settings folder, builds the window, shows it and runs the event loop. built, when given, is
// called with the window once it is built and before it is shown; the start-up benchmark uses it to end the
// program at a chosen point of its start, so that it measures exactly what a user's start does.
int runClient(char* argv[], const std::function<void(TShutdown& window)>& built = {});
