// TovrelMiniEditor: the controller editor.
#include <QApplication>
#include <QStyleFactory>

#include "Clock.h"
#include "ModelSelection.h"
#include "RtMidiPorts.h"
#include "TovrelMiniEditor.h"
#include "UserPrompts.h"
#include "midiMethodClass.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (QStyleFactory::keys().contains(QStringLiteral("plastique"), Qt::CaseInsensitive))
        QApplication::setStyle(QStringLiteral("plastique"));

    tovrel::midi::SystemClock clock;
    tovrel::midi::RtMidiPorts ports("TovrelMiniEditor");
    midiMethodClass midiLink(ports, clock);
    tovrel::EditorSession session;
    tovrel::QtPrompts prompts;

    int exitCode = 0;
    {
        TovrelMiniEditor window(midiLink, session, prompts);
        window.show();
        window.selectDevice();
        exitCode = app.exec();
    }
    return exitCode;
}
