// A client module for the tests: it remembers what it was handed and answers with fixed values.
#include "ovbase/online/OvCliLib.h"

#include <algorithm>
#include <string>

namespace {

struct Record {
    int setups = 0;
    int finalizes = 0;
    int statusQueries = 0;
    std::wstring address;
    double camera[16] = {};
    int mjpeg[2] = {};
};

Record record;

} // namespace

extern "C" {

void OvCliLib_Setup() {
    ++record.setups;
}

bool Mjpeg_Initialize() {
    return true;
}

bool Mjpeg_DrawGLByMjpeg(int first, int second) {
    record.mjpeg[0] = first;
    record.mjpeg[1] = second;
    return first >= 0;
}

int ServerAccess_Connect(const wchar_t* address) {
    record.address = address;
    return 7;
}

int ServerAccess_GetStatus() {
    ++record.statusQueries;
    return 3;
}

void ServerAccess_UpdateCamera(const double* matrix) {
    std::copy(matrix, matrix + 16, record.camera);
}

void ServerAccess_Finalize() {
    ++record.finalizes;
}

// Not part of the module's interface: how the tests read the record.
__attribute__((visibility("default"))) const Record* TestClient_Record() {
    return &record;
}
}
