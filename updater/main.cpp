// Skelda, the firmware updater of the Tovrel controllers.
#include "CSkeldaApp.h"

int main(int argc, char** argv) {
    CSkeldaApp app(argc, argv);
    return app.InitInstance();
}
