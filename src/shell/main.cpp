/*
 * Runs the program on the default platform; run_app's result becomes the exit status.
 */
#include "platform/platform.h"
#include "shell/app.h"

int main() { return mirval::run_app(mirval::default_platform()); }
