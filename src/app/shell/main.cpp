/*
 * Passes the process arguments on and returns the run's exit code.
 */
#include "app/shell/Application.h"

int main(int argc, char **argv) {
  return zorvane::Application::run(argc, argv);
}
