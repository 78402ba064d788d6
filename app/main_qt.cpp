// The Linux program's entry point: the Qt window backend, the files it was
// started with handed to an open window or kept, then the application
// object's run.
#include "app/converter_app.h"
#include "fw/instance.h"
#include "fw/qt/qt_backend.h"
#include "os/files.h"

// The one application object of the program.
CConverterApp theApp;

int main(int argc, char** argv) {
    fw::qt::QtBackend backend(argc, argv, kTarnwick);
    // What Qt left of the arguments: the files to open, named from this
    // start's own folder.
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.push_back(os::AbsolutePath(argv[i]));
    // A window of this session that takes them makes this start's own
    // window needless.
    if (fw::GetInstanceChannel().ClaimOrHandOver(files, HandOverText(files.size()))) return 0;
    theApp.m_commandLineFiles = files;
    return fw::AfxWinMain();
}
