/*
 * Hands the command line to RunCorvale, whose result becomes the exit status.
 */
#include "ui/program.h"

int main(int argc, char** argv) { return corvale::RunCorvale(argc, argv); }
