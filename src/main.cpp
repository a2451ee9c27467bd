/*
 * Hands the command line to the program's startup and returns its exit status.
 */
#include "app/startup.h"

int main(int argc, char** argv) {
    return quarnel::RunProgram(argc, argv);
}
