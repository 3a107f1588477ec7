/*
 * Hands argv to runClient; argc is ignored, and runClient's result becomes the exit status.
 */
#include "shell/ClientMain.h"

int main(int /*argc*/, char* argv[]) {
    return runClient(argv);
}
