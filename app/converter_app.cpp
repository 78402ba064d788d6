// The application object's run, and the words of a start that hands its
// files to the open window.
#include "app/converter_app.h"

#include "ui/converter_dialog.h"

bool CConverterApp::InitInstance() {
    CConverterDialog dialog(nullptr);
    m_pMainWnd = &dialog;
    dialog.DoModal();  // OK and Cancel end the program alike
    m_pMainWnd = nullptr;
    return false;
}

std::string HandOverText(std::size_t count) {
    return "Handing " + std::to_string(count) + (count == 1 ? " file" : " files") +
           " to the open " + kTarnwick.name + " window\xE2\x80\xA6";
}
