/*
 * Passes the command line to runSphergen, whose result becomes the exit status.
 */
#include "convert/program/driver.h"

int main(int argc, char** argv) { return sg::runSphergen(argc, argv); }
