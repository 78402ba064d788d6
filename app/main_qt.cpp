#include "app/converter_app.h"
#include "fw/qt/qt_backend.h"

// The one application object of the program.
CConverterApp theApp;

int main(int argc, char** argv) {
    fw::qt::QtBackend backend(argc, argv);
    // What Qt left of the arguments: the files to open.
    theApp.m_commandLineFiles.assign(argv + 1, argv + argc);
    return fw::AfxWinMain();
}
