// Skelda, the firmware updater of the Tovrel controllers.
#include "CSkeldaApp.h"
#include "VersionOption.h"

int main(int argc, char** argv) {
    if (tovrel::printVersionIfAsked(argc, argv, "Skelda")) return 0;
    CSkeldaApp app(argc, argv);
    return app.InitInstance();
}
