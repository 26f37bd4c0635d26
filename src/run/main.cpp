/*
 * Hands the command line to Main, which never returns.
 */
#include "run/dispatch.h"

int main(int argc, char** argv) { Main(argc, argv); }
