// The intro's executable: no command line, no configuration.
#include "driver/intro.h"

int main() { run_intro(); }
