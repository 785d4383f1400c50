// SPDX-License-Identifier: GPL-3.0-or-later
// Skelda, the firmware updater of the Tovrel controllers.
#include <QtGlobal>

#include "common/VersionOption.h"
#include "updater/CSkeldaApp.h"

int main(int argc, char** argv) {
    if (tovrel::printVersionIfAsked(argc, argv, "Skelda")) return 0;
    // Plain raster widgets: the dialog needs no OpenGL, which would cost ~50 MB at its first show.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Icons drawn at the screen's own scale (Qt 6 always does).
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    CSkeldaApp app(argc, argv);
    return app.InitInstance();
}
