/*
 * Passes the command line to run_program and returns its exit code.
 */
#include "app/program.h"

int main(int argc, char** argv) {
    return kestrune::run_program(argc, argv);
}
