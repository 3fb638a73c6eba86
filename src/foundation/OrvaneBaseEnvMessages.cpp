#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "foundation/TextArgument.h"
#include "ovbase/foundation/OvuUserInterface.h"

#include <atomic>
#include <iostream>
#include <mutex>

namespace ovbase {
namespace {

std::atomic<OrvaneBaseEnv::ShowMessageMode> g_mode = OrvaneBaseEnv::ShowMessageMode_MessageBox;
std::atomic<OrvaneBaseEnv::ErrorDialogFunc> g_errorDialog = nullptr;

std::mutex g_streamMutex;
std::wostream* g_stream = &std::wcout;

void WriteToStream(const wchar_t* text) {
    const std::lock_guard lock(g_streamMutex);
    // Wide output would fail on non-ASCII text in the "C" locale and shut the host's narrow output out of stdout.
    if (g_stream == &std::wcout)
        std::cout << Narrow(text) << std::endl;
    else if (g_stream)
        *g_stream << Wide(text) << std::endl;
}

} // namespace

void OrvaneBaseEnv::SetErrorDialogFunc(ErrorDialogFunc function) {
    g_errorDialog = function;
}

OrvaneBaseEnv::ErrorDialogFunc OrvaneBaseEnv::GetErrorDialogFunc() {
    return g_errorDialog;
}

void OrvaneBaseEnv::SetShowMessageMode(ShowMessageMode mode) {
    g_mode = mode;
}

void OrvaneBaseEnv::SetShowMessageStream(std::wostream* stream) {
    const std::lock_guard lock(g_streamMutex);
    g_stream = stream;
}

void OrvaneBaseEnv::ShowMessage(const wchar_t* text, const wchar_t* caption) {
    const ShowMessageMode mode = g_mode;
    OvuUserInterface* userInterface = OvuUserInterface::GetInstalled();
    if (mode == ShowMessageMode_MessageBox && userInterface)
        userInterface->ShowMessageBox(Wide(text), Wide(caption));
    else if (mode == ShowMessageMode_MessageBox || mode == ShowMessageMode_Stream)
        WriteToStream(text);
}

} // namespace ovbase
