#pragma once

class QCoreApplication;

namespace kestrune {

// Loads Qt's own Chinese texts (the standard buttons of message boxes, the file dialogs),
// whatever the system's locale: every text of the program itself is Chinese. Looked for
// beside the program (translations/, as the Windows package ships it) and then in Qt's
// translations folder. False when none was found; the toolkit then speaks English.
bool install_toolkit_translation(QCoreApplication& application);

// Runs the program: sets up the toolkit, runs the start-up sequence and the event loop
// until the main window is closed. Command-line arguments configure nothing; one option asks
// for an action of the keys (--recognise, --screenshot, --clipboard, --repeat), carried out by
// the program already running when there is one.
int run_program(int argc, char** argv);

}  // namespace kestrune
