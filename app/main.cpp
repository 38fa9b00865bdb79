/*
 * Runs the whole command with the built-in stages.
 */
#include "app/driver.h"
#include "vision/builtin_stages.h"

int main(int argc, char* argv[])
{
    return app::runApplication(argc, argv, vision::builtinStages());
}
