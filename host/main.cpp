/*
 * Hands the arguments to runHost and exits with its result.
 */
#include "host/host_run.h"

int main(int argc, char** argv) { return host::runHost(argc, argv); }
